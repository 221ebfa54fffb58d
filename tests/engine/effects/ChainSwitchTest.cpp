#include "engine/effects/ChainSwitch.h"

#include "EffectTestSignals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace effecttest;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480; // 10 ms

/** A REVERB with a long tail and nothing else, so that an old chain is easy to hear ringing out. */
FxSettings ringingReverb()
{
    FxSettings s;
    s.reverb.decaySeconds = 8.0f;
    s.reverb.shimmerPercent = 0.0f;
    s.reverb.mixPercent = 100.0f;
    s.reverb.dryMixPercent = 0.0f;
    return s;
}

/** Two chains fed a short noise burst, then silence: the active chain's tail rings. */
struct Rig
{
    ChainSwitch chains;
    std::vector<float> mainL = std::vector<float> (blockSize), mainR = mainL, dryL = mainL, dryR = mainL;

    Rig()
    {
        chains.prepare (rate, blockSize, ringingReverb());
        const auto burst = noise (blockSize * 10);

        for (int block = 0; block < 10; ++block)
            run (burst.data() + block * blockSize);
    }

    /** Runs one block (silence when input is null) and returns its peak. */
    float run (const float* input = nullptr)
    {
        for (int i = 0; i < blockSize; ++i)
            mainL[(size_t) i] = mainR[(size_t) i] = input != nullptr ? input[i] : 0.0f;

        std::fill (dryL.begin(), dryL.end(), 0.0f);
        std::fill (dryR.begin(), dryR.end(), 0.0f);
        chains.process (mainL.data(), mainR.data(), dryL.data(), dryR.data(), nullptr, nullptr, nullptr, blockSize);
        return std::max (peak (mainL, 0, blockSize), peak (mainR, 0, blockSize));
    }

    /** Blocks until the running switch ends (at most limit). */
    int blocksUntilSwitchEnds (int limit)
    {
        int blocks = 0;
        while (chains.isSwitching() && blocks < limit)
        {
            run();
            ++blocks;
        }
        return blocks;
    }
};
} // namespace

TEST (ChainSwitch, EachKindMovesToTheIdleChainAndEndsOnTime)
{
    // A SPILLOVER of 1 s holds the old chain for 0.75 s and fades it over the last 0.25 s; a MORPH cross-fades
    // over its own time. Either way the idle chain becomes the active one at once.
    struct Case { ChainSwitch::Kind kind; ChainSwitch::Timing timing; int blocks; };
    const Case cases[] = {
        { ChainSwitch::Kind::spill, { 1.0f, 2.0f }, 100 },
        { ChainSwitch::Kind::morph, { 10.0f, 0.5f }, 50 },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        ASSERT_EQ (rig.chains.getActiveIndex(), 0);

        rig.chains.requestSwitch (c.kind);
        rig.chains.update (ringingReverb(), c.timing);
        EXPECT_EQ (rig.chains.getActiveIndex(), 1);
        EXPECT_EQ (rig.chains.getRunningSwitch(), c.kind);
        EXPECT_EQ (rig.chains.getPendingSwitch(), ChainSwitch::Kind::none);

        testsupport::ScopedAllocationCount count;
        const int blocks = rig.blocksUntilSwitchEnds (1000);
        EXPECT_EQ (count.allocations(), 0);
        EXPECT_NEAR (blocks, c.blocks, 1) << (int) c.kind;
    }
}

TEST (ChainSwitch, TheOldChainsTailIsNotCutAndANewChainStartsClean)
{
    Rig rig;
    const float ringing = rig.run();
    ASSERT_GT (ringing, 1.0e-3f);

    rig.chains.requestSwitch (ChainSwitch::Kind::spill);
    rig.chains.update (ringingReverb(), { 1.0f, 2.0f });

    // During the hold the old tail sounds on as it would have (the new chain, fed silence, adds nothing).
    float held = 0.0f;
    for (int block = 0; block < 50; ++block)
        held = std::max (held, rig.run());
    EXPECT_GT (held, 0.3f * ringing);

    rig.blocksUntilSwitchEnds (1000);
    EXPECT_LT (rig.run(), 1.0e-6f) << "only the clean new chain is left";
}

TEST (ChainSwitch, AChangeWithoutSwitchReachesTheRunningChainAndAnotherWaits)
{
    Rig rig;

    // A request of none drops a waiting switch: the new values reach the running chain.
    rig.chains.requestSwitch (ChainSwitch::Kind::spill);
    rig.chains.requestSwitch (ChainSwitch::Kind::none);
    auto settings = ringingReverb();
    settings.reverb.sizePercent = 80.0f;
    rig.chains.update (settings, {});
    EXPECT_FALSE (rig.chains.isSwitching());
    EXPECT_EQ (rig.chains.getActiveIndex(), 0);
    EXPECT_EQ (rig.chains.getActiveChain().reverb.settings.sizePercent, 80.0f);

    // A change during a running spill waits and hurries it out within 20 ms; then it starts its own.
    rig.chains.requestSwitch (ChainSwitch::Kind::spill);
    rig.chains.update (settings, { 10.0f, 2.0f });
    rig.run();
    rig.chains.requestSwitch (ChainSwitch::Kind::spill);
    rig.chains.update (settings, { 10.0f, 2.0f });
    EXPECT_EQ (rig.chains.getPendingSwitch(), ChainSwitch::Kind::spill);
    EXPECT_EQ (rig.chains.getActiveIndex(), 1);
    EXPECT_LE (rig.blocksUntilSwitchEnds (1000), 3);

    rig.chains.update (settings, { 10.0f, 2.0f });
    EXPECT_EQ (rig.chains.getActiveIndex(), 0) << "the waiting change started on the other chain";
    EXPECT_TRUE (rig.chains.isSwitching());
}

TEST (ChainSwitch, SettingsChangedBeforeTheFirstBlockStartAsIfPreparedWithThem)
{
    // A host restoring a project into a prepared instance changes the settings before any sound has gone in:
    // the chains start with the restored settings, to the bit as chains prepared with them, whatever switch
    // was asked for meanwhile. A REVERB restored off rests from the first block instead of ringing out the
    // noise it would have taken in while fading.
    auto off = ringingReverb();
    off.reverb.on = false;
    auto delayed = ringingReverb();
    delayed.dryDelay.on = true;

    struct Case
    {
        const char* name;
        FxSettings prepared, first;
        ChainSwitch::Kind requested;
    };
    const Case cases[] = {
        { "REVERB off", ringingReverb(), off, ChainSwitch::Kind::none },
        { "REVERB on", off, ringingReverb(), ChainSwitch::Kind::none },
        { "dry DELAY on, a spillover asked for", ringingReverb(), delayed, ChainSwitch::Kind::spill },
        { "REVERB off, a morph asked for", ringingReverb(), off, ChainSwitch::Kind::morph },
    };

    const auto input = noise (blockSize * 100);
    // Returns both channels; `restsFrom` is the first block after which the REVERB rests (-1 for never).
    const auto render = [&input] (ChainSwitch& chains, const FxSettings& settings, int& restsFrom) {
        std::vector<float> out;
        std::vector<float> mainL (blockSize), mainR (blockSize), dryL (blockSize), dryR (blockSize);
        restsFrom = -1;

        for (int block = 0; block < 100; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                mainL[(size_t) i] = dryL[(size_t) i] = input[(size_t) (block * blockSize + i)];
                mainR[(size_t) i] = dryR[(size_t) i] = -input[(size_t) (block * blockSize + i)];
            }

            chains.update (settings, { 10.0f, 2.0f });
            chains.process (mainL.data(), mainR.data(), dryL.data(), dryR.data(), nullptr, nullptr, nullptr, blockSize);
            if (restsFrom < 0 && chains.getActiveChain().reverb.restsNextBlock())
                restsFrom = block;
            out.insert (out.end(), mainL.begin(), mainL.end());
            out.insert (out.end(), mainR.begin(), mainR.end());
        }
        return out;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ChainSwitch restored, fresh;
        restored.prepare (rate, blockSize, c.prepared);
        restored.requestSwitch (c.requested);
        fresh.prepare (rate, blockSize, c.first);

        int restoredRests = 0, freshRests = 0;
        const auto heard = render (restored, c.first, restoredRests);
        const auto expected = render (fresh, c.first, freshRests);

        EXPECT_FALSE (restored.isSwitching());
        EXPECT_EQ (std::memcmp (heard.data(), expected.data(), heard.size() * sizeof (float)), 0);
        EXPECT_EQ (restoredRests, freshRests);
        EXPECT_EQ (freshRests < 0, c.first.reverb.on);
    }
}
