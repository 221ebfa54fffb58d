// Parameter changes as a DAW's automation sends them: set on the host's processing thread just before a
// block, in both formats. Every value moved before a block is the plug-in's own when that block ends,
// wherever the parameter is in the list (the last ones too), and a value moved back to where it was before
// is taken back as well.
//
// The values are read from the plug-in's state taken right after the block, before the host's message
// thread runs: the only way a change can have come in is the block itself.

#include <gtest/gtest.h>

#include "PluginHost.h"

#include <thread>

namespace
{
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;

    return nullptr;
}

using Load = std::unique_ptr<juce::AudioPluginInstance> (*) (double, int, juce::String&);

/** Moves the parameters and renders one block on a thread of its own, as a DAW's audio thread does, and
    returns the plug-in's state right after it. */
juce::MemoryBlock moveAndRender (juce::AudioPluginInstance& plugin, const std::vector<std::pair<juce::AudioProcessorParameter*, float>>& moves)
{
    std::thread audioThread ([&]
    {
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
        auto* p = parameterNamed (*reader, name);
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
            auto* p = parameterNamed (*plugin, name);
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
