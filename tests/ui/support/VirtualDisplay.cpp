#include "ui/support/VirtualDisplay.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testdisplay
{
namespace
{
pid_t xvfbProcess = -1;
Display* atomKeeper = nullptr;

/** Starts Xvfb on a display number it picks itself; returns false when it cannot. */
bool startVirtualDisplay()
{
    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
        return false;

    xvfbProcess = fork();
    if (xvfbProcess < 0)
        return false;

    if (xvfbProcess == 0)
    {
        prctl (PR_SET_PDEATHSIG, SIGTERM); // the display goes with this program, even if it crashes
        ::close (pipeEnds[0]);
        const auto fd = std::to_string (pipeEnds[1]);
        execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                "-noreset", (char*) nullptr);
        _exit (127);
    }

    ::close (pipeEnds[1]);
    pollfd waitFor { pipeEnds[0], POLLIN, 0 };
    char number[32] = {};
    ssize_t length = 0;

    if (poll (&waitFor, 1, 15000) > 0)
        length = read (pipeEnds[0], number, sizeof (number) - 1);
    ::close (pipeEnds[0]);

    if (length <= 0)
        return false;

    const std::string display = ":" + std::string (number, number + strcspn (number, "\n"));
    setenv ("DISPLAY", display.c_str(), 1);
    return true;
}

void stopVirtualDisplay()
{
    if (xvfbProcess > 0)
    {
        kill (xvfbProcess, SIGTERM);
        waitpid (xvfbProcess, nullptr, 0);
        xvfbProcess = -1;
    }
}

/** Creates the window-manager atoms the framework expects to exist, and keeps them alive. */
bool internWindowManagerAtoms()
{
    atomKeeper = XOpenDisplay (nullptr);
    if (atomKeeper == nullptr)
        return false;

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE_ABOVE",
                              "_NET_WM_STATE_SKIP_TASKBAR", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS",
                              "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_RESIZE",
                              "_NET_WM_ACTION_FULLSCREEN", "_XEMBED", "_XEMBED_INFO" })
        XInternAtom (atomKeeper, name, False);

    XSync (atomKeeper, False);
    return true;
}
} // namespace

bool open()
{
    const char* display = std::getenv ("DISPLAY");

    if (display != nullptr && *display != '\0')
    {
        if (internWindowManagerAtoms())
            return true;

        std::fprintf (stderr, "Cannot open the X display %s.\n", display);
        return false;
    }

    // Virtual displays started at the same moment by programs running side by side can race for one
    // display number, and the loser exits: start again on a fresh number a few times before giving up.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (startVirtualDisplay() && internWindowManagerAtoms())
            return true;

        stopVirtualDisplay();
        unsetenv ("DISPLAY");
        usleep (200000u * (useconds_t) (attempt + 1));
    }

    std::fprintf (stderr, "No X display is set and Xvfb could not be started.\n");
    return false;
}

void close()
{
    if (atomKeeper != nullptr)
    {
        XCloseDisplay (atomKeeper);
        atomKeeper = nullptr;
    }

    stopVirtualDisplay();
}
} // namespace testdisplay
