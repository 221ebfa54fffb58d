#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The output VOLUME: one gain for both channels that glides exponentially over 50 ms to each new setting.
    The bottom of the range is silence: a linear fade of the same 50 ms takes the output from where it is
    to exactly 0 and holds it there, and leaving the bottom fades in the same way to the new volume. (An
    exponential glide cannot reach 0, and its steep start towards -80 dB would itself be heard as a click.)
    Audio thread only. */
class OutputVolume
{
public:
    /** The ramp's length for a rate (<= 0: no ramp, every change jumps), starting settled at a volume. */
    void prepare (double sampleRate, float volumeDb) noexcept;

    /** Applies the volume in dB (the silence level and below: silence) to a stereo block in place. */
    void process (float* left, float* right, int numSamples, float volumeDb) noexcept;

    /** The gain the volume glides to, or last glided to before the output went silent. */
    float getTargetGain() const noexcept { return gain.getTargetValue(); }

    /** True while the output is held silent at the bottom of the range. */
    bool isSilent() const noexcept { return silenceFade <= 0.0f; }

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> gain { 1.0f };
    float silenceFade = 1.0f;  // 1 above the bottom of the range, fading linearly to 0 at it and back
    float silenceStep = 1.0f;  // per sample: the ramp's length
};
