#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorInternals.h"
#include "support/Spectrum.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

using testsupport::ProcessorHarness;

namespace
{
constexpr double rate = 48000.0;
constexpr int latency = 239;    // the limiter's look-ahead at 48 kHz; it delays even when switched off
constexpr int spillover = 1, morph = 2;
constexpr double pi = 3.14159265358979323846;

using Values = std::initializer_list<std::pair<const char*, float>>;

/** A processor whose output is the effect chains' own (limiter off), prepared after `setUp` so that both
    chains start with those settings. */
std::unique_ptr<ProcessorHarness> makeHost (int blockSize, Values values,
                                            const std::function<void (MorvaneFXProcessor&)>& setUp = {})
{
    auto host = std::make_unique<ProcessorHarness> (rate, blockSize);
    host->set ("limiterOn", 0.0f);

    for (const auto& [id, value] : values)
        host->set (id, value);

    if (setUp)
        setUp (**host);

    (*host)->prepareToPlay (rate, blockSize);
    return host;
}

/** A preset apply as the message thread makes it: the parameters change inside one preset change. */
void applyPreset (ProcessorHarness& host, Values values, bool fromSnapshot = false)
{
    host->applyAsPresetChange (fromSnapshot ? MorvaneFXProcessor::presetFromSnapshot : MorvaneFXProcessor::presetFromFile, [&]
    {
        for (const auto& [id, value] : values)
            host.set (id, value);
    });
}

/** Feeds a host one continuous signal (the same on both inputs) across calls and keeps its left output. */
struct Player
{
    ProcessorHarness& host;
    std::function<float (int)> signal;
    int position = 0;
    std::vector<float> out {};

    void play (int numSamples)
    {
        const auto block = host.renderFunction (numSamples, [this] (int i) { return signal (position + i); });
        out.insert (out.end(), block[0].begin(), block[0].end());
        position += numSamples;
    }

    void playSeconds (double seconds)
    {
        const int blocks = std::max (1, (int) std::lround (seconds * rate / host.blockSize));
        play (blocks * host.blockSize);
    }
};

float tone (double hz, int i, float amplitude = 0.5f)
{
    return amplitude * (float) std::sin (2.0 * pi * hz * i / rate);
}

/** A noise burst of the given length at the start, then silence. */
std::function<float (int)> burst (int length)
{
    return [length] (int i)
    {
        if (i >= length)
            return 0.0f;
        const uint32_t h = (uint32_t) i * 2654435761u;
        return 0.5f * ((float) (h >> 8) / 8388608.0f - 1.0f);
    };
}

float crossFadeWeight (double p) { return (float) (0.5 - 0.5 * std::cos (pi * std::clamp (p, 0.0, 1.0))); }

const FxChain& activeChain (ProcessorHarness& host) { return internals (*host).chainSwitch.getActiveChain(); }
} // namespace

TEST (PresetChange, ReverbOffWithASilentTankPassesLayerAndDryBitForBit)
{
    // Two processors with the same input and the same frozen layer: one with REVERB off from the start (its
    // chain passes layer + dry exactly), one whose REVERB rang, was switched off and went quiet.
    const auto input = [] (int i)
    {
        return i < 12032 ? tone (440.0, i) : i < 60160 ? 0.0f : i < 72192 ? tone (660.0, i) : tone (880.0, i, 0.3f);
    };

    const auto render = [&input] (bool reverbRangFirst)
    {
        auto owner = makeHost (256, { { "reverbDecay", 0.2f }, { "reverbShimmer", 0.0f }, { "fade", 0.1f },
                                      { "reverbOn", reverbRangFirst ? 1.0f : 0.0f } },
                              [] (MorvaneFXProcessor& p) { internals (p).freezeEngine.useWorkers = false; });
        auto& host = *owner;
        Player player { host, input };

        player.play (12032);
        host.set ("reverbOn", 0.0f);
        player.play (60160 - 12032);              // the tail dies away in silence
        EXPECT_TRUE (activeChain (host).reverb.isBypassed());

        player.play (72192 - 60160);
        host.set ("freeze", 1.0f);                // the 660 Hz tone is frozen into a layer ...
        player.play (12032);                      // ... and plays on beside the dry 880 Hz tone
        return player.out;
    };

    const auto plain = render (false);
    const auto afterReverb = render (true);
    const int from = 72192 + 4800, to = (int) plain.size();

    EXPECT_GT (testsupport::amplitudeAt (plain, from, to, 660.0, rate), 0.02f) << "the layer";
    EXPECT_GT (testsupport::amplitudeAt (plain, from, to, 880.0, rate), 0.25f) << "the dry input";
    for (int i = from; i < to; ++i)
        ASSERT_EQ (afterReverb[(size_t) i], plain[(size_t) i]) << i;
}

TEST (PresetChange, SpilloverHoldsTheOldTailForTheSpillTimeThenFadesIt)
{
    // The new preset has REVERB off and the input is silent, so after the change the output is the old
    // chain's tail alone, which without a change would have gone on unchanged.
    struct Case { float spillSeconds; double holdSeconds, fadeSeconds; };

    for (const auto& c : { Case { 2.0f, 1.5, 0.5 }, Case { 4.4f, 3.4, 1.0 } })
    {
        const auto render = [&c] (bool change)
        {
            auto owner = makeHost (512, { { "reverbDecay", 20.0f } },
                                  [&c] (MorvaneFXProcessor& p) { p.spillSeconds = c.spillSeconds; });
            auto& host = *owner;
            Player player { host, burst (4800) };
            player.play (24 * 512);

            if (change)
                applyPreset (host, { { "reverbOn", 0.0f } });

            player.playSeconds (c.spillSeconds + 0.3);
            return player.out;
        };

        const auto unchanged = render (false);
        const auto changed = render (true);
        const int start = 24 * 512 + latency;   // output index of the first sample of the switch block
        const int hold = (int) (c.holdSeconds * rate);
        const int fade = (int) (c.fadeSeconds * rate);

        ASSERT_GT (std::abs (unchanged[(size_t) (start + hold)]) + std::abs (unchanged[(size_t) (start + hold - 1)]), 1.0e-4f)
            << "the old tail still sounds when the fade begins";

        for (int i = start; i < start + hold; ++i)
            ASSERT_EQ (changed[(size_t) i], unchanged[(size_t) i]) << c.spillSeconds << " s, sample " << i - start;

        for (double part : { 0.25, 0.5, 0.75 })
        {
            const int at = start + hold + (int) (part * fade);
            double ratio = 0.0, weight = 0.0;

            for (int i = at - 48; i < at + 48; ++i)
            {
                ratio += (double) changed[(size_t) i] * unchanged[(size_t) i];
                weight += (double) unchanged[(size_t) i] * unchanged[(size_t) i];
            }

            EXPECT_NEAR (ratio / weight, 1.0 - crossFadeWeight (part), 0.01) << c.spillSeconds << " s at " << part;
        }

        for (int i = start + hold + fade + 2 * 512; i < (int) changed.size(); ++i)
            ASSERT_EQ (changed[(size_t) i], 0.0f) << c.spillSeconds << " s, sample " << i - start;
    }
}

TEST (PresetChange, SpilloverDropsAnOldChainThatHasGoneQuiet)
{
    auto owner = makeHost (256, { { "reverbDecay", 0.5f } }, [] (MorvaneFXProcessor& p) { p.spillSeconds = 10.0f; });
    auto& host = *owner;
    Player player { host, burst (480) };
    player.playSeconds (2.0);                     // the short sound has died away

    applyPreset (host, { { "reverbSize", 70.0f } });
    player.play (256);
    ASSERT_EQ (internals (*host).chainSwitch.getRunningSwitch(), ChainSwitch::Kind::spill);

    int blocks = 1;
    while (internals (*host).chainSwitch.isSwitching() && blocks < 2000)
    {
        player.play (256);
        ++blocks;
    }

    // 2.5 s of quiet, counted from the block that ends the 20 ms input hand-over, not the 10 s spill.
    const double seconds = blocks * 256 / rate;
    EXPECT_GE (seconds, 2.52 - 256 / rate);
    EXPECT_LE (seconds, 2.52 + 2 * 256 / rate);
}

TEST (PresetChange, EachModeMovesTheSoundToTheNewSettingsItsOwnWay)
{
    // A dry DELAY of 1 ms at full mix turns a 500 Hz tone upside down; the new preset takes the DELAY's mix
    // to 0, so the tone's signed level goes from -1 to +1 and shows how the change happened.
    const auto input = [] (int i) { return tone (500.0, i); };
    const auto signedLevel = [&input] (const std::vector<float>& out, int inputCentre)
    {
        double dot = 0.0, power = 0.0;
        for (int i = inputCentre - 240; i < inputCentre + 240; ++i)
        {
            dot += (double) out[(size_t) (i + latency)] * input (i);
            power += (double) input (i) * input (i);
        }
        return dot / power;
    };

    struct Case { int mode; std::vector<std::pair<double, double>> levelAt; double exactFrom, playSeconds; };
    const Case cases[] = {
        { 0, { { 0.06, 1.0 } }, 0.06, 0.15 },                                            // OFF: the DELAY's 10 ms mix ramp
        { spillover, { { 0.01, 0.0 } }, 0.03, 0.15 },                                    // 20 ms input hand-over
        { morph, { { 0.125, -0.7071 }, { 0.25, 0.0 }, { 0.375, 0.7071 } }, 0.52, 0.6 }, // 0.5 s cross-fade
    };

    for (const auto& c : cases)
    {
        auto owner = makeHost (256, { { "reverbOn", 0.0f }, { "delayOn", 1.0f }, { "delayTime", 1.0f },
                                     { "delayFeedback", 0.0f }, { "dryDelayMix", 100.0f } },
                              [&c] (MorvaneFXProcessor& p)
                              {
                                  p.presetChangeMode = static_cast<PresetChangeMode> (c.mode);
                                  p.morphSeconds = 0.5f;
                              });
        auto& host = *owner;
        Player player { host, input };
        player.play (40 * 256);
        EXPECT_NEAR (signedLevel (player.out, 20 * 256), -1.0, 1.0e-3) << c.mode;

        applyPreset (host, { { "dryDelayMix", 0.0f } });
        const int change = player.position;
        player.playSeconds (c.playSeconds);

        for (const auto& [seconds, level] : c.levelAt)
        {
            const int at = change + (int) (seconds * rate);
            // The spill hand-over is a raised cosine in both chains: at its middle the two halves cancel.
            EXPECT_NEAR (signedLevel (player.out, at), level, c.mode == spillover ? 0.6 : 0.02) << c.mode << " at " << seconds;
        }

        const int exact = change + (int) (c.exactFrom * rate);
        for (int i = exact; i + latency < (int) player.out.size(); ++i)
            ASSERT_NEAR (player.out[(size_t) (i + latency)], input (i), c.mode == 0 ? 1.0e-6f : 0.0f) << c.mode << " sample " << i - change;

        if (c.mode == morph)
        {
            EXPECT_FALSE (internals (*host).chainSwitch.isSwitching()) << "the cross-fade has ended";
        }

        EXPECT_EQ (internals (*host).morphSnapshots.position, 1.0f) << "the snapshot's morph ends with the chains' " << c.mode;
    }
}

TEST (PresetChange, ASecondChangeHurriesTheRunningSwitch)
{
    struct Case { int mode; ChainSwitch::Kind kind; double limitSeconds; };

    for (const auto& c : { Case { morph, ChainSwitch::Kind::morph, 0.15 },
                           Case { spillover, ChainSwitch::Kind::spill, 0.02 } })
    {
        auto owner = makeHost (256, {}, [&c] (MorvaneFXProcessor& p) { p.presetChangeMode = static_cast<PresetChangeMode> (c.mode); });
        auto& host = *owner;
        Player player { host, [] (int i) { return tone (330.0, i, 0.3f); } };
        player.playSeconds (0.1);

        applyPreset (host, { { "reverbSize", 60.0f } });
        player.play (256);
        ASSERT_EQ (internals (*host).chainSwitch.getActiveIndex(), 1);
        player.playSeconds (0.5);
        ASSERT_EQ (internals (*host).chainSwitch.getRunningSwitch(), c.kind) << "a 2 s morph or 10 s spill still runs";

        applyPreset (host, { { "reverbSize", 70.0f } });
        player.play (256);
        EXPECT_EQ (internals (*host).chainSwitch.getPendingSwitch(), c.kind) << "the second change waits";

        if (c.mode == morph)
        {
            EXPECT_LT (internals (*host).morphSnapshots.position, 0.01f) << "the snapshot's morph starts again from what is heard now";
        }

        int blocks = 1;
        while (internals (*host).chainSwitch.getActiveIndex() != 0 && blocks < 1000)
        {
            player.play (256);
            ++blocks;
        }

        // The old switch ends within the limit (rounded up to a block); the waiting one starts in the next
        // block, on the chain that faded out.
        EXPECT_LE (blocks * 256 / rate, c.limitSeconds + 2 * 256 / rate) << c.mode;
        EXPECT_GT (blocks, 1) << c.mode;
        EXPECT_EQ (internals (*host).chainSwitch.getRunningSwitch(), c.kind);
        EXPECT_NEAR (activeChain (host).reverb.settings.sizePercent, 70.0f, 1.0e-3f);
    }
}

TEST (PresetChange, UndoRedoAndABSpillOverEvenInMorphMode)
{
    for (bool fromSnapshot : { false, true })
    {
        auto owner = makeHost (256, { { "tail", -20.0f } }, [] (MorvaneFXProcessor& p) { p.presetChangeMode = PresetChangeMode::morph; });
        auto& host = *owner;
        Player player { host, [] (int i) { return tone (330.0, i, 0.3f); } };
        player.playSeconds (0.1);

        applyPreset (host, { { "tail", 0.0f } }, fromSnapshot);
        player.play (256);

        if (fromSnapshot)
        {
            EXPECT_EQ (internals (*host).chainSwitch.getRunningSwitch(), ChainSwitch::Kind::spill);
            EXPECT_EQ (internals (*host).morphSnapshots.current[morphfield::tail], 0.0f) << "the values jump";
        }
        else
        {
            EXPECT_EQ (internals (*host).chainSwitch.getRunningSwitch(), ChainSwitch::Kind::morph);
            EXPECT_LT (internals (*host).morphSnapshots.current[morphfield::tail], -19.9f) << "the values glide";
        }
    }
}

TEST (PresetChange, WithChangesOffTheRunningChainTakesTheNewValuesInTheNextBlock)
{
    auto owner = makeHost (256, { { "delayOn", 1.0f } }, [] (MorvaneFXProcessor& p) { p.presetChangeMode = PresetChangeMode::off; });
    auto& host = *owner;
    Player player { host, burst (9600) };
    player.playSeconds (0.3);

    applyPreset (host, { { "delayTime", 800.0f }, { "reverbSize", 80.0f }, { "aquaOn", 1.0f } });
    player.play (256);

    EXPECT_EQ (internals (*host).chainSwitch.getActiveIndex(), 0);
    EXPECT_EQ (internals (*host).chainSwitch.getRunningSwitch(), ChainSwitch::Kind::none);
    const auto& chain = activeChain (host);
    EXPECT_NEAR (chain.layerDelay.settings.delayTimeMs, 800.0f, 0.01f);
    EXPECT_NEAR (chain.reverb.settings.sizePercent, 80.0f, 1.0e-3f);
    EXPECT_TRUE (chain.aqua.settings.on);
    EXPECT_GT (chain.reverb.getTailLevel(), 1.0e-3f) << "the tail rings on with the new settings";
}

TEST (PresetChange, AFollowStartDuringASpilloverRestartsTheFadingChain)
{
    auto owner = makeHost (256, { { "reverbDecay", 20.0f } }, [] (MorvaneFXProcessor& p) { p.sessionMode = SessionMode::follow; });
    auto& host = *owner;
    // A burst into chain 0, a preset change, a burst into chain 1, then silence: both chains ring.
    Player player { host, [] (int i) { return i < 12800 ? burst (4800) (i) : burst (4800) (i - 12800); } };
    player.play (50 * 256);
    applyPreset (host, { { "reverbSize", 70.0f } });
    player.play (50 * 256);
    ASSERT_EQ (internals (*host).chainSwitch.getActiveIndex(), 1);
    ASSERT_EQ (internals (*host).chainSwitch.getRunningSwitch(), ChainSwitch::Kind::spill);

    host.playHead.playing = true;
    const int start = player.position;
    player.play (256);

    // Chain 0, the one fading out, starts afresh as the active chain: its tail is gone at once, and the
    // input is silent, so all that is left is chain 1 fading out within 20 ms.
    EXPECT_EQ (internals (*host).chainSwitch.getActiveIndex(), 0);
    EXPECT_EQ (internals (*host).chainSwitch.getRunningSwitch(), ChainSwitch::Kind::spill);
    EXPECT_TRUE (internals (*host).limiterResetRequested);

    int blocks = 1;
    while (internals (*host).chainSwitch.getRunningSwitch() != ChainSwitch::Kind::none && blocks < 100)
    {
        EXPECT_TRUE (internals (*host).limiterResetRequested) << "no limiter reset while the old chain fades";
        player.play (256);
        ++blocks;
    }

    EXPECT_LE (blocks * 256 / rate, 0.02 + 256 / rate);
    EXPECT_TRUE (internals (*host).limiterResetRequested) << "the block that ended the fade ran its limiter before";
    player.play (256);
    EXPECT_FALSE (internals (*host).limiterResetRequested) << "reset in the first block without a switch";

    player.playSeconds (0.2);
    EXPECT_GT (testsupport::peakBetween (player.out, start + latency, start + latency + 240), 1.0e-3f) << "chain 1 fades";
    for (int i = start + latency + 960 + 256; i < (int) player.out.size(); ++i)
        ASSERT_EQ (player.out[(size_t) i], 0.0f) << i - start - latency;
}

TEST (PresetChange, AChangeArrivingWhileTheHostPreparesTakesEffectInTheFirstBlockAfter)
{
    for (bool applyEndsBeforeFirstBlock : { true, false })
    {
        auto owner = makeHost (256, {});
        auto& host = *owner;
        Player player { host, [] (int i) { return tone (330.0, i, 0.3f); } };
        player.playSeconds (0.1);

        // While the apply is under way the host prepares, and perhaps plays a block before the apply ends.
        host->applyAsPresetChange (MorvaneFXProcessor::presetFromFile, [&]
        {
            host->prepareToPlay (rate, 256);
            host.set ("reverbSize", 80.0f);

            if (! applyEndsBeforeFirstBlock)
            {
                player.play (256);
                EXPECT_EQ (internals (*host).chainSwitch.getActiveIndex(), 0) << "nothing happens while the apply is under way";
                EXPECT_EQ (internals (*host).chainSwitch.getRunningSwitch(), ChainSwitch::Kind::none);
            }
        });

        // With no block since the preparation the chains hold nothing to spill over: the first block starts
        // them afresh with the new settings. After a block they switch as any change does.
        player.play (256);
        EXPECT_EQ (internals (*host).chainSwitch.getActiveIndex(), applyEndsBeforeFirstBlock ? 0 : 1) << applyEndsBeforeFirstBlock;
        EXPECT_EQ (internals (*host).chainSwitch.getRunningSwitch(),
                   applyEndsBeforeFirstBlock ? ChainSwitch::Kind::none : ChainSwitch::Kind::spill)
            << applyEndsBeforeFirstBlock;
        EXPECT_NEAR (activeChain (host).reverb.settings.sizePercent, 80.0f, 1.0e-3f);
    }
}

TEST (PresetChange, SilencePutsTheReverbToSleepAndSoundWakesItWithoutAClick)
{
    auto owner = makeHost (256, { { "reverbDecay", 0.3f } });
    auto& host = *owner;
    Player player { host, [] (int i) { return i < 9600 ? tone (440.0, i) : i < 120000 ? 0.0f : tone (440.0, i - 120000); } };
    player.play (120064 - 256);
    EXPECT_TRUE (activeChain (host).reverb.isAsleep());

    const int wake = player.position;
    player.playSeconds (0.1);
    EXPECT_FALSE (activeChain (host).reverb.isAsleep());

    // The tone starts from zero and rises by at most 0.5 * 2 pi * 440 / 48000 = 0.029 per sample; its
    // reverb adds far less than that in the first 0.1 s. A click from a waking tank would jump further.
    float largestStep = 0.0f;
    for (int i = wake; i + 1 < (int) player.out.size(); ++i)
        largestStep = std::max (largestStep, std::abs (player.out[(size_t) i + 1] - player.out[(size_t) i]));
    EXPECT_LT (largestStep, 0.04f);
    EXPECT_GT (testsupport::peakBetween (player.out, wake + latency + 2400, (int) player.out.size()), 0.3f);
}

TEST (PresetChange, SwitchesAllocateNothing)
{
    auto owner = makeHost (256, { { "aquaOn", 1.0f }, { "delayOn", 1.0f }, { "shimmerStereo", 50.0f }, { "shimmerChorus", 50.0f } },
                          [] (MorvaneFXProcessor& p) { p.sessionMode = SessionMode::follow; });
    auto& host = *owner;
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    int position = 0;
    long allocations = 0;

    const auto renderBlocks = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (channel, i, tone (220.0 + 110.0 * channel, position + i, 0.3f));
            position += 256;

            testsupport::ScopedAllocationCount count;
            host->processBlock (buffer, midi);
            allocations += count.allocations();
        }
    };

    renderBlocks (20);
    allocations = 0;

    // MORPH, hurried by a second MORPH; SPILLOVER, hurried by a second; a FOLLOW start during it; OFF.
    const std::pair<int, float> changes[] = { { morph, 60.0f }, { morph, 70.0f }, { spillover, 40.0f }, { spillover, 50.0f } };
    for (const auto& [mode, size] : changes)
    {
        host->presetChangeMode = static_cast<PresetChangeMode> (mode);
        applyPreset (host, { { "reverbSize", size } });
        renderBlocks (40);
    }

    host.playHead.playing = true;
    renderBlocks (40);
    host->presetChangeMode = PresetChangeMode::off;
    applyPreset (host, { { "reverbSize", 30.0f } });
    renderBlocks (20);

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (internals (*host).chainSwitch.getRunningSwitch(), ChainSwitch::Kind::none);
}
