#pragma once

// The test programs' own operator new. It counts heap allocations made on one thread: the test binary
// replaces the global operator new and, outside sanitizer builds, interposes malloc, calloc and realloc.
// Only the thread that holds a ScopedAllocationCount is counted, so worker threads and the test framework
// never disturb a count. It can also place a thread's allocations gigabytes apart (SpacedAllocations).

#include <cstddef>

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

/** The size of the largest single block this thread asks for while it holds one: operator new, malloc,
    calloc and realloc, in every build (the sanitizer builds report their own malloc through its hook). A
    reader that must not allocate more than its input can fill is held to that with it. */
class ScopedLargestAllocation
{
public:
    ScopedLargestAllocation();
    ~ScopedLargestAllocation();

    ScopedLargestAllocation (const ScopedLargestAllocation&) = delete;
    ScopedLargestAllocation& operator= (const ScopedLargestAllocation&) = delete;

    /** The largest block in bytes since construction (0 when none). */
    std::size_t largestBytes() const;

private:
    std::size_t outer;
};

/** Address space for blocks placed far apart, as a host's allocator may place them (separate arenas and
    mappings, gigabytes from one another), where a test's own heap would put them side by side. While a
    Placing guard lives, each allocation of at least minimumBytes that operator new makes on its thread
    takes the next of `blocks` places, each `spacingBytes` after the one before; once all are taken, the
    heap serves again. Placed blocks are never reused, and freeing one does nothing: everything placed must
    be freed before this object is destroyed, which gives the address space back. One at a time. */
class SpacedAllocations
{
public:
    SpacedAllocations (std::size_t spacingBytes, int blocks, std::size_t minimumBytes);
    ~SpacedAllocations();

    SpacedAllocations (const SpacedAllocations&) = delete;
    SpacedAllocations& operator= (const SpacedAllocations&) = delete;

    /** Whether the address space could be reserved (without it nothing is placed). */
    bool isReserved() const;

    /** Blocks placed so far. */
    int placedBlocks() const;

    /** Places allocations on the thread that makes it, while it lives. */
    class Placing
    {
    public:
        explicit Placing (SpacedAllocations& owner);
        ~Placing();

        Placing (const Placing&) = delete;
        Placing& operator= (const Placing&) = delete;
    };

private:
    bool reserved = false;
};
} // namespace testsupport
