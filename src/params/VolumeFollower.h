#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace fxmod
{
/** INPUT VOL: follows the input's peak level with separate attack and release times and maps it, in dB,
    from the floor (0) to full scale (1). */
class VolumeFollower
{
public:
    /** Takes the sample rate and forgets the followed level. */
    void prepare (double newSampleRate) noexcept;

    /** Writes n source values 0..1 into out from the block's two input channels (either may be null:
        silence). A sample that is not a finite number restarts the follower from silence. */
    void process (const float* left, const float* right, float* out, int n, float floorDb, float attackMs,
                  float releaseMs) noexcept;

    /** Follows the level through n samples as process does, but works out the dB value and the source
        value of the last sample only (out[n - 1] and the editor's level): for blocks in which nothing reads
        the source. A later process carries on exactly where it would have, had it run in these blocks. */
    void follow (const float* left, const float* right, float* out, int n, float floorDb, float attackMs,
                 float releaseMs) noexcept;

    /** The level in dB at the last sample of the last block (-140 for silence), for the editor. */
    float getLevelDb() const noexcept { return levelDb.load (std::memory_order_relaxed); }

    /** The followed linear peak level (audio thread, tests). */
    float getEnvelope() const noexcept { return envelope; }

private:
    void takeTimes (float attackMs, float releaseMs) noexcept;

    static constexpr float silenceLevel = 0.0000001f;
    static constexpr float silenceDb = -140.0f;

    /** A level's dB value from its logarithm (worked out for levels above silence), and the source value
        that dB value gives above a floor of at most -1 dB. */
    static float dbOf (float level, float log10OfLevel) noexcept { return level > silenceLevel ? 20.0f * log10OfLevel : silenceDb; }
    static float sourceValueOf (float db, float floor) noexcept;

    /** One sample of the peak follower; a sample that is not a finite number restarts it from silence. */
    float step (float left, float right) noexcept
    {
        float x = std::max (std::abs (left), std::abs (right));

        if (! std::isfinite (x))
        {
            envelope = 0.0f;
            x = 0.0f;
        }

        envelope += (x - envelope) * (x > envelope ? attackCoefficient : releaseCoefficient);
        return envelope;
    }

    double sampleRate = 44100.0;
    float envelope = 0.0f;
    std::atomic<float> levelDb { -140.0f };

    // The follower's coefficients and the ATTACK and RELEASE times they were worked out for.
    float coefficientAttackMs = std::numeric_limits<float>::quiet_NaN();
    float coefficientReleaseMs = std::numeric_limits<float>::quiet_NaN();
    float attackCoefficient = 1.0f, releaseCoefficient = 1.0f;
};
} // namespace fxmod
