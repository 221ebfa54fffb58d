/*
 * Tests the snapshot stacks behind undo and redo and the two A/B sides. The first test pushes
 * hand-made snapshots onto a plain vector and looks at which entry is dropped. The others drive a
 * real processor with preset files in a temporary home and compare sound, shown name, category and
 * stacks. In the long walk every step starts from what the one before left behind, so steps cannot
 * be moved or removed alone.
 */
#include <gtest/gtest.h>

#include "PresetTestSupport.h"
#include "support/ProcessorInternals.h"

#include <functional>

using presettest::PresetRig;
using Snapshot = PresetSnapshots::Snapshot;

namespace
{
/** The display names of a stack, oldest first, joined by "|" ("-" for an unnamed state). */
juce::String names (const std::vector<Snapshot>& stack)
{
    juce::StringArray shown;

    for (const auto& snapshot : stack)
        shown.add (snapshot.displayName.isEmpty() ? "-" : snapshot.displayName);

    return shown.joinIntoString ("|");
}

// The edited flag also puts "*" into the display name, so the joined names tell clean entries from
// edited ones. An empty name that is not edited stays empty and shows as "-".
Snapshot snapshot (const juce::String& state, const juce::String& name, bool edited)
{
    return { state, "User presets", {}, edited ? name + "*" : name, edited };
}
} // namespace

TEST (PresetSnapshots, APushKeepsTwentyEntriesDroppingTheOldestCleanNamedOneFirst)
{
    struct Case
    {
        const char* what;
        std::function<Snapshot (int)> entry;  // the i-th of 21 pushes, from 0
        const char* expectedFirst;            // what the oldest entries then are
        int expectedSize;
    };

    // With room for 20, the 21st push forces one entry out. If only i = 4 is clean and named, P4
    // goes although four older entries exist, which leaves P0* to P3* followed by P5*. If only i =
    // 20 is clean, it is the entry just pushed, so P0* goes instead. In the last case the second
    // push equals the top and adds nothing, so 21 pushes make exactly 20 entries and none is
    // dropped.
    const Case cases[] = {
        { "all edited: the oldest goes", [] (int i) { return snapshot ("s" + juce::String (i), "P" + juce::String (i), true); },
          "P1*|P2*|P3*", 20 },
        { "all unnamed: the oldest goes", [] (int i) { return snapshot ("s" + juce::String (i), {}, false); },
          "-|-|-", 20 },
        { "the fifth is the oldest clean named one", [] (int i) { return snapshot ("s" + juce::String (i), "P" + juce::String (i), i != 4); },
          "P0*|P1*|P2*|P3*|P5*", 20 },
        { "the newest is never the one dropped", [] (int i) { return snapshot ("s" + juce::String (i), "P" + juce::String (i), i < 20); },
          "P1*|P2*|P3*", 20 },
        { "a push equal to the top is no push", [] (int i) { return snapshot (i < 2 ? "same" : "s" + juce::String (i), "P", false); },
          "P|P|P", 20 },
    };

    for (const auto& c : cases)
    {
        std::vector<Snapshot> stack;

        for (int i = 0; i < 21; ++i)
            PresetSnapshots::pushSnapshot (stack, c.entry (i));

        EXPECT_EQ ((int) stack.size(), c.expectedSize) << c.what;
        EXPECT_TRUE (names (stack).startsWith (c.expectedFirst)) << c.what << ": " << names (stack);
        // Every case gives its last push the state "s20", so this shows that the newest entry
        // stayed on top.
        EXPECT_EQ (stack.back().stateText, "s20") << c.what;
    }

    // The same state in another category counts as a new entry.
    std::vector<Snapshot> stack;
    PresetSnapshots::pushSnapshot (stack, snapshot ("s", "P", false));
    auto elsewhere = snapshot ("s", "P", false);
    elsewhere.category = "Factory";
    PresetSnapshots::pushSnapshot (stack, elsewhere);
    EXPECT_EQ (stack.size(), 2u);
}

TEST (PresetSnapshots, UndoRedoAndABWalkThroughWholeStates)
{
    PresetRig rig;
    auto& presets = rig.presets();
    auto& host = rig.host;
    host->presetChangeMode = PresetChangeMode::morph; // MORPH: a snapshot still switches as SPILLOVER does

    // The two sizes differ from each other and from the 50 the rig starts with, so the value alone
    // tells which state sounds.
    presettest::writeText (rig.user().getChildFile ("One.preset"), presettest::presetText ({ { "reverbSize", 60.0f } }));
    presettest::writeText (rig.user().getChildFile ("Two.preset"), presettest::presetText ({ { "reverbSize", 80.0f } }));

    struct Step
    {
        const char* action;
        // A step that is meant to do nothing negates the call's result, so true is the expected
        // answer for every step.
        std::function<bool()> run;   // false: the step did nothing
        const char* undo;            // the stacks' display names afterwards, oldest first
        const char* redo;
        float reverbSize;            // what sounds afterwards
        const char* shown;           // the preset name shown, "*" when edited
        bool bSounds;
    };

    // The returned lambdas run after these helpers have returned, so the name and the size are
    // captured by value; the manager and the host are references that last for the whole test.
    const auto load = [&presets] (const char* name) { return [&presets, name] { return presets.loadPreset (name); }; };
    const auto move = [&host] (float size) { return [&host, size] { host.set ("reverbSize", size); return true; }; };
    const auto act = [] (std::function<void()> f) { return [f] { f(); return true; }; };

    // A load puts the state it replaces on the undo stack: "load Two" stores One* at 65. Undo
    // takes that entry back and puts Two on the redo stack. Loading Two again stores Two once; the
    // next load finds the same state on top and adds nothing. Switching sides or copying between
    // them leaves both stacks alone, and Reset to Init empties the redo stack.
    const Step steps[] = {
        { "load One", load ("One"), "-", "", 60.0f, "One", false },
        { "move a knob", move (65.0f), "-", "", 65.0f, "One*", false },
        { "load Two", load ("Two"), "-|One*", "", 80.0f, "Two", false },
        { "undo", [&] { return presets.getSnapshots().undo(); }, "-", "Two", 65.0f, "One*", false },
        { "undo", [&] { return presets.getSnapshots().undo(); }, "", "Two|One*", 50.0f, "", false },
        { "undo with nothing left", [&] { return ! presets.getSnapshots().undo(); }, "", "Two|One*", 50.0f, "", false },
        { "redo", [&] { return presets.getSnapshots().redo(); }, "-", "Two", 65.0f, "One*", false },
        { "redo", [&] { return presets.getSnapshots().redo(); }, "-|One*", "", 80.0f, "Two", false },
        { "redo with nothing left", [&] { return ! presets.getSnapshots().redo(); }, "-|One*", "", 80.0f, "Two", false },
        { "load Two again", load ("Two"), "-|One*|Two", "", 80.0f, "Two", false },
        { "and again, unchanged", load ("Two"), "-|One*|Two", "", 80.0f, "Two", false },
        { "A/B: B starts as A", act ([&] { presets.getSnapshots().switchAB(); }), "-|One*|Two", "", 80.0f, "Two", true },
        { "edit B", move (30.0f), "-|One*|Two", "", 30.0f, "Two*", true },
        { "A/B: back to A", act ([&] { presets.getSnapshots().switchAB(); }), "-|One*|Two", "", 80.0f, "Two", false },
        { "A/B: B as it was", act ([&] { presets.getSnapshots().switchAB(); }), "-|One*|Two", "", 30.0f, "Two*", true },
        { "copy B to A", act ([&] { presets.getSnapshots().copyToOtherSide(); }), "-|One*|Two", "", 30.0f, "Two*", true },
        { "A/B: A is now B's copy", act ([&] { presets.getSnapshots().switchAB(); }), "-|One*|Two", "", 30.0f, "Two*", false },
        { "undo from A/B", [&] { return presets.getSnapshots().undo(); }, "-|One*", "Two*", 80.0f, "Two", false },
        { "Reset to Init", act ([&] { presets.resetToInit(); }), "-|One*|Two", "", 50.0f, "", false },
        { "undo Init", [&] { return presets.getSnapshots().undo(); }, "-|One*", "-", 80.0f, "Two", false },
    };

    for (const auto& step : steps)
    {
        // Read before the step runs, to tell afterwards whether the step applied a state.
        const int generation = host->presetGeneration;
        EXPECT_TRUE (step.run()) << step.action;
        EXPECT_EQ (names (presets.getSnapshots().getUndoStack()), step.undo) << step.action;
        EXPECT_EQ (names (presets.getSnapshots().getRedoStack()), step.redo) << step.action;
        // The value is converted back from the parameter's 0 to 1 range, so it is compared with a
        // tolerance.
        EXPECT_NEAR (rig.value ("reverbSize"), step.reverbSize, 1.0e-3f) << step.action;
        EXPECT_EQ (rig.shownName(), step.shown) << step.action;
        EXPECT_EQ (presets.getSnapshots().isSideB(), step.bSounds) << step.action;

        // Whatever applied a state did so as one preset change; undo, redo and A/B as a snapshot.
        if (host->presetGeneration != generation)
        {
            // One preset change moves the generation on by 2, so a step that applied its state as
            // two changes would fail here.
            EXPECT_EQ (host->presetGeneration, generation + 2) << step.action;
            // The expectation comes from the first words of the action text, so rewording a step
            // in the table can change what is checked. "Reset to Init" and the loads match none of
            // the prefixes and must count as no snapshot.
            const bool fromSnapshot = juce::String (step.action).startsWith ("undo") || juce::String (step.action).startsWith ("redo")
                                   || juce::String (step.action).startsWith ("A/B");
            EXPECT_EQ (internals (*host).presetApplyFromSnapshot, fromSnapshot ? 1 : 0) << step.action;
        }
    }
}

TEST (PresetSnapshots, ASnapshotBringsBackItsCategoryAndReference)
{
    PresetRig rig;
    auto& presets = rig.presets();
    rig.root().getChildFile ("Factory").createDirectory();
    presettest::writeText (rig.root().getChildFile ("Factory/Bright.preset"), presettest::presetText ({ { "reverbDamping", 5.0f } }));
    presettest::writeText (rig.user().getChildFile ("Dark.preset"), presettest::presetText ({ { "reverbDamping", 95.0f } }));

    presets.setCurrentCategoryByName ("Factory");
    ASSERT_TRUE (presets.loadPreset ("Bright"));
    presets.setCurrentCategoryByName ("User presets");
    ASSERT_TRUE (presets.loadPreset ("Dark"));

    // Loading Dark stored Bright together with its category, so a single undo crosses from "User
    // presets" back to "Factory".
    ASSERT_TRUE (presets.getSnapshots().undo());
    EXPECT_EQ (presets.getCurrentCategoryName(), "Factory") << "the category of the state comes back and shows";
    EXPECT_EQ (presets.getLoadedCategory(), "Factory");
    EXPECT_TRUE (presets.isLoadedCategoryCurrent());
    EXPECT_FALSE (rig.host->isPresetEdited()) << "with the reference it was loaded with";

    // A snapshot whose state does not parse applies nothing, but its category and reference still count.
    auto broken = presets.getSnapshots().createSnapshot();
    // The rest of the snapshot is the current Bright state; only these three fields are replaced.
    // The text has no tags and so is no XML, which is why the damping must stay at Bright's 5.
    broken.stateText = "MorvaneFX";
    broken.category = "User presets";
    broken.referenceText = "not xml";
    presets.getSnapshots().applySnapshot (broken);
    EXPECT_NEAR (rig.value ("reverbDamping"), 5.0f, 1.0e-3f);
    EXPECT_EQ (presets.getLoadedCategory(), "User presets");
    EXPECT_TRUE (rig.host->isPresetEdited()) << "a named state without a reference counts as edited";
}
