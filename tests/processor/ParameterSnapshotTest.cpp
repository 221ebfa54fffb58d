#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"

using testsupport::ProcessorHarness;

namespace
{
/** Runs one snapshot at the middle of a morph (weight 0.5) from the current values to new ones. */
void morphHalfWay (ProcessorHarness& host, const std::vector<std::pair<const char*, float>>& to)
{
    host->startSnapshotMorph (48000.0);

    for (auto [id, value] : to)
        host.set (id, value);

    host->morphSnapshots.position = 0.5f;
    host->morphSnapshots.step = 0.0f;
    host->updateParameters (false, 1);
}
} // namespace

TEST (ParameterSnapshot, MorphGlidesGeometricallyForFiltersAndLinearlyForTheRest)
{
    ProcessorHarness host;
    host.set ("filtLow1", 20.0f);
    host.set ("filtQ1", 0.71f);
    host.set ("drift", 30.0f);
    host.set ("level2", -60.0f);
    host->updateParameters (false, 1);

    morphHalfWay (host, { { "filtLow1", 400.0f }, { "filtQ1", 4.0f }, { "drift", 80.0f }, { "level2", 0.0f } });
    const auto& s = host->morphSnapshots.current;

    EXPECT_NEAR (s[morphfield::filtLow1], 89.44f, 0.01f); // the geometric mean, not 210 Hz
    EXPECT_NEAR (s[morphfield::filtQ1], std::sqrt (0.71f * 4.0f), 1.0e-4f);
    EXPECT_NEAR (s[morphfield::drift1], 55.0f, 1.0e-4f);
    EXPECT_NEAR (s[morphfield::level1 + 1], -30.0f, 1.0e-4f); // linear in dB
}

TEST (ParameterSnapshot, MorphWeightAndItsAdvance)
{
    ProcessorHarness host (48000.0, 512);
    host->morphSeconds = 2.0f;
    host->startSnapshotMorph (48000.0);
    EXPECT_FLOAT_EQ (host->morphSnapshots.step, 1.0f / 96000.0f);

    // One-sample blocks advance the weight by one step each.
    juce::AudioBuffer<float> one (2, 1);
    juce::MidiBuffer midi;
    one.clear();
    host->processBlock (one, midi);
    host->processBlock (one, midi);
    EXPECT_FLOAT_EQ (host->morphSnapshots.position, 2.0f / 96000.0f);

    // A level falling from 0 dB to -60 dB keeps its gain until the blend drops below -59.95 dB.
    host->morphSnapshots.position = 1.0f;
    host.set ("level3", -60.0f);
    host->updateParameters (false, 1);
    EXPECT_EQ (host->morphSnapshots.current[morphfield::level1 + 2], -60.0f);
}

TEST (ParameterSnapshot, StoredSnapshotIsKeptWhileAPresetIsApplied)
{
    ProcessorHarness host;
    host.set ("tail", -6.0f);
    host->updateParameters (false, 64);

    host.set ("tail", -30.0f);
    host.set ("limiterThreshold", -12.0f);
    host->updateParameters (true, 64);

    EXPECT_FLOAT_EQ (host->morphSnapshots.current[morphfield::tail], -6.0f);
    EXPECT_NEAR (host->limiter.settings.makeup, 1.0f, 1.0e-6f);
    EXPECT_NEAR (host->layerMix.getTailGainTarget(), std::pow (10.0f, -6.0f / 20.0f), 1.0e-6f);

    // An odd preset generation makes the callback keep the stored snapshot.
    host->presetGeneration = 1;
    host.renderFunction (64, [] (int) { return 0.0f; });
    EXPECT_FLOAT_EQ (host->morphSnapshots.current[morphfield::tail], -6.0f);

    host->presetGeneration = 2;
    host.renderFunction (64, [] (int) { return 0.0f; });
    EXPECT_FLOAT_EQ (host->morphSnapshots.current[morphfield::tail], -30.0f);
    EXPECT_NEAR (host->limiter.settings.makeup, std::pow (10.0f, 12.0f / 20.0f), 1.0e-4f);
}

TEST (ParameterSnapshot, EffectSettingsAreScaledForTheChain)
{
    ProcessorHarness host;
    host.set ("shimmerVoices", 1.0f);
    host.set ("aquaDepth", 40.0f);
    host.set ("delayOn", 1.0f);
    host.set ("shimmerPitch", 5.0f);

    const auto f = host->gatherFxSettings();
    EXPECT_EQ (f.shimmerVoices, 3);
    EXPECT_FLOAT_EQ (f.aquaDepth, 0.4f);
    EXPECT_TRUE (f.delayOn);
    EXPECT_EQ (f.shimmerPitch, 5);
    EXPECT_FLOAT_EQ (f.shimmerHighCut, 7000.0f);
    EXPECT_NEAR (f.shimmerFilter, 60.0f, 1.0e-4f);

    // Defaults of a fresh record equal the parameters' defaults.
    const FxSettings defaults;
    const auto fresh = testsupport::ProcessorHarness()->gatherFxSettings();
    EXPECT_EQ (fresh.reverbOn, defaults.reverbOn);
    EXPECT_FLOAT_EQ (fresh.space, defaults.space);
    EXPECT_FLOAT_EQ (fresh.reverbDecay, defaults.reverbDecay);
    EXPECT_FLOAT_EQ (fresh.shimmerLowCut, defaults.shimmerLowCut);
    EXPECT_EQ (fresh.shimmerVoices, defaults.shimmerVoices);
}

TEST (ParameterSnapshot, FadeAndLimiterSettings)
{
    ProcessorHarness host;
    host.set ("fade", 0.02f);
    host.set ("limiterThreshold", -6.0f);
    host.set ("limiterCeiling", -1.0f);
    host.set ("limiterOn", 0.0f);
    host.set ("freezeMode", 1.0f);
    host->updateParameters (false, 64);

    EXPECT_NEAR (host->layerMix.getFadeSeconds(), 0.02f, 1.0e-6f);
    EXPECT_NEAR (host->limiter.settings.makeup, std::pow (10.0f, 6.0f / 20.0f), 1.0e-4f);
    EXPECT_NEAR (host->limiter.settings.ceiling, std::pow (10.0f, -1.0f / 20.0f), 1.0e-6f);
    EXPECT_FALSE (host->limiter.settings.enabled);
    EXPECT_EQ (host->layerMix.getMode(), LayerMix::Mode::replace);
}

TEST (ParameterSnapshot, PartialEffectsReachEveryVoiceInTheNextSmallBlock)
{
    // The voices are given the partial effects only when they change; a change between two 32-sample
    // blocks, a modulated one and a new preparation must still reach all of them in the next block.
    ProcessorHarness host (48000.0, 32);
    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    const auto block = [&]
    {
        buffer.clear();
        host->processBlock (buffer, midi);
    };

    const auto voicesHold = [&] (float beats, float stretch)
    {
        for (auto& layer : host->freezeEngine.layers)
            for (auto& voice : layer.voices)
                if (voice.beats.load() != beats || voice.stretch.load() != stretch)
                    return false;
        return true;
    };

    block();
    host.set ("loopBeats", 0.4f);
    block();
    EXPECT_TRUE (voicesHold (0.4f, 0.0f));

    host.set ("loopStretch", -0.5f);
    block();
    EXPECT_TRUE (voicesHold (0.4f, -0.5f));

    // A voice changed behind the processor's back is set right by the next preparation.
    host->freezeEngine.layers[2].voices[1].beats = 0.9f;
    host->prepareToPlay (48000.0, 32);
    block();
    EXPECT_TRUE (voicesHold (0.4f, -0.5f));

    // Modulated, the value moves from block to block.
    host->modulation.assignSource (host->modulation.findTarget ("loopBeats"), fxmod::sourceLfo1, false);
    host.set ("lfo1Rate", 20.0f);
    float first = -1.0f;
    bool moved = false;
    for (int b = 0; b < 40; ++b)
    {
        block();
        const float now = host->freezeEngine.layers[3].voices[0].beats.load();
        EXPECT_TRUE (voicesHold (now, -0.5f)) << b;
        EXPECT_FLOAT_EQ (now, juce::jlimit (0.0f, 1.0f, host->morphSnapshots.current[morphfield::loopBeats])) << b;
        moved = moved || (first >= 0.0f && now != first);
        first = first < 0.0f ? now : first;
    }
    EXPECT_TRUE (moved);
}
