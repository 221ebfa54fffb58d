// The portholes as the user sees them: an editor on screen with the spectral cloud on, over a processor that
// plays frozen layers live, its OpenGL context on the virtual display (Mesa's software renderer). Pictures of
// the screen go to the build folder's snapshots/editor/ beside the editor's other pictures.

#include "ui/editor/EditorTestSupport.h"
#include "ui/editor/LiveProcessor.h"
#include "ui/editor/PortholeLights.h"
#include "ui/editor/ScreenGrab.h"

#include "platform/OpenGLDisplay.h"
#include "ui/look/UiClock.h"

#include <cmath>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
using editortest::EditorTest;
using editortest::LiveProcessor;

/** A layer's picture as its button gets it, read on the context's own thread and copied out. */
juce::Image pictureOf (MorvaneFXEditor& editor, int layer)
{
    juce::Image copy;
    editor.cloud.openGLContext.executeOnGLThread ([&] (juce::OpenGLContext&)
    {
        const auto picture = editor.cloud.portholes->getImage (layer, editor.cloud.portholes->requestedSize (layer));
        if (picture.isValid())
            copy = juce::SoftwareImageType().convert (picture).createCopy();
    }, true);
    return copy;
}

/** The pitch of a porthole's strongest ring, read on the render thread; 0 when it has none. */
double strongestRingHz (MorvaneFXEditor& editor, int layer)
{
    double hz = 0.0;
    editor.cloud.openGLContext.executeOnGLThread ([&] (juce::OpenGLContext&)
    {
        const auto& peaks = editor.cloud.portholes->analysis (layer).peaks();
        if (! peaks.empty())
            hz = fxcloud::PortholeAnalysis::lowestHz * std::pow (400.0, (double) peaks.front().position);
    }, true);
    return hz;
}

/** The thread the context renders on (its id in this process). */
pid_t renderThreadOf (MorvaneFXEditor& editor)
{
    pid_t id = 0;
    editor.cloud.openGLContext.executeOnGLThread ([&] (juce::OpenGLContext&) { id = (pid_t) syscall (SYS_gettid); }, true);
    return id;
}

bool threadRuns (pid_t id)
{
    return id > 0 && juce::File ("/proc/self/task/" + juce::String (id)).isDirectory();
}

/** A joined thread's /proc entry can outlast the join by a moment: the kernel clears the thread id the
    join waits on before it removes the entry. Give it up to two seconds to go. */
bool threadStopsRunning (pid_t id)
{
    for (auto until = juce::Time::getMillisecondCounter() + 2000; threadRuns (id);)
    {
        if (juce::Time::getMillisecondCounter() > until)
            return false;
        juce::Thread::sleep (5);
    }
    return true;
}

int threadCount()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

class Portholes : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        fxcloud::clearCloudFailure();
        ASSERT_TRUE (platform::displayOffersOpenGL()) << "the test display offers no OpenGL (GLX with Mesa's drivers)";
    }

    void TearDown() override
    {
        fxcloud::clearCloudFailure();
        EditorTest::TearDown();
    }

    /** An editor in the full view on a live processor (the cloud as the settings say). */
    static std::unique_ptr<MorvaneFXEditor> openOn (LiveProcessor& live, bool cloud = true)
    {
        editortest::writeSettings (cloud ? "<MorvaneFXUISettings compact=\"0\"/>"
                                         : "<MorvaneFXUISettings compact=\"0\" spectralCloud=\"0\"/>");
        return std::unique_ptr<MorvaneFXEditor> (dynamic_cast<MorvaneFXEditor*> (live.processor.createEditor()));
    }

    /** Waits for frames, asking for them as a change on screen would (an idle editor draws none). */
    static bool waitForFrames (MorvaneFXEditor& editor, int count)
    {
        const auto until = editor.cloud.portholes->framesRendered() + (std::uint64_t) count;
        return guitest::pumpUntil ([&]
        {
            editor.repaint();
            return editor.cloud.portholes->framesRendered() >= until;
        }, 10000);
    }

    /** The editor as the user sees it is the editor as the software renderer paints it: nothing blank,
        nothing missing (the portholes aside, which only the cloud draws). */
    static void expectPaintedAsWithoutCloud (MorvaneFXEditor& editor)
    {
        guitest::pumpMessages (200);
        const auto onScreen = editortest::grabFromScreen (editor);
        ASSERT_TRUE (onScreen.isValid());
        const auto painted = guitest::render (editor).convertedToFormat (juce::Image::RGB);
        EXPECT_LT (editortest::meanDifference (onScreen, painted), 0.02);
    }
};

TEST_F (Portholes, FourTonesGiveFourDifferentPicturesThatMove)
{
    LiveProcessor live;
    auto editor = openOn (live);
    guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());

    const float tones[] = { 110.0f, 440.0f, 1760.0f, 5000.0f };
    for (int layer = 0; layer < 4; ++layer)
        ASSERT_TRUE (live.freezeOnTone (layer, tones[layer])) << layer;
    live.setTone (0.0f);

    ASSERT_TRUE (editor->cloud.isAttached());
    ASSERT_TRUE (waitForFrames (*editor, 20));
    ASSERT_TRUE (editor->cloud.portholes->isReady()) << editor->cloud.portholes->getErrorText();

    std::array<juce::Image, 4> first, later;
    for (int layer = 0; layer < 4; ++layer)
    {
        // Each porthole shows its own layer: its brightest ring sits at its tone.
        EXPECT_NEAR (strongestRingHz (*editor, layer), tones[layer], 0.02 * tones[layer]) << layer;
        first[(size_t) layer] = pictureOf (*editor, layer);
    }

    guitest::pumpMessages (400);

    for (int layer = 0; layer < 4; ++layer)
    {
        later[(size_t) layer] = pictureOf (*editor, layer);
        ASSERT_TRUE (first[(size_t) layer].isValid()) << layer;
        ASSERT_TRUE (later[(size_t) layer].isValid()) << layer;
        EXPECT_EQ (later[(size_t) layer].getWidth(), editor->cloud.portholes->requestedSize (layer));
        editortest::savePicture (later[(size_t) layer], "editor", "porthole-" + juce::String (layer + 1));

        // The rings sway and ripple: the picture changes from frame to frame.
        EXPECT_GT (editortest::changedShare (first[(size_t) layer], later[(size_t) layer], 0), 0.01) << layer;
    }

    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            EXPECT_GT (editortest::changedShare (later[(size_t) a], later[(size_t) b]), 0.05) << a << " " << b;

    // A picture is a frame buffer of the context: the message thread never gets one, nor a layer that is not there.
    EXPECT_FALSE (editor->cloud.portholes->getImage (0, editor->cloud.portholes->requestedSize (0)).isValid());
    EXPECT_FALSE (pictureOf (*editor, 4).isValid());
    EXPECT_FALSE (pictureOf (*editor, -1).isValid());

    ASSERT_TRUE (editortest::savePicture (editortest::grabFromScreen (*editor), "editor", "cloud-full-main").existsAsFile());

    editor->views.setLabelsAside (true);
    guitest::pumpMessages (400);
    editortest::savePicture (editortest::grabFromScreen (*editor), "editor", "cloud-full-labels-aside");
    editortest::savePicture (pictureOf (*editor, 1), "editor", "porthole-2-labels-aside");

    EXPECT_EQ (live.allocations.load(), 0) << "the audio thread allocated while the cloud ran";
}

TEST_F (Portholes, ASilentLayerDrawsNoPictureAndStartsAgainEmpty)
{
    LiveProcessor live;
    auto editor = openOn (live);
    guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());

    ASSERT_TRUE (live.freezeOnTone (0, 330.0f));
    live.setTone (0.0f);
    ASSERT_TRUE (waitForFrames (*editor, 10));
    EXPECT_TRUE (pictureOf (*editor, 0).isValid());
    EXPECT_FALSE (pictureOf (*editor, 1).isValid()) << "a layer that never sounded";

    ASSERT_TRUE (live.release (0));
    ASSERT_TRUE (waitForFrames (*editor, 3));
    EXPECT_FALSE (pictureOf (*editor, 0).isValid()) << "a layer that fell silent";

    // Frozen again on another tone, it shows that tone alone, without the tail of the first.
    ASSERT_TRUE (live.freezeOnTone (0, 2500.0f));
    live.setTone (0.0f);
    ASSERT_TRUE (waitForFrames (*editor, 10));
    EXPECT_TRUE (pictureOf (*editor, 0).isValid());
    EXPECT_NEAR (strongestRingHz (*editor, 0), 2500.0, 50.0);
}

TEST_F (Portholes, SwitchingTheCloudOffAndOnLeavesNothingBehind)
{
    LiveProcessor live;
    ASSERT_TRUE (live.freezeOnTone (2, 660.0f));
    int created = 0, closed = 0, threadsAfterFirstRound = 0;
    std::vector<pid_t> renderThreads;

    for (int opening = 0; opening < 2; ++opening)
    {
        auto editor = openOn (live);
        guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());
        guitest::Mouse mouse (window);
        ASSERT_TRUE (waitForFrames (*editor, 5));

        for (int round = 0; round < 3; ++round)
        {
            const auto renderThread = renderThreadOf (*editor);
            ASSERT_TRUE (threadRuns (renderThread));
            renderThreads.push_back (renderThread);

            editor->views.setSpectralCloud (false);
            EXPECT_FALSE (editor->cloud.isAttached());
            EXPECT_FALSE (editor->cloud.portholes->isRunning());
            EXPECT_EQ (editor->cloud.portholes->liveObjects(), 0) << "GL objects or pictures kept after the context closed";
            EXPECT_TRUE (threadStopsRunning (renderThread)) << "the render thread stayed";

            if (threadsAfterFirstRound == 0)
                threadsAfterFirstRound = threadCount();

            editor->views.setSpectralCloud (true);
            ASSERT_TRUE (waitForFrames (*editor, 5));
            EXPECT_TRUE (editor->cloud.portholes->isReady());
            EXPECT_TRUE (guitest::pumpUntil ([&] { return pictureOf (*editor, 2).isValid(); }));
        }

        // Compact and back: the context follows the window's size and keeps drawing.
        for (int click = 0; click < 2; ++click)
        {
            mouse.click (editor->compactButton, { 10.0f, 10.0f });
            guitest::pumpMessages (100);
            EXPECT_TRUE (editor->cloud.isAttached());
            EXPECT_TRUE (waitForFrames (*editor, 3));
        }

        EXPECT_TRUE (guitest::pumpUntil ([&] { return pictureOf (*editor, 2).isValid(); }));
        renderThreads.push_back (renderThreadOf (*editor));
        created += editor->cloud.portholes->contextsCreated();
        closed += editor->cloud.portholes->contextsClosed() + (editor->cloud.portholes->isRunning() ? 1 : 0);
    }

    EXPECT_EQ (created, 2 * 4);
    EXPECT_EQ (closed, created);

    for (auto id : renderThreads)
        EXPECT_TRUE (threadStopsRunning (id)) << "a render thread outlived its context";

    // The driver keeps its own threads for the display; nothing grows with each attach.
    EXPECT_LE (threadCount(), threadsAfterFirstRound);
}

/** Records what a component asks to repaint, instead of repainting. */
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { areas.add ({ -1, -1, -1, -1 }); return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return false; }
    void releaseResources() override {}

    juce::Array<juce::Rectangle<int>> areas;
};

TEST_F (Portholes, TheRepaintPassRepaintsTheSoundingGlassesAtMostEvery14Ms)
{
    auto editor = openFullEditor();
    guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());
    ASSERT_TRUE (waitForFrames (*editor, 2));
    ASSERT_TRUE (editor->cloud.portholes->isRunning());

    processor.getDisplay().layers[0].level = 1.0f;
    processor.getDisplay().layers[2].level = 0.3f;

    std::array<RepaintRecorder*, 4> recorders {};
    for (size_t layer = 0; layer < 4; ++layer)
    {
        recorders[layer] = new RepaintRecorder(); // owned by the button
        editor->freezeButtons[layer].setCachedComponentImage (recorders[layer]);
    }

    const auto passAt = [&] (double ms)
    {
        for (auto* recorder : recorders)
            recorder->areas.clear();
        const fx::ScopedUiClock clock ([ms] { return ms; });
        editor->cloud.vBlankPass();
    };
    const auto repainted = [&] (size_t layer) { return recorders[layer]->areas; };
    const juce::Array<juce::Rectangle<int>> none;

    double now = fx::nowMs() + 1.0e6;
    passAt (now);
    for (size_t layer : { 0u, 2u })
        EXPECT_EQ (repainted (layer), juce::Array<juce::Rectangle<int>> { editor->freezeButtons[layer].glassRepaintArea() }) << layer;
    EXPECT_EQ (repainted (1), none) << "a silent layer's glass is left alone";
    EXPECT_EQ (repainted (3), none);

    passAt (now + 13.9);
    EXPECT_EQ (repainted (0), none) << "within 14 ms of the last pass";
    passAt (now + 14.0);
    EXPECT_EQ (repainted (0).size(), 1);
    EXPECT_EQ (repainted (2).size(), 1);

    editor->views.setSpectralCloud (false);
    passAt (now + 100.0);
    EXPECT_EQ (repainted (0), none) << "without the cloud the glasses keep still";

    for (auto& button : editor->freezeButtons)
        button.setCachedComponentImage (nullptr);
}

TEST_F (Portholes, ShadersTheDriverRefusesLeaveThePlainGlass)
{
    LiveProcessor live;
    ASSERT_TRUE (live.freezeOnTone (0, 440.0f));
    auto editor = openOn (live, false);
    guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());
    ASSERT_FALSE (editor->cloud.isAttached());

    editor->cloud.portholes->setShaderSources (fxcloud::PortholeLights::embeddedVertexShader(),
                                         "#version 150\nout vec4 colour;\nvoid main() { colour = undeclared; }\n");
    editor->views.setSpectralCloud (true);
    ASSERT_TRUE (editor->cloud.isAttached());
    ASSERT_TRUE (waitForFrames (*editor, 5));

    EXPECT_FALSE (editor->cloud.portholes->isReady());
    EXPECT_TRUE (editor->cloud.portholes->getErrorText().startsWith ("compile: ")) << editor->cloud.portholes->getErrorText();
    EXPECT_FALSE (pictureOf (*editor, 0).isValid());
    EXPECT_EQ (editor->cloud.portholes->liveObjects(), 0);
    expectPaintedAsWithoutCloud (*editor);
}

TEST_F (Portholes, WithoutOpenGLTheEditorPaintsItself)
{
    const platform::ScopedOpenGLDisplayOverride noOpenGL (false);
    LiveProcessor live;
    ASSERT_TRUE (live.freezeOnTone (0, 440.0f));

    auto editor = openOn (live);
    guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());
    EXPECT_TRUE (editor->settings.spectralCloud) << "the user's setting stays";
    EXPECT_FALSE (editor->cloud.isAttached());
    EXPECT_EQ (editor->cloud.portholes->framesRendered(), 0u);
    EXPECT_GT (editor->freezeButtons[0].level, 0.0f);
    expectPaintedAsWithoutCloud (*editor);
    editortest::savePicture (editortest::grabFromScreen (*editor), "editor", "cloud-unavailable-full-main");
}

TEST_F (Portholes, TheEditorShowsAtOnceAndTheCloudJoinsWithItsFirstFrame)
{
    auto editor = openFullEditor();
    ASSERT_TRUE (editor->cloud.isAttached());
    const auto painted = guitest::render (*editor).convertedToFormat (juce::Image::RGB);

    // On screen without letting the message loop run: the render thread cannot draw its first frame (it
    // needs the message thread's lock), as on a loaded machine while the context starts.
    juce::Component window;
    window.setOpaque (true);
    window.addAndMakeVisible (*editor);
    window.setBounds (20, 20, editor->getWidth(), editor->getHeight());
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    window.getPeer()->performAnyPendingRepaintsNow();
    window.getPeer()->isFocused(); // (a round trip: the display has drawn what it was sent)

    ASSERT_EQ (editor->cloud.portholes->framesRendered(), 0u);
    const auto beforeFrame = editortest::grabFromScreen (*editor);
    editortest::savePicture (beforeFrame, "editor", "cloud-before-first-frame");
    EXPECT_LT (editortest::meanDifference (beforeFrame, painted), 0.02) << "the editor is blank until the first frame";

    // The loop runs: the frames come, and the context draws the editor from then on.
    ASSERT_TRUE (waitForFrames (*editor, 2));
    guitest::pumpMessages (200);
    EXPECT_TRUE (editor->cloud.isAttached());
    EXPECT_LT (editortest::meanDifference (editortest::grabFromScreen (*editor), painted), 0.05);

    window.removeChildComponent (editor.get());
    window.removeFromDesktop();
}

TEST_F (Portholes, AContextThatNeverRendersIsGivenUp)
{
    auto editor = openFullEditor();
    ASSERT_TRUE (editor->cloud.isAttached());

    // On screen without letting the message loop run: the render thread cannot paint the components (it
    // needs the message thread's lock), just as a context the driver never makes draws nothing.
    juce::Component window;
    window.setOpaque (true);
    window.addAndMakeVisible (*editor);
    window.setBounds (20, 20, editor->getWidth(), editor->getHeight());
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    double now = 1000.0;
    {
        const fx::ScopedUiClock clock ([&] { return now; });
        editor->cloud.vBlankPass();
        now += fxcloud::CloudWatchdog::graceMs - 10.0;
        editor->cloud.vBlankPass();
        ASSERT_EQ (editor->cloud.portholes->framesRendered(), 0u);
        EXPECT_TRUE (editor->cloud.isAttached()) << "given up before its time";
        now += 20.0;
        editor->cloud.vBlankPass();
    }

    EXPECT_FALSE (editor->cloud.isAttached());
    EXPECT_FALSE (fxcloud::cloudCanAttach()) << "later editors would show a blank window again";
    EXPECT_TRUE (editor->settings.spectralCloud);
    expectPaintedAsWithoutCloud (*editor);

    // The next editor of this process paints without the cloud from the start.
    window.removeChildComponent (editor.get());
    editor.reset();
    auto next = openFullEditor();
    EXPECT_FALSE (next->cloud.isAttached());

    window.removeFromDesktop();
}
} // namespace
