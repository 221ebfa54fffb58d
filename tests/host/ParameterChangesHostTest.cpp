// Parameter changes as a DAW's automation sends them: set on the host's processing thread just before a
// block, in both formats. Every value moved before a block is the plug-in's own when that block ends,
// wherever the parameter is in the list (the last ones too), and a value moved back to where it was before
// is taken back as well.
//
// The values are read from the plug-in's state taken right after the block, before the host's message
// thread runs: the only way a change can have come in is the block itself. The second test goes the other
// way, from the plug-in to the host.

#include <gtest/gtest.h>

#include "DefaultMidiMap.h"
#include "PluginHost.h"
#include "Vst3DirectHost.h"

#include <thread>

namespace
{
using Load = std::unique_ptr<juce::AudioPluginInstance> (*) (double, int, juce::String&);

/** Moves the parameters and renders one block on a thread of its own, as a DAW's audio thread does, and
    returns the plug-in's state right after it. */
juce::MemoryBlock moveAndRender (juce::AudioPluginInstance& plugin, const std::vector<std::pair<juce::AudioProcessorParameter*, float>>& moves)
{
    std::thread audioThread ([&] {
        for (const auto& [parameter, value] : moves)
            parameter->setValueNotifyingHost (value);

        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        host::render (plugin, buffer, midi);
    });
    audioThread.join();

    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

/** The values of the named parameters in a state, as a new instance given that state shows them to its host. */
std::vector<float> valuesIn (Load load, const juce::MemoryBlock& state, const std::vector<juce::String>& names)
{
    juce::String error;
    auto reader = load (48000.0, 256, error);
    EXPECT_NE (reader, nullptr) << error;

    std::vector<float> values;
    if (reader == nullptr)
        return values;

    reader->setStateInformation (state.getData(), (int) state.getSize());

    // An LV2 host learns the restored values from the plug-in's reports after its next block.
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    host::render (*reader, buffer, midi);

    for (const auto& name : names)
    {
        auto* p = host::parameterNamed (*reader, name);
        values.push_back (p != nullptr ? p->getValue() : -1.0f);
    }

    reader->releaseResources();
    return values;
}
} // namespace

TEST (HostParameterChanges, EveryValueMovedBeforeABlockIsThePluginsOwnAtItsEnd)
{
    // Early, middle and the last two of the list, in each of the kinds (switch, choice, knob).
    const std::vector<juce::String> names { "Freeze Mode", "Tail", "Filter 4 Q", "ENV4 Division Range Start",
                                            "ENV4 Division Range End" };

    for (const auto& [format, load] : { std::pair<const char*, Load> { "VST3", &host::loadVst3 }, { "LV2", &host::loadLv2 } })
    {
        SCOPED_TRACE (format);
        juce::String error;
        auto plugin = load (48000.0, 256, error);
        ASSERT_NE (plugin, nullptr) << error;

        std::vector<juce::AudioProcessorParameter*> parameters;
        std::vector<float> before, moved;

        for (const auto& name : names)
        {
            auto* p = host::parameterNamed (*plugin, name);
            ASSERT_NE (p, nullptr) << name;
            parameters.push_back (p);
            before.push_back (p->getValue());
            moved.push_back (p->getValue() < 0.5f ? 1.0f : 0.0f); // the far end: exact for every kind
        }

        moveAndRender (*plugin, {}); // a block with nothing moved

        // Block 1: all of them move. Block 2: "Tail" goes back to where it was, the others stay.
        std::vector<std::pair<juce::AudioProcessorParameter*, float>> allMoves;
        for (size_t i = 0; i < parameters.size(); ++i)
            allMoves.emplace_back (parameters[i], moved[i]);

        const auto afterFirst = valuesIn (load, moveAndRender (*plugin, allMoves), names);
        const auto afterSecond = valuesIn (load, moveAndRender (*plugin, { { parameters[1], before[1] } }), names);
        const auto afterQuiet = valuesIn (load, moveAndRender (*plugin, {}), names);

        ASSERT_EQ (afterFirst.size(), names.size());
        ASSERT_EQ (afterSecond.size(), names.size());
        ASSERT_EQ (afterQuiet.size(), names.size());

        for (size_t i = 0; i < names.size(); ++i)
        {
            const float back = i == 1 ? before[i] : moved[i];
            EXPECT_NEAR (afterFirst[i], moved[i], 1.0e-6f) << names[i] << " after the block that moved it";
            EXPECT_NEAR (afterSecond[i], back, 1.0e-6f) << names[i] << " after the block that moved Tail back";
            EXPECT_NEAR (afterQuiet[i], back, 1.0e-6f) << names[i] << " after a block with no change";
        }

        plugin->releaseResources();
    }
}

// The other way: a value the plug-in moves on its audio thread (here a learned MIDI controller, which a VST3
// host hands over as the wrapper's controller parameter) is reported to the host as an output parameter
// change of the block that moved it, and a block that moved nothing reports nothing.
TEST (Vst3HostParameterChanges, AValueThePluginMovesItselfIsReportedInThatBlock)
{
    host::DefaultMidiMap map (R"(<CC param="volume" cc="7"/><CC param="tail" cc="20"/>)");

    constexpr int blockSize = 256;
    juce::String error;
    auto plugin = host::loadVst3 (48000.0, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;

    const auto idOf = [&plugin] (const char* name) {
        auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (host::parameterNamed (*plugin, name));
        EXPECT_NE (p, nullptr) << name;
        return p != nullptr ? (Steinberg::Vst::ParamID) p->getParameterID().getLargeIntValue() : 0u;
    };
    const auto volume = idOf ("Volume"), tail = idOf ("Tail"), cc7 = idOf ("MIDI CC 0|7"), cc20 = idOf ("MIDI CC 0|20");

    host::Vst3DirectHost daw (*plugin, blockSize);
    ASSERT_NE (daw.processor, nullptr);
    ASSERT_TRUE (daw.configure (Steinberg::Vst::SpeakerArr::kStereo, Steinberg::Vst::SpeakerArr::kStereo, 48000.0));

    host::Vst3Bus input (2, blockSize), output (2, blockSize);
    host::Vst3ParameterChanges in, out;

    const auto block = [&] (std::initializer_list<std::pair<Steinberg::Vst::ParamID, double>> controllers) {
        in.clear();
        out.clear();
        for (const auto& [id, value] : controllers)
            in.set (id, value);
        daw.process (input, output, &in, &out);
    };

    const auto reported = [&out] (Steinberg::Vst::ParamID id) { return out.find (id) != nullptr ? out.find (id)->lastValue() : -1.0; };

    block ({});
    block ({ { cc7, 0.0 } }); // CC 7 at 0: VOLUME at its lowest
    EXPECT_DOUBLE_EQ (reported (volume), 0.0);
    EXPECT_EQ (out.find (tail), nullptr);

    block ({});
    EXPECT_EQ (out.getParameterCount(), 0) << "a block that moved nothing reported a change";

    block ({ { cc7, 1.0 }, { cc20, 0.0 } }); // both at once, the top and the bottom of their travel
    EXPECT_DOUBLE_EQ (reported (volume), 1.0);
    EXPECT_DOUBLE_EQ (reported (tail), 0.0);

    block ({});
    EXPECT_EQ (out.getParameterCount(), 0) << "a block that moved nothing reported a change";
}
