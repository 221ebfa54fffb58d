// Pictures of the ENV, LFO and MATRIX pages at work, written as PNG files under the build folder's
// snapshots/pages/ for a person to look at: a processor plays a tone so that the followers, LFOs and
// envelopes have something to show.

#include "params/ModulationEngine.h"
#include "ui/pages/EnvPage.h"
#include "ui/pages/EnvelopeShapes.h"
#include "ui/pages/LfoPage.h"
#include "ui/pages/MatrixPage.h"
#include "ui/look/Palette.h"
#include "ui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using guitest::Mouse;

// Each test sets parameters, runs play so that the modulators have moved, refreshes the page by
// hand since no editor timer runs here, and ends in save. The tests check only that the file could
// be opened and written. Whether the picture looks right is left to the person who opens it.
class PagesPictures : public ::testing::Test
{
protected:
    // The page size before scaling. save doubles both sides, so each PNG comes out 1636 by 912
    // pixels.
    static constexpr int width = 818, height = 456;

    void SetUp() override
    {
        // play relies on these figures: its buffer has two channels of 512 samples, and its tone
        // is computed for 48000 samples a second. Change them together.
        processor.setPlayConfigDetails (2, 2, 48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        // With an editor this flag follows the page being shown. There is none here, so it is set
        // by hand.
        processor.modulation.envPageVisible = true;
    }

    void TearDown() override { processor.releaseResources(); }

    /** Plays a 220 Hz tone (A2, in the pitch follower's range) for a while. */
    void play (double seconds)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        // Only whole blocks are played, so the time is rounded down: 0.6 s is 28800 samples or
        // 56.25 blocks, and 56 are run.
        for (int b = 0; b < (int) (seconds * 48000.0 / 512.0); ++b)
        {
            for (int i = 0; i < 512; ++i)
            {
                // The phase comes from the running sample count, so the tone goes on without a
                // jump from block to block and from one call of play to the next. The buffer is
                // filled afresh for each block because processBlock works in place and leaves its
                // output there.
                const auto s = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) (played + i) / 48000.0);
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }
            processor.processBlock (buffer, midi);
            played += 512;
        }
    }

    /** The page on the editor's background, as it shows in the window. */
    void save (juce::Component& page, const juce::String& name)
    {
        juce::Image picture (juce::Image::ARGB, page.getWidth() * 2, page.getHeight() * 2, true);
        {
            // The inner scope ends the drawing context before the image is handed to the PNG
            // writer.
            juce::Graphics g (picture);
            g.setGradientFill (juce::ColourGradient (fxcolours::bgTop, 0.0f, 0.0f, fxcolours::bgBottom, 0.0f,
                                                     (float) picture.getHeight(), false));
            g.fillAll();
            // The snapshot is rendered at scale 2, the same factor as the picture, so it covers
            // the background exactly when drawn at the origin without further scaling.
            g.drawImageAt (page.createComponentSnapshot (page.getLocalBounds(), true, 2.0f), 0, 0);
        }

        const auto file = guitest::snapshotFolder().getChildFile ("pages").getChildFile (name + ".png");
        file.getParentDirectory().createDirectory();
        // FileOutputStream appends to a file that exists, so the picture of an earlier run has to
        // go first.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk()) << name;
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream)) << name;
    }

    MorvaneFXProcessor processor;
    juce::int64 played = 0;
};

TEST_F (PagesPictures, EnvPage)
{
    fxpanels::EnvPage page (processor.parameters, processor.modulation, processor.midiLearn);
    page.setSize (width, height);
    guitest::TestWindow window (page, width, height);
    Mouse mouse (window);

    guitest::setParameter (processor, "env1Rate", 0.7f);
    play (0.8);
    page.refresh();
    save (page, "env-default");

    // ENV 3 on BPM with the two-bump curve, a point added and one hovered.
    mouse.click (page.tabs[2], page.tabs[2].getLocalBounds().getCentre().toFloat());
    guitest::setParameter (processor, "env3Sync", 1.0f);
    guitest::pumpMessages (60);
    page.applyShape (9);
    page.refresh();
    // toPixels turns a place on the curve into a place in the component, so the click does not
    // depend on how large the editor was laid out.
    mouse.doubleClick (page.editor, page.editor.toPixels (0.9f, 0.7f));
    play (0.6);
    page.refresh();
    // The node is read after the last refresh, so the pointer goes to where the curve now has it.
    const auto& node = page.editor.nodes[2];
    mouse.move (page.editor, page.editor.toPixels (node.x, node.y));
    save (page, "env-bpm-edited");
}

TEST_F (PagesPictures, LfoPage)
{
    // Each entry is a parameter prefix, a rate and a shape. The prefix is joined to the ending
    // below, as in "lfo1" and "Rate" giving "lfo1Rate".
    const std::tuple<const char*, float, float> settings[] = {
        { "lfo1", 1.5f, 0.0f }, { "lfo2", 4.0f, 2.0f }, { "lfo3", 0.8f, 10.0f }, { "lfo4", 2.5f, 7.0f },
    };
    for (const auto& [lfo, rate, shape] : settings)
    {
        guitest::setParameter (processor, juce::String (lfo) + "Rate", rate);
        guitest::setParameter (processor, juce::String (lfo) + "Shape", shape);
    }
    guitest::setParameter (processor, "lfo2Depth", 0.6f);
    guitest::setParameter (processor, "lfo3Sync", 1.0f);
    processor.modulation.assignSource (processor.modulation.findTarget ("lfo1Depth"), fxmod::sourceLfo4, false);

    fxpanels::LfoPage page (processor.parameters, processor.modulation, processor.midiLearn);
    page.setSize (width, height);
    guitest::TestWindow window (page, width, height);
    play (1.6);
    guitest::pumpMessages (60);
    page.refresh();
    save (page, "lfo");
}

TEST_F (PagesPictures, MatrixPage)
{
    // The page is refreshed and saved before anything is assigned, which gives the empty picture.
    // The same page then has to pick up the assignments at its second refresh.
    fxpanels::MatrixPage page (processor.modulation);
    page.setSize (width, height);
    guitest::TestWindow window (page, width, height);
    Mouse mouse (window);
    page.refresh();
    save (page, "matrix-empty");

    auto& engine = processor.modulation;
    // The return type is written out so that the lambda gives a reference. Without it the target
    // would be returned by value and the lines below could not change the engine's own.
    const auto target = [&] (const char* id) -> fxmod::ModulationTarget& { return engine.targets[(size_t) engine.findTarget (id)]; };
    // Seven assignments on five targets: "dry" and "delayTime" carry two each, the others one.
    // They are written straight into the engine, past the menus.
    target ("dry").source = fxmod::sourceEnv1;
    target ("dry").slotSource[fxmod::slotRange] = fxmod::sourceLfo2;
    target ("reverbWidth").source = fxmod::sourceLfo1;
    target ("reverbWidth").invert = true;
    target ("delayTime").slotSource[fxmod::slotRangeStart] = fxmod::sourceMacro;
    target ("delayTime").slotSource[fxmod::slotRangeEnd] = fxmod::sourceInputVolume;
    target ("delayTime").slotInvert[fxmod::slotRangeEnd] = true;
    target ("shimmerLowCut").source = fxmod::sourceInputPitch;
    target ("filtHigh3").source = fxmod::sourceLfo4;
    engine.changeCounter.fetch_add (1); // as the menus do after a change: the audio thread takes it
    guitest::setParameter (processor, "dry", -12.0f);
    guitest::setParameter (processor, "modEnd_reverbWidth", 0.25f);
    play (0.5);
    page.refresh();
    // The rows exist only after the refresh above. Index 2 counts in the page's order, which need
    // not be the order of the assignments.
    mouse.move (*page.rows[2], { 40.0f, 11.0f });
    save (page, "matrix");
}
} // namespace
