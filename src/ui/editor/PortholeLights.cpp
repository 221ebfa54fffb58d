#include "ui/editor/PortholeLights.h"

namespace fxcloud
{
PortholeLights::PortholeLights (std::function<float (int)> levelGetter)
    : level (std::move (levelGetter))
{
}

PortholeLights::~PortholeLights() = default;

void PortholeLights::newOpenGLContextCreated() {}

void PortholeLights::renderOpenGL() {}

void PortholeLights::openGLContextClosing() {}

// No picture yet: the buttons draw their plain glass.
juce::Image PortholeLights::getImage (int, int) { return {}; }
} // namespace fxcloud
