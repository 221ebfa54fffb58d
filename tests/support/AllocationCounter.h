#pragma once

// Counts heap allocations made on one thread: the test binary replaces the global operator new and,
// outside sanitizer builds, interposes malloc, calloc and realloc. Only the thread that holds a
// ScopedAllocationCount is counted, so worker threads and the test framework never disturb a count.

namespace testsupport
{
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

    /** Allocations made on this thread since construction. */
    long allocations() const;

private:
    long start;
};

/** Whether malloc-family calls are counted too (false in sanitizer builds, which own malloc). */
bool countsMalloc();
} // namespace testsupport
