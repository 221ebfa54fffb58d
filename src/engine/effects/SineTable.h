#pragma once

#include "engine/effects/LaneLoads.h"

#include <array>
#include <cmath>
#include <type_traits>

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

#if defined(__GNUC__) && ! defined(__clang__)
#    pragma GCC diagnostic push
#    pragma GCC diagnostic ignored "-Wpsabi" // eight-float lanes pass between inlined helpers only
#endif

/** sineAtTableSteps in every lane of a vector (four or eight), with the table's entries loaded by `Loads`.
    It keeps the entries it read last: gathered, they are loaded again only when one changes, since a slow
    phase (a line's modulation, a chorus voice's taps) stays on one entry for tens to hundreds of samples. */
template <typename Lanes, typename Loads>
class LaneSines
{
public:
    using LaneIndices = std::conditional_t<sizeof (Lanes) == 16, lanes::FourIndices, lanes::EightIndices>;

    Lanes at (Lanes phaseSteps) noexcept
    {
        const LaneIndices whole = __builtin_convertvector(phaseSteps, LaneIndices);
        const Lanes fraction = phaseSteps - __builtin_convertvector(whole, Lanes);
        const LaneIndices entry = whole & 2047;

        bool sameEntries = false;
        if constexpr (! std::is_same_v<Loads, lanes::OneByOne>)
            sameEntries = Loads::allEqual (entry, entryRead);

        if (! sameEntries)
        {
            low = load (table.data(), entry);
            high = load (table.data() + 1, entry);
            entryRead = entry;
        }

        return low + (high - low) * fraction;
    }

private:
    // One float per lane, loaded straight into the lanes (through memory the loads would stall the reads).
    static Lanes load (const float* base, LaneIndices index) noexcept
    {
        if constexpr (sizeof (Lanes) == 16)
            return Loads::four (base, index);
        else
            return Loads::eight (base, index);
    }

    const std::array<float, 2049>& table = sineTable();
    LaneIndices entryRead = LaneIndices {} - 1; // -1: nothing loaded yet
    Lanes low {}, high {};
};

#if defined(__GNUC__) && ! defined(__clang__)
#    pragma GCC diagnostic pop
#endif
