/*
 * Checks a MorvaneFXProcessor from the outside, without rendering audio: the answers a host gets
 * about it, the bus layouts it accepts, the values and cached pointers of a new instance, the life
 * of its editor, and a save and load of its state. Each test builds its own processor, so none
 * depends on what another left behind. Private members are read through internals(), while
 * layoutOf() builds the layouts for the bus cases.
 */
#include <gtest/gtest.h>

#include "processor/MorvaneFXProcessor.h"
#include "support/ProcessorInternals.h"

namespace
{
using Set = juce::AudioChannelSet;

// Without an input bus the layout's input list stays empty, which is a different case from one
// input bus whose set is disabled. The rule has to turn down both.
juce::AudioProcessor::BusesLayout layoutOf (const Set& input, const Set& output, bool withInputBus = true)
{
    juce::AudioProcessor::BusesLayout layout;
    if (withInputBus)
        layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}
} // namespace

TEST (MorvaneFXProcessor, FixedProperties)
{
    MorvaneFXProcessor processor;

    EXPECT_EQ (processor.getName(), "Morvane FX");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 20.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");

    // Selecting and renaming must leave the single program as it was, so the name is read again
    // and compared with the same text as before.
    processor.setCurrentProgram (0);
    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getProgramName (0), "");

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    // No layout has been requested yet, so these are the channel counts of the default buses.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (MorvaneFXProcessor, BusRule)
{
    MorvaneFXProcessor processor;

    struct Case { Set input; Set output; bool withInputBus; bool accepted; const char* what; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true, true, "mono to mono" },
        { Set::mono(), Set::stereo(), true, true, "mono to stereo" },
        { Set::stereo(), Set::stereo(), true, true, "stereo to stereo" },
        { Set::stereo(), Set::mono(), true, false, "stereo to mono" },
        { Set::disabled(), Set::stereo(), true, false, "disabled input" },
        { Set::stereo(), Set::disabled(), true, false, "disabled output" },
        { Set::stereo(), Set::stereo(), false, false, "no input bus" },
        { Set::stereo(), Set::create5point1(), true, false, "5.1 output" },
        { Set::createLCR(), Set::createLCR(), true, false, "three channels" },
    };

    // The accepted pairs are mono to mono, mono to stereo and stereo to stereo. Equal sets are not
    // enough, as LCR to LCR is refused, and neither is an output narrower than its input.
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layoutOf (c.input, c.output, c.withInputBus)), c.accepted) << c.what;
}

TEST (MorvaneFXProcessor, NewInstanceSettingsAndCachedValues)
{
    MorvaneFXProcessor processor;

    EXPECT_EQ (processor.sessionMode.load(), SessionMode::save);
    EXPECT_EQ (processor.onStopMode.load(), OnStopMode::hold);
    EXPECT_EQ (processor.inputMode.load(), 0);
    EXPECT_EQ (processor.presetChangeMode.load(), PresetChangeMode::spillover);
    EXPECT_FLOAT_EQ (processor.spillSeconds.load(), 10.0f);
    EXPECT_FLOAT_EQ (processor.morphSeconds.load(), 2.0f);
    EXPECT_EQ (processor.pageIndex.load(), 0);

    for (int i = 0; i < rawparams::count; ++i)
    {
        // getRawParameterValue() gives null for an unknown ID, and two nulls would compare equal
        // below, so the null check has to come first.
        ASSERT_NE (internals (processor).rawValues[(size_t) i].boundTo(), nullptr) << rawparams::idOf (i);
        EXPECT_EQ (internals (processor).rawValues[(size_t) i].boundTo(), processor.parameters.getRawParameterValue (rawparams::idOf (i)));
    }

    // Layers count from 0 here but from 1 in the IDs: layer 3 of filterOut is "filtOut4", while
    // layer 0 of freeze carries no digit.
    EXPECT_STREQ (rawparams::idOf (rawparams::layerIndex (rawparams::freeze, 0)), "freeze");
    EXPECT_STREQ (rawparams::idOf (rawparams::layerIndex (rawparams::filterOut, 3)), "filtOut4");
    EXPECT_STREQ (rawparams::idOf (rawparams::freezeMode), "freezeMode");
    EXPECT_STREQ (rawparams::idOf (rawparams::shimmerFilter), "shimmerFilter");

    // Every slot the snapshot reads modulated is the engine's own target of that parameter.
    for (int slot = 0; slot < targetslot::count; ++slot)
        EXPECT_EQ (processor.modulation.findTarget (targetslot::idOf (slot)), targetslot::targets[(size_t) slot])
            << targetslot::idOf (slot);

    EXPECT_STREQ (targetslot::idOf (targetslot::drift1), "drift");
    EXPECT_STREQ (targetslot::idOf (targetslot::shimmerTimbre), "shimmerTimbre");

    // Pointer equality shows that the cached parameter is the tree's own object.
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_EQ (internals (processor).freezeParams[(size_t) layer], processor.parameters.getParameter (params::layerFreezeIds[layer]));

    EXPECT_EQ (internals (processor).orbitParam, processor.parameters.getParameter ("orbit"));
    EXPECT_EQ (internals (processor).orbitPauseParam, processor.parameters.getParameter ("orbitPause"));
    EXPECT_EQ (processor.parameters.state.getType().toString(), "MorvaneFX");
}

TEST (MorvaneFXProcessor, EditorIsNeverNullAndPageIndexOutlivesIt)
{
    MorvaneFXProcessor processor;

    std::unique_ptr<juce::AudioProcessorEditor> first (processor.createEditor());
    ASSERT_NE (first, nullptr);
    processor.pageIndex = 4;
    // The processor is told while the editor still exists; the editor is destroyed after that.
    processor.editorBeingDeleted (first.get());
    first.reset();

    std::unique_ptr<juce::AudioProcessorEditor> second (processor.createEditor());
    ASSERT_NE (second, nullptr);
    // The page index is a member of the processor, so the 4 set during the first editor's life is
    // still there for the second.
    EXPECT_EQ (processor.pageIndex.load(), 4);
    processor.editorBeingDeleted (second.get());
}

TEST (MorvaneFXProcessor, StateRoundTripRestoresParameters)
{
    MorvaneFXProcessor source;
    const std::pair<const char*, float> changes[] = {
        { "level2", -12.5f }, { "reverbDecay", 7.3f }, { "filtType3", 3.0f }, { "lfo2Shape", 5.0f },
        { "modEnd_pan1", 0.25f }, { "delayOn", 1.0f }, { "macro", 0.4f },
    };

    for (auto [id, value] : changes)
    {
        // The table holds values in each parameter's own units, while setValueNotifyingHost()
        // expects the 0 to 1 scale, hence the conversion.
        auto* p = source.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    juce::MemoryBlock state;
    source.getStateInformation (state);

    // A second instance starts from the defaults, so the changed values can come only from the
    // state block.
    MorvaneFXProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());

    for (auto [id, value] : changes)
        EXPECT_NEAR (restored.parameters.getRawParameterValue (id)->load(), value, 1.0e-3f) << id;
}
