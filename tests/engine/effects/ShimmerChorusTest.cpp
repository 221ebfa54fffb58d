#include <gtest/gtest.h>

#include "EffectTestSignals.h"
#include "engine/effects/ShimmerChorus.h"
#include "support/AllocationCounter.h"

using namespace effecttest;

// Both sides' eight lanes pass between inlined helpers only: no call uses the vector ABI the compiler warns
// about.
#if defined(__GNUC__) && ! defined(__clang__)
#    pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace
{
#if defined(MORVANE_LANE_GATHERS)
__attribute__ ((noinline, target ("avx2"), flatten)) void runGathered (ShimmerChorus& chorus, float* samples, int count)
{
    chorus.run<lanes::Gathered> (samples, count);
}

__attribute__ ((noinline, target ("avx2"), flatten)) void runBothGathered (ShimmerChorus& left, ShimmerChorus& right,
                                                                           float* samplesLeft, float* samplesRight, int count)
{
    ShimmerChorus::runTwoGathered (left, right, samplesLeft, samplesRight, count);
}
#endif
} // namespace

TEST (ShimmerChorus, GainRampReachesItsTargetInExactlyRampLengthSamples)
{
    struct Case { int rampLength; int samplesToTarget; };
    for (const auto& c : { Case { 882, 882 }, Case { 1, 1 }, Case { 0, 0 } })
    {
        ShimmerChorus chorus;
        chorus.prepare (44100);
        chorus.rampLength = c.rampLength;
        chorus.setGains ({ 1.0, 0.0 }); // the first pair after a clear is taken at once
        EXPECT_EQ (chorus.getCurrentGains().wet, 0.0);

        const ShimmerChorus::GainPair target { std::cos (0.6), std::sin (0.6) };
        chorus.setGains (target);

        for (int i = 0; i < c.samplesToTarget; ++i)
        {
            EXPECT_NE (chorus.getCurrentGains(), target) << "ramp " << c.rampLength << ", sample " << i;
            chorus.process (0.1f);
        }
        EXPECT_EQ (chorus.getCurrentGains(), target) << "ramp " << c.rampLength;
    }
}

TEST (ShimmerChorus, DryOnlyPassesTheInputExactly)
{
    const auto input = noise (9600);
    ShimmerChorus chorus;
    chorus.prepare (48000);
    chorus.setGains ({ 1.0, 0.0 });

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (chorus.process (input[i]), input[i]) << i;
}

TEST (ShimmerChorus, WetIsTheVoicesThroughALowpassThreeDecibelsDownAtTheCutoff)
{
    constexpr double rate = 48000;
    ShimmerChorus chorus;
    chorus.prepare (rate);
    chorus.setCutoff (2000.0);
    chorus.setGains ({ 0.0, 1.0 });
    chorus.voiceUp.step = chorus.voiceDown.step = 0.0f; // undetuned: pure delays, only the lowpass shapes the level

    const auto tone = sine (2000, rate, 12000);
    std::vector<float> out;
    for (float x : tone)
        out.push_back (chorus.process (x));

    EXPECT_LT (peak (out, 0, 1920), 1.0e-6f); // the voices sound half an 80 ms window late
    EXPECT_NEAR (toneLevel (out, 4800, 12000, 2000, rate) / 0.5, std::sqrt (0.5), 0.03);
}

TEST (ShimmerChorus, VoicesOnOneLineSoundAsOnLinesOfTheirOwn)
{
    // The up and down voices share one line. Each sample must be, bit for bit, what two voices on lines of
    // their own give through the chorus's lowpass and gains: while the line fills, filled, through a clear,
    // a stretch where the voices are not heard, and again after a preparation at another rate.
    struct Stage
    {
        double rate;
        int length, clearAt, silentFrom, silentTo;
    };
    const Stage stages[] = { { 48000, 20000, 9000, 12000, 13000 }, { 96000, 40000, 30000, -1, -1 } };
    const ShimmerChorus::GainPair heard { std::cos (0.6), std::sin (0.6) }, unheard { 1.0, 0.0 };

    ShimmerChorus chorus;
    for (const auto& stage : stages)
    {
        chorus.prepare (stage.rate);
        chorus.setCutoff (5000.0);
        chorus.setGains (heard);
        chorus.voiceUp.step = 0.0104f;
        chorus.voiceDown.step = -0.0103f;
        EXPECT_EQ (chorus.voiceDown.getLine(), chorus.voiceUp.getLine()) << stage.rate;

        PitchShifter up, down;
        up.step = chorus.voiceUp.step;
        down.step = chorus.voiceDown.step;
        up.prepareVoice (stage.rate, 80.0);
        down.prepareVoice (stage.rate, 80.0);
        const float coef = chorus.getFilterCoefficient();
        float state0 = 0.0f, state1 = 0.0f;

        const auto input = noise ((size_t) stage.length, (unsigned) stage.rate);
        int mismatches = 0;
        for (int i = 0; i < stage.length; ++i)
        {
            if (i == stage.clearAt)
            {
                chorus.clear();
                chorus.setGains (heard);
                up.clear();
                down.clear();
                state0 = state1 = 0.0f;
            }
            const bool silent = i >= stage.silentFrom && i < stage.silentTo;
            if (i == stage.silentFrom || i == stage.silentTo)
                chorus.setGains (silent ? unheard : heard); // no ramp: taken at once

            const float x = input[(size_t) i];
            float expected;
            if (silent)
            {
                up.advance (x);
                down.advance (x);
                state0 = state1 = 0.0f;
                expected = x;
            }
            else
            {
                const float voices = (up.processSample (x) + down.processSample (x)) * 0.5f;
                state0 += (voices - state0) * coef;
                state1 += (state0 - state1) * coef;
                expected = (float) ((double) x * heard.dry + (double) state1 * heard.wet);
            }
            mismatches += chorus.process (x) != expected;
        }
        EXPECT_EQ (mismatches, 0) << stage.rate;
    }
}

TEST (ShimmerChorus, AStretchSoundsAsSampleBySample)
{
    // Run over stretches, the chorus must give what it gives sample by sample, bit for bit, and leave itself
    // where that leaves it: while the line fills, heard without a ramp, through a ramp in and out of being
    // heard, and unheard.
    struct Change
    {
        int at;
        ShimmerChorus::GainPair gains;
    };
    const Change changes[] = { { 0, { 0.8, 0.6 } }, { 9000, { 1.0, 0.0 } }, { 10500, { 0.6, 0.8 } }, { 14000, { 0.8, 0.6 } } };
    const int stretches[] = { 1, 64, 7, 64, 33, 2 };
    const int length = 20000; // the line fills after 8192 samples
    const auto input = noise (length, 5u);

    ShimmerChorus bySample, byStretch, gathered;
    for (auto* chorus : { &bySample, &byStretch, &gathered })
    {
        chorus->prepare (48000);
        chorus->setCutoff (4000.0);
        chorus->rampLength = 960;
        chorus->voiceUp.step = 0.0104f;
        chorus->voiceDown.step = -0.0103f;
    }

    std::vector<float> expected (input), stretched (input), gatheredOut (input);
    int mismatches = 0, gatheredMismatches = 0;
    for (int at = 0, k = 0, change = 0; at < length; ++k)
    {
        int count = std::min (stretches[(size_t) k % std::size (stretches)], length - at);
        if (change < (int) std::size (changes) && changes[change].at == at)
        {
            for (auto* chorus : { &bySample, &byStretch, &gathered })
                chorus->setGains (changes[change].gains);
            ++change;
        }
        if (change < (int) std::size (changes))
            count = std::min (count, changes[change].at - at);

        for (int i = at; i < at + count; ++i)
            expected[(size_t) i] = bySample.process (expected[(size_t) i]);

        byStretch.run (stretched.data() + at, count);
        for (int i = at; i < at + count; ++i)
            mismatches += stretched[(size_t) i] != expected[(size_t) i];

#if defined(MORVANE_LANE_GATHERS)
        if (lanes::machineGathers())
        {
            runGathered (gathered, gatheredOut.data() + at, count);
            for (int i = at; i < at + count; ++i)
                gatheredMismatches += gatheredOut[(size_t) i] != expected[(size_t) i];
        }
#endif
        at += count;
    }

    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (gatheredMismatches, 0);
}

#if defined(MORVANE_LANE_GATHERS)
TEST (ShimmerChorus, BothSidesTogetherSoundAsEachSideAlone)
{
    // The stereo chorus runs both sides' four voices together, each side's pair on one line. Over stretches,
    // through the lines' ends many times, while they fill and through ramps in and out of being heard (on one
    // side only, then both), each side must give what a chorus of its own gives sample by sample, bit for bit.
    if (! lanes::machineGathers())
        GTEST_SKIP() << "no AVX2";

    struct Change
    {
        int at;
        ShimmerChorus::GainPair left, right;
    };
    const ShimmerChorus::GainPair heard { 0.8, 0.6 }, unheard { 1.0, 0.0 }, wetter { 0.6, 0.8 };
    const Change changes[] = { { 0, heard, wetter }, { 12000, unheard, wetter }, { 14000, heard, wetter }, { 30000, unheard, unheard }, { 33000, wetter, heard } };
    const int stretches[] = { 64, 1, 37, 64, 2, 64, 13 };
    const int length = 50000; // six times round the 8192-sample lines
    const auto inputLeft = noise (length, 7u), inputRight = noise (length, 8u);

    ShimmerChorus aloneLeft, aloneRight, left, right;
    for (auto* chorus : { &aloneLeft, &aloneRight, &left, &right })
    {
        chorus->prepare (48000);
        chorus->setCutoff (6000.0);
        chorus->rampLength = 480;
        chorus->voiceUp.step = 0.0104f;
        chorus->voiceDown.step = -0.0103f;
    }

    std::vector<float> outLeft (inputLeft), outRight (inputRight);
    int mismatches = 0;
    for (int at = 0, k = 0, change = 0; at < length; ++k)
    {
        int count = std::min (stretches[(size_t) k % std::size (stretches)], length - at);
        if (change < (int) std::size (changes) && changes[change].at == at)
        {
            aloneLeft.setGains (changes[change].left);
            left.setGains (changes[change].left);
            aloneRight.setGains (changes[change].right);
            right.setGains (changes[change].right);
            ++change;
        }
        if (change < (int) std::size (changes))
            count = std::min (count, changes[change].at - at);

        runBothGathered (left, right, outLeft.data() + at, outRight.data() + at, count);
        for (int i = at; i < at + count; ++i)
        {
            mismatches += outLeft[(size_t) i] != aloneLeft.process (inputLeft[(size_t) i]);
            mismatches += outRight[(size_t) i] != aloneRight.process (inputRight[(size_t) i]);
        }
        at += count;
    }

    EXPECT_EQ (mismatches, 0);
}
#endif

TEST (ShimmerChorus, RunsWithoutAllocating)
{
    ShimmerChorus chorus;
    chorus.prepare (48000);
    chorus.rampLength = 960;
    chorus.setGains ({ 1.0, 0.0 });
    const auto input = noise (4096);

    testsupport::ScopedAllocationCount count;
    float sum = 0;
    for (int i = 0; i < 4096; ++i)
    {
        if (i == 100)
            chorus.setGains ({ 0.7, 0.7 });
        sum += chorus.process (input[(size_t) i]);
    }
    chorus.clear();
    EXPECT_EQ (count.allocations(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}
