#include <gtest/gtest.h>

#include "EffectTestSignals.h"
#include "engine/effects/FxChain.h"
#include "processor/ParameterSnapshot.h"
#include "support/AllocationCounter.h"

#include <array>
#include <cstring>
#include <functional>

using namespace effecttest;

namespace
{
/** Every effect of the chain doing something: AQUA, both DELAYs, and the REVERB with a stereo shimmer of
    two intervals, four taps and the chorus. */
FxSettings busySettings()
{
    FxSettings s;
    s.aqua.on = true;
    s.aqua.depth = 0.7f;
    s.layerDelay.on = true;
    s.layerDelay.delayTimeMs = 120.0f;
    s.layerDelay.feedbackPercent = 60.0f;
    s.layerDelay.mixPercent = 40.0f;
    s.dryDelay = s.layerDelay;
    s.dryDelay.mixPercent = 30.0f;
    s.reverb.mixPercent = 60.0f;
    s.reverb.preDelayMs = 15.0f;
    s.reverb.decaySeconds = 3.0f;
    s.reverb.shimmerPercent = 60.0f;
    s.reverb.pitchIndex = 5;
    s.reverb.voices = 4;
    s.reverb.stereoPercent = 70.0f;
    s.reverb.outPercent = 30.0f;
    s.reverb.chorusPercent = 60.0f;
    s.reverb.lowDecay = 1.5f;
    return s;
}

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

struct Output
{
    std::vector<float> left, right;
};

/** Runs layer and dry signals (mono, the same on both sides of each bus, slightly apart) through the chain
    in blocks; beforeBlock may change settings between blocks. */
Output run (FxChain& chain, const std::vector<float>& layer, const std::vector<float>& dry, int blockSize,
            const std::function<void (int start)>& beforeBlock = {})
{
    const int total = (int) layer.size();
    Output out { layer, layer };
    std::vector<float> dryLeft = dry, dryRight = dry;

    for (auto& x : out.right)
        x *= -0.8f;

    for (int start = 0; start < total; start += blockSize)
    {
        if (beforeBlock)
            beforeBlock (start);

        const int n = std::min (blockSize, total - start);
        chain.process (out.left.data() + start, out.right.data() + start, dryLeft.data() + start,
                       dryRight.data() + start, n);
    }

    return out;
}
} // namespace

TEST (FxChain, SettingsReachTheirEffects)
{
    FxSettings s = busySettings();
    s.aqua.depth = 1.7f; // out of range: clamped
    s.layerDelay.tonePercent = s.dryDelay.tonePercent = 33.0f;
    s.reverb.on = false;
    s.reverb.dryMixPercent = 12.0f;
    s.reverb.dampingPercent = 21.0f;
    s.reverb.sizePercent = 80.0f;
    s.reverb.widthPercent = 55.0f;
    s.reverb.crossoverHz = 400.0f;
    s.reverb.lowCutHz = 300.0f;
    s.reverb.highCutHz = 9000.0f;
    s.reverb.timbrePercent = 40.0f;
    s.reverb.filterPercent = 70.5f;

    FxChain chain;
    chain.applySettings (s);

    EXPECT_TRUE (chain.aqua.settings.on);
    EXPECT_EQ (chain.aqua.settings.depth, 1.0f);

    for (auto* delay : { &chain.layerDelay, &chain.dryDelay })
    {
        EXPECT_TRUE (delay->settings.on);
        EXPECT_EQ (delay->settings.delayTimeMs, 120.0f);
        EXPECT_EQ (delay->settings.feedbackPercent, 60.0f);
        EXPECT_EQ (delay->settings.tonePercent, 33.0f);
    }

    EXPECT_EQ (chain.layerDelay.settings.mixPercent, 40.0f);
    EXPECT_EQ (chain.dryDelay.settings.mixPercent, 30.0f);

    const auto& r = chain.reverb.settings;
    EXPECT_FALSE (r.on);
    const std::pair<float, float> pairs[] = {
        { r.mixPercent, 60.0f },     { r.dryMixPercent, 12.0f },  { r.preDelayMs, 15.0f },
        { r.decaySeconds, 3.0f },    { r.dampingPercent, 21.0f }, { r.sizePercent, 80.0f },
        { r.widthPercent, 55.0f },   { r.shimmerPercent, 60.0f }, { r.lowDecay, 1.5f },
        { r.crossoverHz, 400.0f },   { r.lowCutHz, 300.0f },      { r.highCutHz, 9000.0f },
        { r.stereoPercent, 70.0f },  { r.outPercent, 30.0f },     { r.chorusPercent, 60.0f },
        { r.timbrePercent, 40.0f },  { r.filterPercent, 70.5f },
    };
    for (size_t k = 0; k < std::size (pairs); ++k)
        EXPECT_EQ (pairs[k].first, pairs[k].second) << "field " << k;

    EXPECT_EQ (r.pitchIndex, 5);
    EXPECT_EQ (r.voices, 4);
}

TEST (FxChain, AFullResetSoundsExactlyLikeAFreshChain)
{
    // A FOLLOW start must sound the same every time: a chain that has played and is then reset completely
    // gives, bit for bit, what a chain prepared just now gives. The comparison runs longer than every line
    // of the chain and moves the pre-delay and the size up on the way, so that anything left over from
    // before the reset would be heard.
    for (double sampleRate : { 48000.0, 192000.0 })
    {
        const int total = (int) (0.35 * sampleRate);
        const auto layer = noise (total, 7u, 0.4f);
        const auto dry = sine (310.0, sampleRate, total, 0.3f);
        const auto changes = [&] (FxChain& chain)
        {
            return [&chain, sampleRate] (int start)
            {
                if (start >= (int) (0.1 * sampleRate))
                {
                    chain.reverb.settings.preDelayMs = 150.0f;
                    chain.reverb.settings.sizePercent = 100.0f;
                    chain.layerDelay.settings.delayTimeMs = 900.0f;
                }
            };
        };

        FxChain fresh;
        fresh.applySettings (busySettings());
        fresh.prepare (sampleRate);
        const auto expected = run (fresh, layer, dry, 256, changes (fresh));

        FxChain used;
        used.applySettings (busySettings());
        used.prepare (sampleRate);
        auto other = busySettings();
        other.reverb.sizePercent = 10.0f;
        used.applySettings (other);
        const int history = (int) (0.2 * sampleRate);
        run (used, noise (history, 99u, 0.8f), sine (97.0, sampleRate, history, 0.5f), 256);

        used.applySettings (busySettings());
        used.reset (true);
        const auto got = run (used, layer, dry, 256, changes (used));

        ASSERT_EQ (got.left, expected.left) << sampleRate;
        ASSERT_EQ (got.right, expected.right) << sampleRate;
    }
}

TEST (FxChain, AResetLeavesNothingBehindAndAllocatesNothing)
{
    FxChain chain;
    chain.applySettings (busySettings());
    chain.prepare (96000.0);
    const int total = 96000;
    run (chain, noise (total, 3u), sine (440.0, 96000.0, total), 512);

    {
        testsupport::ScopedAllocationCount count;
        chain.reset (false);
        EXPECT_EQ (count.allocations(), 0);
    }

    // Silence in, silence out: not one sample of the old tails, echoes or shimmer comes back.
    const std::vector<float> silence ((size_t) total, 0.0f);
    const auto out = run (chain, silence, silence, 333);

    for (int i = 0; i < total; ++i)
    {
        ASSERT_EQ (out.left[(size_t) i], 0.0f) << i;
        ASSERT_EQ (out.right[(size_t) i], 0.0f) << i;
    }
}

TEST (FxChain, ASilentLayerBusAtRestSoundsAsIfRunThrough)
{
    // Told that its layer bus is silence, a chain skips the stages that are off and rung out. Two chains
    // take the same blocks, one told whenever its layer bus is all 0, the other never: as a stage wakes
    // (switched on, a tail arriving on the layer bus, a REVERB switched off while its tail dies away, an
    // absurd dry sample), both give the same output and leave the same dry bus, bit for bit.
    struct Case
    {
        const char* name;
        std::function<void (FxSettings&, int block)> change;
        std::function<float (int block, int i)> layer;
    };

    const auto quiet = [] (int, int) { return 0.0f; };
    const auto tailArrives = [] (int block, int i) { return block >= 40 && block < 60 ? 0.3f * (float) std::sin (0.05 * i) : 0.0f; };
    const Case cases[] = {
        { "all off, nothing arrives", [] (FxSettings&, int) {}, quiet },
        { "a tail arrives", [] (FxSettings&, int) {}, tailArrives },
        { "AQUA switched on", [] (FxSettings& s, int block) { s.aqua.on = block >= 50 && block < 120; }, tailArrives },
        { "AQUA switched on just after a tail longer than its lines", [] (FxSettings& s, int block) { s.aqua.on = block >= 63; },
          [] (int block, int i) { return block >= 10 && block < 60 ? 0.3f * (float) std::sin (0.05 * i) : 0.0f; } },
        { "layer DELAY switched on", [] (FxSettings& s, int block) { s.layerDelay.on = block >= 50 && block < 70; }, tailArrives },
        { "dry DELAY switched on", [] (FxSettings& s, int block) { s.dryDelay.on = block >= 30 && block < 40; }, quiet },
        { "REVERB on, then off while its tail dies", [] (FxSettings& s, int block) { s.reverb.on = block >= 20 && block < 60; }, tailArrives },
    };

    constexpr int blockSize = 32, blocks = 400;

    for (const auto& c : cases)
    {
        FxChain told, plain;
        FxSettings settings;
        settings.reverb.on = false;
        settings.layerDelay.delayTimeMs = settings.dryDelay.delayTimeMs = 30.0f;
        settings.layerDelay.feedbackPercent = settings.dryDelay.feedbackPercent = 50.0f;

        for (auto* chain : { &told, &plain })
        {
            chain->applySettings (settings);
            chain->prepare (48000.0);
        }

        const auto dry = noise (blocks * blockSize, 5u, 0.5f);

        for (int block = 0; block < blocks; ++block)
        {
            c.change (settings, block);
            told.applySettings (settings);
            plain.applySettings (settings);

            std::array<std::vector<float>, 4> a, b; // main left, main right, dry left, dry right
            bool silent = true;

            for (int side = 0; side < 2; ++side)
            {
                a[(size_t) side].resize (blockSize);
                a[(size_t) side + 2].resize (blockSize);

                for (int i = 0; i < blockSize; ++i)
                {
                    const int at = block * blockSize + i;
                    a[(size_t) side][(size_t) i] = c.layer (block, at) * (side == 0 ? 1.0f : -0.7f);
                    a[(size_t) side + 2][(size_t) i] = dry[(size_t) at] * (side == 0 ? 1.0f : 0.6f);
                    silent = silent && a[(size_t) side][(size_t) i] == 0.0f;
                }
            }

            if (block % 7 == 3) // hot and broken samples on the dry bus, made safe either way
            {
                a[2][5] = 4000.0f;
                a[3][9] = std::nanf ("");
                a[2][11] = 1.0e-40f;
            }

            b = a;
            told.process (a[0].data(), a[1].data(), a[2].data(), a[3].data(), blockSize, silent);
            plain.process (b[0].data(), b[1].data(), b[2].data(), b[3].data(), blockSize);

            for (size_t bus = 0; bus < 4; ++bus)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (bitsOf (a[bus][(size_t) i]), bitsOf (b[bus][(size_t) i]))
                        << c.name << ": block " << block << ", bus " << bus << ", sample " << i;
        }
    }
}

TEST (FxChain, AReverbSwitchedOnAgainGivesBackNothingFromBeforeTheSwitchOff)
{
    // A tone through the chain, then silence with REVERB off, then REVERB on again: once the DELAY's single
    // echo of the tone is over, the chain stays silent, after a short pause or a long one, with the DELAY
    // in front of the REVERB or without it. Neither the tank's tail nor its shimmer of the tone comes back.
    constexpr double sampleRate = 48000.0;
    constexpr int block = 512, offAt = 48 * block;

    for (const bool delayOn : { false, true })
        for (const double offSeconds : { 0.5, 4.0 })
        {
            FxSettings settings;
            settings.layerDelay.on = settings.dryDelay.on = delayOn;
            settings.layerDelay.delayTimeMs = settings.dryDelay.delayTimeMs = 120.0f;
            settings.layerDelay.feedbackPercent = settings.dryDelay.feedbackPercent = 0.0f;
            FxChain chain;
            chain.applySettings (settings);
            chain.prepare (sampleRate);

            const int onAt = offAt + (int) (offSeconds * sampleRate) / block * block, total = onAt + 48000;
            auto tone = sine (220.0, sampleRate, total, 0.3f);
            std::fill (tone.begin() + offAt, tone.end(), 0.0f);
            float tailAtSwitchOff = 0.0f;
            const auto out = run (chain, tone, tone, block, [&] (int start) {
                if (start == offAt)
                    tailAtSwitchOff = chain.reverb.getTailLevel();
                chain.reverb.settings.on = start < offAt || start >= onAt;
            });

            EXPECT_GT (tailAtSwitchOff, 0.01f) << "DELAY on: " << delayOn << ", off for " << offSeconds << " s";
            EXPECT_EQ (std::max (peak (out.left, onAt, total), peak (out.right, onAt, total)), 0.0f)
                << "DELAY on: " << delayOn << ", off for " << offSeconds << " s";
        }
}
