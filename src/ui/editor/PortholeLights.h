#pragma once

#include "ui/editor/PortholeAnalysis.h"
#include "ui/look/ImageSource.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace fxcloud
{
/** The porthole renderer: on the framework's OpenGL render thread it draws each sounding layer's recent
    output as the picture its FREEZE button shows in its glass, through a fragment shader fed with the
    layer's partials, their halo and its spectral envelope (PortholeAnalysis), swaying with time.

    The editor makes it once on its OpenGL context, the four layers' rings and a getter of each layer's
    level (0-3; 0 for any other index), and makes it the context's renderer. Every frame it analyses what
    is new in each ring and renders each active porthole into an OpenGL image of the size its button last
    asked for; the buttons, painted by the same thread right after, fetch those pictures through getImage.
    Off that thread, or before a picture exists, getImage gives a null image and the button paints its
    plain glass.

    When the shaders do not compile or link (the driver refuses them, or the context is older than 3.2)
    the renderer stays not ready: every frame only clears the background and no picture is handed out.
    The last failure's text is kept (getErrorText). Its GL objects live only between context creation and
    closing; each attach of the context makes them anew and restarts the time at 0. */
class PortholeLights : public juce::OpenGLRenderer,
                       public ImageSource
{
public:
    static constexpr int numPortholes = 4;

    PortholeLights (juce::OpenGLContext& context, std::array<PortholeRing, numPortholes> layerRings,
                    std::function<float (int layer)> levelGetter);
    ~PortholeLights() override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    /** The layer's picture at a side in physical pixels: only on this renderer's OpenGL thread and only once
        it has been rendered; else a null image. From any thread the side is kept for the next frame. */
    juce::Image getImage (int layer, int sizePixels) override;

    /** Whether the buttons move their labels aside while a picture shows: the picture then stays calm at
        the small number near the top instead of the number and word in the middle (message thread). */
    void setLabelsAside (bool on) noexcept { labelsAside.store (on, std::memory_order_relaxed); }
    bool areLabelsAside() const noexcept { return labelsAside.load (std::memory_order_relaxed); }

    /** Whether the context exists now (between its creation and its closing). Any thread. */
    bool isRunning() const noexcept { return running.load (std::memory_order_acquire); }

    /** Whether the shaders compiled and linked in the current (or last) context. Any thread. */
    bool isReady() const noexcept { return readyFlag.load (std::memory_order_acquire); }

    /** Frames rendered since construction, over every context. Any thread. */
    std::uint64_t framesRendered() const noexcept { return frames.load (std::memory_order_acquire); }

    /** Contexts created and closed since construction. Any thread. */
    int contextsCreated() const noexcept { return created.load (std::memory_order_acquire); }
    int contextsClosed() const noexcept { return closed.load (std::memory_order_acquire); }

    /** OpenGL objects and pictures this renderer holds now (0 once its context has closed). Any thread. */
    int liveObjects() const noexcept { return live.load (std::memory_order_acquire); }

    /** The last shader failure: "compile: " or "link: " and the driver's log; empty when none. */
    juce::String getErrorText() const;

    /** The side that layer's button asked for last (0 before it asked). Any thread. */
    int requestedSize (int layer) const noexcept;

    /** A porthole's analysis; its state belongs to the render thread (tests read it there). */
    const PortholeAnalysis& analysis (int layer) const noexcept { return portholes[(size_t) juce::jlimit (0, numPortholes - 1, layer)].analysis; }

    /** Replaces the embedded shader sources for the next context (tests play a driver that refuses them). */
    void setShaderSources (const juce::String& vertexSource, const juce::String& fragmentSource);

    /** The embedded GLSL sources. */
    static juce::String embeddedVertexShader();
    static juce::String embeddedFragmentShader();

    static constexpr int numUniforms = 11;

private:
    struct Porthole
    {
        PortholeAnalysis analysis;
        juce::Image picture;
        std::atomic<int> requestedSize { 0 };
        bool rendered = false;
    };

    unsigned int compileShader (unsigned int type, const juce::String& source);
    void createObjects();
    void deleteObjects();
    void renderPicture (int layer, Porthole&, double timeSeconds);
    void setError (const juce::String& text);
    void countLive (int change) noexcept { live.fetch_add (change, std::memory_order_acq_rel); }

    juce::OpenGLContext& context;
    std::array<PortholeRing, numPortholes> rings;
    std::function<float (int)> level;

    unsigned int program = 0, vertexArray = 0, vertexBuffer = 0, texture = 0;
    std::array<int, numUniforms> uniforms {};
    std::array<float, 3 * PortholeAnalysis::numBands> upload {};

    mutable std::mutex errorMutex;
    juce::String errorText;

    std::array<Porthole, numPortholes> portholes;
    std::atomic<bool> labelsAside { false };
    double startTime = 0.0, lastFrameTime = 0.0;

    std::atomic<bool> running { false }, readyFlag { false };
    std::atomic<std::uint64_t> frames { 0 };
    std::atomic<int> created { 0 }, closed { 0 }, live { 0 };

    std::mutex sourceMutex;
    juce::String vertexSource, fragmentSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PortholeLights)
};
} // namespace fxcloud
