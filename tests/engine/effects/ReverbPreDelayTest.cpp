#include <gtest/gtest.h>

#include "EffectTestSignals.h"
#include "engine/effects/ReverbPreDelay.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace effecttest;

namespace
{
constexpr double rate = 48000;

ReverbPreDelay makePreDelay (float delayMs, double sampleRate = rate)
{
    ReverbPreDelay preDelay;
    preDelay.prepare (sampleRate);
    preDelay.setTarget (preDelay.framesFor ({ delayMs }));
    preDelay.snapToTarget();
    preDelay.clear();
    return preDelay;
}

/** Runs both sides through in chunks as the reverb does: each block's start, its zeroing, then its chunks. */
void run (ReverbPreDelay& preDelay, std::vector<float>& left, std::vector<float>& right, int chunk, bool frameByFrame,
          const std::function<void (int start)>& beforeBlock = {})
{
    const int total = (int) left.size();
    for (int start = 0; start < total; start += chunk)
    {
        if (beforeBlock)
            beforeBlock (start);
        const int count = std::min (chunk, total - start);
        preDelay.startBlock();
        preDelay.zeroAheadOfReads (count);
        preDelay.process (left.data() + start, right.data() + start, count, frameByFrame);
    }
}
} // namespace

TEST (ReverbPreDelay, EachSideArrivesTheSetTimeLater)
{
    struct Case { float delayMs; int frames; };
    const Case cases[] = { { 0.0f, 0 }, { 20.0f, 960 }, { 200.0f, 9600 }, { 5000.0f, 9603 } /* held at the line's length */, { -3.0f, 0 } };

    for (const auto& c : cases)
    {
        auto preDelay = makePreDelay (c.delayMs);
        EXPECT_EQ (preDelay.framesFor ({ c.delayMs }), c.frames) << c.delayMs;

        auto left = impulse (12000, 100), right = impulse (12000, 200);
        run (preDelay, left, right, 64, false);
        EXPECT_EQ (std::max_element (left.begin(), left.end()) - left.begin(), 100 + c.frames) << c.delayMs;
        EXPECT_EQ (std::max_element (right.begin(), right.end()) - right.begin(), 200 + c.frames) << c.delayMs;
    }
}

TEST (ReverbPreDelay, ANewTimeIsCrossFadedInsteadOfJumpedTo)
{
    // A slow ramp through the line: a jump of the delay from 20 to 120 ms would step the output by 100 ms of
    // ramp at once; the cross-fade spreads that over 30 ms.
    auto preDelay = makePreDelay (20.0f);
    std::vector<float> left (48000), right (48000);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = (float) i / 48000.0f;

    run (preDelay, left, right, 64, false, [&] (int start) {
        if (start == 24000)
            preDelay.setTarget (preDelay.framesFor ({ 120.0f }));
    });

    float largestStep = 0.0f;
    for (size_t i = 24001; i < left.size(); ++i)
        largestStep = std::max (largestStep, std::abs (left[i] - left[i - 1]));

    EXPECT_LT (largestStep, 0.002f);                           // 100 ms of ramp (0.1) over 30 ms: at most ~0.0002 a frame
    EXPECT_NEAR (left.back(), (47999.0f - 5760.0f) / 48000.0f, 1.0e-6f); // then reads 120 ms back
}

TEST (ReverbPreDelay, StretchesGiveWhatFrameByFrameGives)
{
    // In stretches where no frame read is written in the same chunk, across the line's wrap, through fades
    // and at delays shorter than a chunk or nearly the whole line.
    for (const int chunk : { 64, 37, 8 })
    {
        auto stretched = makePreDelay (20.0f), single = makePreDelay (20.0f);
        auto left = noise (40000, 1u), right = noise (40000, 2u);
        auto singleLeft = left, singleRight = right;
        const float times[] = { 20.0f, 0.5f, 199.9f, 3.0f, 150.0f, 0.0f };
        const auto change = [&times] (ReverbPreDelay& p) {
            return [&p, &times] (int start) { p.setTarget (p.framesFor ({ times[(start / 4000) % 6] })); };
        };

        run (stretched, left, right, chunk, false, change (stretched));
        run (single, singleLeft, singleRight, chunk, true, change (single));
        EXPECT_EQ (left, singleLeft) << chunk;
        EXPECT_EQ (right, singleRight) << chunk;
    }
}

TEST (ReverbPreDelay, AfterAClearItGivesBackNothingFromBefore)
{
    auto preDelay = makePreDelay (100.0f);
    auto left = noise (20000, 3u), right = noise (20000, 4u);
    run (preDelay, left, right, 64, false);

    preDelay.clear();
    std::vector<float> silenceLeft (20000), silenceRight (20000);
    run (preDelay, silenceLeft, silenceRight, 64, false);

    EXPECT_TRUE (std::all_of (silenceLeft.begin(), silenceLeft.end(), [] (float x) { return x == 0.0f; }));
    EXPECT_TRUE (std::all_of (silenceRight.begin(), silenceRight.end(), [] (float x) { return x == 0.0f; }));
}
