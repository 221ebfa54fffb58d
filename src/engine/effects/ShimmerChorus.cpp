/*
 * Turns settings into the filter coefficient and gain steps that the header's inline sample code
 * consumes, and puts filter and ramp back to rest.
 */
#include "engine/effects/ShimmerChorus.h"

#include "engine/effects/EffectDsp.h"

namespace
{
constexpr double voiceWindowMs = 80.0;
} // namespace

void ShimmerChorus::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    voiceUp.prepareVoice (sampleRate, voiceWindowMs);
    voiceDown.prepareOnLineOf (voiceUp); // both take the same input: one line serves both
    // The coefficient depends on the sample rate, so the kept cutoff is converted again.
    setCutoff (cutoff);
    filterState[0] = filterState[1] = 0.0f;
    rampLeft = 0;
    initialised = false;
}

void ShimmerChorus::clear() noexcept
{
    voiceUp.clear();
    voiceDown.clear();
    filterState[0] = filterState[1] = 0.0f;
    rampLeft = 0;
    initialised = false;
}

void ShimmerChorus::setCutoff (double cutoffHz) noexcept
{
    cutoff = cutoffHz;
    filterCoef = fxdsp::onePoleCoefficient (fxdsp::cascadeStageCutoffHz (cutoffHz, 2), sampleRate);
}

void ShimmerChorus::setGains (GainPair gains) noexcept
{
    if (! initialised)
    {
        mixCurrent = mixTarget = gains;
        rampLeft = 0;
        initialised = true;
        return;
    }

    if (gains == mixTarget)
        return;

    mixTarget = gains;

    if (rampLength <= 0)
    {
        mixCurrent = gains;
        // Stops an unfinished ramp, whose old step would otherwise keep moving the gains.
        rampLeft = 0;
        return;
    }

    // Starts from the current gains, even mid-ramp, so nothing jumps: wet 0.2 to 0.6 over 100
    // samples steps by 0.004.
    mixStep = { (gains.dry - mixCurrent.dry) / rampLength, (gains.wet - mixCurrent.wet) / rampLength };
    rampLeft = rampLength;
}
