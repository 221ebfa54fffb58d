// MIDI learn as a DAW's user meets it: a default MIDI map in the settings folder, controllers and notes
// played into the VST3 (the host hands controllers over as the wrapper's MIDI-controller parameters), heard in
// the output and kept in the project.
//
// A VST3 plug-in reports the parameters it moves on its audio thread to the host as output parameter changes;
// this framework's VST3 host hands those to the plug-in's edit controller and does not update its own
// parameter objects, so the values are read back here through the state, as a reloaded project sees them.
// That the host is told of each change is shown on the processor itself (its host listeners).

#include <gtest/gtest.h>

#include "DefaultMidiMap.h"
#include "PluginHost.h"

namespace
{
void play (juce::AudioPluginInstance& plugin, std::initializer_list<std::pair<int, juce::MidiMessage>> events,
           juce::AudioBuffer<float>* output = nullptr)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (const auto& [position, message] : events)
        midi.addEvent (message, position);

    for (int block = 0; block < (output != nullptr ? 8 : 1); ++block)
    {
        // A steady tone, so that the output level shows the volume.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (channel, i, 0.25f * std::sin (0.05f * (float) (block * 512 + i)));

        host::render (plugin, buffer, midi);
        midi.clear();
    }

    if (output != nullptr)
        output->makeCopyOf (buffer);
}

/** The plug-in's parameters as a project saved now and reopened would have them. */
std::unique_ptr<juce::AudioPluginInstance> reopened (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);

    juce::String error;
    auto copy = host::loadVst3 (48000.0, 512, error);

    if (copy != nullptr)
        copy->setStateInformation (state.getData(), (int) state.getSize());

    return copy;
}

float valueIn (juce::AudioPluginInstance& plugin, const char* name)
{
    auto* p = host::parameterNamed (plugin, name);
    return p != nullptr ? p->getValue() : -1.0f;
}
} // namespace

TEST (Vst3MidiLearn, TheDefaultMapDrivesParametersFromControllersAndNotes)
{
    host::DefaultMidiMap map (R"(<CC param="volume" cc="7"/><CC param="tail" cc="20"/><CC param="mute1" cc="21"/>)"
                              R"(<Note param="solo1" note="60"/>)");

    juce::String error;
    auto plugin = host::loadVst3 (48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    // CC 7 at 0 silences the output (VOLUME at -inf dB); back at 127 the tone is heard again.
    juce::AudioBuffer<float> output;
    play (*plugin, { { 100, juce::MidiMessage::controllerEvent (1, 7, 0) } }, &output);
    EXPECT_LT (output.getMagnitude (0, 512), 1.0e-4f);
    play (*plugin, { { 100, juce::MidiMessage::controllerEvent (9, 7, 127) } }, &output);
    EXPECT_GT (output.getMagnitude (0, 512), 0.1f);

    // Controllers at the ends of their travel take a knob to the ends of its range, on any channel; a
    // controller presses a switch when it rises through 64 and releases it, without toggling, below.
    play (*plugin, { { 10, juce::MidiMessage::controllerEvent (16, 20, 0) } });
    play (*plugin, { { 10, juce::MidiMessage::controllerEvent (1, 21, 127) } });
    play (*plugin, { { 10, juce::MidiMessage::controllerEvent (1, 21, 0) } });

    // A note toggles its switch on each press (on any channel); releases and other notes do nothing.
    play (*plugin, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) }, { 300, juce::MidiMessage::noteOff (1, 60) } });
    play (*plugin, { { 0, juce::MidiMessage::noteOn (3, 61, (juce::uint8) 90) } });

    auto copy = reopened (*plugin);
    ASSERT_NE (copy, nullptr);
    EXPECT_FLOAT_EQ (valueIn (*copy, "Tail"), 0.0f);
    EXPECT_FLOAT_EQ (valueIn (*copy, "Volume"), 1.0f);
    EXPECT_GT (valueIn (*copy, "Mute 1"), 0.5f);
    EXPECT_GT (valueIn (*copy, "Solo 1"), 0.5f);

    play (*plugin, { { 10, juce::MidiMessage::controllerEvent (1, 20, 127) } });
    play (*plugin, { { 10, juce::MidiMessage::controllerEvent (1, 21, 100) } });
    play (*plugin, { { 0, juce::MidiMessage::noteOn (5, 60, (juce::uint8) 90) } });

    copy = reopened (*plugin);
    ASSERT_NE (copy, nullptr);
    EXPECT_FLOAT_EQ (valueIn (*copy, "Tail"), 1.0f);
    EXPECT_LT (valueIn (*copy, "Mute 1"), 0.5f);
    EXPECT_LT (valueIn (*copy, "Solo 1"), 0.5f);

    copy->releaseResources();
    plugin->releaseResources();
}

TEST (Vst3MidiLearn, WithoutAMapMidiChangesNothing)
{
    juce::String error;
    auto plugin = host::loadVst3 (48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    const float tail = valueIn (*plugin, "Tail"), solo = valueIn (*plugin, "Solo 1");
    play (*plugin, { { 0, juce::MidiMessage::controllerEvent (1, 20, 0) }, { 1, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) } });

    auto copy = reopened (*plugin);
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (valueIn (*copy, "Tail"), tail);
    EXPECT_EQ (valueIn (*copy, "Solo 1"), solo);

    copy->releaseResources();
    plugin->releaseResources();
}
