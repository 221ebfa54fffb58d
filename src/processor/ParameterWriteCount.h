#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

/** Counts the changes of every parameter's value, whoever makes them: the host's automation, the editor,
    MIDI learn, ORBIT, a preset or a restored state. Each is counted on the thread that makes it, right after
    the new value is stored where the audio thread reads it, so a block that loads a count also reads every
    value counted in it: a count equal to the one a block acted on means no value has moved since. */
class ParameterWriteCount : private juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Listens to every parameter of the state from now on. */
    explicit ParameterWriteCount (juce::AudioProcessorValueTreeState& state);
    ~ParameterWriteCount() override;

    std::uint32_t load() const noexcept { return count.load (std::memory_order_acquire); }

private:
    void parameterChanged (const juce::String&, float) override { count.fetch_add (1, std::memory_order_release); }

    juce::AudioProcessorValueTreeState& state;
    std::atomic<std::uint32_t> count { 0 };

    JUCE_DECLARE_NON_COPYABLE (ParameterWriteCount)
};
