#include <gtest/gtest.h>

#include "engine/effects/EffectDsp.h"

#include <cstring>
#include <limits>
#include <vector>

namespace
{
std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}
} // namespace

// A switched-off stage guards its bus with the vector form, a running stage guards each sample with the single
// form: the bus must come out the same, bit for bit, whichever way a stage is switched.
TEST (EffectDsp, GuardingARunGivesEverySampleWhatGuardingItAloneGives)
{
    using limits = std::numeric_limits<float>;
    const float edges[] = {
        0.0f, -0.0f, 0.5f, -0.5f, 1.0f,
        limits::min(), -limits::min(), limits::denorm_min(), -limits::denorm_min(), limits::min() * 0.5f,
        fxdsp::maxSampleLevel, -fxdsp::maxSampleLevel, std::nextafter (fxdsp::maxSampleLevel, 2000.0f),
        std::nextafter (-fxdsp::maxSampleLevel, -2000.0f), 1.0e30f, -1.0e30f, limits::max(), -limits::max(),
        limits::infinity(), -limits::infinity(), limits::quiet_NaN(), -limits::quiet_NaN(), limits::signaling_NaN(),
    };

    // Each edge at every position of a run long enough for any vector width and its remainder.
    for (const float edge : edges)
    {
        for (int length : { 1, 7, 8, 17, 67 })
        {
            std::vector<float> run ((size_t) length);
            for (int i = 0; i < length; ++i)
                run[(size_t) i] = (i % 3 == 0) ? edge : 0.25f * (float) (i - 5);

            auto guarded = run;
            fxdsp::guardSamples (guarded.data(), length);

            for (int i = 0; i < length; ++i)
                ASSERT_EQ (bitsOf (guarded[(size_t) i]), bitsOf (fxdsp::guardSample (run[(size_t) i])))
                    << "edge " << edge << ", run of " << length << ", sample " << i;
        }
    }

    // What the guard does at all: NaN and infinities silent, huge values held, subnormals flushed.
    EXPECT_EQ (fxdsp::guardSample (limits::quiet_NaN()), 0.0f);
    EXPECT_EQ (fxdsp::guardSample (-limits::infinity()), 0.0f);
    EXPECT_EQ (fxdsp::guardSample (1.0e30f), fxdsp::maxSampleLevel);
    EXPECT_EQ (fxdsp::guardSample (-1.0e30f), -fxdsp::maxSampleLevel);
    EXPECT_EQ (fxdsp::guardSample (limits::denorm_min()), 0.0f);
    EXPECT_EQ (bitsOf (fxdsp::guardSample (0.3f)), bitsOf (0.3f));
}
