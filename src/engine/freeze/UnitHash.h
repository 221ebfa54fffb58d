#pragma once

#include <cstdint>

/** Maps a 32-bit key to a number in [0, 1): the single source of the freeze effects' random choices,
    so that the same freeze (same seed) always makes the same choices on every machine. */
inline float unitHash (std::uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;

    // 24 bits convert to float exactly.
    return (float) (x & 0xFFFFFFu) * (1.0f / 16777216.0f);
}
