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
