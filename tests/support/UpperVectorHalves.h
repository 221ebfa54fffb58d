#pragma once

// Whether the upper halves of the calling thread's vector registers are in use, as the processor reports
// it (XGETBV with ECX = 1: the state components not in their initial configuration). Code built for AVX
// that leaves them in use makes every later SSE instruction of the thread slower on many processors, a host's
// next plug-in included.

#if defined(__GNUC__) && defined(__x86_64__)
#    include <cpuid.h>
#endif

namespace uppervectors
{
/** Whether this machine can say (AVX, enabled by the system, and XGETBV with ECX = 1). */
inline bool canTell() noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (! __get_cpuid (1, &a, &b, &c, &d) || (c & (1u << 27)) == 0 || (c & (1u << 28)) == 0) // OSXSAVE, AVX
        return false;
    if (! __get_cpuid_count (0xd, 1, &a, &b, &c, &d))
        return false;
    return (a & (1u << 2)) != 0;
#else
    return false;
#endif
}

/** Whether the upper halves of YMM 0-15 or of ZMM 0-15 hold anything (call only when canTell()). */
__attribute__ ((noinline)) inline bool inUse() noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    unsigned low = 0, high = 0;
    asm volatile ("xgetbv" : "=a"(low), "=d"(high) : "c"(1u));
    constexpr unsigned ymmUpperHalves = 1u << 2, zmmUpperHalves = 1u << 6;
    return (low & (ymmUpperHalves | zmmUpperHalves)) != 0;
#else
    return false;
#endif
}
} // namespace uppervectors
