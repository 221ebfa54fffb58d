#include "params/VolumeFollower.h"

#include "params/Clamp01.h"
#include "params/Log10Block.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fxmod
{
void VolumeFollower::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    envelope = 0.0f;
    coefficientAttackMs = coefficientReleaseMs = std::numeric_limits<float>::quiet_NaN(); // again for this rate
}

void VolumeFollower::takeTimes (float attackMs, float releaseMs) noexcept
{
    if (attackMs == coefficientAttackMs && releaseMs == coefficientReleaseMs)
        return;

    // ATTACK and RELEASE change rarely: their coefficients are worked out again only then.
    const float samplesPerMs = (float) (0.001 * sampleRate);
    const float attackExponent = -1.0f / ((attackMs > 0.01f ? attackMs : 0.01f) * samplesPerMs);
    const float releaseExponent = -1.0f / ((releaseMs > 0.01f ? releaseMs : 0.01f) * samplesPerMs);
    attackCoefficient = 1.0f - std::exp (attackExponent);
    releaseCoefficient = 1.0f - std::exp (releaseExponent);
    coefficientAttackMs = attackMs;
    coefficientReleaseMs = releaseMs;
}

float VolumeFollower::sourceValueOf (float db, float floor) noexcept
{
    return clamp01 ((db - floor) / -floor);
}

void VolumeFollower::follow (const float* left, const float* right, float* out, int n, float floorDb, float attackMs,
                             float releaseMs) noexcept
{
    takeTimes (attackMs, releaseMs);

    // In chunks: the chunk's peaks at once, then the follower through them alone. A sample that is not a
    // finite number leaves the follower at exactly 0, so the follower starts again after the last such one.
    constexpr int chunkLength = 64;
    constexpr float restartMark = -1.0f; // no peak is below 0
    float peaks[chunkLength];
    const float attack = attackCoefficient, release = releaseCoefficient;
    float level = envelope;

    for (int start = 0; start < n; start += chunkLength)
    {
        const int m = std::min (chunkLength, n - start);
        int restarts = 0;

        for (int j = 0; j < m; ++j)
        {
            const float x = std::max (std::abs (left != nullptr ? left[start + j] : 0.0f),
                                      std::abs (right != nullptr ? right[start + j] : 0.0f));
            const bool finite = x <= std::numeric_limits<float>::max(); // x is not negative: false for NaN and infinity
            peaks[j] = finite ? x : restartMark;
            restarts |= finite ? 0 : 1;
        }

        int first = 0;

        if (restarts != 0)
        {
            first = m;
            while (peaks[first - 1] != restartMark)
                --first;
            level = 0.0f;
        }

        for (int j = first; j < m; ++j)
            level += (peaks[j] - level) * (peaks[j] > level ? attack : release);
    }

    envelope = level;

    if (n > 0)
    {
        // The last sample's value as process gives it: its level is the one the follower ends on.
        float log = level > silenceLevel ? level : 1.0f;
        log10Block (&log, &log, 1);
        const float db = dbOf (level, log);
        out[n - 1] = sourceValueOf (db, floorDb < -1.0f ? floorDb : -1.0f);
        levelDb.store (db, std::memory_order_relaxed);
    }
}

void VolumeFollower::process (const float* left, const float* right, float* out, int n, float floorDb, float attackMs,
                              float releaseMs) noexcept
{
    const float floor = floorDb < -1.0f ? floorDb : -1.0f;
    takeTimes (attackMs, releaseMs);
    float db = levelDb.load (std::memory_order_relaxed);

    // In chunks: the level sample by sample, then the logarithms of the chunk at once, then the mapping.
    constexpr int chunkLength = 64;
    float levels[chunkLength], logs[chunkLength];

    for (int start = 0; start < n; start += chunkLength)
    {
        const int m = std::min (chunkLength, n - start);

        for (int j = 0; j < m; ++j)
        {
            const int s = start + j;
            levels[j] = step (left != nullptr ? left[s] : 0.0f, right != nullptr ? right[s] : 0.0f);
            logs[j] = levels[j] > silenceLevel ? levels[j] : 1.0f; // silence reads -140 dB below, whatever this gives
        }

        log10Block (logs, logs, m);

        for (int j = 0; j < m; ++j)
        {
            db = dbOf (levels[j], logs[j]);
            out[start + j] = sourceValueOf (db, floor);
        }
    }

    if (n > 0)
        levelDb.store (db, std::memory_order_relaxed);
}
} // namespace fxmod
