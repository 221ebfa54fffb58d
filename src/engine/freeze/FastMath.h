#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Branch-free single-precision functions for the freeze voice's per-partial loops. They use only
// arithmetic, comparisons and integer conversions, so the compiler turns loops over arrays into vector
// code (the library's atan2f, sincosf and sqrtf are scalar calls, and sqrtf must also set errno).
// Accuracy is within a few units in the last place over the ranges the voice uses.
namespace fastmath
{
constexpr float pi = 3.14159265358979f;

/** a when the condition holds, else b: chosen on the bits, so that the compiler cannot turn the choice
    into a branch (it does so with a floating-point choice that arithmetic depends on, which keeps a
    loop from becoming vector code). */
inline float choose (bool condition, float a, float b) noexcept
{
    std::uint32_t aBits, bBits;
    std::memcpy (&aBits, &a, sizeof aBits);
    std::memcpy (&bBits, &b, sizeof bBits);
    const std::uint32_t mask = 0u - (std::uint32_t) condition;
    const std::uint32_t bits = (aBits & mask) | (bBits & ~mask);
    float result;
    std::memcpy (&result, &bits, sizeof result);
    return result;
}

/** The larger and the smaller of two values, chosen on the bits as above. */
inline float larger (float a, float b) noexcept { return choose (a > b, a, b); }
inline float smaller (float a, float b) noexcept { return choose (a < b, a, b); }

/** x limited to [low, high], chosen on the bits as above. */
inline float limit (float x, float low, float high) noexcept
{
    return choose (x < low, low, choose (x > high, high, x));
}

/** atan2 (y, x) in [−π, π], within about 2e-7 radians. */
inline float atan2 (float y, float x) noexcept
{
    const float ax = std::abs (x);
    const float ay = std::abs (y);
    const float hi = std::max (ax, ay);
    const float lo = std::min (ax, ay);

    // Choices are exact blends by 0 and 1: the compiler keeps a loop scalar when arithmetic hangs on a
    // choice (it may not compute both sides of a floating-point choice).
    const auto blend = [] (bool condition) { return (float) (int) condition; };
    const float steep = blend (ay > ax), upper = blend (lo > 0.41421356f * hi), left = blend (x < 0.0f);

    // atan (lo / hi) with lo / hi in [0, 1], reduced to [0, tan (π/8)] by atan a = π/4 + atan ((a − 1) / (a + 1)).
    const float safeHi = std::max (hi, 1.0e-30f);
    const float r = (lo - upper * hi) / (safeHi + upper * lo);
    const float z = r * r;
    const float t0 = (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * r + r
                     + upper * (pi / 4.0f);
    const float t1 = t0 * (1.0f - steep) + (pi / 2.0f - t0) * steep;
    const float t2 = t1 * (1.0f - left) + (pi - t1) * left;
    return std::copysign (t2, y);
}

/** sin x and cos x for |x| up to a few thousand radians, within about 1e-7. */
inline void sinCos (float x, float& sine, float& cosine) noexcept
{
    const float ax = x < 0.0f ? -x : x;
    const int octant = ((int) (ax * (4.0f / pi)) + 1) & ~1;
    const float y = (float) octant;

    // ax − octant × π/4 in three parts, so that the reduction stays exact.
    const float r = ((ax - y * 0.78515625f) - y * 2.4187564849853515625e-4f) - y * 3.77489497744594108e-8f;
    const float z = r * r;
    const float s = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
    const float c = ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z - 0.5f * z + 1.0f;

    // Choices as exact blends by 0 and 1 (see atan2).
    const auto blend = [] (bool condition) { return (float) (int) condition; };
    const float swap = blend ((octant & 2) != 0);
    const float sv = s * (1.0f - swap) + c * swap;
    const float cv = c * (1.0f - swap) + s * swap;
    sine = sv * (1.0f - 2.0f * blend (((octant & 4) != 0) != (x < 0.0f)));
    cosine = cv * (1.0f - 2.0f * blend (((octant + 2) & 4) != 0));
}

/** cos x for 0 ≤ x ≤ π, within about 1e-7: as −sin (x − π/2) by its series to the 11th power. Outside that
    range the result is finite but not the cosine. */
inline float cosineOfHalfTurn (float x) noexcept
{
    const float t = x - pi / 2.0f;
    const float z = t * t;
    const float s = (((((-2.5052108e-8f * z + 2.7557319e-6f) * z - 1.9841270e-4f) * z + 8.3333333e-3f) * z - 1.6666667e-1f) * z) * t + t;
    return -s;
}

/** 1 / sqrt (x) for x > 0, within about 2e-7 relative (three Newton steps from the classic estimate). */
inline float inverseSqrt (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    bits = 0x5F375A86u - (bits >> 1);
    float y;
    std::memcpy (&y, &bits, sizeof y);
    const float half = 0.5f * x;
    y = y * (1.5f - half * y * y);
    y = y * (1.5f - half * y * y);
    y = y * (1.5f - half * y * y);
    return y;
}

/** log2 (x) for normal x > 0, within about 2e-7 (the mantissa's logarithm by a polynomial). */
inline float log2 (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    int exponent = (int) ((bits >> 23) & 0xFFu) - 126;
    bits = (bits & 0x007FFFFFu) | 0x3F000000u; // mantissa in [0.5, 1)
    float m;
    std::memcpy (&m, &bits, sizeof m);

    // Centre the mantissa on 1: [√½, √2).
    const int low = (int) (m < 0.70710678f);
    exponent -= low;
    const float lowF = (float) low;
    m = (m + m * lowF) - 1.0f;

    const float z = m * m;
    float y = ((((((((7.0376836292e-2f * m - 1.1514610310e-1f) * m + 1.1676998740e-1f) * m - 1.2420140846e-1f) * m
                 + 1.4249322787e-1f) * m - 1.6668057665e-1f) * m + 2.0000714765e-1f) * m - 2.4999993993e-1f) * m
              + 3.3333331174e-1f) * m * z;
    y -= 0.5f * z;
    return (m + y) * 1.44269504088896341f + (float) exponent;
}

/** 2^x for −126 ≤ x ≤ 127 (not checked), within about 2e-7 relative. */
inline float exp2 (float x) noexcept
{
    const int whole = (int) (x + 127.5f) - 127; // round to nearest
    const float f = x - (float) whole;          // [−0.5, 0.5]
    float p = (((((1.535336188319500e-4f * f + 1.339887440266574e-3f) * f + 9.618437357674640e-3f) * f
                 + 5.550332471162809e-2f) * f + 2.402264791363012e-1f) * f + 6.931472028550421e-1f) * f + 1.0f;
    const auto scaleBits = (std::uint32_t) (whole + 127) << 23;
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof scale);
    return p * scale;
}

/** floor (x) for |x| < 2^31, as a float. */
inline float floor (float x) noexcept
{
    const int truncated = (int) x;
    const int above = (float) truncated > x;
    return (float) (truncated - above);
}

/** x rounded to the nearest integer, halves to even (as std::nearbyint in the default rounding mode), for
    |x| < 2^22: adding and taking away 1.5 × 2^23 leaves no fraction bits. Without a library call. */
inline int roundToInt (float x) noexcept
{
    constexpr float shifter = 12582912.0f;
    return (int) ((x + shifter) - shifter);
}

/** floor (x) for −8 < x < 2^31 − 8, as an integer. */
inline int floorSmall (float x) noexcept
{
    return (int) (x + 8.0f) - 8;
}
} // namespace fastmath
