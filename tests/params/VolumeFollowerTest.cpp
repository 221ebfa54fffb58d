/*
 * Drives the volume follower with synthetic signals and checks its 0..1 source value, its envelope
 * and its level in decibels. The envelope carries over from call to call, so a test can raise it
 * with one call and watch it fall in the next, while independent cases each prepare a follower of
 * their own. The last test runs process() and follow() side by side over the same blocks and
 * demands identical results.
 */
#include <gtest/gtest.h>

#include "params/VolumeFollower.h"

#include <cmath>
#include <vector>

namespace
{
// Makes the sample counts below round times: 441 is 10 ms, 4410 is 100 ms and 22050 is half a
// second.
constexpr double rate = 44100.0;

/** Runs a constant-magnitude input (alternating sign) through the follower; returns the last source value. */
float follow (fxmod::VolumeFollower& follower, float level, int n, float floorDb = -60.0f, float attackMs = 10.0f,
              float releaseMs = 250.0f)
{
    // The right channel stays silent, yet a level of 1 must still give 1, so the channels are not
    // averaged. Alternating the sign keeps the magnitude constant and the envelope free of ripple.
    // n must be at least 1 for out.back().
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
    // The value is the distance above the floor divided by the floor's depth: -30 dB over a -60 dB
    // floor is 30 / 60 = 0.5. Levels below the floor give 0.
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
        // Half a second is 500 attack constants of 1 ms, so the envelope has settled.
        EXPECT_NEAR (follow (follower, c.level, 22050, c.floorDb, 1.0f), c.expected, 1.0e-4f) << c.level << " " << c.floorDb;
    }

    fxmod::VolumeFollower follower;
    follower.prepare (rate);
    follow (follower, 0.031622777f, 22050);
    EXPECT_NEAR (follower.getLevelDb(), -30.0f, 0.01f);
    // Ten seconds are 40 release constants, enough to fall some 347 dB; the reported level stops
    // at exactly -140.
    follow (follower, 0.0f, 441000);
    EXPECT_EQ (follower.getLevelDb(), -140.0f);
}

TEST (VolumeFollower, AttackAndReleaseTimeConstants)
{
    fxmod::VolumeFollower follower;
    follower.prepare (rate);

    follow (follower, 1.0f, 441, -60.0f, 10.0f, 100.0f); // 10 ms of attack
    EXPECT_NEAR (follower.getEnvelope(), 1.0f - std::exp (-1.0f), 1.0e-3f);

    // Brings the envelope from about 0.63 up to 1 first, so that one release constant leaves 1/e,
    // about 0.37.
    follow (follower, 1.0f, 44100, -60.0f, 10.0f, 100.0f);
    follow (follower, 0.0f, 4410, -60.0f, 10.0f, 100.0f); // 100 ms of release
    EXPECT_NEAR (follower.getEnvelope(), std::exp (-1.0f), 1.0e-3f);
}

TEST (VolumeFollower, ANonFiniteSampleRestartsFromSilence)
{
    fxmod::VolumeFollower follower;
    follower.prepare (rate);
    // Raises the envelope first, as a restart from silence would not show otherwise.
    follow (follower, 1.0f, 4410);

    const float bad[] = { std::nanf (""), INFINITY };
    float out[2];
    follower.process (bad, nullptr, out, 2, -60.0f, 10.0f, 250.0f);
    EXPECT_EQ (out[1], 0.0f);

    // A NaN left in the envelope would spoil every later value, so reaching 0.5 shows that
    // following has resumed.
    EXPECT_NEAR (follow (follower, 0.031622777f, 22050, -60.0f, 1.0f), 0.5f, 1.0e-4f);
}

TEST (VolumeFollower, FollowingLeavesTheLevelProcessWouldHave)
{
    // follow() carries an unread INPUT VOL; the level it leaves must be process()'s to the bit, whatever
    // the block size and wherever a sample that is not a number falls (several in one stretch: the last
    // one restarts the level).
    struct Case
    {
        const char* name;
        // Positions in the whole signal, not in a block; only the left channel gets them.
        std::vector<int> badAt;
        bool leftOnly;
    };
    const Case cases[] = {
        { "clean", {}, false },
        { "one in a stretch", { 300 }, false },
        { "two in one stretch, the later one counts", { 1030, 1070 }, false },
        { "at a stretch's first and last sample", { 1024, 1087 }, false },
        { "at a block's last sample", { 2047 }, false },
        { "left only", { 500 }, true },
    };

    // Blocks of 100 do not divide 4096 and end with a short one of 96 samples.
    for (int blockSize : { 32, 100, 512 })
        for (const auto& c : cases)
        {
            const int total = 4096;
            std::vector<float> left ((size_t) total), right ((size_t) total), out ((size_t) total), last ((size_t) total);
            for (int i = 0; i < total; ++i)
            {
                // The ramp drops back to zero every 700 samples, so the input both rises and
                // falls.
                left[(size_t) i] = 0.5f * (float) std::sin (0.01 * i) * (float) (i % 700) / 700.0f;
                right[(size_t) i] = 0.3f * (float) std::cos (0.013 * i);
            }
            // Cases with two positions get a NaN first and an infinity second.
            for (size_t k = 0; k < c.badAt.size(); ++k)
                left[(size_t) c.badAt[k]] = k % 2 == 0 ? std::nanf ("") : -INFINITY;

            fxmod::VolumeFollower processed, followed;
            processed.prepare (rate);
            followed.prepare (rate);

            for (int start = 0; start < total; start += blockSize)
            {
                const int n = std::min (blockSize, total - start);
                const float* r = c.leftOnly ? nullptr : right.data() + start;
                processed.process (left.data() + start, r, out.data(), n, -60.0f, 3.0f, 80.0f);
                followed.follow (left.data() + start, r, last.data(), n, -60.0f, 3.0f, 80.0f);
                ASSERT_EQ (followed.getEnvelope(), processed.getEnvelope()) << c.name << ", blocks of " << blockSize << " at " << start;
                // Of the output, just the block's final sample is compared.
                ASSERT_EQ (last[(size_t) n - 1], out[(size_t) n - 1]) << c.name << ", blocks of " << blockSize << " at " << start;
                ASSERT_EQ (followed.getLevelDb(), processed.getLevelDb()) << c.name << ", blocks of " << blockSize << " at " << start;
            }
        }
}
