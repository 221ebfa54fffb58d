// MIDI program changes: the audio thread records the number, the message thread loads that preset of the
// category on show.

#include <gtest/gtest.h>

#include "../persistence/PresetTestSupport.h"
#include "MidiTestSupport.h"
#include "processor/ProgramChangeWatch.h"
#include "support/MessageLoop.h"
#include "support/ProcessorInternals.h"

using presettest::PresetRig;

namespace
{
juce::MidiMessage program (int number, int channel = 1) { return juce::MidiMessage::programChange (channel, number); }

/** A rig whose "User presets" hold five presets (listed A, b, c, D, e) that differ in REVERB size, and a
    factory category "Keys" with two. */
struct ProgramRig : PresetRig
{
    ProgramRig()
    {
        const std::pair<const char*, float> user[] = { { "c", 30.0f }, { "A", 10.0f }, { "e", 50.0f }, { "b", 20.0f }, { "D", 40.0f } };

        for (const auto& [name, size] : user)
            presettest::writeText (this->user().getChildFile (juce::String (name) + ".preset"), presettest::presetText ({ { "reverbSize", size } }));

        presettest::writeText (root().getChildFile ("Keys/Organ.preset"), presettest::presetText ({ { "reverbSize", 70.0f } }));
        presettest::writeText (root().getChildFile ("Keys/Piano.preset"), presettest::presetText ({ { "reverbSize", 80.0f } }));
    }

    /** One block with the events, then the message thread runs until its watch has taken the number. */
    void play (const std::vector<std::pair<int, juce::MidiMessage>>& events)
    {
        juce::MidiBuffer midi;

        for (const auto& [position, message] : events)
            midi.addEvent (message, position);

        host.processMidi (midi);

        // The watch looks every few milliseconds; a loaded machine may make that later.
        for (int waited = 0; waited < 2000 && internals (*host).pendingProgram >= 0; waited += ProgramChangeWatch::intervalMilliseconds)
            testsupport::runMessageThreadFor (ProgramChangeWatch::intervalMilliseconds);
    }
};
} // namespace

TEST (ProgramChange, LoadsThatPresetOfTheCategoryOnShow)
{
    struct Step
    {
        const char* what;
        std::function<void (ProgramRig&)> act;
        const char* loaded;   // the preset name afterwards
        float reverbSize;
        size_t undoSteps;     // the undo stack's size afterwards
        int loadCounter;      // loads started by program changes so far
    };

    const auto send = [] (std::vector<std::pair<int, juce::MidiMessage>> events)
    {
        return [events] (ProgramRig& rig) { rig.play (events); };
    };

    const Step steps[] = {
        { "program 0: the first preset, ignoring case", send ({ { 0, program (0) } }), "A", 10.0f, 1, 1 },
        { "program 3 on channel 16", send ({ { 5, program (3, 16) } }), "D", 40.0f, 2, 2 },
        { "program 5 of five presets: nothing", send ({ { 0, program (5) } }), "D", 40.0f, 2, 2 },
        { "program 127: nothing", send ({ { 0, program (127) } }), "D", 40.0f, 2, 2 },
        { "3 then 1 in one block: only 1", send ({ { 0, program (3) }, { 100, program (1) } }), "b", 20.0f, 3, 3 },
        { "the loaded one again: nothing reloaded", send ({ { 0, program (1) } }), "b", 20.0f, 3, 3 },
        { "after a category switch the same number loads there",
          [] (ProgramRig& rig) { rig.presets().setCurrentCategoryByName ("Keys"); rig.play ({ { 0, program (1) } }); }, "Piano", 80.0f, 4, 4 },
        { "notes and controllers are no program changes",
          send ({ { 0, miditest::noteOn (0) }, { 1, miditest::cc (0, 2) }, { 2, juce::MidiMessage::pitchWheel (1, 0) } }), "Piano", 80.0f, 4, 4 },
    };

    ProgramRig rig;

    for (const auto& step : steps)
    {
        step.act (rig);
        EXPECT_EQ (rig.presets().getPresetName(), step.loaded) << step.what;
        EXPECT_NEAR (rig.value ("reverbSize"), step.reverbSize, 1.0e-3f) << step.what;
        EXPECT_EQ (rig.presets().getSnapshots().getUndoStack().size(), step.undoSteps) << step.what;
        EXPECT_EQ (rig.host->presetLoadCounter, step.loadCounter) << step.what;
        EXPECT_EQ (internals (*rig.host).pendingProgram, -1) << step.what << ": the number is taken either way";
    }
}

TEST (ProgramChange, TheAudioThreadOnlyRecordsTheNumber)
{
    ProgramRig rig;
    auto midi = miditest::buffer ({ { 0, program (4) } });
    rig.host.processMidi (midi);

    // Nothing is loaded within the block; the number waits for the message thread.
    EXPECT_EQ (internals (*rig.host).pendingProgram, 4);
    EXPECT_EQ (rig.presets().getPresetName(), "");

    rig.host->loadPendingProgram();
    EXPECT_EQ (rig.presets().getPresetName(), "e");
    EXPECT_EQ (internals (*rig.host).pendingProgram, -1);

    // An empty block (no samples) still has its MIDI read.
    auto empty = miditest::buffer ({ { 0, program (2) } });
    rig.host.processMidi (empty, 0);
    EXPECT_EQ (internals (*rig.host).pendingProgram, 2);
}

TEST (ProgramChange, APresetThatCannotBeLoadedIsStillCountedAsAnAttempt)
{
    ProgramRig rig;
    rig.user().getChildFile ("A.preset").replaceWithText ("<NotAPreset/>");

    rig.play ({ { 0, program (0) } });
    EXPECT_EQ (rig.presets().getPresetName(), "");
    EXPECT_TRUE (rig.presets().getSnapshots().getUndoStack().empty());
    EXPECT_EQ (rig.host->presetLoadCounter, 1) << "the preset bar refreshes to show nothing changed";
}
