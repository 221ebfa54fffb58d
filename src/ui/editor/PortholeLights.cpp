/*
 * Builds a shader program, a quad and a small float texture when the context appears, then on
 * every frame turns each layer's analysis into a square picture kept in that layer's slot. The
 * paint code's size request travels in through an atomic, renderPicture draws at that side, and
 * getImage hands the result back on the same thread. A program name of 0 means not ready and stops
 * a frame after the clear. Slots, GL names and the upload buffer belong to the render thread;
 * error text and shader sources have their own mutexes, and the flags and counters are atomics.
 */
#include "ui/editor/PortholeLights.h"

#include "platform/MonotonicClock.h"
#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"

#include <cmath>

namespace fxcloud
{
using namespace juce::gl;

namespace
{
// The order must match the Uniform enum below: createObjects stores the location of name i in slot
// i, and renderPicture reads the slots back through the enum.
constexpr const char* uniformNames[PortholeLights::numUniforms] = {
    "rows", "time", "radiusPx", "level", "seed", "calmNumber", "calmWord", "colDeep", "colShallow", "colLight", "colGlow"
};
enum Uniform { rowsUniform, timeUniform, radiusUniform, levelUniform, seedUniform, calmNumberUniform, calmWordUniform,
               deepUniform, shallowUniform, lightUniform, glowUniform };

constexpr int logLength = 2048;
// The shader receives time as a 32-bit float, whose steps grow with its size. Below 1000 s they
// are at most about 0.00006 s, so motion stays smooth however long the context lives.
constexpr double timeWrapSeconds = 1000.0;
// A frame after a long stall counts as 0.1 s at most, so the analysis never makes one huge step.
// The first frame has no predecessor and counts as 1/60 s.
constexpr double longestFrameSeconds = 0.1, firstFrameSeconds = 1.0 / 60.0;
constexpr float seedPerLayer = 1.7f;

// Two triangles over the square (-1, -1) to (1, 1).
constexpr float quad[] = { -1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f };

// Where the FREEZE button draws its number and its word (glass space, y up); with the labels aside, the
// small number near the top and no word on the glass.
struct CalmAreas { float number[4]; float word[4]; };
constexpr CalmAreas labelsInMiddle { { 0.0f, 0.17f, 0.34f, 0.36f }, { 0.0f, -0.26f, 0.6f, 0.11f } };
// The word's y of -9 lies far below the quad, whose lowest y is -1, so this area never touches a
// drawn pixel.
constexpr CalmAreas labelsAtTop    { { 0.0f, 0.76f, 0.16f, 0.16f }, { 0.0f, -9.0f, 0.0f, 0.0f } };

// The size is passed along because a memory block carries no terminating zero; an empty block
// gives an empty string.
juce::String textOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
}

// Sends three components and drops alpha. The program must be in use, and GL ignores a location of
// -1, so a uniform the shader compiler removed does no harm.
void setColour (int location, juce::Colour colour)
{
    glUniform3f (location, colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue());
}

/** Every entry point the renderer calls beyond OpenGL 1.1: a context without them (an old or broken
    driver) leaves the renderer not ready instead of calling through a null pointer. */
bool hasShaderFunctions()
{
    return glCreateShader != nullptr && glShaderSource != nullptr && glCompileShader != nullptr
        && glGetShaderiv != nullptr && glGetShaderInfoLog != nullptr && glDeleteShader != nullptr
        && glCreateProgram != nullptr && glAttachShader != nullptr && glBindAttribLocation != nullptr
        && glLinkProgram != nullptr && glGetProgramiv != nullptr && glGetProgramInfoLog != nullptr
        && glDeleteProgram != nullptr && glGetUniformLocation != nullptr && glUseProgram != nullptr
        && glUniform1i != nullptr && glUniform1f != nullptr && glUniform3f != nullptr && glUniform4f != nullptr
        && glGenVertexArrays != nullptr && glBindVertexArray != nullptr && glDeleteVertexArrays != nullptr
        && glGenBuffers != nullptr && glBindBuffer != nullptr && glBufferData != nullptr && glDeleteBuffers != nullptr
        && glEnableVertexAttribArray != nullptr && glVertexAttribPointer != nullptr && glActiveTexture != nullptr
        && glBindFramebuffer != nullptr && glTexSubImage2D != nullptr;
}
} // namespace

// Reads the embedded sources at once, but touches no GL: the constructor may run with no context
// current. The context is kept by reference and serves getImage as an identity to compare with.
PortholeLights::PortholeLights (juce::OpenGLContext& c, std::array<PortholeRing, numPortholes> layerRings,
                                std::function<float (int)> levelGetter)
    : context (c),
      rings (layerRings),
      level (std::move (levelGetter)),
      vertexSource (embeddedVertexShader()),
      fragmentSource (embeddedFragmentShader())
{
    // -1 is the location GL ignores; the zeros from the member's initialiser could name a real
    // uniform.
    uniforms.fill (-1);
}

// Deletes no GL names, since that needs the current context: openGLContextClosing has that job.
PortholeLights::~PortholeLights() = default;

juce::String PortholeLights::embeddedVertexShader()   { return textOf (fx::embeddedFile ("PortholeVertex.glsl")); }
juce::String PortholeLights::embeddedFragmentShader() { return textOf (fx::embeddedFile ("PortholeFragment.glsl")); }

void PortholeLights::setShaderSources (const juce::String& vertex, const juce::String& fragment)
{
    const std::scoped_lock lock (sourceMutex);
    vertexSource = vertex;
    fragmentSource = fragment;
}

juce::String PortholeLights::getErrorText() const
{
    const std::scoped_lock lock (errorMutex);
    return errorText;
}

void PortholeLights::setError (const juce::String& text)
{
    const std::scoped_lock lock (errorMutex);
    errorText = text;
}

// The range test comes before the array access, so a bad index yields 0 and reads nothing.
int PortholeLights::requestedSize (int layer) const noexcept
{
    return layer >= 0 && layer < numPortholes ? portholes[(size_t) layer].requestedSize.load (std::memory_order_relaxed) : 0;
}

//==============================================================================
juce::Image PortholeLights::getImage (int layer, int sizePixels)
{
    if (layer < 0 || layer >= numPortholes)
        return {};

    auto& porthole = portholes[(size_t) layer];
    // Stored before the thread test, so a request counts even when the answer is a null image.
    // With a first request of 120 the caller gets nothing, the next frame can draw 120 x 120, and
    // a later call on the render thread receives it. After a change to 160 the old 120 picture is
    // returned until a frame has redrawn it. Negative sides become 0, which renderPicture skips.
    porthole.requestedSize.store (std::max (0, sizePixels), std::memory_order_relaxed);

    // The picture is an OpenGL image of this context: only its own thread may draw it.
    if (juce::OpenGLContext::getCurrentContext() != &context || ! porthole.rendered)
        return {};

    return porthole.picture;
}

//==============================================================================
void PortholeLights::newOpenGLContextCreated()
{
    // Does nothing when the last closing has already zeroed the names; otherwise it keeps the live
    // count from counting old objects twice.
    deleteObjects();

    if (hasShaderFunctions())
    {
        juce::String vertexText, fragmentText;
        {
            // The sources are copied so that the lock is not held while the driver compiles;
            // setShaderSources then never waits for it.
            const std::scoped_lock lock (sourceMutex);
            vertexText = vertexSource;
            fragmentText = fragmentSource;
        }

        const auto vertexShader = compileShader (GL_VERTEX_SHADER, vertexText);
        // Compiled even when the vertex shader failed, so if both fail the error text left behind
        // is the fragment shader's.
        const auto fragmentShader = compileShader (GL_FRAGMENT_SHADER, fragmentText);

        if (vertexShader != 0 && fragmentShader != 0)
        {
            program = glCreateProgram();
            glAttachShader (program, vertexShader);
            glAttachShader (program, fragmentShader);
            // An attribute binding takes effect at the next link, so it must precede
            // glLinkProgram. Slot 0 is the one createObjects enables and points at the quad.
            glBindAttribLocation (program, 0, "position");
            glLinkProgram (program);

            GLint linked = GL_FALSE;
            glGetProgramiv (program, GL_LINK_STATUS, &linked);

            if (linked == GL_FALSE)
            {
                std::array<GLchar, logLength> log {};
                GLsizei length = 0;
                glGetProgramInfoLog (program, logLength, &length, log.data());
                // The reported length is clamped to the buffer, so a driver returning an odd value
                // cannot make the string read past it.
                setError ("link: " + juce::String::fromUTF8 (log.data(), juce::jlimit (0, logLength, (int) length)));
                glDeleteProgram (program);
                program = 0;
            }
        }

        // A linked program keeps its attached shaders alive until it is deleted itself, so they
        // can go now. After a failure this also frees the one shader that did compile.
        for (auto shader : { vertexShader, fragmentShader })
            if (shader != 0)
                glDeleteShader (shader);
    }
    else
    {
        setError ("compile: this OpenGL context has no shaders");
    }

    if (program != 0)
    {
        countLive (1);
        createObjects();
    }

    // Stored before running: a thread that sees isRunning() turn true through its acquire load
    // also sees this context's readiness and creation count.
    readyFlag.store (program != 0, std::memory_order_release);
    startTime = platform::monotonicSeconds();
    // Zero marks that no frame has been drawn in this context, which makes renderOpenGL use the
    // first-frame step.
    lastFrameTime = 0.0;
    created.fetch_add (1, std::memory_order_acq_rel);
    running.store (true, std::memory_order_release);
}

// Returns the shader's name, or 0 after storing the reason with setError. On failure the shader is
// already deleted, so the caller owns only a non-zero result.
unsigned int PortholeLights::compileShader (unsigned int type, const juce::String& source)
{
    const auto shader = glCreateShader ((GLenum) type);

    if (shader == 0)
    {
        setError ("compile: no shader object");
        return 0;
    }

    const GLchar* text = source.toRawUTF8();
    glShaderSource (shader, 1, &text, nullptr);
    glCompileShader (shader);

    GLint compiled = GL_FALSE;
    glGetShaderiv (shader, GL_COMPILE_STATUS, &compiled);

    if (compiled == GL_FALSE)
    {
        std::array<GLchar, logLength> log {};
        GLsizei length = 0;
        glGetShaderInfoLog (shader, logLength, &length, log.data());
        setError ("compile: " + juce::String::fromUTF8 (log.data(), juce::jlimit (0, logLength, (int) length)));
        glDeleteShader (shader);
        return 0;
    }

    return shader;
}

// Needs a linked program. Its three new objects are counted here and the program by the caller,
// which gives the four that deleteObjects takes off again.
void PortholeLights::createObjects()
{
    for (int i = 0; i < numUniforms; ++i)
        uniforms[(size_t) i] = glGetUniformLocation (program, uniformNames[i]);

    glGenVertexArrays (1, &vertexArray);
    glBindVertexArray (vertexArray);
    glGenBuffers (1, &vertexBuffer);
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) sizeof (quad), quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray (0);
    // Two floats per corner, 8 bytes apart. The call records the bound buffer in the vertex array,
    // so unbinding both afterwards loses nothing.
    glVertexAttribPointer (0, 2, GL_FLOAT, GL_FALSE, 2 * (GLsizei) sizeof (float), nullptr);
    glBindVertexArray (0);
    glBindBuffer (GL_ARRAY_BUFFER, 0);

    glGenTextures (1, &texture);
    glBindTexture (GL_TEXTURE_2D, texture);
    // Nearest filtering keeps the three rows, which hold different quantities, from blending. It
    // also needs no mipmaps; the default minifying filter would leave a texture with one level
    // incomplete.
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    upload.fill (0.0f);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_R32F, PortholeAnalysis::numBands, 3, 0, GL_RED, GL_FLOAT, upload.data());
    glBindTexture (GL_TEXTURE_2D, 0);

    // Each comparison adds 1 for a name that was really made, so the count agrees with the
    // non-zero tests in deleteObjects.
    countLive ((vertexArray != 0) + (vertexBuffer != 0) + (texture != 0));
}

// Needs the context current. Zeroing the names makes a second call harmless and, through program,
// turns later frames into plain clears.
void PortholeLights::deleteObjects()
{
    if (vertexArray != 0)  { glDeleteVertexArrays (1, &vertexArray); countLive (-1); }
    if (vertexBuffer != 0) { glDeleteBuffers (1, &vertexBuffer);     countLive (-1); }
    if (texture != 0)      { glDeleteTextures (1, &texture);         countLive (-1); }
    if (program != 0)      { glDeleteProgram (program);              countLive (-1); }

    vertexArray = vertexBuffer = texture = program = 0;
    uniforms.fill (-1);
}

void PortholeLights::openGLContextClosing()
{
    for (auto& porthole : portholes)
    {
        // The count is lowered before the image is dropped, since an empty image can no longer
        // tell that it was counted.
        if (porthole.picture.isValid())
            countLive (-1);

        porthole.picture = {};
        porthole.rendered = false;
    }

    deleteObjects();
    closed.fetch_add (1, std::memory_order_acq_rel);
    running.store (false, std::memory_order_release);
}

//==============================================================================
void PortholeLights::renderOpenGL()
{
    frames.fetch_add (1, std::memory_order_acq_rel);

    const auto background = fxcolours::bgBottom;
    glClearColor (background.getFloatRed(), background.getFloatGreen(), background.getFloatBlue(), 1.0f);
    // Comes before the readiness test, so a context without working shaders still shows the
    // background colour.
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    if (program == 0) // not ready: the shaders did not build, or the context is closing
        return;

    const double t = platform::monotonicSeconds() - startTime;
    // Steps of 16 ms pass unchanged, a 3 s stall becomes 0.1 s, and a step backwards becomes 0.
    const double dt = lastFrameTime > 0.0 ? juce::jlimit (0.0, longestFrameSeconds, t - lastFrameTime) : firstFrameSeconds;
    lastFrameTime = t;

    GLint viewport[4] = {};
    // renderPicture sets the viewport to its picture's side; the saved one is restored after the
    // loop for whatever is painted next.
    glGetIntegerv (GL_VIEWPORT, viewport);

    // Computed once per frame, as all layers share the same dt.
    const auto smoothing = PortholeAnalysis::Smoothing::forStep (dt);

    for (int layer = 0; layer < numPortholes; ++layer)
    {
        auto& porthole = portholes[(size_t) layer];
        // Calling an empty std::function would throw, so a missing getter counts as level 0.
        const float layerLevel = level ? level (layer) : 0.0f;
        // Runs for every layer, even one whose button has not asked for a size, so the analysis
        // keeps up with its ring.
        const auto result = porthole.analysis.update (rings[(size_t) layer], layerLevel, dt, smoothing);

        // A silent layer, or one not yet audible, shows no picture.
        if (result == PortholeAnalysis::Result::silent || result == PortholeAnalysis::Result::waiting)
            porthole.rendered = false;

        // Time is wrapped here, so 1234.5 s reaches the shader as 234.5. A layer marked not
        // rendered above keeps its image, which can be reused at the same side when it sounds
        // again.
        if (PortholeAnalysis::hasPicture (result, porthole.analysis.isActive()))
            renderPicture (layer, porthole, std::fmod (t, timeWrapSeconds));
    }

    glViewport (viewport[0], viewport[1], viewport[2], viewport[3]);
}

void PortholeLights::renderPicture (int layer, Porthole& porthole, double time)
{
    const int side = porthole.requestedSize.load (std::memory_order_relaxed);

    if (side <= 0)
        return;

    // Remembered before another buffer is bound. Both exits below restore it, or the buttons would
    // be painted into the picture.
    const auto previousFrameBuffer = juce::OpenGLFrameBuffer::getCurrentFrameBufferTarget();

    if (! porthole.picture.isValid() || porthole.picture.getWidth() != side)
    {
        // The old image leaves the count before the new one enters it, so a resize leaves the
        // total unchanged.
        if (porthole.picture.isValid())
            countLive (-1);

        porthole.picture = juce::Image (juce::Image::ARGB, side, side, true, juce::OpenGLImageType());

        if (porthole.picture.isValid())
            countLive (1);
    }

    auto* frameBuffer = juce::OpenGLImageType::getFrameBufferFrom (porthole.picture);

    if (frameBuffer == nullptr)
    {
        // The driver would not give a frame buffer of that size: no picture this frame.
        if (porthole.picture.isValid())
            countLive (-1);

        porthole.picture = {};
        porthole.rendered = false;
        glBindFramebuffer (GL_FRAMEBUFFER, previousFrameBuffer);
        return;
    }

    glBindFramebuffer (GL_FRAMEBUFFER, frameBuffer->getFrameBufferID());
    glViewport (0, 0, side, side);

    const auto& rows = porthole.analysis;
    // Row r starts at r * numBands, which is the tightly packed layout glTexSubImage2D expects for
    // a texture numBands wide and 3 high.
    for (int row = 0; row < 3; ++row)
        std::copy (rows.shownRow (row), rows.shownRow (row) + PortholeAnalysis::numBands,
                   upload.begin() + row * PortholeAnalysis::numBands);

    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_2D, texture);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, PortholeAnalysis::numBands, 3, GL_RED, GL_FLOAT, upload.data());

    // With blending off the quad replaces every old pixel, so the picture needs no clear. A depth
    // test or clip left on by other drawing could cut parts out of it.
    glDisable (GL_BLEND);
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_SCISSOR_TEST);
    glUseProgram (program);

    // Read for each picture, so a change made by setLabelsAside shows in the next one drawn.
    const auto& calm = areLabelsAside() ? labelsAtTop : labelsInMiddle;
    // The sampler takes a texture unit number, not a texture name: 0 is the unit activated above.
    glUniform1i (uniforms[rowsUniform], 0);
    glUniform1f (uniforms[timeUniform], (float) time);
    glUniform1f (uniforms[radiusUniform], (float) side * 0.5f);
    glUniform1f (uniforms[levelUniform], rows.shownLevel());
    // Layers 0 to 3 get 0, 1.7, 3.4 and 5.1, a different seed for each.
    glUniform1f (uniforms[seedUniform], (float) layer * seedPerLayer);
    glUniform4f (uniforms[calmNumberUniform], calm.number[0], calm.number[1], calm.number[2], calm.number[3]);
    glUniform4f (uniforms[calmWordUniform], calm.word[0], calm.word[1], calm.word[2], calm.word[3]);
    setColour (uniforms[deepUniform], fxcolours::bgBottom);
    setColour (uniforms[shallowUniform], fxcolours::bgTop.brighter (0.25f).interpolatedWith (fxcolours::glow, 0.6f));
    setColour (uniforms[lightUniform], fxcolours::glow);
    setColour (uniforms[glowUniform], fxcolours::accentBright);

    glBindVertexArray (vertexArray);
    glDrawArrays (GL_TRIANGLES, 0, 6);
    glBindVertexArray (0);
    glUseProgram (0);
    glBindTexture (GL_TEXTURE_2D, 0);
    glBindFramebuffer (GL_FRAMEBUFFER, previousFrameBuffer);

    // Set last, so getImage hands out a picture only after a complete draw.
    porthole.rendered = true;
}
} // namespace fxcloud
