#pragma once

// A test program that shows windows needs an X display. When none is set, it starts a virtual one (Xvfb)
// of its own, which ends with the program, also when the program crashes. No window manager runs there,
// so the atoms a window manager would have created are interned first: the framework only looks them up,
// and a window shown without them fails on WM_PROTOCOLS.

namespace testdisplay
{
/** Makes sure an X display is there (starting Xvfb when DISPLAY is unset) with the window manager's atoms;
    false, with a message on stderr, when there is none. Call before the framework starts. */
bool open();

/** Closes the connection that keeps the atoms and stops the virtual display, if this program started one. */
void close();
} // namespace testdisplay
