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
