#include "platform/OpenGLDisplay.h"

#include <X11/Xlib.h>
#include <GL/glx.h>

namespace platform
{
namespace
{
int overrideAnswer = -1; // -1 none, else 0 or 1

/** The framework's default pixel format (8-bit RGBA, 24-bit depth, 8-bit stencil, double-buffered), which
    its context asks GLX for; it has no way out when the display offers none. */
bool askDisplay()
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    bool offers = false;
    int errorBase = 0, eventBase = 0, major = 0, minor = 0;

    if (glXQueryExtension (display, &errorBase, &eventBase) && glXQueryVersion (display, &major, &minor)
        && (major > 1 || (major == 1 && minor >= 3)))
    {
        const int attributes[] = {
            GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True,
            GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
            GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8,
            None
        };

        int count = 0;
        if (GLXFBConfig* configs = glXChooseFBConfig (display, DefaultScreen (display), attributes, &count))
        {
            offers = count > 0;
            XFree (configs);
        }
    }

    XCloseDisplay (display);
    return offers;
}
} // namespace

bool displayOffersOpenGL()
{
    if (overrideAnswer >= 0)
        return overrideAnswer != 0;

    static const bool offers = askDisplay();
    return offers;
}

ScopedOpenGLDisplayOverride::ScopedOpenGLDisplayOverride (bool offersOpenGL) noexcept
    : previous (overrideAnswer)
{
    overrideAnswer = offersOpenGL ? 1 : 0;
}

ScopedOpenGLDisplayOverride::~ScopedOpenGLDisplayOverride()
{
    overrideAnswer = previous;
}
} // namespace platform
