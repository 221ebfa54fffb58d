#include "params/Log10Block.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace fxmod
{
namespace
{
    using Lanes = float __attribute__ ((vector_size (16)));
    using IntLanes = std::int32_t __attribute__ ((vector_size (16)));

    // log10 of 2 and 1 / ln 10, each split into a part with few mantissa bits and the rest, so that the
    // products with the exponent and with the leading bits of the logarithm are exact.
    constexpr float log10Of2High = 3.0102920532e-01f;
    constexpr float log10Of2Low = 7.9034151668e-07f;
    constexpr float inverseLn10High = 4.3432617188e-01f;
    constexpr float inverseLn10Low = -3.1689971365e-05f;

    // The polynomial for ln ((1 + s) / (1 - s)) - 2 s in s^2.
    constexpr float lg1 = 0.66666662693f;
    constexpr float lg2 = 0.40000972152f;
    constexpr float lg3 = 0.28498786688f;
    constexpr float lg4 = 0.24279078841f;

    constexpr std::int32_t smallestNormal = 0x00800000;
    constexpr std::int32_t infinityBits = 0x7f800000;

    constexpr Lanes splat (float x) noexcept { return Lanes { x, x, x, x }; }

    inline __attribute__ ((always_inline)) Lanes log10Lanes (Lanes x) noexcept
    {
        constexpr Lanes one = splat (1.0f), two = splat (2.0f), half = splat (0.5f);
        constexpr Lanes c1 = splat (lg1), c2 = splat (lg2), c3 = splat (lg3), c4 = splat (lg4);
        constexpr Lanes log2High = splat (log10Of2High), log2Low = splat (log10Of2Low);
        constexpr Lanes invHigh = splat (inverseLn10High), invLow = splat (inverseLn10Low);

        // x = 2^k m with m in [sqrt(1/2), sqrt(2)), f = m - 1.
        IntLanes bits;
        std::memcpy (&bits, &x, sizeof (bits));
        bits += 0x3f800000 - 0x3f3504f3;
        const IntLanes k = (bits >> 23) - 0x7f;
        bits = (bits & 0x007fffff) + 0x3f3504f3;

        Lanes m;
        std::memcpy (&m, &bits, sizeof (m));
        const Lanes f = m - one;

        // ln (1 + f) = 2 s + s R (s^2) with s = f / (2 + f), split as hi + lo for the last bits.
        const Lanes s = f / (two + f);
        const Lanes z = s * s;
        const Lanes w = z * z;
        const Lanes r = z * (c1 + w * c3) + w * (c2 + w * c4);
        const Lanes halfSquare = half * f * f;

        Lanes hi = f - halfSquare;
        IntLanes hiBits;
        std::memcpy (&hiBits, &hi, sizeof (hiBits));
        hiBits &= static_cast<std::int32_t> (0xfffff000);
        std::memcpy (&hi, &hiBits, sizeof (hi));

        const Lanes lo = f - hi - halfSquare + s * (halfSquare + r);
        const Lanes dk = __builtin_convertvector (k, Lanes);
        return dk * log2Low + (lo + hi) * invLow + lo * invHigh + hi * invHigh + dk * log2High;
    }

    bool isPositiveNormal (float x) noexcept
    {
        std::int32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits >= smallestNormal && bits < infinityBits;
    }

    /** Values one at a time, for a group that holds anything but positive normal floats. */
    void log10Singly (const float* in, float* out, int count) noexcept
    {
        for (int j = 0; j < count; ++j)
            out[j] = isPositiveNormal (in[j]) ? log10Lanes (Lanes { in[j], 1.0f, 1.0f, 1.0f })[0] : std::log10 (in[j]);
    }

    bool allPositiveNormal (Lanes x) noexcept
    {
        IntLanes bits;
        std::memcpy (&bits, &x, sizeof (bits));
        const IntLanes ordinary = (bits >= smallestNormal) & (bits < infinityBits);
        return (ordinary[0] & ordinary[1] & ordinary[2] & ordinary[3]) != 0;
    }
} // namespace

void log10Block (const float* in, float* out, int n) noexcept
{
    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        Lanes x;
        std::memcpy (&x, in + i, sizeof (x));

        if (! allPositiveNormal (x))
        {
            log10Singly (in + i, out + i, 4);
            continue;
        }

        const Lanes y = log10Lanes (x);
        std::memcpy (out + i, &y, sizeof (y));
    }

    if (i < n)
    {
        // The last values padded with ones to a group of four.
        Lanes x { 1.0f, 1.0f, 1.0f, 1.0f };
        std::memcpy (&x, in + i, sizeof (float) * (size_t) (n - i));

        if (! allPositiveNormal (x))
        {
            log10Singly (in + i, out + i, n - i);
            return;
        }

        const Lanes y = log10Lanes (x);
        std::memcpy (out + i, &y, sizeof (float) * (size_t) (n - i));
    }
}
} // namespace fxmod
