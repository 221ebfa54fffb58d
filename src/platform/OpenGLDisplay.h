#pragma once

namespace platform
{
/** Whether the display this program draws on can give a window an OpenGL context as the framework asks
    for one: the GLX extension at version 1.3 or later, with a double-buffered RGBA configuration with a
    depth and a stencil buffer. Without a display, without GLX (a remote display, a server started without
    it) or without such a configuration, false. The display is asked once per process. Message thread. */
bool displayOffersOpenGL();

/** Makes displayOffersOpenGL() answer a fixed value while it lives; for tests of the editor without
    OpenGL. Message thread. */
class ScopedOpenGLDisplayOverride
{
public:
    explicit ScopedOpenGLDisplayOverride (bool offersOpenGL) noexcept;
    ~ScopedOpenGLDisplayOverride();

    ScopedOpenGLDisplayOverride (const ScopedOpenGLDisplayOverride&) = delete;
    ScopedOpenGLDisplayOverride& operator= (const ScopedOpenGLDisplayOverride&) = delete;

private:
    int previous;
};
} // namespace platform
