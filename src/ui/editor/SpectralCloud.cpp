#include "ui/editor/SpectralCloud.h"

#include "processor/ProcessorDisplay.h"
#include "ui/editor/PortholeLights.h"
#include "ui/look/UiClock.h"

namespace
{
constexpr double cloudPassMs = 14.0;   // at most one repaint pass per 14 ms, whatever the display's rate
} // namespace

SpectralCloud::SpectralCloud (juce::Component& editorToPaint, const ProcessorDisplay& displayToRead,
                              std::array<FreezeButton, params::numLayers>& buttons)
    : editor (editorToPaint), display (displayToRead), freezeButtons (buttons)
{
}

SpectralCloud::~SpectralCloud() = default;

void SpectralCloud::createPortholes()
{
    std::array<fxcloud::PortholeRing, fxcloud::PortholeLights::numPortholes> rings;

    for (int layer = 0; layer < params::numLayers; ++layer)
        rings[(size_t) layer] = display.layers[(size_t) layer].ring;

    // Called on the render thread: the display levels are atomics the audio thread writes.
    portholes = std::make_unique<fxcloud::PortholeLights> (openGLContext, rings, [&display = display] (int layer)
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

    vBlank = juce::VBlankAttachment (&editor, [this] { vBlankPass(); });
}

void SpectralCloud::attach (bool on)
{
    // The context is attached only with a renderer to run on it, and only where OpenGL can work: without
    // it the editor paints itself and the portholes show no picture.
    if (portholes == nullptr)
        return;

    const bool attached = isAttached();

    if (on && ! attached && fxcloud::cloudCanAttach())
    {
        editor.repaint();
        openGLContext.detach();
        watchdog.reset();
        openGLContext.attachTo (editor);
    }
    else if (! on && attached)
    {
        openGLContext.detach();
    }
}

void SpectralCloud::setLabelsAside (bool on)
{
    if (portholes != nullptr)
        portholes->setLabelsAside (on);
}

void SpectralCloud::shutDown()
{
    // The render thread paints the components and reads the porthole renderer: it stops before anything goes.
    openGLContext.detach();

    for (auto& button : freezeButtons)
    {
        button.imageSource = nullptr;
        button.repaint();
    }
}

void SpectralCloud::vBlankPass()
{
    if (portholes == nullptr)
        return;

    const double now = fx::nowMs();

    if (watchdog.check (isAttached(), editor.isShowing(), portholes->framesRendered(), now))
    {
        giveUp();
        return;
    }

    if (! isAttached() || ! portholes->isRunning() || now - lastPassMs < cloudPassMs)
        return;

    lastPassMs = now;

    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        if (display.layerLevel (layer) > 0.0f)
        {
            auto& button = freezeButtons[(size_t) layer];
            const auto glass = button.glassRepaintArea();

            if (! glass.isEmpty())
                button.repaint (glass);
        }
    }
}

void SpectralCloud::giveUp()
{
    // The context never drew a frame: without it the editor paints itself again, the portholes without
    // pictures. Later editors of this process do not try again; the user's setting stays.
    openGLContext.detach();
    fxcloud::markCloudFailed();
    editor.repaint();

    for (auto& button : freezeButtons)
        button.repaint();
}
