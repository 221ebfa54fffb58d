#pragma once

#include "params/ParameterIds.h"
#include "ui/editor/CloudWatchdog.h"
#include "ui/look/FreezeButton.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <memory>

struct ProcessorDisplay;
namespace fxcloud { class PortholeLights; }

/** The spectral cloud: the porthole renderer on an OpenGL context that paints the whole editor, the
    vertical-blank pass that keeps the sounding portholes moving, and the watchdog that gives up a context
    that never renders. Message thread, except the renderer, which runs on the context's render thread. */
class SpectralCloud
{
public:
    SpectralCloud (juce::Component& editor, const ProcessorDisplay& display,
                   std::array<FreezeButton, params::numLayers>& freezeButtons);
    ~SpectralCloud();

    /** Creates the porthole renderer, gives it to the FREEZE buttons as their picture source and to the
        context as its renderer, and starts the vertical-blank pass. */
    void createPortholes();

    /** Attaches the context (where OpenGL can work) or detaches it. */
    void attach (bool on);

    /** Makes the portholes draw their pictures beside the labels, or not. */
    void setLabelsAside (bool on);

    /** Stops the render thread and takes the pictures from the FREEZE buttons (before the editor goes). */
    void shutDown();

    /** Whether the context is attached to the editor now. */
    bool isAttached() const { return openGLContext.getTargetComponent() == &editor; }

    /** One pass of the portholes' vertical-blank repaint (tests call it directly). */
    void vBlankPass();

    juce::OpenGLContext openGLContext;
    std::unique_ptr<fxcloud::PortholeLights> portholes;
    juce::VBlankAttachment vBlank;   // keeps the sounding portholes moving while the cloud runs
    double lastPassMs = 0.0;
    fxcloud::CloudWatchdog watchdog;

private:
    void giveUp();

    juce::Component& editor;
    const ProcessorDisplay& display;
    std::array<FreezeButton, params::numLayers>& freezeButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectralCloud)
};
