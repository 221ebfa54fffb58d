// The host saves and restores the state on its own thread while the audio thread renders frozen layers (and
// the frame workers run), or while the message thread changes presets. Under ThreadSanitizer this is the test
// of the state's locking; in any build it shows that neither side stalls and every block written is whole.

#include <gtest/gtest.h>

#include "../persistence/PresetTestSupport.h"
#include "persistence/SessionFreezeTail.h"
#include "persistence/StateBlock.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorInternals.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

using testsupport::ProcessorHarness;

namespace
{
/** A state with freezes of tones on the given layers, made on a host of its own. */
juce::MemoryBlock frozenState (std::initializer_list<int> layers, double hz)
{
    ProcessorHarness host (48000.0, 512);
    internals (*host).freezeEngine.useWorkers = false;
    host->prepareToPlay (48000.0, 512);
    const auto tone = [hz] (int i) { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / 48000.0); };

    host.renderFunction (24000, tone);
    for (int layer : layers)
        host.set (params::layerFreezeIds[layer], 1.0f);
    host.renderFunction (4096, tone);

    juce::MemoryBlock block;
    host->getStateInformation (block);
    return block;
}
} // namespace

TEST (StateThreads, SavingAndRestoringWhileTheAudioThreadRendersFrozenLayers)
{
    const juce::MemoryBlock states[] = { frozenState ({ 0, 1 }, 330.0), frozenState ({ 1, 2, 3 }, 550.0) };

    ProcessorHarness host (48000.0, 256); // with its frame workers
    auto& processor = *host;
    processor.setStateInformation (states[0].getData(), (int) states[0].getSize());

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (3);

        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.1f * (random.nextFloat() - 0.5f));

            processor.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    constexpr int rounds = 24;
    int wholeBlocks = 0;

    for (int round = 0; round < rounds; ++round)
    {
        const auto& state = states[round % 2];
        processor.setStateInformation (state.getData(), (int) state.getSize());

        // Let the audio thread take the freezes over in some rounds and not in others.
        const int target = blocks.load() + (round % 3);
        while (blocks.load() < target)
            std::this_thread::yield();

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);

        juce::String error;
        fxstate::SessionRecords records;
        if (fxstate::readStateBlock (saved.getData(), saved.getSize(), error) != nullptr
            && fxstate::readSessionTail (saved.getData(), saved.getSize(), fxstate::stateTextLength (saved.getData()), records).isEmpty())
            ++wholeBlocks;
    }

    stop = true;
    audio.join();

    EXPECT_EQ (wholeBlocks, rounds);
    EXPECT_GT (blocks.load(), 0);

    // The last restore holds: layers 2-4 frozen (states[1]), layer 1 off.
    const float expected[] = { 0.0f, 1.0f, 1.0f, 1.0f };
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_EQ (internals (processor).freezeParams[(size_t) layer]->getValue(), expected[layer]) << layer;
}

//==============================================================================
// Preset changes on the message thread (a program change, the preset bar, undo, redo, A/B, Init) while the
// host saves or restores the state on a thread of its own: every state written holds one preset change whole
// or not at all. Nobody edits the sound here, so a whole state is unedited, and its REVERB SIZE is that of
// the preset it names (the default for Init) and its category that preset's category.

namespace
{
struct PresetOnDisk
{
    const char* name;
    const char* category;
    float reverbSize;
};

constexpr PresetOnDisk presetsOnDisk[] = {
    { "A", "User presets", 10.0f }, { "b", "User presets", 20.0f }, { "c", "User presets", 30.0f },
    { "Organ", "Keys", 70.0f },     { "Piano", "Keys", 80.0f },
};

constexpr float initReverbSize = 50.0f;

struct PresetChangeRig : presettest::PresetRig
{
    PresetChangeRig()
    {
        for (const auto& preset : presetsOnDisk)
        {
            const auto folder = juce::String (preset.category) == "User presets" ? user() : root().getChildFile (preset.category);
            presettest::writeText (folder.getChildFile (juce::String (preset.name) + ".preset"),
                                   presettest::presetText ({ { "reverbSize", preset.reverbSize }, { "reverbDecay", preset.reverbSize / 10.0f },
                                                             { "lfo1Rate", preset.reverbSize / 20.0f } }));
        }
    }

    /** The preset changes a musician makes, one after the other, each of another kind. */
    void changePreset (int step)
    {
        auto& manager = presets();

        switch (step % 8)
        {
            case 0: manager.setCurrentCategoryByName ("User presets"); manager.loadPreset (presetsOnDisk[step / 8 % 3].name); break;
            case 1: sendProgram (step / 8 % 2); break;
            case 2: manager.getSnapshots().undo(); break;
            case 3: manager.getSnapshots().switchAB(); break;
            case 4: manager.getSnapshots().redo(); break;
            case 5: manager.setCurrentCategoryByName ("Keys"); sendProgram (step / 8 % 2); break;
            case 6: manager.resetToInit(); break;
            case 7: manager.getSnapshots().switchAB(); break;
        }
    }

    /** A program change as the audio thread records it, loaded by the message thread. */
    void sendProgram (int number)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, number), 0);
        host.processMidi (midi);
        host->loadPendingProgram();
    }
};

/** What is torn in a saved state (empty when it is whole). */
juce::String tearIn (const juce::MemoryBlock& state)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

    if (xml == nullptr)
        return "no state";

    const auto name = xml->getStringAttribute ("presetName");
    const auto* size = xml->getChildByAttribute ("id", "reverbSize");
    const float reverbSize = size != nullptr ? (float) size->getDoubleAttribute ("value") : -1.0f;
    const auto described = "\"" + name + "\" (" + xml->getStringAttribute ("presetCategory") + "), edited "
                         + xml->getStringAttribute ("presetEdited") + ", size " + juce::String (reverbSize);

    if (xml->getStringAttribute ("presetEdited") != "0")
        return described + ": marked edited";

    if (name.isEmpty())
        return std::abs (reverbSize - initReverbSize) < 1.0e-3f ? juce::String() : described + ": not the Init sound";

    for (const auto& preset : presetsOnDisk)
        if (name == preset.name)
            return std::abs (reverbSize - preset.reverbSize) > 1.0e-3f ? described + ": another preset's sound"
                 : xml->getStringAttribute ("presetCategory") != preset.category ? described + ": another category"
                 : juce::String();

    return described + ": no such preset";
}

/** Runs preset changes on this (the message) thread while the host's thread does its part, until the host
    has done it the given number of times; the tears it found. */
juce::StringArray changePresetsWhileTheHost (PresetChangeRig& rig, int times, const std::function<juce::String()>& hostStep)
{
    std::atomic<int> done { 0 };
    juce::StringArray tears;

    std::thread host ([&]
    {
        for (; done.load() < times; ++done)
            if (const auto tear = hostStep(); tear.isNotEmpty())
                tears.add (tear);
    });

    for (int step = 0; done.load() < times; ++step)
        rig.changePreset (step);

    host.join();
    return tears;
}
} // namespace

TEST (StateThreads, ASaveDuringAPresetChangeHoldsItWholeOrNotAtAll)
{
    PresetChangeRig rig;
    auto& processor = *rig.host;

    const auto tears = changePresetsWhileTheHost (rig, 400, [&]
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return tearIn (state);
    });

    EXPECT_TRUE (tears.isEmpty()) << tears.size() << " torn, the first: " << tears[0];
}

TEST (StateThreads, ARestoreDuringAPresetChangeEndsInOneOfTheTwoWholly)
{
    PresetChangeRig rig;
    auto& processor = *rig.host;

    // States the host saved before: a preset of each category, and Init.
    std::vector<juce::MemoryBlock> saved;

    for (const auto* name : { "b", "Piano" })
    {
        rig.presets().setCurrentCategoryByName (juce::String (name) == "b" ? "User presets" : "Keys");
        ASSERT_TRUE (rig.presets().loadPreset (name));
        processor.getStateInformation (saved.emplace_back());
    }

    rig.presets().resetToInit();
    processor.getStateInformation (saved.emplace_back());

    for (const auto& state : saved)
        ASSERT_EQ (tearIn (state), "");

    int round = 0;
    const auto tears = changePresetsWhileTheHost (rig, 150, [&]
    {
        const auto& state = saved[(size_t) (round++ % (int) saved.size())];
        processor.setStateInformation (state.getData(), (int) state.getSize());

        // The host saves again right after (never both at once, as hosts do): whichever came last is whole.
        juce::MemoryBlock again;
        processor.getStateInformation (again);
        return tearIn (again);
    });

    EXPECT_TRUE (tears.isEmpty()) << tears.size() << " torn, the first: " << tears[0];

    juce::MemoryBlock last;
    processor.getStateInformation (last);
    EXPECT_EQ (tearIn (last), "");
}
