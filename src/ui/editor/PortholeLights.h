#pragma once

#include "ui/look/ImageSource.h"

#include <juce_opengl/juce_opengl.h>

#include <functional>

namespace fxcloud
{
/** The porthole renderer: on the OpenGL render thread it draws each frozen layer's recent sound as the
    picture its FREEZE button shows. The editor creates it on the four layers with a getter of each
    layer's level (0-3; 0 for any other index). */
class PortholeLights : public juce::OpenGLRenderer,
                       public ImageSource
{
public:
    explicit PortholeLights (std::function<float (int layer)> levelGetter);
    ~PortholeLights() override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    juce::Image getImage (int layer, int sizePixels) override;

    /** Whether the buttons move their labels aside while a picture shows (written by the editor). */
    void setLabelsAside (bool on) noexcept { labelsAside.store (on, std::memory_order_relaxed); }

private:
    std::function<float (int)> level;
    std::atomic<bool> labelsAside { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PortholeLights)
};
} // namespace fxcloud
