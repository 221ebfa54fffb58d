#include "ui/pages/DisplayEvents.h"

#include "ui/support/GuiTestSupport.h"

#include <X11/Xlib.h>

namespace presetbar
{
void handleDisplayEvents (void* nativeWindow)
{
    static ::Display* const display = XOpenDisplay (nullptr);

    if (display == nullptr || nativeWindow == nullptr)
        return;

    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = (::Window) nativeWindow;
    wake.xclient.message_type = XInternAtom (display, "MORVANE_TEST_WAKE", False);
    wake.xclient.format = 32;
    XSendEvent (display, (::Window) nativeWindow, False, NoEventMask, &wake);
    XSync (display, False);

    // The message is on the framework's connection now: its reader runs at the next turn of the loop.
    guitest::pumpMessages (5);
}
} // namespace presetbar
