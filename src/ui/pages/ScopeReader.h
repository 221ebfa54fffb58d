#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace fxpanels
{
/** Copies the newest values of a scope ring that the audio thread keeps writing, oldest first, without a
    lock. The ring (any type with getScopeWriteCount (source), a 64-bit count of the values ever written,
    and getScopeValue (source, slot)) stores value i in slot i mod Length, then counts it.

    The oldest value's slot is the one the writer fills next, and a writer that runs on during the copy
    refills more of them, so after the copy the count is read again: while it moved, the copy is taken once
    more; the values whose slots may have been refilled are then drawn as the oldest value that is certainly
    intact (at least the oldest one, once the ring is full). The copy therefore never holds a value out of its
    place: it reads as a flat start at worst. Values not written yet read 0. */
template <std::size_t Length, typename Ring>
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
            out[(std::size_t) k] = entry < 0 ? 0.0f : ring.getScopeValue (source, (int) (entry & (length - 1)));
        }

        // Orders the copy before the second look at the count: a value stored after a count was published
        // shows up with (at least) that count here.
        std::atomic_thread_fence (std::memory_order_acquire);
        const std::int64_t countAfter = ring.getScopeWriteCount (source);

        // Entries up to this one share their slot with a value written since the copy began, or being
        // written now (the one after countAfter - 1).
        const std::int64_t lastSuspect = countAfter - length;

        if (lastSuspect < 0)
            return; // the ring has not gone round: every suspect entry read as 0, not from the ring

        if (countAfter != count && attempt < attempts)
            continue;

        const std::int64_t held = lastSuspect - first + 1;

        if (held >= length)
        {
            out.fill (0.0f);
            return;
        }

        for (std::int64_t k = std::max<std::int64_t> (0, -first); k < held; ++k)
            out[(std::size_t) k] = out[(std::size_t) held];
        return;
    }
}
} // namespace fxpanels
