#pragma once

// Loads of scattered floats into the lanes of a vector, for the per-sample reads of lines and tables that
// the effects do with their voices side by side in lanes: one by one (any machine), or with AVX2's gathers.
//
// The gathered loads are only compiled into functions built for AVX2 (`target ("avx2")`, no FMA, so that
// every machine computes the same values) that take them in with `flatten`: the same loop is written once,
// as a template over the kind of load, and each kind is one instantiation. A gather reads exactly the floats
// the one-by-one load reads, so the results are the same to the bit. ThreadSanitizer builds, other
// compilers and other machines keep the one-by-one loads alone.

#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) && ! defined(__SANITIZE_THREAD__)
 #define MORVANE_LANE_GATHERS 1
 #include <immintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpsabi" // 8-lane values passed by value in inline functions only
#endif

namespace lanes
{
using Four = float __attribute__ ((vector_size (16)));
using FourIndices = int __attribute__ ((vector_size (16)));
using Eight = float __attribute__ ((vector_size (32)));
using EightIndices = int __attribute__ ((vector_size (32)));

/** The lanes of a vector from floats side by side in memory, of any alignment. */
template <typename Lanes>
inline Lanes load (const float* values) noexcept
{
    Lanes v;
    std::memcpy (&v, values, sizeof v);
    return v;
}

/** The lanes of a vector into floats side by side in memory, of any alignment. */
template <typename Lanes>
inline void store (float* values, Lanes v) noexcept
{
    std::memcpy (values, &v, sizeof v);
}

/** base[index] in every lane, one load at a time. */
struct OneByOne
{
    static inline Four four (const float* base, FourIndices i) noexcept
    {
        return Four { base[i[0]], base[i[1]], base[i[2]], base[i[3]] };
    }

    static inline Eight eight (const float* base, EightIndices i) noexcept
    {
        return Eight { base[i[0]], base[i[1]], base[i[2]], base[i[3]], base[i[4]], base[i[5]], base[i[6]], base[i[7]] };
    }
};

/** Whether a float at `other` can be reached from `base` by a lane index: the distance, in floats, plus an
    index below `reach`, fits an int. Separate allocations are nearly always that close; when they are
    not, the caller loads one by one. */
inline bool withinIndexReach (const float* base, const float* other, int reach) noexcept
{
    const auto distance = (std::intptr_t) other - (std::intptr_t) base;
    const std::intptr_t limit = (std::intptr_t) 0x7fffffff - (std::intptr_t) reach;
    return distance % (std::intptr_t) sizeof (float) == 0 && distance / (std::intptr_t) sizeof (float) < limit
           && distance / (std::intptr_t) sizeof (float) > -limit;
}

/** The lane index from `base` that reaches `other`, for floats in reach (see withinIndexReach). The distance
    is counted in floats before it is narrowed to an int: in bytes it may not fit one. */
inline int indexFrom (const float* base, const float* other) noexcept
{
    return (int) (((std::intptr_t) other - (std::intptr_t) base) / (std::intptr_t) sizeof (float));
}

#if defined(MORVANE_LANE_GATHERS)
/** The same loads as AVX2 gathers; only for functions built for AVX2. */
struct Gathered
{
    __attribute__ ((target ("avx2"))) static inline Four four (const float* base, FourIndices i) noexcept
    {
        return (Four) _mm_i32gather_ps (base, (__m128i) i, 4);
    }

    __attribute__ ((target ("avx2"))) static inline Eight eight (const float* base, EightIndices i) noexcept
    {
        return (Eight) _mm256_i32gather_ps (base, (__m256i) i, 4);
    }

    /** Whether every lane of a equals the same lane of b. */
    __attribute__ ((target ("avx2"))) static inline bool allEqual (FourIndices a, FourIndices b) noexcept
    {
        return _mm_movemask_epi8 ((__m128i) (a == b)) == 0xffff;
    }

    __attribute__ ((target ("avx2"))) static inline bool allEqual (EightIndices a, EightIndices b) noexcept
    {
        return _mm256_movemask_epi8 ((__m256i) (a == b)) == -1;
    }
};

/** Whether this machine has AVX2 (read once as the program loads; asking is a load and a test). */
inline bool machineGathers() noexcept
{
    return __builtin_cpu_supports ("avx2");
}
#endif
} // namespace lanes

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic pop
#endif
