/*
 * Checks how parameter values turn into the settings the audio stages work with: blended in a
 * snapshot during a morph, held back while a preset is applied, scaled for the effects, limiter
 * and layer mix, and handed to the voices. The tests set parameters on a ProcessorHarness, then
 * call updateParameters() or gatherFxSettings() through internals(), or process whole blocks, and
 * read what arrived. Setting a parameter alone does not change the snapshot; one of those steps
 * has to follow. The last test compares two instances bit for bit to show that skipping this work
 * in quiet blocks cannot be heard.
 */
#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"
#include "support/ProcessorInternals.h"

#include <array>
#include <cstring>
#include <functional>
#include <memory>

using testsupport::ProcessorHarness;

namespace
{
/** Runs one snapshot at the middle of a morph (weight 0.5) from the current values to new ones. */
void morphHalfWay (ProcessorHarness& host, const std::vector<std::pair<const char*, float>>& to)
{
    // The morph starts before the new values are set, so the old values are its beginning and the
    // new ones its end.
    internals (*host).startSnapshotMorph (48000.0);

    for (auto [id, value] : to)
        host.set (id, value);

    internals (*host).morphSnapshots.position = 0.5f;
    // A step of zero keeps the weight at 0.5 while the update runs.
    internals (*host).morphSnapshots.step = 0.0f;
    internals (*host).updateParameters (false, 1);
}
} // namespace

TEST (ParameterSnapshot, MorphGlidesGeometricallyForFiltersAndLinearlyForTheRest)
{
    ProcessorHarness host;
    host.set ("filtLow1", 20.0f);
    host.set ("filtQ1", 0.71f);
    host.set ("drift", 30.0f);
    host.set ("level2", -60.0f);
    // Takes the four starting values into the snapshot before morphHalfWay() sets the end values.
    internals (*host).updateParameters (false, 1);

    morphHalfWay (host, { { "filtLow1", 400.0f }, { "filtQ1", 4.0f }, { "drift", 80.0f }, { "level2", 0.0f } });
    const auto& s = internals (*host).morphSnapshots.current;

    EXPECT_NEAR (s[morphfield::filtLow1], 89.44f, 0.01f); // the geometric mean, not 210 Hz
    // Q glides like the cutoff: the square root of 0.71 * 4 is about 1.69, where a linear blend
    // would give about 2.36.
    EXPECT_NEAR (s[morphfield::filtQ1], std::sqrt (0.71f * 4.0f), 1.0e-4f);
    EXPECT_NEAR (s[morphfield::drift1], 55.0f, 1.0e-4f);
    // The level fields follow one another, so level1 + 1 is the field of level2. Halfway from -60
    // dB to 0 dB is -30 dB; blending the gains 0.001 and 1 instead would give about -6 dB.
    EXPECT_NEAR (s[morphfield::level1 + 1], -30.0f, 1.0e-4f); // linear in dB
}

TEST (ParameterSnapshot, MorphWeightAndItsAdvance)
{
    ProcessorHarness host (48000.0, 512);
    host->morphSeconds = 2.0f;
    internals (*host).startSnapshotMorph (48000.0);
    // The weight runs from 0 to 1 over the morph time: 2 s at 48000 Hz are 96000 samples, so one
    // sample adds 1/96000.
    EXPECT_FLOAT_EQ (internals (*host).morphSnapshots.step, 1.0f / 96000.0f);

    // One-sample blocks advance the weight by one step each.
    juce::AudioBuffer<float> one (2, 1);
    juce::MidiBuffer midi;
    one.clear();
    host->processBlock (one, midi);
    host->processBlock (one, midi);
    EXPECT_FLOAT_EQ (internals (*host).morphSnapshots.position, 2.0f / 96000.0f);

    // A level falling from 0 dB to -60 dB keeps its gain until the blend drops below -59.95 dB.
    internals (*host).morphSnapshots.position = 1.0f;
    host.set ("level3", -60.0f);
    internals (*host).updateParameters (false, 1);
    // At weight 1 the end value must come out exactly, so this compares without a tolerance.
    EXPECT_EQ (internals (*host).morphSnapshots.current[morphfield::level1 + 2], -60.0f);
}

TEST (ParameterSnapshot, StoredSnapshotIsKeptWhileAPresetIsApplied)
{
    ProcessorHarness host;
    host.set ("tail", -6.0f);
    // Stores -6 dB as the snapshot that the following steps must hold on to.
    internals (*host).updateParameters (false, 64);

    host.set ("tail", -30.0f);
    host.set ("limiterThreshold", -12.0f);
    // With true the stored snapshot stays in force, although two parameters have changed since it
    // was taken.
    internals (*host).updateParameters (true, 64);

    EXPECT_FLOAT_EQ (internals (*host).morphSnapshots.current[morphfield::tail], -6.0f);
    // The makeup gain is the inverse of the threshold, so -12 dB would give about 3.98. A makeup
    // of 1 belongs to the earlier threshold of 0 dB and shows that the limiter was held back along
    // with the snapshot.
    EXPECT_NEAR (internals (*host).limiter.settings.makeup, 1.0f, 1.0e-6f);
    EXPECT_NEAR (internals (*host).layerMix.getTailGainTarget(), std::pow (10.0f, -6.0f / 20.0f), 1.0e-6f);

    // An odd preset generation makes the callback keep the stored snapshot.
    host->presetGeneration = 1;
    host.renderFunction (64, [] (int) { return 0.0f; });
    EXPECT_FLOAT_EQ (internals (*host).morphSnapshots.current[morphfield::tail], -6.0f);

    // The even generation marks the preset as complete, so this block takes both waiting values:
    // the tail goes to -30 dB and the makeup to about 3.98.
    host->presetGeneration = 2;
    host.renderFunction (64, [] (int) { return 0.0f; });
    EXPECT_FLOAT_EQ (internals (*host).morphSnapshots.current[morphfield::tail], -30.0f);
    EXPECT_NEAR (internals (*host).limiter.settings.makeup, std::pow (10.0f, 12.0f / 20.0f), 1.0e-4f);
}

TEST (ParameterSnapshot, EffectSettingsAreScaledForTheChain)
{
    ProcessorHarness host;
    host.set ("shimmerVoices", 1.0f);
    host.set ("aquaDepth", 40.0f);
    host.set ("delayOn", 1.0f);
    host.set ("shimmerPitch", 5.0f);

    const auto f = internals (*host).gatherFxSettings();
    // The parameter is a choice index, not a count: index 1 stands for 3 voices, and index 2 for 4
    // in the table of the next test.
    EXPECT_EQ (f.reverb.voices, 3);
    // The depth of aqua becomes a fraction, 40 percent giving 0.4, while the reverb and delay
    // settings named Percent stay in percent.
    EXPECT_FLOAT_EQ (f.aqua.depth, 0.4f);
    EXPECT_TRUE (f.layerDelay.on);
    EXPECT_EQ (f.reverb.pitchIndex, 5);
    // The test has not set this cutoff or the filter amount below, so both show the parameters'
    // defaults.
    EXPECT_FLOAT_EQ (f.reverb.highCutHz, 7000.0f);
    EXPECT_NEAR (f.reverb.filterPercent, 60.0f, 1.0e-4f);

    // Defaults of a fresh record equal the parameters' defaults.
    const FxSettings defaults;
    // The temporary harness is gone after this statement; fresh is a copy and stays valid.
    const auto fresh = internals (*testsupport::ProcessorHarness()).gatherFxSettings();
    EXPECT_EQ (fresh.reverb.on, defaults.reverb.on);
    EXPECT_FLOAT_EQ (fresh.reverb.mixPercent, defaults.reverb.mixPercent);
    EXPECT_FLOAT_EQ (fresh.reverb.decaySeconds, defaults.reverb.decaySeconds);
    EXPECT_FLOAT_EQ (fresh.reverb.lowCutHz, defaults.reverb.lowCutHz);
    EXPECT_EQ (fresh.reverb.voices, defaults.reverb.voices);
    EXPECT_EQ (fresh.layerDelay.on, defaults.layerDelay.on);
    EXPECT_EQ (fresh.dryDelay.on, defaults.dryDelay.on);
}

TEST (ParameterSnapshot, EveryEffectParameterReachesItsOwnSetting)
{
    // Every effect parameter at once, each at a value of its own away from its default: a parameter wired to
    // another one's setting, or to none, shows in its row. Both DELAYs share all but their mix.
    struct Case
    {
        // The ID and value go to the host parameter in its own units. The function reads the one
        // setting that should receive it, with switches and integers cast to float so that one
        // comparison serves all rows.
        const char* id;
        float value;
        float expected;
        float (*setting) (const FxSettings&);
    };
    // The DELAY rows appear twice because one parameter feeds both delays. Their mixes differ, 41
    // for layerDelay and 16 for dryDelay, so that swapping the two would show.
    const Case cases[] = {
        { "aquaOn", 1.0f, 1.0f, [] (const FxSettings& f) { return (float) f.aqua.on; } },
        { "aquaDepth", 42.0f, 0.42f, [] (const FxSettings& f) { return f.aqua.depth; } },
        { "delayOn", 1.0f, 1.0f, [] (const FxSettings& f) { return (float) f.layerDelay.on; } },
        { "delayTime", 120.0f, 120.0f, [] (const FxSettings& f) { return f.layerDelay.delayTimeMs; } },
        { "delayFeedback", 61.0f, 61.0f, [] (const FxSettings& f) { return f.layerDelay.feedbackPercent; } },
        { "delayTone", 33.0f, 33.0f, [] (const FxSettings& f) { return f.layerDelay.tonePercent; } },
        { "delayMix", 41.0f, 41.0f, [] (const FxSettings& f) { return f.layerDelay.mixPercent; } },
        { "delayOn", 1.0f, 1.0f, [] (const FxSettings& f) { return (float) f.dryDelay.on; } },
        { "delayTime", 120.0f, 120.0f, [] (const FxSettings& f) { return f.dryDelay.delayTimeMs; } },
        { "delayFeedback", 61.0f, 61.0f, [] (const FxSettings& f) { return f.dryDelay.feedbackPercent; } },
        { "delayTone", 33.0f, 33.0f, [] (const FxSettings& f) { return f.dryDelay.tonePercent; } },
        { "dryDelayMix", 16.0f, 16.0f, [] (const FxSettings& f) { return f.dryDelay.mixPercent; } },
        { "reverbOn", 0.0f, 0.0f, [] (const FxSettings& f) { return (float) f.reverb.on; } },
        { "space", 71.0f, 71.0f, [] (const FxSettings& f) { return f.reverb.mixPercent; } },
        { "dryReverbMix", 45.0f, 45.0f, [] (const FxSettings& f) { return f.reverb.dryMixPercent; } },
        { "reverbPreDelay", 55.0f, 55.0f, [] (const FxSettings& f) { return f.reverb.preDelayMs; } },
        { "reverbDecay", 7.0f, 7.0f, [] (const FxSettings& f) { return f.reverb.decaySeconds; } },
        { "reverbDamping", 21.0f, 21.0f, [] (const FxSettings& f) { return f.reverb.dampingPercent; } },
        { "reverbSize", 82.0f, 82.0f, [] (const FxSettings& f) { return f.reverb.sizePercent; } },
        { "reverbWidth", 57.0f, 57.0f, [] (const FxSettings& f) { return f.reverb.widthPercent; } },
        { "reverbShimmer", 12.0f, 12.0f, [] (const FxSettings& f) { return f.reverb.shimmerPercent; } },
        { "reverbLow", 1.5f, 1.5f, [] (const FxSettings& f) { return f.reverb.lowDecay; } },
        { "reverbLowXover", 400.0f, 400.0f, [] (const FxSettings& f) { return f.reverb.crossoverHz; } },
        { "shimmerPitch", 5.0f, 5.0f, [] (const FxSettings& f) { return (float) f.reverb.pitchIndex; } },
        { "shimmerVoices", 2.0f, 4.0f, [] (const FxSettings& f) { return (float) f.reverb.voices; } },
        { "shimmerLowCut", 300.0f, 300.0f, [] (const FxSettings& f) { return f.reverb.lowCutHz; } },
        { "shimmerHighCut", 9000.0f, 9000.0f, [] (const FxSettings& f) { return f.reverb.highCutHz; } },
        { "shimmerStereo", 72.0f, 72.0f, [] (const FxSettings& f) { return f.reverb.stereoPercent; } },
        { "shimmerOut", 31.0f, 31.0f, [] (const FxSettings& f) { return f.reverb.outPercent; } },
        { "shimmerChorus", 63.0f, 63.0f, [] (const FxSettings& f) { return f.reverb.chorusPercent; } },
        { "shimmerTimbre", 44.0f, 44.0f, [] (const FxSettings& f) { return f.reverb.timbrePercent; } },
        { "shimmerFilter", 70.5f, 70.5f, [] (const FxSettings& f) { return f.reverb.filterPercent; } },
    };

    ProcessorHarness host;
    // Gathered before anything is set, as the reference for the check in the loop below.
    const auto defaults = internals (*host).gatherFxSettings();

    for (const auto& c : cases)
    {
        // If the expected value equalled the default, a parameter that reaches nothing would still
        // pass its row.
        ASSERT_NE (c.setting (defaults), c.expected) << c.id << ": the case must move the setting";
        host.set (c.id, c.value);
    }

    // Gathered once after all values are set, so a setting fed by the wrong parameter holds that
    // parameter's value.
    const auto f = internals (*host).gatherFxSettings();

    // The tolerance grows with values above 1: 9000 Hz may be off by 0.9, while a depth of 0.42
    // may be off by only 0.0001.
    for (const auto& c : cases)
        EXPECT_NEAR (c.setting (f), c.expected, 1.0e-4f * std::max (1.0f, c.expected)) << c.id;
}

TEST (ParameterSnapshot, FadeAndLimiterSettings)
{
    ProcessorHarness host;
    host.set ("fade", 0.02f);
    host.set ("limiterThreshold", -6.0f);
    host.set ("limiterCeiling", -1.0f);
    host.set ("limiterOn", 0.0f);
    host.set ("freezeMode", 1.0f);
    // Fade, limiter and freeze mode are not part of FxSettings; they reach their stages through
    // this update.
    internals (*host).updateParameters (false, 64);

    EXPECT_NEAR (internals (*host).layerMix.getFadeSeconds(), 0.02f, 1.0e-6f);
    // A threshold of -6 dB gives a makeup of about 1.995, and a ceiling of -1 dB a gain of about
    // 0.891. The threshold's sign is turned round, the ceiling's is not.
    EXPECT_NEAR (internals (*host).limiter.settings.makeup, std::pow (10.0f, 6.0f / 20.0f), 1.0e-4f);
    EXPECT_NEAR (internals (*host).limiter.settings.ceiling, std::pow (10.0f, -1.0f / 20.0f), 1.0e-6f);
    EXPECT_FALSE (internals (*host).limiter.settings.enabled);
    EXPECT_EQ (internals (*host).layerMix.getMode(), LayerMix::Mode::replace);
}

TEST (ParameterSnapshot, PartialEffectsReachEveryVoiceInTheNextSmallBlock)
{
    // The voices are given the partial effects only when they change; a change between two 32-sample
    // blocks, a modulated one and a new preparation must still reach all of them in the next block.
    ProcessorHarness host (48000.0, 32);
    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    // The buffer carries both input and output, so it is cleared to give each block silence rather
    // than the previous result.
    const auto block = [&]
    {
        buffer.clear();
        host->processBlock (buffer, midi);
    };

    // Compares exactly across all voices of all layers, so one voice left with an old value fails
    // the check.
    const auto voicesHold = [&] (float beats, float stretch)
    {
        for (auto& layer : internals (*host).freezeEngine.layers)
            for (auto& voice : layer.voices)
                if (voice.beats.load() != beats || voice.stretch.load() != stretch)
                    return false;
        return true;
    };

    // This first block hands over the defaults, so what follows is a change between two blocks and
    // not part of the first handover.
    block();
    host.set ("loopBeats", 0.4f);
    block();
    EXPECT_TRUE (voicesHold (0.4f, 0.0f));

    // Only the stretch changes here; the beats must still be 0.4 afterwards.
    host.set ("loopStretch", -0.5f);
    block();
    EXPECT_TRUE (voicesHold (0.4f, -0.5f));

    // A voice changed behind the processor's back is set right by the next preparation.
    internals (*host).freezeEngine.layers[2].voices[1].beats = 0.9f;
    // No parameter has changed, so a comparison with the last values handed over would leave the
    // 0.9 in place. Preparing must therefore make the next block hand them over again.
    host->prepareToPlay (48000.0, 32);
    block();
    EXPECT_TRUE (voicesHold (0.4f, -0.5f));

    // Modulated, the value moves from block to block.
    host->modulation.assignSource (host->modulation.findTarget ("loopBeats"), fxmod::sourceLfo1, false);
    // The 40 blocks below last only 1280 samples, about 27 ms, so the LFO has to run fast for the
    // value to move within them.
    host.set ("lfo1Rate", 20.0f);
    // A negative value means that no block has been seen yet; the voices' values are checked
    // against a range from 0 to 1, so it cannot be mistaken for one.
    float first = -1.0f;
    bool moved = false;
    for (int b = 0; b < 40; ++b)
    {
        block();
        const float now = internals (*host).freezeEngine.layers[3].voices[0].beats.load();
        EXPECT_TRUE (voicesHold (now, -0.5f)) << b;
        // The expected value is the snapshot's, limited to 0 to 1, so modulation past either end
        // must reach the voices clamped.
        EXPECT_FLOAT_EQ (now, juce::jlimit (0.0f, 1.0f, internals (*host).morphSnapshots.current[morphfield::loopBeats])) << b;
        moved = moved || (first >= 0.0f && now != first);
        first = first < 0.0f ? now : first;
    }
    // Without this, a value that never moved would pass the checks in the loop.
    EXPECT_TRUE (moved);
}

TEST (ParameterSnapshot, SettingsKeptWhileNothingMovesSoundAsTakingThemEveryBlock)
{
    // A block takes its settings (effects, snapshot, layers, mix, limiter) only when something may have moved
    // them. Two instances get the same input, the same moves at the same blocks and a frozen layer to make
    // the layer settings heard; the second takes its settings in every block. Their outputs must stay the
    // same bit for bit through every way a value can move and the quiet blocks after it.
    constexpr int blockSize = 32;
    std::array<std::unique_ptr<ProcessorHarness>, 2> hosts;

    for (auto& host : hosts)
    {
        host = std::make_unique<ProcessorHarness> (48000.0, blockSize);
        internals (**host).freezeEngine.useWorkers = false; // frames on the audio thread: the same on every run
        (*host)->prepareToPlay (48000.0, blockSize);
        (*host)->presetChangeMode = PresetChangeMode::morph;
        (*host)->morphSeconds = 0.05f;
        (*host)->midiLearn.loadFromXml (juce::parseXML (R"(<MidiLearn><CC param="dry" cc="21"/></MidiLearn>)").get());
    }

    // The first instance decides for itself when to keep its settings; the second is made to take
    // them anew in render().
    ProcessorHarness& keeping = *hosts[0];
    juce::AudioBuffer<float> buffers[2] { { 2, blockSize }, { 2, blockSize } };
    // The sample position runs on across calls of render(), so the input tone has no jump between
    // moves that could hide or cause a difference.
    int sample = 0, blocks = 0, differing = 0;

    const auto render = [&] (int count, int controller = -1)
    {
        for (int b = 0; b < count; ++b, ++blocks, sample += blockSize)
        {
            for (int h = 0; h < 2; ++h)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const float tone = 0.3f * std::sin (0.037f * (float) (sample + i)) + 0.2f * std::sin (0.0041f * (float) (sample + i));
                    buffers[h].setSample (0, i, tone);
                    buffers[h].setSample (1, i, -tone);
                }

                juce::MidiBuffer midi;
                // The controller goes out once per call, in the first block at sample 5. With the
                // default of -1 nothing is sent.
                if (controller >= 0 && b == 0)
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, controller), 5);

                // Clearing the flag before each block makes the second instance take its settings
                // even when nothing has moved.
                if (h == 1)
                    internals (**hosts[1]).settingsSettled = false;

                (*hosts[(size_t) h])->processBlock (buffers[h], midi);
            }

            // Counts each channel of each block that differs in any bit, with no tolerance for
            // rounding.
            for (int c = 0; c < 2; ++c)
                differing += std::memcmp (buffers[0].getReadPointer (c), buffers[1].getReadPointer (c), sizeof (float) * blockSize) != 0;
        }
    };

    const auto both = [&] (const std::function<void (ProcessorHarness&)>& move)
    {
        for (auto& host : hosts)
            move (*host);
    };

    juce::MemoryBlock restored;
    {
        // The state comes from a separate instance with values of its own, so restoring it later
        // really moves both hosts. The block outlives that instance.
        ProcessorHarness other (48000.0, blockSize);
        other.set ("volume", -2.0f);
        other.set ("level1", -4.0f);
        other.set ("freeze", 1.0f);
        other->getStateInformation (restored);
    }

    render (400);
    both ([] (ProcessorHarness& h) { h.set ("freeze", 1.0f); });
    render (400);
    // Had the first instance never settled, both would take their settings in each block and equal
    // outputs would prove nothing.
    EXPECT_TRUE (internals (*keeping).settingsSettled) << "nothing moves: the settings are kept";

    struct Move
    {
        const char* what;
        std::function<void (ProcessorHarness&)> move;
        int controller = -1;
        // False for the assigned LFO, which goes on moving the volume after the move itself is
        // over.
        bool quietAfter = true; // nothing moves the settings in the blocks after it
    };

    // The order matters, as each move starts from the state the earlier ones left: the modulation
    // is removed after it was assigned, and the solos go off after they went on.
    const Move moves[] = {
        { "host automation", [] (ProcessorHarness& h)
          {
              auto* dry = h->parameters.getParameter ("dry");
              const float value = dry->convertTo0to1 (-6.0f);
              dry->setValue (value); // as a plug-in wrapper hands automation over
              dry->sendValueChangedMessageToListeners (value);
          } },
        { "the editor: a layer's level and pan", [] (ProcessorHarness& h) { h.set ("level1", -9.0f); h.set ("pan1", 40.0f); } },
        { "the editor: a layer's OUT filter", [] (ProcessorHarness& h) { h.set ("filtType1", 3.0f); h.set ("filtOut1", 1.0f); } },
        { "the limiter's threshold and ceiling", [] (ProcessorHarness& h) { h.set ("limiterThreshold", -8.0f); h.set ("limiterCeiling", -3.0f); } },
        { "a modulation assigned", [] (ProcessorHarness& h) { h->modulation.assignSource (h->modulation.findTarget ("volume"), fxmod::sourceLfo1, false); }, -1, false },
        { "the modulation removed", [] (ProcessorHarness& h) { h->modulation.assignSource (h->modulation.findTarget ("volume"), fxmod::sourceNone, false); } },
        { "a preset morph", [] (ProcessorHarness& h)
          {
              h->applyAsPresetChange (MorvaneFXProcessor::presetFromFile, [&h] { h.set ("tail", -5.0f); h.set ("filtLow1", 300.0f); });
          } },
        { "a preset applied with the same values", [] (ProcessorHarness& h)
          {
              // The tail is already at -5 dB, so no value changes here, yet the preset change
              // itself still runs in morph mode.
              h->applyAsPresetChange (MorvaneFXProcessor::presetFromFile, [&h] { h.set ("tail", -5.0f); });
          } },
        { "a learned controller", [] (ProcessorHarness&) {}, 100 },
        { "the layer soloed, then another", [] (ProcessorHarness& h) { h.set ("solo1", 1.0f); h.set ("solo2", 1.0f); } },
        { "both solos off, the layer muted", [] (ProcessorHarness& h) { h.set ("solo1", 0.0f); h.set ("solo2", 0.0f); h.set ("mute1", 1.0f); } },
        { "a restored state", [&restored] (ProcessorHarness& h) { h->setStateInformation (restored.getData(), (int) restored.getSize()); } },
    };

    for (const auto& m : moves)
    {
        both (m.move);
        // 120 blocks are 3840 samples. The morph of 0.05 s takes 2400 of them, or 75 blocks, which
        // leaves 45 quiet blocks for the settings to settle. A shorter render could end inside the
        // morph.
        render (120, m.controller);
        // For the first move the count also covers the 800 blocks rendered before it.
        EXPECT_EQ (differing, 0) << m.what;
        // Checks both directions: the flag must return once things are quiet, and must stay off
        // while the LFO still moves a setting.
        EXPECT_EQ (internals (*keeping).settingsSettled, m.quietAfter) << m.what << ": quiet again, the settings are kept";
        differing = 0;
    }
}
