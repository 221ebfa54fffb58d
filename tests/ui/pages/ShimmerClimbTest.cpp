// The SHIMMER page's climb graph: the partials of each pass through the shimmer loop for the chosen
// intervals, amount and band, read from the parameters (modulation included), and when it recomputes.

#include "ui/pages/PageTestSupport.h"

namespace
{
using fxpanels::ClimbEntry;
using fxpanels::ShimmerClimb;
using pagetest::RepaintCounter;

class ShimmerClimbGraph : public editortest::EditorTest
{
protected:
    // The pitch is an index into the list of intervals, not a number of semitones. The reverb is
    // on unless a case says otherwise, so most rows leave it out.
    struct Inputs
    {
        int pitch;
        float shimmerPercent, lowCut, highCut;
        bool reverbOn = true;
    };

    // Writes all five inputs each time, so nothing is left over from the case before. The graph
    // takes them up at its next refresh().
    void set (const Inputs& in)
    {
        guitest::setParameter (processor, "shimmerPitch", (float) in.pitch);
        guitest::setParameter (processor, "reverbShimmer", in.shimmerPercent);
        guitest::setParameter (processor, "shimmerLowCut", in.lowCut);
        guitest::setParameter (processor, "shimmerHighCut", in.highCut);
        guitest::setParameter (processor, "reverbOn", in.reverbOn ? 1.0f : 0.0f);
    }

    // Reads the parameters and the modulation of the fixture's processor, which belongs to the
    // base class and so exists before this member is built.
    ShimmerClimb graph { processor.parameters, processor.modulation };
};

// Indices in the interval list; the cases below write index 0, "-12", as a plain 0.
constexpr int plus12 = 2, plus19 = 3, plus24 = 4, plus12plus19 = 5, minus12plus12 = 6;

TEST_F (ShimmerClimbGraph, PassesOfTheOctaveAndOfTheOctaveWithTheTwelfth)
{
    struct Case
    {
        Inputs inputs;
        std::vector<ClimbEntry> expected; // frequency (Hz), level (dB), pass, parent
        const char* status;
    };

    // The table goes further down than the status counts: at 35 % the third pass is listed with
    // -34.10 dB but lies outside the 30 dB, which leaves 2 passes. The intervals are tempered: +19
    // is a factor of 2^(19/12) = 2.9966, so 220 Hz gives 659.26 Hz and not 660.
    const Case cases[] = {
        { { plus12, 35.0f, 200.0f, 7000.0f },
          { { 440.0f, 0.0f, 0, -1 }, { 880.0f, -10.86f, 1, 0 }, { 1760.0f, -21.87f, 2, 1 }, { 3520.0f, -34.10f, 3, 2 } },
          "PITCH +12   200 Hz - 7.00 kHz   2 PASSES WITHIN 30 dB" },
        { { plus12, 100.0f, 200.0f, 7000.0f },
          { { 440.0f, 0.0f, 0, -1 }, { 880.0f, -1.74f, 1, 0 }, { 1760.0f, -3.64f, 2, 1 }, { 3520.0f, -6.74f, 3, 2 },
            { 7040.0f, -14.24f, 4, 3 }, { 14080.0f, -34.07f, 5, 4 } },
          "PITCH +12   200 Hz - 7.00 kHz   4 PASSES WITHIN 30 dB" },
        // Two intervals: each partial has two children; children of one pass within 1/240 octave of each
        // other become one (3 x 440 and 2 x 659.26 Hz), so the table is not a full binary tree.
        { { plus12plus19, 35.0f, 200.0f, 7000.0f },
          { { 220.0f, 0.0f, 0, -1 }, { 440.0f, -14.40f, 1, 0 }, { 659.26f, -13.98f, 1, 0 },
            { 880.0f, -28.33f, 2, 1 }, { 1318.51f, -25.13f, 2, 1 }, { 1975.53f, -28.11f, 2, 2 },
            { 1760.0f, -42.61f, 3, 3 }, { 2637.02f, -38.32f, 3, 3 }, { 3951.07f, -39.37f, 3, 4 }, { 5919.91f, -46.11f, 3, 5 } },
          "PITCH +12 +19   200 Hz - 7.00 kHz   2 PASSES WITHIN 30 dB" },
        { { plus12plus19, 100.0f, 200.0f, 7000.0f },
          { { 220.0f, 0.0f, 0, -1 }, { 440.0f, -5.28f, 1, 0 }, { 659.26f, -4.87f, 1, 0 },
            { 880.0f, -10.09f, 2, 1 }, { 1318.51f, -6.90f, 2, 1 }, { 1975.53f, -9.87f, 2, 2 },
            { 1760.0f, -15.26f, 3, 3 }, { 2637.02f, -10.97f, 3, 3 }, { 3951.07f, -12.01f, 3, 4 }, { 5919.91f, -18.76f, 3, 5 },
            { 3520.0f, -22.33f, 4, 6 }, { 5274.04f, -18.98f, 4, 6 }, { 7902.13f, -21.59f, 4, 7 }, { 11839.82f, -30.53f, 4, 8 },
            { 7040.0f, -36.00f, 5, 10 }, { 10548.08f, -36.66f, 5, 10 }, { 15804.26f, -44.99f, 5, 11 } },
          "PITCH +12 +19   200 Hz - 7.00 kHz   4 PASSES WITHIN 30 dB" },
    };

    for (const auto& c : cases)
    {
        set (c.inputs);
        graph.refresh();
        const auto& entries = graph.model.entries;
        // The loop below indexes the expected list by the graph's entries, so a different size has
        // to end the test here.
        ASSERT_EQ (entries.size(), c.expected.size()) << c.status;

        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_NEAR (entries[i].frequency, c.expected[i].frequency, 0.01f) << c.status << ", entry " << i;
            EXPECT_NEAR (entries[i].level, c.expected[i].level, 0.01f) << c.status << ", entry " << i;
            // Pass and parent are compared exactly, which also fixes the order of the entries: a
            // parent is given by its index in this same list.
            EXPECT_EQ (entries[i].pass, c.expected[i].pass) << c.status << ", entry " << i;
            EXPECT_EQ (entries[i].parent, c.expected[i].parent) << c.status << ", entry " << i;
        }

        EXPECT_EQ (graph.statusText(), c.status);
    }
}

TEST_F (ShimmerClimbGraph, NotesMergesLimitsAndStatus)
{
    struct Case
    {
        Inputs inputs;
        size_t entries;
        int passes;            // within 30 dB
        int lastPass;          // of the last entry
        // nullptr marks a row that checks only the starting note; its other numbers are not used.
        const char* statusEnd;
    };

    // The last two rows have no climb: only the starting note remains, one entry of pass 0, and
    // the status gives the reason in place of a count.
    const Case cases[] = {
        { { 0, 35.0f, 200.0f, 7000.0f }, 0, 0, 0, nullptr },             // "-12": from 440 Hz
        { { plus19, 35.0f, 200.0f, 7000.0f }, 0, 0, 0, nullptr },        // "+19", "+24", "+12 +19": from 220 Hz
        { { plus12, 20.0f, 200.0f, 7000.0f }, 3, 1, 2, "   1 PASS WITHIN 30 dB" },
        { { minus12plus12, 35.0f, 200.0f, 7000.0f }, 9, 2, 3, "   2 PASSES WITHIN 30 dB" },
        { { plus24, 100.0f, 50.0f, 12000.0f }, 4, 3, 3, "   3 PASSES WITHIN 30 dB" }, // 56320 Hz would lie above 32 kHz
        { { minus12plus12, 100.0f, 50.0f, 12000.0f }, 45, 10, 10, "   10 PASSES WITHIN 30 dB" },
        { { plus12, 35.0f, 200.0f, 7000.0f, false }, 1, 0, 0, "   REVERB OFF" },
        { { plus12, 0.0f, 200.0f, 7000.0f }, 1, 0, 0, "   SHIMMER 0 - NO CLIMB" },
    };

    for (const auto& c : cases)
    {
        set (c.inputs);
        graph.refresh();
        const auto& entries = graph.model.entries;
        // The intervals that reach 19 or 24 semitones start an octave lower than the others.
        const float noteHz = c.inputs.pitch == plus19 || c.inputs.pitch == plus24 || c.inputs.pitch == plus12plus19 ? 220.0f : 440.0f;
        EXPECT_EQ (entries.front().frequency, noteHz) << c.inputs.pitch;
        EXPECT_EQ (entries.front().parent, -1);

        if (c.statusEnd == nullptr)
            continue;

        EXPECT_EQ (entries.size(), c.entries) << c.statusEnd;
        EXPECT_EQ (graph.model.passesWithin30dB, c.passes) << c.statusEnd;
        EXPECT_EQ (entries.back().pass, c.lastPass) << c.statusEnd;
        // Only the end is compared, since the text begins with the interval and the band.
        EXPECT_TRUE (graph.statusText().endsWith (c.statusEnd)) << graph.statusText();

        // Rules for the whole table: nothing below -48 dB or outside 20 Hz to 32 kHz, and each
        // parent before its children. The index comes from the entry's address, so the loop must
        // go by reference.
        for (const auto& e : entries)
        {
            EXPECT_GE (e.level, -48.0f);
            EXPECT_TRUE (e.frequency >= 20.0f && e.frequency <= 32000.0f);
            EXPECT_LT (e.parent, (int) (&e - entries.data()));
        }
    }

    // "-12 +12": in pass 2 the 440 Hz children of 220 Hz and of 880 Hz are one partial, the power sum of both,
    // kept as the child of the first.
    set ({ minus12plus12, 35.0f, 200.0f, 7000.0f });
    graph.refresh();
    // Entry 0 is the note, 1 and 2 are 220 and 880 Hz, and 3 is 110 Hz, the first child of 220.
    // Its second child, 440 Hz, is entry 4, hence parent 1.
    const auto& merged = graph.model.entries[4];
    EXPECT_EQ (merged.frequency, 440.0f);
    EXPECT_EQ (merged.pass, 2);
    EXPECT_EQ (merged.parent, 1);
    EXPECT_NEAR (merged.level, -26.38f, 0.01f);
    EXPECT_EQ (graph.statusText(), "PITCH -12 +12   200 Hz - 7.00 kHz   2 PASSES WITHIN 30 dB");
}

TEST_F (ShimmerClimbGraph, PartialsOutsideTheAxisAreDrawnAtItsEdges)
{
    constexpr int w = 600, h = 300;
    // The axis runs from 40 Hz to 16 kHz with 8 px free at each end; 25 Hz and 28 kHz land on the
    // same points as its ends.
    EXPECT_FLOAT_EQ (ShimmerClimb::xForHz (40.0, w), 8.0f);
    EXPECT_FLOAT_EQ (ShimmerClimb::xForHz (25.0, w), 8.0f);
    EXPECT_FLOAT_EQ (ShimmerClimb::xForHz (16000.0, w), (float) w - 8.0f);
    EXPECT_FLOAT_EQ (ShimmerClimb::xForHz (28000.0, w), (float) w - 8.0f);
    // The axis is logarithmic over a factor of 400, and ln 400 is 2 * ln 20, hence the half: 8 +
    // 584 * 0.384 is about 232 px.
    EXPECT_NEAR (ShimmerClimb::xForHz (400.0, w), 8.0f + (w - 16) * 0.5f * std::log (10.0f) / std::log (20.0f), 1.0e-3f);
    // The passes rise from the bottom: in a height of 300, pass 0 lies at 266 and pass 10 at 26.
    EXPECT_FLOAT_EQ (ShimmerClimb::yForPass (0, h), (float) h - 34.0f);
    EXPECT_FLOAT_EQ (ShimmerClimb::yForPass (10, h), 26.0f);
}

TEST_F (ShimmerClimbGraph, RecomputesOnlyWhenAnInputMovesModulationIncluded)
{
    set ({ plus12, 35.0f, 200.0f, 7000.0f });
    graph.refresh();
    graph.setBounds (0, 0, 600, 300);
    graph.setVisible (true);
    // Attached after the first refresh and the layout, so that their repaints are not counted.
    auto& repaints = RepaintCounter::attachTo (graph);

    for (int i = 0; i < 5; ++i)
        graph.refresh();
    EXPECT_EQ (repaints.count, 0) << "unchanged inputs: no recomputation, no repaint";

    // A modulated HIGH CUT recomputes on every tick it moves, and the knob's own value stays.
    auto& target = processor.modulation.targets[(size_t) processor.modulation.findTarget ("shimmerHighCut")];
    // Turns a position from 0 to 1 into the frequency the graph should show for it.
    auto* parameter = processor.parameters.getParameter ("shimmerHighCut");
    target.source = fxmod::sourceLfo2;

    // The repeated 0.4 is the point of the list: four refreshes but only three changes, so three
    // repaints.
    for (const float position : { 0.1f, 0.4f, 0.4f, 0.9f })
    {
        target.displayValue = position;
        graph.refresh();
        EXPECT_FLOAT_EQ (graph.shown.highCutHz, parameter->convertFrom0to1 (position));
    }
    EXPECT_EQ (repaints.count, 3);
    // The graph follows the modulated position, while the parameter keeps the value it was set to.
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "shimmerHighCut"), 7000.0f);

    // Without a source the knob's value counts again, and the table is back to the four entries of
    // the first refresh.
    target.source = fxmod::sourceNone;
    target.displayValue = -1.0f;
    graph.refresh();
    EXPECT_FLOAT_EQ (graph.shown.highCutHz, 7000.0f);
    EXPECT_EQ (graph.model.entries.size(), 4u);
}

TEST_F (ShimmerClimbGraph, TheEditorRefreshesItOnlyWhileTheShimmerPageShows)
{
    // Opened on another page, so the graph exists but is hidden.
    auto editor = openFullEditor (MorvaneFXEditor::mainPage);
    auto& climb = *editor->climbGraph;
    editor->timerCallback();
    ASSERT_EQ (climb.shown.mode, plus12);

    guitest::setParameter (processor, "shimmerPitch", (float) plus12plus19);
    editor->timerCallback();
    EXPECT_EQ (climb.shown.mode, plus12) << "a hidden graph is not refreshed";

    // The notification is synchronous: the page has changed before the next line checks it.
    pagetest::tabOf (*editor, MorvaneFXEditor::shimmerPage).setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (climb.isVisible());
    editor->timerCallback();
    EXPECT_EQ (climb.shown.mode, plus12plus19);
    // The new interval also moves the starting note, so the model was recomputed and not just the
    // stored mode.
    EXPECT_EQ (climb.model.entries.front().frequency, 220.0f);
    // Both start as true, so the check passes only if the graph reports false for itself and for
    // its children.
    bool self = true, children = true;
    climb.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "the graph lets the mouse through";
}
} // namespace
