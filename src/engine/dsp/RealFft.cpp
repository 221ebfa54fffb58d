#include "engine/dsp/RealFft.h"

#include <fftw3.h>

#if defined (__GNUC__) && ! defined (__clang__) && defined (__x86_64__) && defined (__linux__) && ! defined (__SANITIZE_THREAD__)
 #include <immintrin.h>
 #define MORVANE_HAND_WRITTEN_AVX2 1
#endif

#include <array>
#include <cmath>
#include <mutex>

namespace dsp
{
namespace
{
/** FFTW's planner is not thread-safe: every plan of the process is made under this lock. Plans are kept
    for the life of the process, one forward and one inverse per size and kind. */
struct PlanCache
{
    static constexpr int largestOrder = 20;

    struct Plans
    {
        fftwf_plan forward = nullptr, inverse = nullptr;
        bool measured = false; // measured plans from the system's wisdom
    };

    std::mutex lock;
    bool systemWisdomRead = false;
    std::array<std::array<Plans, largestOrder + 1>, 2> plans {};
    std::array<Plans, largestOrder + 1> complexPlans {};

    /** FFTW's estimated complex plans of 2^order points, forward and backward, out of place on aligned arrays. */
    Plans getComplex (int order)
    {
        if (order < 1 || order > largestOrder)
            return {};

        const std::lock_guard<std::mutex> guard (lock);
        auto& slot = complexPlans[(size_t) order];

        if (slot.forward != nullptr && slot.inverse != nullptr)
            return slot;

        const int n = 1 << order;
        fftwf_complex* in = fftwf_alloc_complex ((size_t) n);
        fftwf_complex* out = fftwf_alloc_complex ((size_t) n);

        if (in != nullptr && out != nullptr)
        {
            slot.forward = fftwf_plan_dft_1d (n, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
            slot.inverse = fftwf_plan_dft_1d (n, in, out, FFTW_BACKWARD, FFTW_ESTIMATE);
        }

        fftwf_free (in);
        fftwf_free (out);
        return slot;
    }

    Plans get (int order, RealFft::Kind kind)
    {
        if (order < 1 || order > largestOrder)
            return {};

        const std::lock_guard<std::mutex> guard (lock);
        auto& slot = plans[kind == RealFft::Kind::outOfPlaceAligned ? 0 : 1][(size_t) order];

        if (slot.forward != nullptr && slot.inverse != nullptr)
            return slot;

        if (! systemWisdomRead)
        {
            fftwf_import_system_wisdom(); // measured plans an administrator saved for this machine, if any
            systemWisdomRead = true;
        }

        const int n = 1 << order;

        // Planning arrays from fftwf_malloc have the alignment of AlignedVector's or better; the new-array
        // execute calls only need the same alignment modulo FFTW's SIMD width.
        float* real = fftwf_alloc_real ((size_t) n + 2);
        fftwf_complex* bins = fftwf_alloc_complex ((size_t) n / 2 + 1);

        if (real == nullptr || bins == nullptr)
        {
            fftwf_free (real);
            fftwf_free (bins);
            return {};
        }

        if (kind == RealFft::Kind::outOfPlaceAligned)
        {
            // A measured plan from wisdom when there is one (no measuring here: it never takes long).
            const auto make = [&] (bool forward, unsigned flags)
            {
                return forward ? fftwf_plan_dft_r2c_1d (n, real, bins, flags)
                               : fftwf_plan_dft_c2r_1d (n, bins, real, flags);
            };

            slot.measured = true;

            for (const bool forward : { true, false })
            {
                auto plan = make (forward, FFTW_MEASURE | FFTW_WISDOM_ONLY);

                if (plan == nullptr)
                {
                    plan = make (forward, FFTW_ESTIMATE);
                    slot.measured = false;
                }

                (forward ? slot.forward : slot.inverse) = plan;
            }
        }
        else
        {
            auto* interleaved = reinterpret_cast<fftwf_complex*> (real);
            slot.forward = fftwf_plan_dft_r2c_1d (n, real, interleaved, FFTW_ESTIMATE | FFTW_UNALIGNED);
            slot.inverse = fftwf_plan_dft_c2r_1d (n, interleaved, real, FFTW_ESTIMATE | FFTW_UNALIGNED);
        }

        fftwf_free (real);
        fftwf_free (bins);
        return slot;
    }
};

PlanCache& planCache()
{
    // Never destroyed: plug-in instances may outlive static destruction order, and plans are small.
    static auto* cache = new PlanCache();
    return *cache;
}
} // namespace

RealFft::RealFft (int order, Kind kindToUse) : kind (kindToUse)
{
    const auto plans = planCache().get (order, kind);
    forwardPlan = plans.forward;
    inversePlan = plans.inverse;
    size = isValid() ? 1 << order : 0;

    // Measured real plans from the system's wisdom are kept as they are.
    if (size < 4 || kind != Kind::outOfPlaceAligned || plans.measured)
        return;

    if (order >= splitOrder)
    {
        half = std::make_unique<RealFft> (order - 1, kind);

        if (! half->isValid())
        {
            half.reset();
            return;
        }

        halves.assign ((size_t) size, 0.0f);
        oddBins.assign ((size_t) size / 4 + 1, {});
    }
    else
    {
        const auto halfPlans = planCache().getComplex (order - 1);

        if (halfPlans.forward == nullptr || halfPlans.inverse == nullptr)
            return;

        halfForwardPlan = halfPlans.forward;
        halfBackwardPlan = halfPlans.inverse;
    }

    const int quarter = size / 4;
    cosines.resize ((size_t) quarter + 1);
    sines.resize ((size_t) quarter + 1);

    for (int k = 0; k <= quarter; ++k)
    {
        const double angle = 2.0 * 3.14159265358979323846 * k / size;
        cosines[(size_t) k] = (float) std::cos (angle);
        sines[(size_t) k] = (float) std::sin (angle);
    }

    // Exact at the ends, where the passes meet bins whose imaginary parts are 0.
    cosines.front() = 1.0f;
    sines.front() = 0.0f;
    cosines.back() = 0.0f;
    sines.back() = 1.0f;
}

RealFft::~RealFft() = default;

void RealFft::forward (const float* in, std::complex<float>* out) const noexcept
{
    if (! isValid() || kind != Kind::outOfPlaceAligned)
        return;

    if (half != nullptr)
    {
        forwardInHalves (in, out);
    }
    else if (halfForwardPlan != nullptr)
    {
        fftwf_execute_dft (static_cast<fftwf_plan> (halfForwardPlan), reinterpret_cast<fftwf_complex*> (const_cast<float*> (in)),
                           reinterpret_cast<fftwf_complex*> (out));
        realBinsFromHalfSize (reinterpret_cast<float*> (out), cosines.data(), sines.data(), size);
    }
    else
    {
        fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), const_cast<float*> (in),
                               reinterpret_cast<fftwf_complex*> (out));
    }
}

void RealFft::forwardInHalves (const float* in, std::complex<float>* out) const noexcept
{
    // The bins E of the even samples are made in place of X's first quarter, then joined with those of the odd ones.
    const int halfSize = size / 2;
    float* even = halves.data();
    float* odd = even + halfSize;

    for (int i = 0; i < halfSize; ++i)
    {
        even[i] = in[2 * i];
        odd[i] = in[2 * i + 1];
    }

    forwardFromHalves (even, out);
}

void RealFft::forwardFromHalves (const float* in, std::complex<float>* out) const noexcept
{
    if (half == nullptr)
        return;

    half->forward (in, out);
    half->forward (in + size / 2, oddBins.data());
    joinEvenAndOddBins (reinterpret_cast<float*> (out), reinterpret_cast<const float*> (oddBins.data()), cosines.data(),
                        sines.data(), size);
}

void RealFft::inverse (std::complex<float>* in, float* out) const noexcept
{
    if (! isValid() || kind != Kind::outOfPlaceAligned)
        return;

    if (halfBackwardPlan != nullptr)
    {
        halfSizeBinsFromReal (reinterpret_cast<float*> (in), cosines.data(), sines.data(), size);
        fftwf_execute_dft (static_cast<fftwf_plan> (halfBackwardPlan), reinterpret_cast<fftwf_complex*> (in),
                           reinterpret_cast<fftwf_complex*> (out));
    }
    else
    {
        fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), reinterpret_cast<fftwf_complex*> (in), out);
    }
}

void RealFft::forwardInPlace (float* data) const noexcept
{
    if (isValid() && kind == Kind::inPlaceUnaligned)
        fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), data, reinterpret_cast<fftwf_complex*> (data));
}
//==============================================================================
namespace
{
/** One pair of realBinsFromHalfSize: X[k] and X[write] from Z[k] and Z[read] (Z[0] and X[N/2] for k = 0). */
inline void realBinPair (float* x, int k, int read, int write, float c, float s) noexcept
{
    const float aRe = x[2 * k], aIm = x[2 * k + 1], bRe = x[2 * read], bIm = x[2 * read + 1];
    const float evenRe = 0.5f * (aRe + bRe), evenIm = 0.5f * (aIm - bIm);
    const float oddRe = 0.5f * (aIm + bIm), oddIm = 0.5f * (bRe - aRe);
    const float tr = c * oddRe + s * oddIm, ti = c * oddIm - s * oddRe; // W^k O[k], W^k = c − i s
    x[2 * k] = evenRe + tr;
    x[2 * k + 1] = evenIm + ti;
    x[2 * write] = evenRe - tr;
    x[2 * write + 1] = ti - evenIm;
}

/** One pair of joinEvenAndOddBins: X[k] and X[N/2 − k] from E[k] (in place of X[k]) and O[k]. */
inline void joinedBinPair (float* x, const float* odd, int k, int j, float c, float s) noexcept
{
    const float oddRe = odd[2 * k], oddIm = odd[2 * k + 1], evenRe = x[2 * k], evenIm = x[2 * k + 1];
    const float tr = c * oddRe + s * oddIm, ti = c * oddIm - s * oddRe; // W^k O[k], W^k = c − i s
    x[2 * k] = evenRe + tr;
    x[2 * k + 1] = evenIm + ti;
    x[2 * j] = evenRe - tr;
    x[2 * j + 1] = ti - evenIm;
}

/** One pair of halfSizeBinsFromReal: Z[k] and Z[j] from X[k] and X[j], j = N/2 − k, k ≥ 1. */
inline void halfSizeBinPair (float* x, int k, int j, float c, float s) noexcept
{
    const float aRe = x[2 * k], aIm = x[2 * k + 1], bRe = x[2 * j], bIm = x[2 * j + 1];
    const float evenRe = aRe + bRe, evenIm = aIm - bIm;
    const float dRe = aRe - bRe, dIm = aIm + bIm;
    const float oddRe = c * dRe - s * dIm, oddIm = c * dIm + s * dRe; // (X[k] − conj X[j]) conj W^k
    x[2 * k] = evenRe - oddIm;
    x[2 * k + 1] = evenIm + oddRe;
    x[2 * j] = evenRe + oddIm;
    x[2 * j + 1] = oddRe - evenIm;
}

/** Bin 0 of halfSizeBinsFromReal, from the real parts of X[0] and X[N/2]. */
inline void halfSizeBinZero (float* x, int m) noexcept
{
    const float first = x[0], last = x[2 * m];
    x[0] = first + last;
    x[1] = first - last;
}

#if defined (MORVANE_HAND_WRITTEN_AVX2)
 #define avx2Inline __attribute__ ((target ("avx2"), always_inline)) inline

/** Eight interleaved bins from p, as their real and imaginary parts. */
avx2Inline void loadBins (const float* p, __m256& re, __m256& im) noexcept
{
    const __m256 a = _mm256_loadu_ps (p), b = _mm256_loadu_ps (p + 8);
    const __m256 evens = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)); // 0 1 4 5 | 2 3 6 7
    const __m256 odds = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
    re = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (evens), _MM_SHUFFLE (3, 1, 2, 0)));
    im = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (odds), _MM_SHUFFLE (3, 1, 2, 0)));
}

/** Eight bins' real and imaginary parts to p, interleaved. */
avx2Inline void storeBins (float* p, __m256 re, __m256 im) noexcept
{
    const __m256 low = _mm256_unpacklo_ps (re, im), high = _mm256_unpackhi_ps (re, im); // 0 1 | 4 5 and 2 3 | 6 7
    _mm256_storeu_ps (p, _mm256_permute2f128_ps (low, high, 0x20));
    _mm256_storeu_ps (p + 8, _mm256_permute2f128_ps (low, high, 0x31));
}

avx2Inline __m256 reversed (__m256 v) noexcept
{
    return _mm256_permutevar8x32_ps (v, _mm256_setr_epi32 (7, 6, 5, 4, 3, 2, 1, 0));
}

/** Runs `pair` over the bins k … k + 7 and N/2 − k − 7 … N/2 − k, the latter reversed, from k = `first` for as long
    as both groups stay apart (below and above N/4); returns the k at which the pair-by-pair form takes over. */
template <typename Pair>
avx2Inline int pairsEightAtATime (float* x, const float* cosines, const float* sines, int n, int first, Pair pair) noexcept
{
    const int m = n / 2, quarter = n / 4;
    int k = first;

    for (; k + 8 <= quarter; k += 8)
    {
        float* back = x + 2 * (m - k - 7);
        __m256 aRe, aIm, bRe, bIm, frontRe, frontIm, backRe, backIm;
        loadBins (x + 2 * k, aRe, aIm);
        loadBins (back, bRe, bIm);
        pair (aRe, aIm, reversed (bRe), reversed (bIm), _mm256_loadu_ps (cosines + k), _mm256_loadu_ps (sines + k), frontRe,
              frontIm, backRe, backIm);
        storeBins (x + 2 * k, frontRe, frontIm);
        storeBins (back, reversed (backRe), reversed (backIm));
    }

    return k;
}

/** realBinPair on eight pairs of bins, lane by lane the same arithmetic. */
struct RealBinPairs
{
    avx2Inline void operator() (__m256 aRe, __m256 aIm, __m256 bRe, __m256 bIm, __m256 c, __m256 s, __m256& frontRe,
                                __m256& frontIm, __m256& backRe, __m256& backIm) const noexcept
    {
        const __m256 half = _mm256_set1_ps (0.5f);
        const __m256 evenRe = _mm256_mul_ps (half, _mm256_add_ps (aRe, bRe)), evenIm = _mm256_mul_ps (half, _mm256_sub_ps (aIm, bIm));
        const __m256 oddRe = _mm256_mul_ps (half, _mm256_add_ps (aIm, bIm)), oddIm = _mm256_mul_ps (half, _mm256_sub_ps (bRe, aRe));
        const __m256 tr = _mm256_add_ps (_mm256_mul_ps (c, oddRe), _mm256_mul_ps (s, oddIm));
        const __m256 ti = _mm256_sub_ps (_mm256_mul_ps (c, oddIm), _mm256_mul_ps (s, oddRe));
        frontRe = _mm256_add_ps (evenRe, tr);
        frontIm = _mm256_add_ps (evenIm, ti);
        backRe = _mm256_sub_ps (evenRe, tr);
        backIm = _mm256_sub_ps (ti, evenIm);
    }
};

/** halfSizeBinPair on eight pairs of bins, lane by lane the same arithmetic. */
struct HalfSizeBinPairs
{
    avx2Inline void operator() (__m256 aRe, __m256 aIm, __m256 bRe, __m256 bIm, __m256 c, __m256 s, __m256& frontRe,
                                __m256& frontIm, __m256& backRe, __m256& backIm) const noexcept
    {
        const __m256 evenRe = _mm256_add_ps (aRe, bRe), evenIm = _mm256_sub_ps (aIm, bIm);
        const __m256 dRe = _mm256_sub_ps (aRe, bRe), dIm = _mm256_add_ps (aIm, bIm);
        const __m256 oddRe = _mm256_sub_ps (_mm256_mul_ps (c, dRe), _mm256_mul_ps (s, dIm));
        const __m256 oddIm = _mm256_add_ps (_mm256_mul_ps (c, dIm), _mm256_mul_ps (s, dRe));
        frontRe = _mm256_sub_ps (evenRe, oddIm);
        frontIm = _mm256_add_ps (evenIm, oddRe);
        backRe = _mm256_add_ps (evenRe, oddIm);
        backIm = _mm256_sub_ps (oddRe, evenIm);
    }
};

__attribute__ ((target ("avx2"), noinline)) void realBinsFromHalfSizeAvx2 (float* x, const float* cosines, const float* sines,
                                                                          int n) noexcept
{
    const int m = n / 2, quarter = n / 4;
    realBinPair (x, 0, 0, m, cosines[0], sines[0]);

    for (int k = pairsEightAtATime (x, cosines, sines, n, 1, RealBinPairs {}); k <= quarter; ++k)
        realBinPair (x, k, m - k, m - k, cosines[k], sines[k]);
}

/** joinEvenAndOddBins eight bins at a time, bins k … k + 7 and N/2 − k − 7 … N/2 − k (reversed), with joinedBinPair's
    arithmetic. The bins written at the back are never read: E and O are read only at k ≤ N/4. */
__attribute__ ((target ("avx2"), noinline)) void joinEvenAndOddBinsAvx2 (float* x, const float* odd, const float* cosines,
                                                                        const float* sines, int n) noexcept
{
    const int m = n / 2, quarter = n / 4;
    int k = 0;

    for (; k + 8 <= quarter; k += 8)
    {
        __m256 evenRe, evenIm, oddRe, oddIm;
        loadBins (x + 2 * k, evenRe, evenIm);
        loadBins (odd + 2 * k, oddRe, oddIm);

        const __m256 c = _mm256_loadu_ps (cosines + k), s = _mm256_loadu_ps (sines + k);
        const __m256 tr = _mm256_add_ps (_mm256_mul_ps (c, oddRe), _mm256_mul_ps (s, oddIm));
        const __m256 ti = _mm256_sub_ps (_mm256_mul_ps (c, oddIm), _mm256_mul_ps (s, oddRe));

        storeBins (x + 2 * k, _mm256_add_ps (evenRe, tr), _mm256_add_ps (evenIm, ti));
        storeBins (x + 2 * (m - k - 7), reversed (_mm256_sub_ps (evenRe, tr)), reversed (_mm256_sub_ps (ti, evenIm)));
    }

    for (; k <= quarter; ++k)
        joinedBinPair (x, odd, k, m - k, cosines[k], sines[k]);
}

__attribute__ ((target ("avx2"), noinline)) void halfSizeBinsFromRealAvx2 (float* x, const float* cosines, const float* sines,
                                                                          int n) noexcept
{
    const int m = n / 2, quarter = n / 4;
    halfSizeBinZero (x, m);

    for (int k = pairsEightAtATime (x, cosines, sines, n, 1, HalfSizeBinPairs {}); k <= quarter; ++k)
        halfSizeBinPair (x, k, m - k, cosines[k], sines[k]);
}
#endif
} // namespace

void realBinsFromHalfSizePlain (float* bins, const float* cosines, const float* sines, int n) noexcept
{
    const int m = n / 2, quarter = n / 4;
    realBinPair (bins, 0, 0, m, cosines[0], sines[0]);

    for (int k = 1; k <= quarter; ++k)
        realBinPair (bins, k, m - k, m - k, cosines[k], sines[k]);
}

void realBinsFromHalfSize (float* bins, const float* cosines, const float* sines, int n) noexcept
{
#if defined (MORVANE_HAND_WRITTEN_AVX2)
    // The processor's features are read once as the program loads; asking is a load and a test.
    if (__builtin_cpu_supports ("avx2"))
    {
        realBinsFromHalfSizeAvx2 (bins, cosines, sines, n);
        return;
    }
#endif

    realBinsFromHalfSizePlain (bins, cosines, sines, n);
}

void joinEvenAndOddBinsPlain (float* bins, const float* odd, const float* cosines, const float* sines, int n) noexcept
{
    const int m = n / 2, quarter = n / 4;

    for (int k = 0; k <= quarter; ++k)
        joinedBinPair (bins, odd, k, m - k, cosines[k], sines[k]);
}

void joinEvenAndOddBins (float* bins, const float* odd, const float* cosines, const float* sines, int n) noexcept
{
#if defined (MORVANE_HAND_WRITTEN_AVX2)
    if (__builtin_cpu_supports ("avx2"))
    {
        joinEvenAndOddBinsAvx2 (bins, odd, cosines, sines, n);
        return;
    }
#endif

    joinEvenAndOddBinsPlain (bins, odd, cosines, sines, n);
}

void halfSizeBinsFromRealPlain (float* bins, const float* cosines, const float* sines, int n) noexcept
{
    const int m = n / 2, quarter = n / 4;
    halfSizeBinZero (bins, m);

    for (int k = 1; k <= quarter; ++k)
        halfSizeBinPair (bins, k, m - k, cosines[k], sines[k]);
}

void halfSizeBinsFromReal (float* bins, const float* cosines, const float* sines, int n) noexcept
{
#if defined (MORVANE_HAND_WRITTEN_AVX2)
    if (__builtin_cpu_supports ("avx2"))
    {
        halfSizeBinsFromRealAvx2 (bins, cosines, sines, n);
        return;
    }
#endif

    halfSizeBinsFromRealPlain (bins, cosines, sines, n);
}
} // namespace dsp
