/*
 * Measures the gain curve of OutputVolume through the linear fade to and from the -60 dB floor, a
 * turn in the middle of it, and a rate of 0. One volume object serves a whole test, and each call
 * to gains continues from where the last one ended, so the order of the calls matters.
 */
#include <gtest/gtest.h>

#include "engine/io/OutputVolume.h"

#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int ramp = 2400; // 50 ms

/** The gain each sample of a block gets: the volume applied to a block of ones. */
std::vector<float> gains (OutputVolume& volume, float volumeDb, int numSamples)
{
    std::vector<float> left ((size_t) numSamples, 1.0f), right = left;
    volume.process (left.data(), right.data(), numSamples, volumeDb);
    EXPECT_EQ (left, right);
    return left;
}
} // namespace

TEST (OutputVolume, TheFloorIsReachedByALinearFadeAndHeldAsExactSilence)
{
    OutputVolume volume;
    volume.prepare (rate, -6.0f);
    const float start = gains (volume, -6.0f, 1)[0];

    const auto down = gains (volume, -60.0f, ramp + 100);
    // The fade moves before the first sample is scaled, so sample i gets start * (1 - (i + 1) /
    // 2400): half at index 1199 and exactly 0 from index 2399.
    EXPECT_NEAR (down[0], start * (1.0f - 1.0f / ramp), 1.0e-6f) << "no cut at the start";
    EXPECT_NEAR (down[ramp / 2 - 1], start * 0.5f, 1.0e-4f) << "linear, not the exponential glide";
    for (int i = ramp - 1; i < ramp + 100; ++i)
        ASSERT_EQ (down[(size_t) i], 0.0f) << i;
    EXPECT_TRUE (volume.isSilent());

    const auto held = gains (volume, -60.0f, 512);
    EXPECT_EQ (held, std::vector<float> (512, 0.0f));

    // Out of silence: the same linear fade, carrying the new volume from its first sample.
    const auto up = gains (volume, 0.0f, ramp + 10);
    EXPECT_NEAR (up[0], 1.0f / ramp, 1.0e-6f);
    EXPECT_NEAR (up[ramp / 2 - 1], 0.5f, 1.0e-4f);
    EXPECT_EQ (up[ramp + 5], 1.0f);
}

TEST (OutputVolume, TurningBackHalfWayToTheFloorRisesFromWhereTheFadeWas)
{
    OutputVolume volume;
    volume.prepare (rate, 0.0f);
    const auto down = gains (volume, -60.0f, ramp / 2);
    const auto back = gains (volume, 0.0f, ramp);

    // Half a ramp down from 1.0 ends at 0.5, so the way back up at the same slope needs only 1200
    // of the 2400 samples, and the last one is exactly 1.0.
    EXPECT_NEAR (back[0] - down.back(), 1.0f / ramp, 1.0e-6f) << "no step where it turns";
    EXPECT_EQ (back.back(), 1.0f);
    EXPECT_FALSE (volume.isSilent());
}

TEST (OutputVolume, WithoutARateEveryChangeJumps)
{
    OutputVolume volume;
    volume.prepare (0.0, 0.0f);
    EXPECT_EQ (gains (volume, -60.0f, 4), std::vector<float> (4, 0.0f));
    EXPECT_EQ (gains (volume, 0.0f, 4), std::vector<float> (4, 1.0f));
}
