/*
 * Runs a stereo low-cut or low-pass filter as two state-variable sections in series, cross-fading
 * between the dry and filtered signal when it is switched. Setters store only targets; the audio
 * loop moves the live values towards them, so a control change does not jump. The timing must be
 * prepared before the filter, whose sections copy its sample rate.
 */
#include "engine/LayerFilter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double fadeSeconds = 0.02;
constexpr int samplesPerUpdate = 32;

// Damping and Q of the two pole pairs of a 4th-order Butterworth filter: 2 cos(pi/8) and 1 / (2 cos(3 pi/8)).
constexpr float butterworthDamping = 1.847759f;
constexpr float butterworthSecondQ = 1.3065629f;
constexpr float butterworthQ = 0.70710677f;
} // namespace

void LayerFilterTiming::prepare (double rate) noexcept
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    fadeStep = (float) (1.0 / (fadeSeconds * sampleRate));
    // One-pole coefficient for a step of 32 samples, not one: at 48000 Hz it is 1 - exp(-32 /
    // 960), about 0.033 per update.
    smoothing = (float) (1.0 - std::exp (-(double) samplesPerUpdate / (fadeSeconds * sampleRate)));
}

void SvfSection::setCoefficients (float cutoffHz, float damping) noexcept
{
    // Keeps the cutoff below half the sample rate, where the tangent would blow up.
    const float fc = cutoffHz < 1.0f ? 1.0f : std::min (cutoffHz, 0.49f * (float) sampleRate);
    g = std::tan (3.14159265358979f * fc / (float) sampleRate);
    k = damping;
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

void LayerFilter::prepare (const LayerFilterTiming& timing, bool isLowCut) noexcept
{
    for (auto* section : { &section1, &section2 })
    {
        section->sampleRate = timing.sampleRate;
        section->mode = isLowCut ? SvfSection::highPass : SvfSection::lowPass;
    }

    reset();
}

void LayerFilter::reset() noexcept
{
    section1.clearStates();
    section2.clearStates();
    // Snaps to the latest targets without a fade; the zero countdown makes the next processed
    // sample recompute the coefficients.
    enable = enableTarget;
    logCutoff = logCutoffTarget;
    q = qTarget;
    countdown = 0;
}

void LayerFilter::setTargets (bool on, float cutoffHz, float qValue, double rate) noexcept
{
    enableTarget = on ? 1.0f : 0.0f;
    // Smoothing the logarithm makes sweeps move by equal ratios, so low and high cutoffs glide
    // alike.
    logCutoffTarget = std::log (std::clamp (cutoffHz, 10.0f, 0.45f * (float) rate));
    qTarget = std::clamp (qValue, 0.5f, 10.0f);
}

void LayerFilter::updateCoefficients (const LayerFilterTiming& timing) noexcept
{
    logCutoff += (logCutoffTarget - logCutoff) * timing.smoothing;
    q += (qTarget - q) * timing.smoothing;
    const float cutoff = std::exp (logCutoff);

    section1.setCoefficients (cutoff, butterworthDamping);
    // Only this section follows Q. At q = 0.7071 the damping is 1 / 1.3066 = 0.765, the
    // Butterworth value; a higher q lowers it and adds resonance.
    section2.setCoefficients (cutoff, 1.0f / std::max (0.01f, q / butterworthQ * butterworthSecondQ));
}

void LayerFilter::process (const LayerFilterTiming& timing, float* left, float* right, int numSamples) noexcept
{
    if (enable <= 0.0f)
    {
        if (enableTarget <= 0.0f)
            return;

        // Switching on from fully off: the first sample already uses the target cutoff and Q.
        logCutoff = logCutoffTarget;
        q = qTarget;
        countdown = 0;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // The countdown carries over between blocks, so updates stay 32 samples apart whatever the
        // block size.
        if (countdown > 1)
        {
            --countdown;
        }
        else
        {
            updateCoefficients (timing);
            countdown = samplesPerUpdate;
        }

        // Clamping lands exactly on 0 or 1, which the comparisons with those values rely on.
        enable = enable < enableTarget ? std::min (enableTarget, enable + timing.fadeStep)
                                       : std::max (enableTarget, enable - timing.fadeStep);

        const float xl = left[i], xr = right[i];
        const float yl = section2.processSample (section1.processSample (xl, section1.ic1Left, section1.ic2Left),
                                                 section2.ic1Left, section2.ic2Left);
        const float yr = section2.processSample (section1.processSample (xr, section1.ic1Right, section1.ic2Right),
                                                 section2.ic1Right, section2.ic2Right);

        if (enable >= 1.0f)
        {
            left[i] = yl;
            right[i] = yr;
        }
        else
        {
            left[i] = xl + (yl - xl) * enable;
            right[i] = xr + (yr - xr) * enable;
        }
    }

    // Reached only in the block where the fade-out ends, since later blocks return early.
    if (enable <= 0.0f && enableTarget <= 0.0f)
    {
        // A stage that has faded out starts clean next time.
        section1.clearStates();
        section2.clearStates();
    }
}
