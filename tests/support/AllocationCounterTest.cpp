#include <gtest/gtest.h>

#include "support/AllocationCounter.h"

#include <thread>
#include <vector>

namespace
{
// Kept out of line so the compiler cannot elide the allocation.
__attribute__ ((noinline)) void allocateAndFree()
{
    auto* volatile p = new int (3);
    delete p;
}
} // namespace

// The counter is the proof behind every real-time test: make sure it sees what it must see.
TEST (AllocationCounter, CountsThisThreadOnly)
{
    long afterNew = 0, afterVector = 0, afterMalloc = 0, afterThread = 0, beforeThread = 0;

    {
        testsupport::ScopedAllocationCount count;
        allocateAndFree();
        afterNew = count.allocations();

        {
            std::vector<float> v (100);
            afterVector = count.allocations() + (v[3] == 1.0f ? 1 : 0);
        }

        if (testsupport::countsMalloc())
        {
            void* volatile m = std::malloc (64);
            std::free (m);
        }

        afterMalloc = count.allocations();
        beforeThread = count.allocations();
        std::thread other ([] { std::vector<int> elsewhere (10000); });
        other.join();
        afterThread = count.allocations();
    }

    EXPECT_EQ (afterNew, 1);
    EXPECT_EQ (afterVector, 2);
    EXPECT_EQ (afterMalloc, testsupport::countsMalloc() ? 3 : 2);
    // Starting a thread allocates its control block here; what the other thread allocates is never counted.
    EXPECT_LE (afterThread - beforeThread, 3);
}

TEST (AllocationCounter, SeesTheLargestBlockOfThisThreadFromNewAndMalloc)
{
    std::size_t afterNew = 0, afterMalloc = 0, afterThread = 0, inner = 0;

    {
        testsupport::ScopedLargestAllocation largest;
        char* volatile block = new char[3000];
        afterNew = largest.largestBytes();
        delete[] block;
        void* volatile m = std::malloc (5000);
        std::free (m);
        afterMalloc = largest.largestBytes();
        std::thread other ([] { std::vector<char> elsewhere (1 << 20); });
        other.join();
        afterThread = largest.largestBytes();

        {
            testsupport::ScopedLargestAllocation nested;
            void* volatile n = std::calloc (10, 100);
            std::free (n);
            inner = nested.largestBytes();
        }

        EXPECT_EQ (largest.largestBytes(), 5000u) << "a nested scope hands its largest on";
    }

    EXPECT_EQ (afterNew, 3000u);
    EXPECT_EQ (afterMalloc, 5000u);
    EXPECT_EQ (afterThread, 5000u) << "another thread's blocks do not count";
    EXPECT_EQ (inner, 1000u);
}

TEST (AllocationCounter, PlacesBlocksTheSpacingApartWhilePlacing)
{
    // What a test of reads across buffers leans on: large blocks a gigabyte apart, usable and freed as usual;
    // small ones, other threads' and those past the places taken come from the heap.
    constexpr std::ptrdiff_t gigabyte = std::ptrdiff_t { 1 } << 30;
    testsupport::SpacedAllocations spaced ((std::size_t) gigabyte, 3, 4096);
    ASSERT_TRUE (spaced.isReserved());

    std::vector<float> small, first, second, third, fourth, otherThread;
    {
        testsupport::SpacedAllocations::Placing placing (spaced);
        small.assign (16, 0.5f);
        first.assign (1024, 1.0f);
        second.assign (5000, 2.0f);
        std::thread other ([&] { otherThread.assign (4096, 5.0f); });
        other.join();
        third.assign (1024, 3.0f);
        fourth.assign (1024, 4.0f);
    }

    const auto distance = [] (const std::vector<float>& a, const std::vector<float>& b)
    { return (const char*) b.data() - (const char*) a.data(); };

    EXPECT_EQ (spaced.placedBlocks(), 3);
    EXPECT_EQ (distance (first, second), gigabyte);
    EXPECT_EQ (distance (first, third), 2 * gigabyte);
    for (const auto* heap : { &small, &fourth, &otherThread })
    {
        const auto fromFirst = distance (first, *heap);
        EXPECT_TRUE (fromFirst < 0 || fromFirst >= 3 * gigabyte);
    }
    EXPECT_EQ (second[4999], 2.0f);
    EXPECT_EQ (third[1023] + fourth[1023], 7.0f);
}
