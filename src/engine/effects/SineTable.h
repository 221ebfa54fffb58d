#pragma once

#include <array>
#include <cmath>

/** One period of a sine in 2048 steps plus a closing entry (entry i = sin (2 pi i / 2048)), so that a
    lookup interpolating from entry 2047 needs no wrap. Built once, on first use from any thread (a
    function-local static is initialised exactly once even when two threads reach it together), and shared
    by every pitch-shift voice, the reverb's line modulation and AQUA's sway. Inline so that the hot loops
    that read it pay no call. */
inline const std::array<float, 2049>& sineTable() noexcept
{
    static const std::array<float, 2049> table = []
    {
        std::array<float, 2049> values {};
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = (float) std::sin (2.0 * 3.14159265358979323846 * (double) i / 2048.0);
        return values;
    }();

    return table;
}

/** The sine at a phase given in table steps (2048 per period, any non-negative value), interpolated
    linearly between neighbouring entries. */
inline float sineAtTableSteps (const std::array<float, 2049>& table, float phaseSteps) noexcept
{
    const int whole = (int) phaseSteps;
    const float fraction = phaseSteps - (float) whole;
    const float* entry = table.data() + (whole & 2047);
    return entry[0] + (entry[1] - entry[0]) * fraction;
}
