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
    voiceDown.prepareVoice (sampleRate, voiceWindowMs);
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
        rampLeft = 0;
        return;
    }

    mixStep = { (gains.dry - mixCurrent.dry) / rampLength, (gains.wet - mixCurrent.wet) / rampLength };
    rampLeft = rampLength;
}

float ShimmerChorus::process (float x) noexcept
{
    if (rampLeft > 0)
    {
        mixCurrent.dry += mixStep.dry;
        mixCurrent.wet += mixStep.wet;

        if (--rampLeft == 0)
            mixCurrent = mixTarget;
    }

    if (mixCurrent.wet == 0.0 && rampLeft == 0)
    {
        // Nothing of the voices is heard: keep their lines running so that raising the chorus later finds
        // them full, but skip the reads and the lowpass, which starts again from rest under a 20 ms fade-in.
        voiceUp.advance (x);
        voiceDown.advance (x);
        filterState[0] = filterState[1] = 0.0f;
        return (float) ((double) x * mixCurrent.dry);
    }

    float up, down;
    PitchShifter::processPair (voiceUp, voiceDown, x, x, up, down);
    const float wet = (up + down) * 0.5f;
    filterState[0] += (wet - filterState[0]) * filterCoef;
    filterState[1] += (filterState[0] - filterState[1]) * filterCoef;

    return (float) ((double) x * mixCurrent.dry + (double) filterState[1] * mixCurrent.wet);
}
