/*
 * Applies the output volume as the product of two factors: a gain glide whose targets stay at or
 * above -80 dB, and a linear fade that alone reaches silence. For each block process() takes one
 * of three paths: clearing while silence is held, one constant gain once both factors have
 * settled, or a per-sample loop while either still moves.
 */
#include "engine/io/OutputVolume.h"

#include "engine/dsp/DspConstants.h"
#include "engine/dsp/Ramps.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double rampSeconds = 0.05;
constexpr float floorGain = 0.0001f; // -80 dB: where the exponential glide ends, since it cannot reach 0
} // namespace

void OutputVolume::prepare (double sampleRate, float volumeDb) noexcept
{
    const int length = sampleRate > 0.0 ? (int) std::floor (rampSeconds * sampleRate) : 0;
    gain.reset (length);
    gain.setCurrentAndTargetValue (std::max (gainFromDb (volumeDb), floorGain));
    silenceStep = length > 0 ? 1.0f / (float) length : 1.0f;
    silenceFade = volumeDb <= dsp::silenceDb ? 0.0f : 1.0f;
}

void OutputVolume::process (float* left, float* right, int numSamples, float volumeDb) noexcept
{
    const bool toSilence = volumeDb <= dsp::silenceDb;

    if (toSilence && isSilent())
    {
        juce::FloatVectorOperations::clear (left, numSamples);
        juce::FloatVectorOperations::clear (right, numSamples);
        return;
    }

    if (! toSilence)
    {
        // Out of silence the fade-in carries the new volume from the start; otherwise the gain glides on.
        const float target = std::max (gainFromDb (volumeDb), floorGain);
        // With the fade at 0 a jump of the gain cannot be heard; a return midway through a
        // fade-out is still audible and must glide.
        if (isSilent())
            gain.setCurrentAndTargetValue (target);
        else
            setRampTarget (gain, target);
    }

    if (! gain.isSmoothing() && silenceFade >= 1.0f && ! toSilence)
    {
        const float g = gain.getCurrentValue();
        juce::FloatVectorOperations::multiply (left, g, numSamples);
        juce::FloatVectorOperations::multiply (right, g, numSamples);
        return;
    }

    const float fadeTarget = toSilence ? 0.0f : 1.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        // The clamp makes the fade land exactly on 0 or 1 despite rounding, which isSilent() and
        // the constant-gain path test for.
        silenceFade = fadeTarget > silenceFade ? std::min (fadeTarget, silenceFade + silenceStep)
                                               : std::max (fadeTarget, silenceFade - silenceStep);
        const float g = gain.getNextValue() * silenceFade;
        left[i] *= g;
        right[i] *= g;
    }
}
