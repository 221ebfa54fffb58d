#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// Small numeric helpers shared by the effect stages (AQUA, DELAY, the shimmer reverb and its voices).
namespace fxdsp
{
/** Loudest sample a stage lets into its state or out of its output: 60 dB over full scale. No real signal
    comes near it, and it keeps every sum inside a feedback network far away from float overflow. */
constexpr float maxSampleLevel = 1000.0f;

/** Makes an incoming sample safe for recursive state: NaN and infinities become 0, huge values are held at
    maxSampleLevel, subnormal values become 0. Every normal sample in range passes bit for bit. */
inline float guardSample (float x) noexcept
{
    const float magnitude = std::abs (x);

    if (magnitude <= maxSampleLevel) // false for NaN
        return magnitude >= std::numeric_limits<float>::min() ? x : 0.0f;

    return magnitude <= std::numeric_limits<float>::max() ? std::copysign (maxSampleLevel, x) : 0.0f;
}

/** guardSample as selects without branches, so that a loop of it runs as vector code; the same values. */
inline float guardSampleSelect (float x) noexcept
{
    const float magnitude = std::abs (x);
    const float inRange = magnitude >= std::numeric_limits<float>::min() ? x : 0.0f;
    const float held = magnitude <= std::numeric_limits<float>::max() ? std::copysign (maxSampleLevel, x) : 0.0f;
    return magnitude <= maxSampleLevel ? inRange : held; // NaN fails both tests: 0
}

/** guardSample over a run of samples in place, as vector code: what a stage switched off does to the bus
    that passes through it. */
inline void guardSamples (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = guardSampleSelect (samples[i]);
}

/** Clamps a setting into [low, high]; a NaN setting falls to low rather than slipping through. */
inline float clampSetting (float value, float low, float high) noexcept
{
    if (! (value >= low))
        return low;

    return value > high ? high : value;
}

/** A setting in percent as a fraction from 0 to 1, clamped into range; a NaN setting counts as 0. */
inline float fromPercent (float value) noexcept
{
    return clampSetting (value, 0.0f, 100.0f) * 0.01f;
}

/** Coefficient of a one-pole smoother s += (x - s) * c for a cutoff in Hz. Near Nyquist the exponential
    form no longer means anything, so from 0.45 of the rate up the filter simply passes (c = 1). */
inline float onePoleCoefficient (double cutoffHz, double sampleRate) noexcept
{
    const double x = cutoffHz / sampleRate;

    if (! (x < 0.45)) // also catches NaN
        return 1.0f;

    return (float) (1.0 - std::exp (-2.0 * 3.14159265358979323846 * std::max (x, 1.0e-6)));
}

/** Cutoff for each stage of a cascade of identical one-poles, placed so that the whole cascade is 3 dB down
    at cutoffHz: each stage's power gain is 1 / (1 + (f / fs)^2), and the cascade halves the power where
    (1 + (f / fs)^2)^stages = 2. */
inline double cascadeStageCutoffHz (double cutoffHz, int stages) noexcept
{
    return cutoffHz / std::sqrt (std::pow (2.0, 1.0 / stages) - 1.0);
}

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpsabi" // always inlined: eight-float lanes never pass through a call
#endif

/** 4-point Catmull-Rom interpolation between x0 and x1 at t in [0, 1), for a float or lane by lane for vectors
    of floats (the compiler's vector types): one arithmetic, so every lane gives the float's result to the bit. */
template <typename Lanes>
inline Lanes catmullRomLanes (Lanes xm1, Lanes x0, Lanes x1, Lanes x2, Lanes t) noexcept
{
    const Lanes c1 = 0.5f * (x1 - xm1);
    const Lanes c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const Lanes c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    return ((c3 * t + c2) * t + c1) * t + x0;
}

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic pop
#endif

/** 4-point Catmull-Rom interpolation between x0 and x1 at t in [0, 1). */
inline float catmullRom (float xm1, float x0, float x1, float x2, float t) noexcept
{
    return catmullRomLanes (xm1, x0, x1, x2, t);
}

/** Smallest power of two, at least minimum (and at least 16), for buffers that wrap by masking. */
inline int powerOfTwoAtLeast (double minimum) noexcept
{
    int size = 16;
    while ((double) size < minimum)
        size <<= 1;
    return size;
}
} // namespace fxdsp
