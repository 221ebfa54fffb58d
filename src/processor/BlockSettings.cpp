#include "processor/BlockSettings.h"

#include "engine/dsp/Ramps.h"

#include <cmath>
#include <cstring>

namespace
{
/** The weight of a morph at a progress p. */
float morphWeight (float progress) noexcept
{
    return dsp::raisedCosine (juce::jlimit (0.0f, 1.0f, progress));
}

float blendField (int field, float from, float to, float weight) noexcept
{
    if (MorphSnapshot::isGeometric (field))
        return (from > 0.0f && to > 0.0f) ? from * std::pow (to / from, weight) : to;

    return from + (to - from) * weight;
}
} // namespace

//==============================================================================
void BlockSettings::prepare (int maximumBlockSize) noexcept
{
    morphSnapshots.position = 1.0f;
    morphSnapshots.step = 0.0f;
    effectValuesSent = false;
    updateParameters (false, maximumBlockSize);

    // An apply under way now (odd count) counts as a preset change once it ends.
    lastGeneration = presetChanges.generation.load() & ~1;
    blockFxSettings = gatherFxSettings();
    settingsSettled = false; // the stages prepared afresh take the settings again in the first block
}

bool BlockSettings::takeForBlock (int numSamples) noexcept
{
    const bool settingsMoved = settingsMayHaveMoved();
    const bool useStored = checkPresetChange (settingsMoved);

    if (useStored || settingsMoved)
        updateParameters (useStored, numSamples);
    else
        keepParameters();

    // A block that kept the previous settings (a preset being applied) leaves the next to take them again.
    settingsSettled = settingsSettled && ! useStored;
    return useStored;
}

bool BlockSettings::settingsMayHaveMoved() noexcept
{
    // Read first: a value changed while the settings are taken counts again for the next block.
    const auto writes = parameterWrites.load();
    const int generation = presetChanges.generation.load (std::memory_order_acquire);
    const bool plain = morphSnapshots.position >= 1.0f && ! parameters.getModulation().anyTargetModulated();
    const bool moved = ! (settingsSettled && plain && writes == settingsWriteCount && generation == lastGeneration);

    settingsWriteCount = writes;
    settingsSettled = plain;
    return moved;
}

bool BlockSettings::checkPresetChange (bool settingsMoved) noexcept
{
    // The message thread raises the generation before and after it applies a preset: odd means an apply is
    // under way, and a value that moved while the settings were gathered means they may mix two presets.
    // Either way the block keeps the previous snapshot and settings, so it never hears half a preset.
    const int generation = presetChanges.generation.load (std::memory_order_acquire);

    if ((generation & 1) != 0)
        return true;

    const auto settings = settingsMoved ? gatherFxSettings() : blockFxSettings;

    if (presetChanges.generation.load (std::memory_order_acquire) != generation)
        return true;

    blockFxSettings = settings;

    if (generation != lastGeneration)
    {
        // Several applies between two blocks count as one change.
        lastGeneration = generation;
        const auto mode = presetChanges.mode.load (std::memory_order_relaxed);

        if (mode == PresetChangeMode::morph && ! presetChanges.loader.lastApplyWasSnapshot())
        {
            to.chainSwitch.requestSwitch (ChainSwitch::Kind::morph);
            startSnapshotMorph (to.chainSwitch.getSampleRate());
        }
        else
        {
            // Undo, redo and A/B jump to their values even in MORPH mode: they spill over.
            to.chainSwitch.requestSwitch (mode == PresetChangeMode::off ? ChainSwitch::Kind::none : ChainSwitch::Kind::spill);
            morphSnapshots.position = 1.0f;
        }
    }

    to.chainSwitch.update (settings, { presetChanges.spillSeconds.load (std::memory_order_relaxed),
                                       presetChanges.morphSeconds.load (std::memory_order_relaxed) });
    return false;
}

//==============================================================================
void BlockSettings::updateParameters (bool useStored, int numSamples) noexcept
{
    if (! useStored)
        takeSnapshot (numSamples);

    const auto& s = morphSnapshots.current;
    applyLayerSettings (s);

    to.layerMix.setParameters (parameters.isOn (rawparams::freezeMode) ? LayerMix::Mode::replace : LayerMix::Mode::layer,
                               s[morphfield::tail], s[morphfield::dry],
                               std::max (0.001f, parameters.modulated (targetslot::fade)));
    applyVoiceEffects (s);
    applyLimiterSettings (s);
}

void BlockSettings::keepParameters() noexcept
{
    for (int k = 0; k < params::numLayers; ++k)
        to.freezeEngine.keepLayerParameters (k);
}

void BlockSettings::takeSnapshot (int numSamples) noexcept
{
    auto s = gatherMorphSnapshot();

    if (morphSnapshots.position < 1.0f)
    {
        // The weight at the end of this block; the per-sample modulation advances the position after its arrays.
        const float weight = morphWeight (morphSnapshots.position + (float) numSamples * morphSnapshots.step);

        for (int i = 0; i < MorphSnapshot::numFields; ++i)
            s[i] = blendField (i, morphSnapshots.from[i], s[i], weight);
    }

    morphSnapshots.current = s;
}

void BlockSettings::startSnapshotMorph (double sampleRate) noexcept
{
    const double seconds = std::max (0.001, (double) presetChanges.morphSeconds.load (std::memory_order_relaxed));
    morphSnapshots.from = morphSnapshots.current;
    morphSnapshots.position = 0.0f;
    morphSnapshots.step = (float) (1.0 / (seconds * std::max (1.0, sampleRate)));
}

//==============================================================================
MorphSnapshot BlockSettings::gatherMorphSnapshot() const noexcept
{
    using namespace targetslot;
    const auto modulated = [this] (int slot) { return parameters.modulated ((Slot) slot); };
    MorphSnapshot s;

    for (int k = 0; k < params::numLayers; ++k)
    {
        s[morphfield::level1 + k] = parameters.raw (rawparams::layerIndex (rawparams::level, k));
        s[morphfield::pan1 + k] = parameters.raw (rawparams::layerIndex (rawparams::pan, k));
        s[morphfield::drift1 + k] = modulated (drift1 + k);
        s[morphfield::filtLow1 + k] = modulated (filtLow1 + k);
        s[morphfield::filtHigh1 + k] = modulated (filtHigh1 + k);
        s[morphfield::filtQ1 + k] = modulated (filtQ1 + k);
    }

    s[morphfield::tail] = modulated (tail);
    s[morphfield::dry] = parameters.raw (rawparams::dry);
    s[morphfield::loopBeats] = modulated (loopBeats);
    s[morphfield::loopBeatsAmp] = modulated (loopBeatsAmp);
    s[morphfield::loopSparkle] = modulated (loopSparkle);
    s[morphfield::loopSnap] = modulated (loopSnap);
    s[morphfield::loopDarken] = modulated (loopDarken);
    s[morphfield::loopStretch] = modulated (loopStretch);
    s[morphfield::volume] = modulated (volume);
    s[morphfield::limiterThreshold] = modulated (limiterThreshold);
    s[morphfield::limiterCeiling] = modulated (limiterCeiling);
    return s;
}

FxSettings BlockSettings::gatherFxSettings() const noexcept
{
    using namespace targetslot;
    const auto modulated = [this] (Slot slot) { return parameters.modulated (slot); };
    FxSettings f;

    f.aqua.on = parameters.isOn (rawparams::aquaOn);
    f.aqua.depth = modulated (aquaDepth) * 0.01f; // AQUA takes its depth as 0-1

    auto& delay = f.layerDelay;
    delay.on = parameters.isOn (rawparams::delayOn);
    delay.delayTimeMs = modulated (delayTime);
    delay.feedbackPercent = modulated (delayFeedback);
    delay.tonePercent = modulated (delayTone);
    delay.mixPercent = modulated (delayMix);

    // The dry bus's DELAY is the layers' DELAY with a mix of its own.
    f.dryDelay = delay;
    f.dryDelay.mixPercent = modulated (dryDelayMix);

    auto& r = f.reverb;
    r.on = parameters.isOn (rawparams::reverbOn);
    r.mixPercent = modulated (space);
    r.dryMixPercent = modulated (dryReverbMix);
    r.preDelayMs = modulated (reverbPreDelay);
    r.decaySeconds = modulated (reverbDecay);
    r.dampingPercent = modulated (reverbDamping);
    r.sizePercent = modulated (reverbSize);
    r.widthPercent = modulated (reverbWidth);
    r.shimmerPercent = modulated (reverbShimmer);
    r.lowDecay = modulated (reverbLow);
    r.crossoverHz = modulated (reverbLowXover);

    // The shimmer's choices become an interval index and a tap count (2-4); its cuts and chorus filter are
    // taken in their parameters' steps (whole Hz, 10 Hz, 0.1 %), modulated or not.
    r.pitchIndex = juce::jlimit (0, 6, juce::roundToInt (modulated (shimmerPitch)));
    r.voices = juce::jlimit (0, 2, juce::roundToInt (modulated (shimmerVoices))) + 2;
    r.lowCutHz = std::round (modulated (shimmerLowCut));
    r.highCutHz = std::round (modulated (shimmerHighCut) * 0.1f) * 10.0f;
    r.stereoPercent = modulated (shimmerStereo);
    r.outPercent = modulated (shimmerOut);
    r.chorusPercent = modulated (shimmerChorus);
    r.timbrePercent = modulated (shimmerTimbre);
    r.filterPercent = std::round (modulated (shimmerFilter) * 10.0f) * 0.1f;
    return f;
}

//==============================================================================
void BlockSettings::applyLayerSettings (const MorphSnapshot& s) noexcept
{
    const auto isOn = [this] (rawparams::LayerGroup group, int layer) { return parameters.isOn (rawparams::layerIndex (group, layer)); };

    bool anySolo = false;
    for (int k = 0; k < params::numLayers; ++k)
        anySolo = anySolo || isOn (rawparams::solo, k);

    for (int k = 0; k < params::numLayers; ++k)
    {
        LayerSettings layer;
        layer.freeze = isOn (rawparams::freeze, k);
        layer.mute = isOn (rawparams::mute, k);
        layer.solo = isOn (rawparams::solo, k);
        layer.anySolo = anySolo;
        layer.filterType = juce::roundToInt (parameters.raw (rawparams::layerIndex (rawparams::filterType, k)));
        layer.filterIn = isOn (rawparams::filterIn, k);
        layer.filterOut = isOn (rawparams::filterOut, k);
        layer.levelDb = s[morphfield::level1 + k];
        layer.panPercent = s[morphfield::pan1 + k];
        layer.driftPercent = s[morphfield::drift1 + k];
        layer.lowCutHz = s[morphfield::filtLow1 + k];
        layer.highCutHz = s[morphfield::filtHigh1 + k];
        layer.filterQ = s[morphfield::filtQ1 + k];
        to.freezeEngine.applyLayerParameters (k, layer);
    }
}

void BlockSettings::applyVoiceEffects (const MorphSnapshot& s) noexcept
{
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
        to.freezeEngine.setEffectValues (effects);
        sentEffectValues = effects;
        effectValuesSent = true;
    }
}

void BlockSettings::applyLimiterSettings (const MorphSnapshot& s) noexcept
{
    auto& settings = to.limiter.settings;
    settings.enabled = parameters.isOn (rawparams::limiterOn);
    const float thresholdGain = std::pow (10.0f, s[morphfield::limiterThreshold] / 20.0f);
    settings.makeup = thresholdGain > 0.0f ? 1.0f / thresholdGain : 1.0f;
    settings.ceiling = std::pow (10.0f, s[morphfield::limiterCeiling] / 20.0f);
}
