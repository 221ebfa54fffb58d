// Reading a scope ring while another thread writes it: the copy holds the newest values in their order,
// never a value out of its place, whatever the writer does meanwhile.

#include "ui/pages/ScopeReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
constexpr size_t length = 512;

/** A ring written as the modulation engine writes its scopes: the value into its slot, then the count. */
struct Ring
{
    std::array<std::atomic<float>, length> slots {};
    std::atomic<std::int64_t> count { 0 };

    void write (float value)
    {
        const auto c = count.load (std::memory_order_relaxed);
        slots[(size_t) (c % (std::int64_t) length)].store (value, std::memory_order_release);
        count.store (c + 1, std::memory_order_release);
    }

    std::int64_t getScopeWriteCount (int) const { return count.load (std::memory_order_acquire); }
    float getScopeValue (int, int slot) const { return slots[(size_t) slot].load (std::memory_order_relaxed); }
};

TEST (ScopeReader, BeforeTheRingIsFullTheOldEndReadsZero)
{
    Ring ring;
    for (int i = 1; i <= 100; ++i)
        ring.write ((float) i);
    ring.slots.back() = 99.0f; // not written yet: never read

    std::array<float, length> out {};
    out.fill (-1.0f);
    fxpanels::readNewestScopeValues (ring, 1, out);

    for (size_t k = 0; k < length - 100; ++k)
        ASSERT_EQ (out[k], 0.0f) << k;
    for (size_t k = length - 100; k < length; ++k)
        ASSERT_EQ (out[k], (float) (k - (length - 100) + 1)) << k;
}

TEST (ScopeReader, AfterManyLapsTheNewestValuesComeOldestFirst)
{
    Ring ring;
    ring.count = (std::int64_t) 1 << 33; // far beyond what a 32-bit count could hold
    for (int i = 0; i < 1300; ++i)
        ring.write ((float) i);

    std::array<float, length> out {};
    fxpanels::readNewestScopeValues (ring, 1, out);

    // The oldest slot is the one the writer fills next: it is drawn as its neighbour.
    EXPECT_EQ (out[0], out[1]);
    for (size_t k = 1; k < length; ++k)
        ASSERT_EQ (out[k], (float) (1300 - (int) length + (int) k)) << k;
}

TEST (ScopeReader, AWriterRunningDuringTheCopyNeverPutsAValueOutOfItsPlace)
{
    // The writer writes 0, 1, 2 ... as fast as it can, in bursts like an audio block's; every copy must read
    // as a run of consecutive values, possibly led by a flat run where overwritten values were held.
    Ring ring;
    std::atomic<bool> running { true };
    std::thread writer ([&]
    {
        float next = 0.0f;
        while (running && next < 8.0e6f)
            for (int burst = 0; burst < 37; ++burst)
                ring.write (next++);
    });

    while (ring.count.load() < (std::int64_t) length)
        std::this_thread::yield();

    int copies = 0;
    std::array<float, length> out {};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);

    while (std::chrono::steady_clock::now() < end)
    {
        fxpanels::readNewestScopeValues (ring, 1, out);
        ++copies;

        size_t k = 1;
        while (k < length && out[k] == out[k - 1])
            ++k;

        for (; k < length; ++k)
            ASSERT_EQ (out[k], out[k - 1] + 1.0f) << "copy " << copies << ", value " << k;
    }

    running = false;
    writer.join();
    EXPECT_GT (copies, 100);
}
} // namespace
