// The per-block parameter snapshot, the preset morph that blends it, and the effect settings.

#include "processor/MorvaneFXProcessor.h"

#include "engine/dsp/DspConstants.h"
#include "engine/dsp/Ramps.h"

#include <cstring>

namespace
{
/** The weight of a morph at a progress p. */
float morphWeight (float progress) noexcept
{
    // The clamp is needed because takeSnapshot asks for the progress at the end of a block, which
    // overshoots 1 in a morph's last block: 0.998 plus 480 samples at 1/96000 is 1.003, read as 1.
    return dsp::raisedCosine (juce::jlimit (0.0f, 1.0f, progress));
}

// A geometric field moves by equal ratios: from 100 to 10000 at weight 0.5 it gives 1000, where
// the linear blend would give 5050.
float blendField (int field, float from, float to, float weight) noexcept
{
    // The ratio needs both ends above zero; if either is zero or negative, the field takes its
    // target at once, whatever the weight.
    if (MorphSnapshot::isGeometric (field))
        return (from > 0.0f && to > 0.0f) ? from * std::pow (to / from, weight) : to;

    return from + (to - from) * weight;
}
} // namespace

float MorvaneFXProcessor::modulatedValue (targetslot::Slot slot) const noexcept
{
    // Without a modulation source a target reads as its raw value.
    return modulation.getModulatedValue (targetslot::targets[(size_t) slot]);
}

// Reads where each field is heading, with no blending; takeSnapshot mixes the result with the
// morph's start. Level, pan and dry are read raw, so modulation does not reach them here, while
// the other fields are read as modulation targets.
MorphSnapshot MorvaneFXProcessor::gatherMorphSnapshot() const noexcept
{
    using namespace targetslot;
    MorphSnapshot s;

    for (int k = 0; k < params::numLayers; ++k)
    {
        s[morphfield::level1 + k] = raw (rawparams::layerIndex (rawparams::level, k));
        s[morphfield::pan1 + k] = raw (rawparams::layerIndex (rawparams::pan, k));
        // The sums rely on the slots and the morph fields of a group standing in layer order, one
        // after another, so that drift1 + 2 is the third layer's drift.
        s[morphfield::drift1 + k] = modulatedValue ((Slot) (drift1 + k));
        s[morphfield::filtLow1 + k] = modulatedValue ((Slot) (filtLow1 + k));
        s[morphfield::filtHigh1 + k] = modulatedValue ((Slot) (filtHigh1 + k));
        s[morphfield::filtQ1 + k] = modulatedValue ((Slot) (filtQ1 + k));
    }

    s[morphfield::tail] = modulatedValue (tail);
    s[morphfield::dry] = raw (rawparams::dry);
    s[morphfield::loopBeats] = modulatedValue (loopBeats);
    s[morphfield::loopBeatsAmp] = modulatedValue (loopBeatsAmp);
    s[morphfield::loopSparkle] = modulatedValue (loopSparkle);
    s[morphfield::loopSnap] = modulatedValue (loopSnap);
    s[morphfield::loopDarken] = modulatedValue (loopDarken);
    s[morphfield::loopStretch] = modulatedValue (loopStretch);
    s[morphfield::volume] = modulatedValue (volume);
    s[morphfield::limiterThreshold] = modulatedValue (limiterThreshold);
    s[morphfield::limiterCeiling] = modulatedValue (limiterCeiling);
    return s;
}

// These settings are read as they stand and take no part in the morph's blend, since none of them
// is written to a MorphSnapshot.
FxSettings MorvaneFXProcessor::gatherFxSettings() const noexcept
{
    using namespace targetslot;
    FxSettings f;

    f.aqua.on = raw (rawparams::aquaOn) > 0.5f;
    f.aqua.depth = modulatedValue (aquaDepth) * 0.01f; // AQUA takes its depth as 0-1

    auto& delay = f.layerDelay;
    delay.on = raw (rawparams::delayOn) > 0.5f;
    delay.delayTimeMs = modulatedValue (delayTime);
    delay.feedbackPercent = modulatedValue (delayFeedback);
    delay.tonePercent = modulatedValue (delayTone);
    delay.mixPercent = modulatedValue (delayMix);

    // The dry bus's DELAY is the layers' DELAY with a mix of its own.
    f.dryDelay = delay;
    // Set after the copy, which would otherwise overwrite it with the layers' mix.
    f.dryDelay.mixPercent = modulatedValue (dryDelayMix);

    auto& r = f.reverb;
    r.on = raw (rawparams::reverbOn) > 0.5f;
    r.mixPercent = modulatedValue (space);
    r.dryMixPercent = modulatedValue (dryReverbMix);
    r.preDelayMs = modulatedValue (reverbPreDelay);
    r.decaySeconds = modulatedValue (reverbDecay);
    r.dampingPercent = modulatedValue (reverbDamping);
    r.sizePercent = modulatedValue (reverbSize);
    r.widthPercent = modulatedValue (reverbWidth);
    r.shimmerPercent = modulatedValue (reverbShimmer);
    r.lowDecay = modulatedValue (reverbLow);
    r.crossoverHz = modulatedValue (reverbLowXover);

    // The shimmer's choices become an interval index and a tap count (2-4); its cuts and chorus filter are
    // taken in their parameters' steps (whole Hz, 10 Hz, 0.1 %), modulated or not.
    r.pitchIndex = juce::jlimit (0, 6, juce::roundToInt (modulatedValue (shimmerPitch)));
    // Rounded and limited as a choice index first, then shifted: 0, 1 and 2 become 2, 3 and 4, and
    // a modulated 2.7 rounds to 3, is held at 2 and gives 4.
    r.voices = juce::jlimit (0, 2, juce::roundToInt (modulatedValue (shimmerVoices))) + 2;
    r.lowCutHz = std::round (modulatedValue (shimmerLowCut));
    // Rounded in tens: 8437 becomes 843.7, then 844, then 8440.
    r.highCutHz = std::round (modulatedValue (shimmerHighCut) * 0.1f) * 10.0f;
    r.stereoPercent = modulatedValue (shimmerStereo);
    r.outPercent = modulatedValue (shimmerOut);
    r.chorusPercent = modulatedValue (shimmerChorus);
    r.timbrePercent = modulatedValue (shimmerTimbre);
    r.filterPercent = std::round (modulatedValue (shimmerFilter) * 10.0f) * 0.1f;
    return f;
}

void MorvaneFXProcessor::startSnapshotMorph (double sampleRate) noexcept
{
    // The lower limits on the time and the rate keep the divisor of the step above zero.
    const double seconds = std::max (0.001, (double) morphSeconds.load (std::memory_order_relaxed));
    // The start is what was last in use, blended or not, so a morph begun while another runs
    // carries on from the values reached so far instead of jumping.
    morphSnapshots.from = morphSnapshots.current;
    morphSnapshots.position = 0.0f;
    // Progress per sample: 2 seconds at 48000 Hz give 1/96000.
    morphSnapshots.step = (float) (1.0 / (seconds * std::max (1.0, sampleRate)));
}

// Returns false only when nothing can have changed since the previous call: no morph or modulation
// then or now, the same write count and the same preset generation. It stores the count and the
// plain state for the next call, so it should run once per block; lastGeneration is compared but
// not updated here.
bool MorvaneFXProcessor::settingsMayHaveMoved() noexcept
{
    // Read first: a value changed while the settings are taken counts again for the next block.
    const auto writes = parameterWrites.load();
    const int generation = presetGeneration.load (std::memory_order_acquire);
    const bool plain = morphSnapshots.position >= 1.0f && ! modulation.anyTargetModulated();
    // settingsSettled still holds the previous call's state here, so the first block after a morph
    // or modulation ends also counts as moved and picks up the final values.
    const bool moved = ! (settingsSettled && plain && writes == settingsWriteCount && generation == lastGeneration);

    settingsWriteCount = writes;
    settingsSettled = plain;
    return moved;
}

void MorvaneFXProcessor::keepParameters() noexcept
{
    for (int k = 0; k < params::numLayers; ++k)
        freezeEngine.keepLayerParameters (k);
}

// With useStored the last snapshot stays in force, and only its fields are held back: the
// switches, the freeze mode and the fade time are still read afresh.
void MorvaneFXProcessor::updateParameters (bool useStored, int numSamples) noexcept
{
    if (! useStored)
        takeSnapshot (numSamples);

    const auto& s = morphSnapshots.current;
    applyLayerSettings (s);

    layerMix.setParameters (raw (rawparams::freezeMode) > 0.5f ? LayerMix::Mode::replace : LayerMix::Mode::layer,
                            s[morphfield::tail], s[morphfield::dry], std::max (0.001f, modulatedValue (targetslot::fade)));

    VoiceEffectValues effects;
    effects.beats = juce::jlimit (0.0f, 1.0f, s[morphfield::loopBeats]);
    effects.beatsAmp = juce::jlimit (0.0f, 1.0f, s[morphfield::loopBeatsAmp]);
    effects.sparkle = juce::jlimit (0.0f, 1.0f, s[morphfield::loopSparkle]);
    effects.snap = juce::jlimit (0.0f, 1.0f, s[morphfield::loopSnap]);
    effects.darken = juce::jlimit (0.0f, 1.0f, s[morphfield::loopDarken]);
    effects.stretch = juce::jlimit (-1.0f, 1.0f, s[morphfield::loopStretch]);

    // Handed to every voice only when they change: the voices keep what they were given last.
    if (! effectValuesSent || std::memcmp (&effects, &sentEffectValues, sizeof (effects)) != 0)
    {
        // While effectValuesSent is false the values go out whatever sentEffectValues holds.
        freezeEngine.setEffectValues (effects);
        sentEffectValues = effects;
        effectValuesSent = true;
    }

    limiter.settings.enabled = raw (rawparams::limiterOn) > 0.5f;
    const float thresholdGain = std::pow (10.0f, s[morphfield::limiterThreshold] / 20.0f);
    // The makeup undoes the threshold: -20 dB is a gain of 0.1 and gives a makeup of 10. A
    // threshold so low that its gain underflows to 0 gives 1 instead of a division by zero.
    limiter.settings.makeup = thresholdGain > 0.0f ? 1.0f / thresholdGain : 1.0f;
    limiter.settings.ceiling = std::pow (10.0f, s[morphfield::limiterCeiling] / 20.0f);
}

void MorvaneFXProcessor::takeSnapshot (int numSamples) noexcept
{
    // Read anew in each call, so a parameter moved during a morph shifts the target while the
    // start stays fixed.
    auto s = gatherMorphSnapshot();

    if (morphSnapshots.position < 1.0f)
    {
        // The weight at the end of this block; the callback advances the position after its arrays.
        const float weight = morphWeight (morphSnapshots.position + (float) numSamples * morphSnapshots.step);

        for (int i = 0; i < MorphSnapshot::numFields; ++i)
            s[i] = blendField (i, morphSnapshots.from[i], s[i], weight);
    }

    // The blended values are stored, not the targets, because startSnapshotMorph takes its next
    // start from here.
    morphSnapshots.current = s;
}

void MorvaneFXProcessor::applyLayerSettings (const MorphSnapshot& s) noexcept
{
    // Found in a pass of its own, since every layer must know of a solo on any other: with only
    // the last layer soloed, the first is already told so.
    bool anySolo = false;
    for (int k = 0; k < params::numLayers; ++k)
        anySolo = anySolo || raw (rawparams::layerIndex (rawparams::solo, k)) > 0.5f;

    for (int k = 0; k < params::numLayers; ++k)
    {
        const auto rawOf = [this, k] (rawparams::LayerGroup group) { return raw (rawparams::layerIndex (group, k)); };

        LayerSettings layer;
        layer.freeze = rawOf (rawparams::freeze) > 0.5f;
        layer.mute = rawOf (rawparams::mute) > 0.5f;
        layer.solo = rawOf (rawparams::solo) > 0.5f;
        layer.anySolo = anySolo;
        layer.filterType = juce::roundToInt (rawOf (rawparams::filterType));
        layer.filterIn = rawOf (rawparams::filterIn) > 0.5f;
        layer.filterOut = rawOf (rawparams::filterOut) > 0.5f;
        // From here on the values come from the snapshot and glide with a morph; the switches and
        // the filter type above are raw and change at once.
        layer.levelDb = s[morphfield::level1 + k];
        layer.panPercent = s[morphfield::pan1 + k];
        layer.driftPercent = s[morphfield::drift1 + k];
        layer.lowCutHz = s[morphfield::filtLow1 + k];
        layer.highCutHz = s[morphfield::filtHigh1 + k];
        layer.filterQ = s[morphfield::filtQ1 + k];
        freezeEngine.applyLayerParameters (k, layer);
    }
}
