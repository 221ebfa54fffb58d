#pragma once

#include "engine/io/InputModeBlend.h"
#include "processor/ProcessorDisplay.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** The first stage of a block: the host's input copied onto the main bus (a mono input on both sides, none as
    silence), every sample that is not a finite number made silent and the rest held within +120 dBFS, the input
    meters, then the input mode's blend between stereo, one side and the sum. Audio thread (and prepareToPlay). */
class InputStage
{
public:
    InputStage (const std::atomic<int>& inputModeSetting, ProcessorDisplay& processorDisplay) noexcept
        : inputMode (inputModeSetting), display (processorDisplay)
    {
    }

    /** The blend's ramps for the host's rate, starting settled at the current input mode. */
    void prepare (double hostSampleRate) noexcept;

    /** Puts the first numSamples of the host's buffer, of which the first hostInputs channels are the input,
        onto the two channels of the main bus (which holds at least numSamples). */
    void process (const juce::AudioBuffer<float>& hostBuffer, int hostInputs, juce::AudioBuffer<float>& bus,
                  int numSamples) noexcept;

private:
    const std::atomic<int>& inputMode; // 0 stereo, 1 left, 2 right, 3 sum
    ProcessorDisplay& display;
    InputModeBlend blend;

    JUCE_DECLARE_NON_COPYABLE (InputStage)
};
