/*
 * Puts counting and placing hooks in front of the program's heap calls. Each replaced entry point
 * first reports the requested size to thread-local tallies, which move only while a guard object
 * on that thread holds the matching depth above zero, and then fetches the memory. Unaligned
 * operator new tries the spaced region before the heap, and its deletes tell the two apart by
 * address alone. The region is shared by the whole process, but the right to take places from it
 * belongs to a thread.
 */
#include "support/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 #define MORVANE_COUNT_MALLOC 0
#else
 #define MORVANE_COUNT_MALLOC 1
#endif

namespace
{
// Plain types with constant initial values: the hooks may read them from the first allocation on,
// with no constructor having to run before.
thread_local int countingDepth = 0;
thread_local long countedAllocations = 0;
thread_local int sizingDepth = 0;
thread_local std::size_t largestAllocation = 0;

inline void noteSize (std::size_t size) noexcept
{
    if (sizingDepth > 0 && size > largestAllocation)
        largestAllocation = size;
}

// Counts requests, not successes: callers report before they try to get the memory, so a failed
// allocation is counted as well.
inline void noteAllocation (std::size_t size) noexcept
{
    if (countingDepth > 0)
        ++countedAllocations;

    noteSize (size);
}

// The one SpacedAllocations there may be: its reserved address space and how far the placing has got.
struct SpacedRegion
{
    // A null start means that no region exists, and both placing and releasing test for that.
    std::atomic<char*> start { nullptr }, end { nullptr };
    std::size_t spacing = 0, minimum = 0;
    int blocks = 0;
    std::atomic<int> placed { 0 };
};

SpacedRegion spacedRegion;
thread_local int placingDepth = 0;

bool isPlaced (const void* p) noexcept
{
    // The start is set last and cleared first: while it is set, the end is right.
    const auto at = (std::uintptr_t) p, start = (std::uintptr_t) spacedRegion.start.load();
    return start != 0 && at >= start && at < (std::uintptr_t) spacedRegion.end.load();
}

/** The next place for a block of `size` bytes, its pages made usable; null when this one is not placed. */
void* place (std::size_t size) noexcept
{
    // The index is read here and stored further down as two separate steps, which relies on one
    // thread placing at a time.
    auto& r = spacedRegion;
    char* const start = r.start.load (std::memory_order_relaxed);

    if (placingDepth == 0 || start == nullptr || size < r.minimum)
        return nullptr;

    const auto page = (std::size_t) sysconf (_SC_PAGESIZE);
    // Rounds up to whole pages, since protection changes by the page: with 4096-byte pages, 5000
    // bytes become 8192.
    const std::size_t length = (size + page - 1) / page * page;
    const int index = r.placed.load (std::memory_order_relaxed);

    // A block longer than the spacing would run into the next place, so it goes to the heap.
    if (index >= r.blocks || length > r.spacing)
        return nullptr;

    char* const block = start + (std::size_t) index * r.spacing;

    // mprotect wants a page-aligned address; a place whose offset is not a whole number of pages
    // fails here and the heap serves instead. The index has not moved yet, so a failure uses up no
    // place.
    if (mprotect (block, length, PROT_READ | PROT_WRITE) != 0)
        return nullptr;

    r.placed.store (index + 1, std::memory_order_relaxed);
    return block;
}

// free must never see a placed address, as malloc did not hand it out. Once the region is gone its
// addresses are no longer recognised, so a late delete would pass one to free.
void release (void* p) noexcept
{
    if (! isPlaced (p))
        std::free (p);
}

void* allocate (std::size_t size)
{
    noteAllocation (size);

    if (void* placed = place (size))
        return placed;

    // The counting happened above; take the memory without counting it again through malloc.
    const int depth = countingDepth;
    countingDepth = 0;
    // malloc may answer null for zero bytes, which would look like exhaustion below, so one byte
    // is asked for.
    void* p = std::malloc (size == 0 ? 1 : size);
    countingDepth = depth;

    if (p == nullptr)
        throw std::bad_alloc();

    return p;
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation (size);
    // posix_memalign accepts no alignment below the size of a pointer, so 4 becomes 8 on a 64-bit
    // machine. It is not replaced below, so the count needs no pausing here.
    const auto align = std::max ((std::size_t) alignment, sizeof (void*));
    void* p = nullptr;

    if (posix_memalign (&p, align, size == 0 ? align : size) != 0)
        throw std::bad_alloc();

    return p;
}
} // namespace

void* operator new (std::size_t size)                                          { return allocate (size); }
void* operator new[] (std::size_t size)                                        { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept          { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept        { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a)                      { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)                    { return allocateAligned (size, a); }
void operator delete (void* p) noexcept                                        { release (p); }
void operator delete[] (void* p) noexcept                                      { release (p); }
void operator delete (void* p, std::size_t) noexcept                           { release (p); }
void operator delete[] (void* p, std::size_t) noexcept                         { release (p); }
// Aligned blocks never come from the spaced region, so these go straight to free.
void operator delete (void* p, std::align_val_t) noexcept                      { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                    { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept         { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept       { std::free (p); }

#if MORVANE_COUNT_MALLOC
// glibc lets the program interpose the malloc family; these count and hand over to glibc's own.
extern "C"
{
// Calling malloc by its usual name from the replacements would recurse without end.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);

void* malloc (std::size_t size)                  { noteAllocation (size); return __libc_malloc (size); }
void* calloc (std::size_t count, std::size_t size) { noteAllocation (count * size); return __libc_calloc (count, size); }
void* realloc (void* p, std::size_t size)        { noteAllocation (size); return __libc_realloc (p, size); }
}
#else
// The sanitizers' runtimes own malloc; each calls this hook for every block it hands out (a weak function of
// theirs, replaced here). Only sizes are taken: the counts stay those of operator new.
extern "C" void __sanitizer_malloc_hook (const volatile void*, std::size_t size) { noteSize (size); }
#endif

namespace testsupport
{
// The tally is never reset; each guard subtracts its own starting value, so guards nest. If an
// inner one starts at 12 inside an outer one from 10, three more allocations read 3 and 5.
ScopedAllocationCount::ScopedAllocationCount() : start (countedAllocations) { ++countingDepth; }
ScopedAllocationCount::~ScopedAllocationCount()                              { --countingDepth; }
long ScopedAllocationCount::allocations() const                              { return countedAllocations - start; }
bool countsMalloc()                                                          { return MORVANE_COUNT_MALLOC != 0; }

// A maximum cannot be subtracted, so the outer guard's value is set aside and merged back at the
// end. With 100 outside and 40 inside, the inner guard reads 40 and the outer one 100 again.
ScopedLargestAllocation::ScopedLargestAllocation() : outer (largestAllocation) { largestAllocation = 0; ++sizingDepth; }
ScopedLargestAllocation::~ScopedLargestAllocation()                            { --sizingDepth; largestAllocation = std::max (outer, largestAllocation); }
std::size_t ScopedLargestAllocation::largestBytes() const                     { return largestAllocation; }

SpacedAllocations::SpacedAllocations (std::size_t spacingBytes, int blocks, std::size_t minimumBytes)
{
    auto& r = spacedRegion;
    const std::size_t length = spacingBytes * (std::size_t) std::max (blocks, 0);

    // Address space only: nothing is committed until a block is placed.
    void* space = MAP_FAILED;
    // A negative or zero block count, or a region already in place, leaves this object unreserved.
    if (length > 0 && r.start.load() == nullptr)
        space = mmap (nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);

    if (space == MAP_FAILED)
        return;

    r.spacing = spacingBytes;
    r.minimum = minimumBytes;
    r.blocks = blocks;
    r.placed.store (0);
    r.end.store (static_cast<char*> (space) + length);
    r.start.store (static_cast<char*> (space));
    reserved = true;
}

SpacedAllocations::~SpacedAllocations()
{
    auto& r = spacedRegion;

    // An object that reserved nothing must not unmap the region another one holds.
    if (! reserved)
        return;

    char* const start = r.start.exchange (nullptr);
    char* const end = r.end.exchange (nullptr);
    munmap (start, (std::size_t) (end - start));
}

bool SpacedAllocations::isReserved() const                                    { return reserved; }
// Reads the shared region's count, which stays after the region is gone until the next reservation
// resets it.
int SpacedAllocations::placedBlocks() const                                   { return spacedRegion.placed.load(); }

// Only the thread's depth changes; if the owner reserved nothing, the null start still sends every
// allocation to the heap.
SpacedAllocations::Placing::Placing (SpacedAllocations&)                      { ++placingDepth; }
SpacedAllocations::Placing::~Placing()                                        { --placingDepth; }
} // namespace testsupport
