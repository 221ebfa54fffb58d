#include <gtest/gtest.h>

#include "params/VolumeFollower.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 44100.0;

/** Runs a constant-magnitude input (alternating sign) through the follower; returns the last source value. */
float follow (fxmod::VolumeFollower& follower, float level, int n, float floorDb = -60.0f, float attackMs = 10.0f,
              float releaseMs = 250.0f)
{
    std::vector<float> left ((size_t) n), right ((size_t) n, 0.0f), out ((size_t) n);
    for (int s = 0; s < n; ++s)
        left[(size_t) s] = s % 2 == 0 ? level : -level;

    follower.process (left.data(), right.data(), out.data(), n, floorDb, attackMs, releaseMs);
    return out.back();
}
} // namespace

TEST (VolumeFollower, MapsDecibelsFromTheFloorToFullScale)
{
    struct Case { float level; float floorDb; float expected; };
    const Case cases[] = {
        { 1.0f, -60.0f, 1.0f },
        { 0.031622777f, -60.0f, 0.5f }, // -30 dB
        { 0.001f, -60.0f, 0.0f },       // at the floor
        { 0.0f, -60.0f, 0.0f },
        { 0.1f, -40.0f, 0.5f },         // -20 dB above a -40 dB floor
        { 0.5f, -0.5f, 0.0f },          // a floor above -1 dB acts as -1 dB
    };

    for (const auto& c : cases)
    {
        fxmod::VolumeFollower follower;
        follower.prepare (rate);
        EXPECT_NEAR (follow (follower, c.level, 22050, c.floorDb, 1.0f), c.expected, 1.0e-4f) << c.level << " " << c.floorDb;
    }

    fxmod::VolumeFollower follower;
    follower.prepare (rate);
    follow (follower, 0.031622777f, 22050);
    EXPECT_NEAR (follower.getLevelDb(), -30.0f, 0.01f);
    follow (follower, 0.0f, 441000);
    EXPECT_EQ (follower.getLevelDb(), -140.0f);
}

TEST (VolumeFollower, AttackAndReleaseTimeConstants)
{
    fxmod::VolumeFollower follower;
    follower.prepare (rate);

    follow (follower, 1.0f, 441, -60.0f, 10.0f, 100.0f); // 10 ms of attack
    EXPECT_NEAR (follower.getEnvelope(), 1.0f - std::exp (-1.0f), 1.0e-3f);

    follow (follower, 1.0f, 44100, -60.0f, 10.0f, 100.0f);
    follow (follower, 0.0f, 4410, -60.0f, 10.0f, 100.0f); // 100 ms of release
    EXPECT_NEAR (follower.getEnvelope(), std::exp (-1.0f), 1.0e-3f);
}

TEST (VolumeFollower, ANonFiniteSampleRestartsFromSilence)
{
    fxmod::VolumeFollower follower;
    follower.prepare (rate);
    follow (follower, 1.0f, 4410);

    const float bad[] = { std::nanf (""), INFINITY };
    float out[2];
    follower.process (bad, nullptr, out, 2, -60.0f, 10.0f, 250.0f);
    EXPECT_EQ (out[1], 0.0f);

    EXPECT_NEAR (follow (follower, 0.031622777f, 22050, -60.0f, 1.0f), 0.5f, 1.0e-4f);
}
