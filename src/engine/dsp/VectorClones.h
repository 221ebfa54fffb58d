#pragma once

// A pass built for AVX2 as well as for the baseline machine, the build picked when the program loads. The
// engine is built without fused multiply-adds, so both builds give the same values. A ThreadSanitizer build
// keeps the baseline alone: the resolvers that pick a build run while the program loads, before that
// runtime has started. Only for functions of their own (noinline): inlined into a caller, a clone is lost.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) && ! defined(__SANITIZE_THREAD__)
#    define MORVANE_AVX2_CLONES __attribute__ ((noinline, target_clones ("avx2", "default")))
#else
#    define MORVANE_AVX2_CLONES
#endif

namespace dsp
{
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
/** Clears the upper halves of the vector registers (vzeroupper), on a machine with AVX only. */
__attribute__ ((target ("avx"), noinline)) inline void clearUpperHalvesWithAvx() noexcept { __builtin_ia32_vzeroupper(); }
#endif

/** Leaves the calling thread's vector registers as the code after us expects them: their upper halves clear.
    The compiler clears them where a function built for AVX returns, but it has been seen to leave them in
    use after one such build calls another; while they are, every SSE instruction of the thread runs slower
    on many processors (a host's next plug-in four times slower, measured), until something clears them. */
inline void leaveUpperHalvesClear() noexcept
{
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
    if (__builtin_cpu_supports ("avx"))
        clearUpperHalvesWithAvx();
#endif
}
} // namespace dsp
