// The spectral cloud: the porthole renderer on the editor's OpenGL context, the vertical-blank pass that keeps
// the sounding portholes moving, and the watchdog that gives up a context that never renders.

#include "ui/editor/MorvaneFXEditor.h"

#include "ui/editor/PortholeLights.h"
#include "ui/look/UiClock.h"

namespace
{
constexpr double cloudPassMs = 14.0;   // at most one repaint pass per 14 ms, whatever the display's rate
} // namespace

void MorvaneFXEditor::createPortholes()
{
    const auto& display = fxProcessor.getDisplay();
    std::array<fxcloud::PortholeRing, fxcloud::PortholeLights::numPortholes> rings;

    for (int layer = 0; layer < params::numLayers; ++layer)
        rings[(size_t) layer] = display.layers[(size_t) layer].ring;

    // Called on the render thread: the display levels are atomics the audio thread writes.
    portholes = std::make_unique<fxcloud::PortholeLights> (openGLContext, rings, [&display] (int layer)
    {
        return display.layerLevel (layer);
    });

    for (auto& button : freezeButtons)
    {
        button.imageSource = portholes.get();
        button.repaint();
    }

    openGLContext.setRenderer (portholes.get());
    openGLContext.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    openGLContext.setComponentPaintingEnabled (true);

    cloudVBlank = juce::VBlankAttachment (this, [this] { cloudVBlankPass(); });
}

void MorvaneFXEditor::cloudVBlankPass()
{
    if (portholes == nullptr)
        return;

    const double now = fx::nowMs();

    if (cloudWatchdog.check (isCloudAttached(), isShowing(), portholes->framesRendered(), now))
    {
        giveUpSpectralCloud();
        return;
    }

    if (! isCloudAttached() || ! portholes->isRunning() || now - cloudLastPassMs < cloudPassMs)
        return;

    cloudLastPassMs = now;

    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        if (fxProcessor.getDisplay().layerLevel (layer) > 0.0f)
        {
            auto& button = freezeButtons[(size_t) layer];
            const auto glass = button.glassRepaintArea();

            if (! glass.isEmpty())
                button.repaint (glass);
        }
    }
}

void MorvaneFXEditor::giveUpSpectralCloud()
{
    // The context never drew a frame: without it the editor paints itself again, the portholes without
    // pictures. Later editors of this process do not try again; the user's setting stays.
    openGLContext.detach();
    fxcloud::markCloudFailed();
    repaint();

    for (auto& button : freezeButtons)
        button.repaint();
}
