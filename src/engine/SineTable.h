#pragma once

#include <array>

/** One period of a sine in 2048 steps plus a closing entry (entry i = sin (2 pi i / 2048)), so that a
    lookup interpolating from entry 2047 needs no wrap. Built once, on first use from any thread, and
    shared by every pitch-shift voice and the reverb's line modulation. */
const std::array<float, 2049>& sineTable() noexcept;

/** The sine at a phase given in table steps (2048 per period, any non-negative value), interpolated
    linearly between neighbouring entries. */
inline float sineAtTableSteps (const std::array<float, 2049>& table, float phaseSteps) noexcept
{
    const int whole = (int) phaseSteps;
    const float fraction = phaseSteps - (float) whole;
    const float* entry = table.data() + (whole & 2047);
    return entry[0] + (entry[1] - entry[0]) * fraction;
}
