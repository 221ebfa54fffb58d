#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>

/** A peak the editor takes with an atomic exchange that leaves 0; the audio thread only raises it, so a
    peak arriving while the editor takes the value may be shown twice but is never lost. */
inline void raisePeak (std::atomic<float>& meter, float value) noexcept
{
    if (value > meter.load (std::memory_order_relaxed))
        meter.store (value, std::memory_order_relaxed);
}

/** Largest absolute sample of a block. */
inline float blockPeak (const float* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return 0.0f;

    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numSamples);
    return std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
}
