#pragma once

#include "processor/MorvaneFXProcessor.h"

#include <utility>
#include <vector>

namespace miditest
{
/** A MIDI buffer from (sample position, message) pairs, in the order given. */
inline juce::MidiBuffer buffer (std::initializer_list<std::pair<int, juce::MidiMessage>> events)
{
    juce::MidiBuffer midi;

    for (const auto& [position, message] : events)
        midi.addEvent (message, position);

    return midi;
}

inline juce::MidiMessage cc (int number, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

inline juce::MidiMessage noteOn (int note, int velocity = 100, int channel = 1)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

inline juce::MidiMessage noteOff (int note, int channel = 1)
{
    return juce::MidiMessage::noteOff (channel, note);
}

/** Every parameter change a host hears of, as the host's listener receives it. */
class HostListener : private juce::AudioProcessorListener
{
public:
    explicit HostListener (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        changes.reserve (4096);
        processor.addListener (this);
    }

    ~HostListener() override { processor.removeListener (this); }

    struct Change
    {
        int parameterIndex;
        float value;
    };

    /** The values the host was told for one parameter, in order. */
    std::vector<float> valuesOf (const juce::AudioProcessorParameter* parameter) const
    {
        std::vector<float> values;
        for (const auto& c : changes)
            if (c.parameterIndex == parameter->getParameterIndex())
                values.push_back (c.value);
        return values;
    }

    std::vector<Change> changes;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (changes.size() < changes.capacity())
            changes.push_back ({ index, value });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
};
} // namespace miditest
