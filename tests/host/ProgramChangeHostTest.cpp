// MIDI program changes as a DAW sends them: through the LV2's MIDI input port, into a plug-in that loads the
// preset on its own message thread. (A VST3 host has no MIDI program-change event to hand a plug-in; there the
// musician reaches presets through the editor.)

#include <gtest/gtest.h>

#include "PluginHost.h"

#include <cmath>
#include <cstdlib>
#include <malloc.h>

namespace
{
/** Preset files in "User presets" of the data folder the plug-in uses (below $XDG_DATA_HOME), removed again. */
struct UserPresets
{
    explicit UserPresets (std::initializer_list<std::pair<const char*, float>> volumes)
    {
        const auto* dataHome = std::getenv ("XDG_DATA_HOME");
        root = juce::File (juce::String (dataHome != nullptr ? dataHome : "")).getChildFile ("Tallowen/Morvane FX/Presets");

        for (const auto& [name, volumeDb] : volumes)
        {
            const auto file = root.getChildFile ("User presets").getChildFile (juce::String (name) + ".preset");
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<MorvaneFX presetName=\"" + juce::String (name) + "\">"
                                  "<PARAM id=\"volume\" value=\"" + juce::String (volumeDb) + "\"/>"
                                  "<PARAM id=\"reverbOn\" value=\"0\"/><PARAM id=\"limiterOn\" value=\"0\"/></MorvaneFX>\r\n");
        }
    }

    ~UserPresets() { root.deleteRecursively(); }

    juce::File root;
};

/** Plays a 1 kHz tone of amplitude 0.5 for a while, with the events in the first block, and returns the
    output's amplitude over the last block. */
float play (juce::AudioPluginInstance& plugin, std::initializer_list<juce::MidiMessage> events, int blocks = 4)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    static int position = 0;

    for (const auto& message : events)
        midi.addEvent (message, 0);

    for (int block = 0; block < blocks; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (channel, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * (float) (position + i) / 48000.0f));

        position += 512;
        host::render (plugin, buffer, midi);
        midi.clear();
    }

    return buffer.getMagnitude (0, 0, 512);
}

/** Plays on until the output's amplitude settles near a level (the plug-in's message thread loads the
    preset some milliseconds after the block that carried the program change, and the level then glides
    there); the amplitude reached. It waits until well inside the tolerance the test will check. */
float playUntil (juce::AudioPluginInstance& plugin, float level, float tolerance)
{
    float reached = play (plugin, {});

    for (int attempt = 0; attempt < 300 && std::abs (reached - level) > 0.5f * tolerance; ++attempt)
    {
        juce::Thread::sleep (10);
        reached = play (plugin, {});
    }

    return reached;
}

/** While it lives, the C library fills freed memory with a pattern: a plug-in that goes on using memory it has
    freed then crashes at once instead of reading what happens to be left there. */
struct ScribbleOverFreedMemory
{
    ScribbleOverFreedMemory()  { mallopt (M_PERTURB, 0xa5); }
    ~ScribbleOverFreedMemory() { mallopt (M_PERTURB, 0); }
};

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}
} // namespace

TEST (Lv2HostMidi, ProgramChangesLoadThePresetsOfTheCategoryOnShow)
{
    // Listed in name order: program 0 is "Loud" (0 dB), program 1 "Quiet" (-20 dB).
    UserPresets presets ({ { "Quiet", -20.0f }, { "Loud", 0.0f } });

    juce::String error;
    auto plugin = host::loadLv2 (48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_TRUE (plugin->acceptsMidi());

    play (*plugin, { juce::MidiMessage::programChange (1, 1) });
    EXPECT_NEAR (playUntil (*plugin, 0.05f, 0.005f), 0.05f, 0.005f) << "Quiet: 20 dB down";

    play (*plugin, { juce::MidiMessage::programChange (16, 0) });
    EXPECT_NEAR (playUntil (*plugin, 0.5f, 0.01f), 0.5f, 0.01f) << "Loud, from channel 16";

    // A number beyond the category's two presets changes nothing.
    play (*plugin, { juce::MidiMessage::programChange (1, 2) });
    juce::Thread::sleep (100);
    EXPECT_NEAR (play (*plugin, {}), 0.5f, 0.01f);

    plugin->releaseResources();
}

TEST (Lv2HostMidi, AHostClosingThePlugInDuringAProgramChangeLoadWaitsForIt)
{
    UserPresets presets ({ { "Quiet", -20.0f }, { "Loud", 0.0f } });
    const ScribbleOverFreedMemory scribble;

    // The host destroys the instance on its own thread (here, this one) as soon as it hears the first value
    // that the preset changes (the limiter's switch, which the plug-in sets before the volume): the plug-in's
    // message thread is then in the middle of loading the preset.
    for (int round = 0; round < 12; ++round)
    {
        juce::String error;
        auto plugin = host::loadLv2 (48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        auto* limiter = parameterNamed (*plugin, "Limiter On");
        ASSERT_NE (limiter, nullptr);
        const float before = limiter->getValue();

        play (*plugin, { juce::MidiMessage::programChange (1, 1) }, 1);

        for (int block = 0; block < 20000 && limiter->getValue() == before; ++block)
            play (*plugin, {}, 1);

        EXPECT_NE (limiter->getValue(), before) << "round " << round << ": the preset was loaded";
        plugin.reset();
    }
}
