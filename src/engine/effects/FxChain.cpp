#include "engine/effects/FxChain.h"

#include "processor/ParameterSnapshot.h"

#include <algorithm>

void FxChain::applySettings (const FxSettings& s) noexcept
{
    aqua.on = s.aquaOn;
    aqua.depth = std::clamp (s.aquaDepth, 0.0f, 1.0f);

    for (auto* delay : { &layerDelay, &dryDelay })
    {
        delay->on = s.delayOn;
        delay->delayTimeMs = s.delayTime;
        delay->feedbackPercent = s.delayFeedback;
        delay->tonePercent = s.delayTone;
    }

    layerDelay.mixPercent = s.delayMix;
    dryDelay.mixPercent = s.dryDelayMix;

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
    layerDelay.clear();
    dryDelay.clear();
    reverb.reset(); // an unprepared REVERB has nothing to clear and ignores this

    if (full)
    {
        aqua.restartMotion();
        reverb.restartModulation();
    }
}

void FxChain::process (float* mainLeft, float* mainRight, float* dryLeft, float* dryRight, int numSamples) noexcept
{
    float* main[] = { mainLeft, mainRight };
    float* dry[] = { dryLeft, dryRight };

    aqua.process (mainLeft, mainRight, numSamples);
    layerDelay.process (main, 2, numSamples);
    dryDelay.process (dry, 2, numSamples);
    reverb.process (mainLeft, mainRight, dryLeft, dryRight, numSamples);
}
