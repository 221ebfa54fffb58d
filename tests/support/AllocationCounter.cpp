#include "support/AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 #define MORVANE_COUNT_MALLOC 0
#else
 #define MORVANE_COUNT_MALLOC 1
#endif

namespace
{
thread_local int countingDepth = 0;
thread_local long countedAllocations = 0;

inline void noteAllocation() noexcept
{
    if (countingDepth > 0)
        ++countedAllocations;
}

void* allocate (std::size_t size)
{
    noteAllocation();

    // The counting happened above; take the memory without counting it again through malloc.
    const int depth = countingDepth;
    countingDepth = 0;
    void* p = std::malloc (size == 0 ? 1 : size);
    countingDepth = depth;

    if (p == nullptr)
        throw std::bad_alloc();

    return p;
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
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
void operator delete (void* p) noexcept                                        { std::free (p); }
void operator delete[] (void* p) noexcept                                      { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                           { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                         { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                      { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                    { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept         { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept       { std::free (p); }

#if MORVANE_COUNT_MALLOC
// glibc lets the program interpose the malloc family; these count and hand over to glibc's own.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);

void* malloc (std::size_t size)                  { noteAllocation(); return __libc_malloc (size); }
void* calloc (std::size_t count, std::size_t size) { noteAllocation(); return __libc_calloc (count, size); }
void* realloc (void* p, std::size_t size)        { noteAllocation(); return __libc_realloc (p, size); }
}
#endif

namespace testsupport
{
ScopedAllocationCount::ScopedAllocationCount() : start (countedAllocations) { ++countingDepth; }
ScopedAllocationCount::~ScopedAllocationCount()                              { --countingDepth; }
long ScopedAllocationCount::allocations() const                              { return countedAllocations - start; }
bool countsMalloc()                                                          { return MORVANE_COUNT_MALLOC != 0; }
} // namespace testsupport
