#include "engine/effects/FxChain.h"

#include <algorithm>

void FxChain::applySettings (const FxSettings& s) noexcept
{
    aqua.settings.on = s.aquaOn;
    aqua.settings.depth = std::clamp (s.aquaDepth, 0.0f, 1.0f);

    DelayEffect::Settings delay;
    delay.on = s.delayOn;
    delay.delayTimeMs = s.delayTime;
    delay.feedbackPercent = s.delayFeedback;
    delay.tonePercent = s.delayTone;
    delay.mixPercent = s.delayMix;
    layerDelay.settings = delay;
    delay.mixPercent = s.dryDelayMix;
    dryDelay.settings = delay;

    auto& r = reverb.settings;
    r.on = s.reverbOn;
    r.mixPercent = s.space;
    r.dryMixPercent = s.dryReverbMix;
    r.preDelayMs = s.reverbPreDelay;
    r.decaySeconds = s.reverbDecay;
    r.dampingPercent = s.reverbDamping;
    r.sizePercent = s.reverbSize;
    r.widthPercent = s.reverbWidth;
    r.shimmerPercent = s.reverbShimmer;
    r.pitchIndex = s.shimmerPitch;
    r.voices = s.shimmerVoices;
    r.lowCutHz = s.shimmerLowCut;
    r.highCutHz = s.shimmerHighCut;
    r.stereoPercent = s.shimmerStereo;
    r.outPercent = s.shimmerOut;
    r.chorusPercent = s.shimmerChorus;
    r.timbrePercent = s.shimmerTimbre;
    r.filterPercent = s.shimmerFilter;
    r.lowDecay = s.reverbLow;
    r.crossoverHz = s.reverbLowXover;
}

void FxChain::prepare (double sampleRate)
{
    aqua.prepare (sampleRate);
    reverb.prepare (sampleRate);
    layerDelay.prepare (sampleRate);
    dryDelay.prepare (sampleRate);
}

void FxChain::reset (bool full) noexcept
{
    aqua.reset();
    layerDelay.reset();
    dryDelay.reset();
    reverb.reset(); // an unprepared REVERB has nothing to clear and ignores this

    if (full)
    {
        aqua.restartMotion();
        reverb.restartModulation();
    }
}

void FxChain::process (float* mainLeft, float* mainRight, float* dryLeft, float* dryRight, int numSamples) noexcept
{
    aqua.process (mainLeft, mainRight, numSamples);
    layerDelay.process (mainLeft, mainRight, numSamples);
    dryDelay.process (dryLeft, dryRight, numSamples);
    reverb.process (mainLeft, mainRight, dryLeft, dryRight, numSamples);
}
