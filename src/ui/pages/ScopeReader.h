#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace fxpanels
{
/** Copies the newest values of a scope ring that the audio thread keeps writing, oldest first, without a
    lock. The ring (any type with getScopeWriteCount (source), a 64-bit count of the values ever written,
    and getScopeValue (source, slot)) stores value i in slot i mod Length, then counts it.

    A value whose slot the writer reaches again while the copy is made would show a newer value among the
    old ones, so the count is read again after the copy: while it moved, the copy is taken once more, and if
    the writer still runs on, the overwritten values at the old end are drawn as the oldest value that is
    certainly intact. The copy therefore never holds a value out of its place; values not written yet read 0. */
template <size_t Length, typename Ring>
void readNewestScopeValues (const Ring& ring, int source, std::array<float, Length>& out)
{
    static_assert ((Length & (Length - 1)) == 0, "the ring's length is a power of two");
    constexpr auto length = (std::int64_t) Length;
    constexpr int attempts = 3;

    for (int attempt = 1;; ++attempt)
    {
        const std::int64_t count = ring.getScopeWriteCount (source);
        const std::int64_t first = count - length;

        for (std::int64_t k = 0; k < length; ++k)
        {
            const std::int64_t entry = first + k;
            out[(size_t) k] = entry < 0 ? 0.0f : ring.getScopeValue (source, (int) (entry & (length - 1)));
        }

        // Orders the copy before the second look at the count: a value the writer stored after a count
        // shows up in the count read here.
        std::atomic_thread_fence (std::memory_order_acquire);
        const std::int64_t countAfter = ring.getScopeWriteCount (source);

        if (countAfter == count)
            return;

        // Slots of the entries up to countAfter - length have been (or are being) written again.
        const std::int64_t intact = countAfter - length + 1 - first;

        if (attempt < attempts)
            continue;

        if (intact >= length)
        {
            out.fill (0.0f);
            return;
        }

        for (std::int64_t k = 0; k < intact; ++k)
            out[(size_t) k] = out[(size_t) intact];
        return;
    }
}
} // namespace fxpanels
