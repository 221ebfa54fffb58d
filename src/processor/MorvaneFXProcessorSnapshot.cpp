// The per-block parameter snapshot, the preset morph that blends it, and the effect settings.

#include "processor/MorvaneFXProcessor.h"

#include "engine/dsp/Ramps.h"

namespace
{
/** The raised-cosine weight of a morph at a progress p: starts and ends with zero slope. */
float morphWeight (float progress) noexcept
{
    return 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * juce::jlimit (0.0f, 1.0f, progress));
}

float blendField (int field, float from, float to, float weight) noexcept
{
    if (MorphSnapshot::isGeometric (field))
        return (from > 0.0f && to > 0.0f) ? from * std::pow (to / from, weight) : to;

    return from + (to - from) * weight;
}
} // namespace

float MorvaneFXProcessor::modulatedValue (targetslot::Slot slot) const noexcept
{
    // Without a modulation source a target reads as its raw value.
    return modulation.getModulatedValue (targetSlots[(size_t) slot]);
}

MorphSnapshot MorvaneFXProcessor::gatherMorphSnapshot() const noexcept
{
    using namespace targetslot;
    MorphSnapshot s;

    for (int k = 0; k < params::numLayers; ++k)
    {
        const auto layer = (size_t) k;
        s.level[layer] = raw (rawparams::layerIndex (rawparams::level, k));
        s.pan[layer] = raw (rawparams::layerIndex (rawparams::pan, k));
        s.drift[layer] = modulatedValue ((Slot) (drift1 + k));
        s.filtLow[layer] = modulatedValue ((Slot) (filtLow1 + k));
        s.filtHigh[layer] = modulatedValue ((Slot) (filtHigh1 + k));
        s.filtQ[layer] = modulatedValue ((Slot) (filtQ1 + k));
    }

    s.tail = modulatedValue (tail);
    s.dry = raw (rawparams::dry);
    s.loopBeats = modulatedValue (loopBeats);
    s.loopBeatsAmp = modulatedValue (loopBeatsAmp);
    s.loopSparkle = modulatedValue (loopSparkle);
    s.loopSnap = modulatedValue (loopSnap);
    s.loopDarken = modulatedValue (loopDarken);
    s.loopStretch = modulatedValue (loopStretch);
    s.volume = modulatedValue (volume);
    s.limiterThreshold = modulatedValue (limiterThreshold);
    s.limiterCeiling = modulatedValue (limiterCeiling);
    return s;
}

FxSettings MorvaneFXProcessor::gatherFxSettings() const noexcept
{
    using namespace targetslot;
    FxSettings f;

    f.aquaOn = raw (rawparams::aquaOn) > 0.5f;
    f.aquaDepth = modulatedValue (aquaDepth) * 0.01f;
    f.delayOn = raw (rawparams::delayOn) > 0.5f;
    f.delayTime = modulatedValue (delayTime);
    f.delayFeedback = modulatedValue (delayFeedback);
    f.delayTone = modulatedValue (delayTone);
    f.delayMix = modulatedValue (delayMix);
    f.reverbOn = raw (rawparams::reverbOn) > 0.5f;
    f.space = modulatedValue (space);
    f.reverbPreDelay = modulatedValue (reverbPreDelay);
    f.reverbDecay = modulatedValue (reverbDecay);
    f.reverbDamping = modulatedValue (reverbDamping);
    f.reverbSize = modulatedValue (reverbSize);
    f.reverbWidth = modulatedValue (reverbWidth);
    f.reverbShimmer = modulatedValue (reverbShimmer);
    f.dryReverbMix = modulatedValue (dryReverbMix);
    f.dryDelayMix = modulatedValue (dryDelayMix);
    f.reverbLow = modulatedValue (reverbLow);
    f.reverbLowXover = modulatedValue (reverbLowXover);
    f.shimmerPitch = juce::jlimit (0, 6, juce::roundToInt (modulatedValue (shimmerPitch)));
    f.shimmerVoices = juce::jlimit (0, 2, juce::roundToInt (modulatedValue (shimmerVoices))) + 2;
    f.shimmerLowCut = std::round (modulatedValue (shimmerLowCut));
    f.shimmerHighCut = std::round (modulatedValue (shimmerHighCut) * 0.1f) * 10.0f;
    f.shimmerStereo = modulatedValue (shimmerStereo);
    f.shimmerOut = modulatedValue (shimmerOut);
    f.shimmerChorus = modulatedValue (shimmerChorus);
    f.shimmerTimbre = modulatedValue (shimmerTimbre);
    f.shimmerFilter = std::round (modulatedValue (shimmerFilter) * 10.0f) * 0.1f;
    return f;
}

void MorvaneFXProcessor::startSnapshotMorph (double sampleRate) noexcept
{
    const double seconds = std::max (0.001, (double) morphSeconds.load (std::memory_order_relaxed));
    morphSnapshots.from = morphSnapshots.current;
    morphSnapshots.position = 0.0f;
    morphSnapshots.step = (float) (1.0 / (seconds * std::max (1.0, sampleRate)));
}

void MorvaneFXProcessor::updateParameters (bool useStored, int numSamples) noexcept
{
    // 1. The block's snapshot.
    if (! useStored)
    {
        auto s = gatherMorphSnapshot();

        if (morphSnapshots.position < 1.0f)
        {
            // The weight at the end of this block; the callback advances the position after its arrays.
            const float weight = morphWeight (morphSnapshots.position + (float) numSamples * morphSnapshots.step);

            for (int i = 0; i < MorphSnapshot::numFields; ++i)
                s.field (i) = blendField (i, morphSnapshots.from.field (i), s.field (i), weight);
        }

        morphSnapshots.current = s;
    }

    const auto& s = morphSnapshots.current;

    // 2. Layer intake.
    bool anySolo = false;
    for (int k = 0; k < params::numLayers; ++k)
        anySolo = anySolo || raw (rawparams::layerIndex (rawparams::solo, k)) > 0.5f;

    for (int k = 0; k < params::numLayers; ++k)
    {
        const auto layer = (size_t) k;
        const auto rawOf = [this, k] (rawparams::LayerGroup group) { return raw (rawparams::layerIndex (group, k)); };

        freezeEngine.applyLayerParameters (k, rawOf (rawparams::freeze), rawOf (rawparams::mute), rawOf (rawparams::solo),
                                           anySolo, rawOf (rawparams::filterType), rawOf (rawparams::filterIn),
                                           rawOf (rawparams::filterOut), s.level[layer], s.pan[layer], s.drift[layer],
                                           s.filtLow[layer], s.filtHigh[layer], s.filtQ[layer]);
    }

    // 3-5. Freeze mode, TAIL and DRY gains, FADE.
    layerMix.setParameters (raw (rawparams::freezeMode) > 0.5f ? LayerMix::Mode::replace : LayerMix::Mode::layer, s.tail,
                            s.dry, std::max (0.001f, modulatedValue (targetslot::fade)));

    // 6. Effect values of the spectral voices.
    freezeEngine.setEffectValues (juce::jlimit (0.0f, 1.0f, s.loopBeats), juce::jlimit (0.0f, 1.0f, s.loopBeatsAmp),
                                  juce::jlimit (0.0f, 1.0f, s.loopSparkle), juce::jlimit (0.0f, 1.0f, s.loopSnap),
                                  juce::jlimit (0.0f, 1.0f, s.loopDarken), juce::jlimit (-1.0f, 1.0f, s.loopStretch));

    // 7. Limiter settings.
    limiter.enabled = raw (rawparams::limiterOn) > 0.5f;
    const float thresholdGain = std::pow (10.0f, s.limiterThreshold / 20.0f);
    limiter.makeup = thresholdGain > 0.0f ? 1.0f / thresholdGain : 1.0f;
    limiter.ceiling = std::pow (10.0f, s.limiterCeiling / 20.0f);
}
