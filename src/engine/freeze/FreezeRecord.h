#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>

/** One frozen layer as data: made from a playing layer, from a project's stored state or from a saved
    freeze file, and handed to a layer to play. */
struct FreezeRecord
{
    juce::AudioBuffer<float> samples; // two channels of at least `count` samples
    std::int32_t count = 0;           // valid samples per channel
    double handover = 0.0;            // where in `samples` playback begins
    std::uint32_t seed = 0;           // seed of the random effects; 0: the installer derives one
    std::uint64_t id = 0;             // identity of the freeze; 0: the installer assigns one
    double sampleRate = 0.0;          // rate of `samples`; 0 or less means unknown
};

/** A copy of a record converted to another sample rate with a windowed-sinc interpolator (the hand-over
    moves with the audio, including the interpolator's delay). A conversion stops after maxSamples (when not
    negative): a layer holds no more than its voices' capacity, and converting the rest would be wasted.
    Message thread; allocates. */
std::unique_ptr<FreezeRecord> resampleFreezeRecord (const FreezeRecord& source, double newSampleRate, int maxSamples = -1);

/** How many samples resampleFreezeRecord makes of a record at another rate (before any maxSamples). */
int resampledLength (const FreezeRecord& source, double newSampleRate) noexcept;
