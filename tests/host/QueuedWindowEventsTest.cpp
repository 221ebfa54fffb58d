// The framework's windows on the display server: events that one of its own requests read ahead of its
// event reader (a timer's pointer query, the sync after a repaint) are handled all the same. A click's
// button release read that way used to wait until some later event came, so a switch stayed down and
// its parameter unchanged while the user's pointer rested.

#include <gtest/gtest.h>

#include "HostScreen.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace
{
struct ClickCounter : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    void mouseUp (const juce::MouseEvent&) override { ++ups; }

    int downs = 0, ups = 0;
};

/** Sends a left-button press and release to a window from a connection of the test's own. */
void sendClick (::Window window, juce::Point<int> position)
{
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);

    for (const int type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow (display);
        event.xbutton.x = position.x;
        event.xbutton.y = position.y;
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        XSendEvent (display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }

    XSync (display, False);
    XCloseDisplay (display);
}
} // namespace

TEST (QueuedWindowEvents, AClickReadAheadByARequestReachesTheWindow)
{
    ClickCounter window;
    window.setBounds (60, 60, 200, 100);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (host::pumpUntil ([&] { return window.isShowing(); }));
    host::pumpUntil ([] { return false; }, 100);

    // The server has the click on the framework's connection before the framework asks where the pointer
    // is: the answer comes after it, so the question reads the click into the framework's queue.
    sendClick ((::Window) (juce::pointer_sized_int) window.getPeer()->getNativeHandle(), { 100, 50 });
    juce::Desktop::getMousePosition();

    EXPECT_TRUE (host::pumpUntil ([&] { return window.ups == 1; }, 2000)) << "presses " << window.downs;
    EXPECT_EQ (window.downs, 1);
    window.removeFromDesktop();
}
