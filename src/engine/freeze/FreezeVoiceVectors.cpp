#include "engine/freeze/FreezeVoiceVectors.h"

#include "engine/freeze/UnitHash.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#if defined (__SSE2__)
 #include <immintrin.h>
#endif

// The vector passes stay functions of their own: inlined into a large caller, the compiler loses their
// restrict qualifiers and inlining budget, and falls back to scalar code.
// ThreadSanitizer instruments the resolvers that pick a clone, and they run while the program loads, before
// its runtime has started: a ThreadSanitizer build keeps the default code alone.
#if defined (__GNUC__) && ! defined (__clang__) && defined (__x86_64__) && defined (__linux__) && ! defined (__SANITIZE_THREAD__)
 // Also built for AVX-512 and AVX2, picked at load time. Every lane computes what the default code computes
 // (the build keeps products and sums apart, without fused multiply-adds): every machine has the same values.
 #define vectorPass __attribute__ ((noinline, target_clones ("avx512f", "avx2", "default")))
#elif defined (__GNUC__)
 #define vectorPass __attribute__ ((noinline))
#elif defined (_MSC_VER)
 #define vectorPass __declspec (noinline)
#else
 #define vectorPass
#endif

namespace freezevectors
{
/** Σ a b with independent partial sums, so that the compiler can keep them in vector lanes. */
vectorPass double dotProduct (const float* a, const float* b, int count) noexcept
{
    // Four vectors of sums, so that each addition need not wait for the one before.
    constexpr int lanes = 32;
    float partial[lanes] = {};
    int i = 0;

    for (; i + lanes <= count; i += lanes)
        for (int l = 0; l < lanes; ++l)
            partial[l] += a[i + l] * b[i + l];

    double sum = 0;
    for (; i < count; ++i)
        sum += (double) a[i] * b[i];

    for (float p : partial)
        sum += p;

    return sum;
}

/** Σ (x × scale)², summed lane by lane as dotProduct sums the squares of the scaled samples. */
vectorPass double scaledSumOfSquares (const float* x, float scale, int count) noexcept
{
    constexpr int lanes = 32;
    float partial[lanes] = {};
    int i = 0;

    for (; i + lanes <= count; i += lanes)
    {
        for (int l = 0; l < lanes; ++l)
        {
            const float v = x[i + l] * scale;
            partial[l] += v * v;
        }
    }

    double sum = 0;
    for (; i < count; ++i)
    {
        const float v = x[i] * scale;
        sum += (double) v * v;
    }

    for (float p : partial)
        sum += p;

    return sum;
}

vectorPass void scaleWindow (float* __restrict out, const float* __restrict x, float scale, float gain,
                             const float* __restrict window, int count) noexcept
{
    for (int j = 0; j < count; ++j)
        out[j] = x[j] * scale * gain * window[j];
}

vectorPass void scaleWindowAdd (float* __restrict out, const float* __restrict x, float scale, float gain,
                                const float* __restrict window, const float* __restrict add, int count) noexcept
{
    for (int j = 0; j < count; ++j)
        out[j] = x[j] * scale * gain * window[j] + add[j];
}

/** Energy of a spectrum over the bins that the inverse transform keeps (1 … n − 1). */
double spectrumEnergy (const Complex* spectrum, int n) noexcept
{
    return n > 1 ? sumOfSquares (reinterpret_cast<const float*> (spectrum + 1), 2 * (n - 1)) : 0.0;
}

namespace
{
/** The seven bin weights of kernels `from` … `to` − 1 (see addKernels). The general form takes the bins whose
    denominator (nearly) vanishes; the plain form leaves them out and returns whether any kernel had one, in
    which case its weights are not to be used. Elsewhere the plain form's weights are the general form's to the
    bit: there the blends by 0 and 1 it leaves out multiply by 1 and add ±0 to values that are never 0. */
template <bool general>
alwaysInline bool kernelWeightsOf (const float* __restrict centre, const int* __restrict peak, int from, int to,
                                   float* __restrict w0, float* __restrict w1, float* __restrict w2, float* __restrict w3,
                                   float* __restrict w4, float* __restrict w5, float* __restrict w6) noexcept
{
    int anySingular = 0;

    for (int i = from; i < to; ++i)
    {
        const int whole = fastmath::floorSmall (centre[i]);
        const float u = centre[i] - (float) whole;
        const float cosine = fastmath::cosineOfHalfTurn (pi * u);
        const int parity = (whole + peak[i]) & 1;
        const float scaled = (1.0f - 2.0f * (float) parity) * cosine;

        // κ(o) = cos (π o) / (1 − 4 o²) at o = m − u, and π/4 where the denominator vanishes; with the
        // sign of the bin's distance from the peak bin, (−1)^(whole + m − peak). The seven reciprocals
        // come from one division of the product of the denominators.
        float denominator[7], singular[7], prefix[7], reciprocal[7];

        for (int m = 0; m < 7; ++m)
        {
            const float o = (float) (m - 3) - u;
            const float d = 1.0f - 4.0f * o * o;

            if constexpr (general)
            {
                singular[m] = blend (std::abs (d) < 0.001f);
                denominator[m] = d * (1.0f - singular[m]) + singular[m];
            }
            else
            {
                // o = −u and 1 − u: u lies within (−0.25, 1) (floorSmall rounds at most a quarter of a bin up), so
                // the other bins' |o| stay above 0.75.
                if (m == 3 || m == 4)
                    anySingular |= (int) (std::abs (d) < 0.001f);

                denominator[m] = d;
            }

            prefix[m] = m > 0 ? prefix[m - 1] * denominator[m] : denominator[m];
        }

        float inverse = 1.0f / prefix[6];

        for (int m = 6; m > 0; --m)
        {
            reciprocal[m] = inverse * prefix[m - 1];
            inverse *= denominator[m];
        }

        reciprocal[0] = inverse;

        const auto weight = [&] (int m)
        {
            if constexpr (general)
            {
                const float special = (pi / 4.0f) * (1.0f - 2.0f * (float) ((parity + m + 1) & 1));
                return scaled * reciprocal[m] * (1.0f - singular[m]) + special * singular[m];
            }
            else
            {
                return scaled * reciprocal[m];
            }
        };

        // The bin 3 below belongs to the kernel only when the centre is a whole bin.
        w0[i] = weight (0) * blend (u == 0.0f);
        w1[i] = weight (1);
        w2[i] = weight (2);
        w3[i] = weight (3);
        w4[i] = weight (4);
        w5[i] = weight (5);
        w6[i] = weight (6);
    }

    return anySingular != 0;
}
} // namespace

/** The seven bin weights of each kernel (see addKernels), as vector code over the kernels. */
vectorPass void computeKernelWeights (const float* __restrict centre, const int* __restrict peak, int count,
                                      float* __restrict w0, float* __restrict w1, float* __restrict w2, float* __restrict w3,
                                      float* __restrict w4, float* __restrict w5, float* __restrict w6) noexcept
{
    // A denominator vanishes only for a centre within 0.00025 of a half bin: the kernels go in groups, each
    // group in the plain form, and again in the general one where a kernel of it needs that.
    constexpr int group = 32;

    for (int from = 0; from < count; from += group)
    {
        const int to = std::min (count, from + group);

        if (kernelWeightsOf<false> (centre, peak, from, to, w0, w1, w2, w3, w4, w5, w6))
            kernelWeightsOf<true> (centre, peak, from, to, w0, w1, w2, w3, w4, w5, w6);
    }
}

namespace
{
/** Σ κ² over a unit kernel's bins, κ(o) = cos (π o) / (1 − 4 o²) (π/4 where the denominator vanishes), for
    centres u = j / steps above a whole bin, from the bins 2 below to 3 above (o = m − 3 − u, m = 1 … 6);
    at a whole bin the bin 3 below belongs to the kernel too. Made once when the program loads. */
struct KernelEnergyTable
{
    static constexpr int steps = 1024;
    std::array<float, steps + 2> offBin {};
    float atWholeBin = 0.0f;

    static double kappaSquared (double o) noexcept
    {
        const double d = 1.0 - 4.0 * o * o;
        const double kappa = std::abs (d) < 1.0e-12 ? 0.25 * juce::MathConstants<double>::pi
                                                    : std::cos (juce::MathConstants<double>::pi * o) / d;
        return kappa * kappa;
    }

    KernelEnergyTable()
    {
        for (int j = 0; j <= steps + 1; ++j)
        {
            const double u = (double) j / steps;
            double sum = 0.0;
            for (int m = 1; m < 7; ++m)
                sum += kappaSquared ((double) (m - 3) - u);
            offBin[(size_t) j] = (float) sum;
        }

        atWholeBin = (float) (offBin[0] + kappaSquared (-3.0));
    }
};

const KernelEnergyTable kernelEnergyTable;

/** Adds one kernel's seven weighted bins from bin `first` on to a spectrum (interleaved complex bins 0 … n),
    within bins 1 … n − 1. */
alwaysInline void addKernel (float* z, int n, int first, const float (&weights)[7], float re, float im) noexcept
{
    // Partials not rebuilt (and twins not made) come with no value: nothing to add.
    if (re == 0.0f && im == 0.0f)
        return;

    if (first >= 1 && first + 7 <= n)
    {
        float* bins = z + 2 * first;

        // Neighbouring kernels overlap, so each kernel reads bins the previous ones have just written. The
        // processor hands a store on to a load of the same bytes at once, but a load straddling stores
        // of another width or offset waits until they reach the cache: every bin is read and written as one
        // 8-byte piece.
#if defined (__SSE2__)
        const __m128 value = _mm_setr_ps (re, im, re, im);

        for (int m = 0; m < 7; ++m)
        {
            auto* bin = reinterpret_cast<__m64*> (bins + 2 * m);
            const __m128 sum = _mm_add_ps (_mm_loadl_pi (_mm_setzero_ps(), bin), _mm_mul_ps (_mm_set1_ps (weights[m]), value));
            _mm_storel_pi (bin, sum);
        }
#else
        for (int m = 0; m < 7; ++m)
        {
            bins[2 * m] += weights[m] * re;
            bins[2 * m + 1] += weights[m] * im;
        }
#endif
    }
    else
    {
        for (int m = 0; m < 7; ++m)
        {
            const int x = first + m;

            if (x >= 1 && x <= n - 1)
            {
                z[2 * x] += weights[m] * re;
                z[2 * x + 1] += weights[m] * im;
            }
        }
    }
}

/** Adds one kernel's seven weighted bins from bin `first` on to a pair of spectra held side by side (four floats
    a bin: the first spectrum's re and im, then the second's), with the values (re, im) and (otherRe, otherIm),
    within bins 1 … n − 1. Each bin of both is one 16-byte piece, read and written whole (see addKernel). A
    spectrum whose value is 0 is left as it is, as addKernel leaves it. */
alwaysInline void addKernelPair (float* pairs, int n, int first, const float (&weights)[7], float re, float im, float otherRe,
                                 float otherIm) noexcept
{
    const bool none = re == 0.0f && im == 0.0f, otherNone = otherRe == 0.0f && otherIm == 0.0f;

    if (none && otherNone)
        return;

#if defined (__SSE2__)
    if (! none && ! otherNone && first >= 1 && first + 7 <= n)
    {
        const __m128 value = _mm_setr_ps (re, im, otherRe, otherIm);
        float* bins = pairs + 4 * first;

        for (int m = 0; m < 7; ++m)
            _mm_storeu_ps (bins + 4 * m, _mm_add_ps (_mm_loadu_ps (bins + 4 * m), _mm_mul_ps (_mm_set1_ps (weights[m]), value)));

        return;
    }
#endif

    // At the ends of the spectrum, or with one value 0: each spectrum as addKernel adds it.
    for (int m = 0; m < 7; ++m)
    {
        const int x = first + m;

        if (x < 1 || x > n - 1)
            continue;

        float* bin = pairs + 4 * x;

        if (! none)
        {
            bin[0] += weights[m] * re;
            bin[1] += weights[m] * im;
        }

        if (! otherNone)
        {
            bin[2] += weights[m] * otherRe;
            bin[3] += weights[m] * otherIm;
        }
    }
}

/** Kernel i (weights w[0 … 6][i]) as addKernel adds it: for the kernels at the spectrum's ends, kept out of
    the scatter loop so that their preparation does not weigh on every kernel. */
[[gnu::noinline, gnu::cold]] void addKernelAtEdge (float* z, int n, int first, const float* const (&w)[7], int i, float re, float im) noexcept
{
    const float weights[7] = { w[0][i], w[1][i], w[2][i], w[3][i], w[4][i], w[5][i], w[6][i] };
    addKernel (z, n, first, weights, re, im);
}

/** Kernel i (weights w[0 … 6][i]) as addKernelPair adds it, for the same kernels. */
[[gnu::noinline, gnu::cold]] void addKernelPairAtEdge (float* pairs, int n, int first, const float* const (&w)[7], int i, float re, float im,
                                                       float otherRe, float otherIm) noexcept
{
    const float weights[7] = { w[0][i], w[1][i], w[2][i], w[3][i], w[4][i], w[5][i], w[6][i] };
    addKernelPair (pairs, n, first, weights, re, im, otherRe, otherIm);
}
} // namespace

/** Adds each kernel's seven weighted bins to the spectrum (z: interleaved complex bins 0 … n). */
vectorPass void scatterKernels (float* __restrict z, int n, const float* __restrict centre, const float* __restrict valueRe,
                                const float* __restrict valueIm, int count, const float* __restrict w0, const float* __restrict w1,
                                const float* __restrict w2, const float* __restrict w3, const float* __restrict w4,
                                const float* __restrict w5, const float* __restrict w6) noexcept
{
    const float* const w[7] = { w0, w1, w2, w3, w4, w5, w6 };

    for (int i = 0; i < count; ++i)
    {
        const float re = valueRe[i], im = valueIm[i];
        const int first = fastmath::floorSmall (centre[i]) - 3;

#if defined(__SSE2__)
        // Most kernels lie inside the spectrum: added here, in the loop, as addKernel adds them.
        const __m128 value = _mm_setr_ps (re, im, re, im);

        if ((_mm_movemask_ps (_mm_cmpneq_ps (value, _mm_setzero_ps())) & 3) == 0)
            continue;

        if (first >= 1 && first + 7 <= n)
        {
            auto* bins = reinterpret_cast<__m64*> (z + 2 * first);

            for (int m = 0; m < 7; ++m)
                _mm_storel_pi (bins + m, _mm_add_ps (_mm_loadl_pi (_mm_setzero_ps(), bins + m), _mm_mul_ps (_mm_set1_ps (w[m][i]), value)));

            continue;
        }
#endif

        addKernelAtEdge (z, n, first, w, i, re, im);
    }
}

/** Adds each kernel's seven weighted bins to a pair of spectra held bin by bin side by side (see the header). */
vectorPass void scatterKernelPairs (float* __restrict pairs, int n, const float* __restrict centre, const float* __restrict values,
                                    int count, const float* __restrict w0, const float* __restrict w1, const float* __restrict w2,
                                    const float* __restrict w3, const float* __restrict w4, const float* __restrict w5,
                                    const float* __restrict w6) noexcept
{
    const float* const w[7] = { w0, w1, w2, w3, w4, w5, w6 };

    for (int i = 0; i < count; ++i)
    {
        const float* value4 = values + 4 * i;
        const int first = fastmath::floorSmall (centre[i]) - 3;

#if defined(__SSE2__)
        // Most kernels lie inside the spectrum: added here, as addKernelPair adds them.
        const __m128 value = _mm_loadu_ps (value4);
        const int valued = _mm_movemask_ps (_mm_cmpneq_ps (value, _mm_setzero_ps())); // bit j: part j is not ±0

        // Partials not rebuilt (and twins not made) come with no value in either: nothing to add.
        if (valued == 0)
            continue;

        if (first >= 1 && first + 7 <= n)
        {
            float* bins = pairs + 4 * first;

            if ((valued & 3) != 0 && (valued & 12) != 0)
            {
                for (int m = 0; m < 7; ++m)
                    _mm_storeu_ps (bins + 4 * m, _mm_add_ps (_mm_loadu_ps (bins + 4 * m), _mm_mul_ps (_mm_set1_ps (w[m][i]), value)));
            }
            else
            {
                // A value in one spectrum only: the other keeps its bins as they are (a sum with 0 would turn a
                // −0 into +0).
                const __m128 taken = (valued & 3) != 0 ? _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0))
                                                       : _mm_castsi128_ps (_mm_setr_epi32 (0, 0, -1, -1));

                for (int m = 0; m < 7; ++m)
                {
                    const __m128 bin = _mm_loadu_ps (bins + 4 * m);
                    const __m128 sum = _mm_add_ps (bin, _mm_mul_ps (_mm_set1_ps (w[m][i]), value));
                    _mm_storeu_ps (bins + 4 * m, _mm_or_ps (_mm_and_ps (taken, sum), _mm_andnot_ps (taken, bin)));
                }
            }

            continue;
        }
#endif

        addKernelPairAtEdge (pairs, n, first, w, i, value4[0], value4[1], value4[2], value4[3]);
    }
}

namespace
{
/** Moves each region of the residual by its partial's whole-bin step (see moveResidual), bin by bin over bins
    `first` … `end` − 1 from the region count before them, into one spectrum or, with `pairs`, into both spectra of
    a pair (see scatterKernelPairs). Returns the region count after them. */
template <bool pairs>
alwaysInline int moveResidualBins (const float* __restrict from, int n, const std::uint8_t* __restrict regionStart,
                                   const int* __restrict steps, float* __restrict to, int first, int end, int region) noexcept
{
    for (int k = first; k < end; ++k)
    {
        region += regionStart[k];

        // Most bins of a dense spectrum were cleared for its kernels: a bin of ±0 would add nothing to sums that
        // start at +0.
        std::uint64_t bits;
        std::memcpy (&bits, from + 2 * k, sizeof bits);

        if ((bits & 0x7FFFFFFF7FFFFFFFull) == 0)
            continue;

        const int t = steps[region];
        const int target = k + t;
        const int landing = (k >= 1) & (target >= 1) & (target < n) ? target : n;

        // Bins land where earlier bins may just have landed: read and written as one piece (see addKernel and
        // addKernelPair). An odd step turns the sign: the sign bit flipped, as a product by −1 does.
#if defined (__SSE2__)
        const __m128 turn = _mm_castsi128_ps (_mm_set1_epi32 ((int) ((std::uint32_t) (t & 1) << 31)));
        const __m128 value = _mm_xor_ps (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (from + 2 * k)), turn);

        if constexpr (pairs)
        {
            float* bin = to + 4 * landing;
            _mm_storeu_ps (bin, _mm_add_ps (_mm_loadu_ps (bin), _mm_movelh_ps (value, value)));
        }
        else
        {
            auto* bin = reinterpret_cast<__m64*> (to + 2 * landing);
            _mm_storel_pi (bin, _mm_add_ps (_mm_loadl_pi (_mm_setzero_ps(), bin), value));
        }
#else
        const float sign = 1.0f - 2.0f * (float) (t & 1);
        const float re = sign * from[2 * k], im = sign * from[2 * k + 1];

        for (int copy = 0; copy < (pairs ? 2 : 1); ++copy)
        {
            float* bin = to + (pairs ? 4 : 2) * landing + 2 * copy;
            bin[0] += re;
            bin[1] += im;
        }
#endif
    }

    return region;
}
} // namespace

/** Moves each region of the residual bin by bin (see the header). */
vectorPass void moveResidualScan (const float* __restrict from, int n, const std::uint8_t* __restrict regionStart,
                                  const int* __restrict steps, float* __restrict to, bool pairs) noexcept
{
    if (pairs)
        moveResidualBins<true> (from, n, regionStart, steps, to, 0, n, 0);
    else
        moveResidualBins<false> (from, n, regionStart, steps, to, 0, n, 0);
}

/** Copies samples as the analysis takes them, block by block, each block's squares summed as dotProduct sums
    them (see the header). */
vectorPass void copyUsableSummingBlocks (const float* __restrict in, float* __restrict out, int blockLength, int blocks,
                                         double* __restrict sums) noexcept
{
    constexpr int lanes = 32;

    for (int i = 0; i < blocks; ++i)
    {
        const float* from = in + i * blockLength;
        float* to = out + i * blockLength;
        float partial[lanes] = {};
        int j = 0;

        for (; j + lanes <= blockLength; j += lanes)
        {
            for (int l = 0; l < lanes; ++l)
            {
                const float x = usableSample (from[j + l]);
                to[j + l] = x;
                partial[l] += x * x;
            }
        }

        double sum = 0;
        for (; j < blockLength; ++j)
        {
            const float x = usableSample (from[j]);
            to[j] = x;
            sum += (double) x * x;
        }

        for (float p : partial)
            sum += p;

        sums[i] = sum;
    }
}

/** Multiplies a stretch of the analysis window by the flattening gain: the reference level over the
    level at each sample (linear from startLevel, by slope per block, from `origin`), within 0.001-16,
    or 1 where there is no level. */
vectorPass void flattenStretch (float* __restrict samples, int from, int to, float startLevel, float slope, int origin,
                                float inverseBlock, float reference) noexcept
{
    for (int j = from; j < to; ++j)
    {
        const float l = startLevel + slope * (((float) (j - origin) + 0.5f) * inverseBlock);
        const float limited = fastmath::limit (reference / fastmath::larger (l, 1.0e-30f), 0.001f, 16.0f);
        samples[j] *= fastmath::choose (l <= 1.0e-9f, 1.0f, limited);
    }
}

namespace
{
/** flattenWindowedStretch with the later samples in their own order or, `inHalves`, sorted into even and odd. */
template <bool inHalves>
alwaysInline void flattenWindowedStretchAs (float* __restrict samples, int from, int to, float startLevel, float slope, int origin,
                                            float inverseBlock, float reference, LaterWindow& laterWindow) noexcept
{
    constexpr int lanes = 32;
    const float* __restrict later = laterWindow.later;
    const float* __restrict window = laterWindow.window;
    float* __restrict y = laterWindow.windowedLater;
    float* __restrict odd = laterWindow.windowedLaterOdd;
    float partial[lanes];
    std::copy (laterWindow.lanes, laterWindow.lanes + lanes, partial);

    for (int i = from; i < to; i += lanes)
    {
        for (int l = 0; l < lanes; ++l)
        {
            const int j = i + l;
            const float level = startLevel + slope * (((float) (j - origin) + 0.5f) * inverseBlock);
            const float limited = fastmath::limit (reference / fastmath::larger (level, 1.0e-30f), 0.001f, 16.0f);
            const float flat = samples[j] * fastmath::choose (level <= 1.0e-9f, 1.0f, limited);
            samples[j] = flat;
            partial[l] += flat * window[j];

            if constexpr (! inHalves)
                y[j] = usableSample (later[j]) * window[j];
        }
    }

    // The later samples sorted as they are windowed, over the same stretch.
    if constexpr (inHalves)
    {
        for (int m = from / 2; m < to / 2; ++m)
        {
            y[m] = usableSample (later[2 * m]) * window[2 * m];
            odd[m] = usableSample (later[2 * m + 1]) * window[2 * m + 1];
        }
    }

    std::copy (partial, partial + lanes, laterWindow.lanes);
}
} // namespace

/** flattenStretch with the later window and the products summed in the same pass (see the header). */
vectorPass void flattenWindowedStretch (float* __restrict samples, int from, int to, float startLevel, float slope, int origin,
                                        float inverseBlock, float reference, LaterWindow& laterWindow) noexcept
{
    jassert (from % 32 == 0 && to % 32 == 0);

    if (laterWindow.windowedLaterOdd != nullptr)
        flattenWindowedStretchAs<true> (samples, from, to, startLevel, slope, origin, inverseBlock, reference, laterWindow);
    else
        flattenWindowedStretchAs<false> (samples, from, to, startLevel, slope, origin, inverseBlock, reference, laterWindow);
}

double laneTotal (const float (&lanes)[32]) noexcept
{
    double sum = 0;
    for (float p : lanes)
        sum += p;

    return sum;
}

/** x = (flat − mean) × window. */
vectorPass void windowFrame (const float* __restrict flat, const float* __restrict window, float mean, int count,
                             float* __restrict x) noexcept
{
    for (int j = 0; j < count; ++j)
        x[j] = (flat[j] - mean) * window[j];
}

/** windowFrame's values, the even samples first and the odd ones after them. */
vectorPass void windowFrameInHalves (const float* __restrict flat, const float* __restrict window, float mean, int count,
                                     float* __restrict x) noexcept
{
    const int half = count / 2;
    float* __restrict odd = x + half;

    for (int m = 0; m < half; ++m)
    {
        x[m] = (flat[2 * m] - mean) * window[2 * m];
        odd[m] = (flat[2 * m + 1] - mean) * window[2 * m + 1];
    }
}

/** |X|² of the bins 0 … n and the largest, with the spectrum's energy summed as dotProduct sums the squares of
    the floats of bins 1 … n − 1: each float of a group of 32 in its own lane, the floats after the last whole
    group in double, then the lanes in order. The squares serve both. */
vectorPass float powersOf (const float* __restrict spectrum, int n, float* __restrict power, double& energy) noexcept
{
    constexpr int lanes = 32, binsPerGroup = lanes / 2;
    float sums[lanes] = {};
    float loudest[binsPerGroup] = {};
    const int groups = n > 1 ? (n - 1) / binsPerGroup : 0;
    const float* floats = spectrum + 2;

    for (int g = 0; g < groups; ++g)
    {
        const float* group = floats + lanes * g;
        float squares[lanes];

        for (int l = 0; l < lanes; ++l)
        {
            squares[l] = group[l] * group[l];
            sums[l] += squares[l];
        }

        for (int b = 0; b < binsPerGroup; ++b)
        {
            const float p = squares[2 * b] + squares[2 * b + 1];
            power[1 + binsPerGroup * g + b] = p;
            loudest[b] = p > loudest[b] ? p : loudest[b];
        }
    }

    double sum = 0;
    for (int i = lanes * groups; i < 2 * (n - 1); ++i)
        sum += (double) floats[i] * floats[i];

    for (float l : sums)
        sum += l;

    energy = n > 1 ? sum : 0.0;

    // Bin 0 and the bins after the last whole group.
    float result = 0.0f;

    for (int k = 0; k <= n; k = k == 0 ? 1 + binsPerGroup * groups : k + 1)
    {
        power[k] = spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1];
        result = fastmath::larger (power[k], result);
    }

    for (const float l : loudest)
        result = fastmath::larger (l, result);

    return result;
}

namespace
{
/** Turns bins `first` … count − 1 (see turnRegions), from the running counts at `first`. */
alwaysInline void turnRegionsFrom (const float* from, float* to, const std::uint8_t* __restrict regionStart,
                                   const int* __restrict cleared, const float* __restrict turnRe, const float* __restrict turnIm,
                                   int first, int count, int region, int depth) noexcept
{
    for (int b = first; b < count; ++b)
    {
        region += regionStart[b];
        depth += cleared[b];
        const float keep = blend (depth <= 0);
        const float turnOfRegionRe = keep * turnRe[region], turnOfRegionIm = keep * turnIm[region];
        const float re = from[2 * b], im = from[2 * b + 1];
        to[2 * b] = re * turnOfRegionRe - im * turnOfRegionIm;
        to[2 * b + 1] = re * turnOfRegionIm + im * turnOfRegionRe;
    }
}

#if defined (__GNUC__) && ! defined (__clang__) && defined (__x86_64__) && defined (__linux__) && ! defined (__SANITIZE_THREAD__)
 #define MORVANE_HAND_WRITTEN_AVX2 1

/** Running sums of eight lanes, plus the sum before them. */
__attribute__ ((target ("avx2"), always_inline)) inline __m256i runningSum (__m256i x, __m256i before) noexcept
{
    x = _mm256_add_epi32 (x, _mm256_slli_si256 (x, 4));
    x = _mm256_add_epi32 (x, _mm256_slli_si256 (x, 8));
    const __m256i lowTotal = _mm256_shuffle_epi32 (x, 0xFF);
    x = _mm256_add_epi32 (x, _mm256_permute2x128_si256 (lowTotal, lowTotal, 0x08)); // the low half's total to the high half
    return _mm256_add_epi32 (x, before);
}

/** Eight bins at a time: the running counts as vectors, the turns fetched by gathers (which the compiler
    does not choose on its own), and the same products and sums as the plain loop: (re, im) × tr and
    (im, re) × ti, subtracted in the real lanes and added in the imaginary ones. */
__attribute__ ((target ("avx2"), noinline)) void turnRegionsAvx2 (const float* from, float* to, const std::uint8_t* __restrict regionStart,
                                                                  const int* __restrict cleared, const float* __restrict turnRe,
                                                                  const float* __restrict turnIm, int count) noexcept
{
    const __m256 one = _mm256_set1_ps (1.0f);
    const __m256i last = _mm256_set1_epi32 (7);
    __m256i regionBefore = _mm256_setzero_si256(), depthBefore = _mm256_setzero_si256();
    int b = 0;

    for (; b + 8 <= count; b += 8)
    {
        const __m256i starts = _mm256_cvtepu8_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (regionStart + b)));
        const __m256i region = runningSum (starts, regionBefore);
        const __m256i depth = runningSum (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (cleared + b)), depthBefore);
        regionBefore = _mm256_permutevar8x32_epi32 (region, last);
        depthBefore = _mm256_permutevar8x32_epi32 (depth, last);
        const float* bins = from + 2 * b;
        float* out = to + 2 * b;

        // Eight cleared bins, as most bins of a dense spectrum are: 0 without fetching their turns.
        const __m256i clearedBins = _mm256_cmpgt_epi32 (depth, _mm256_setzero_si256());

        if (_mm256_movemask_ps (_mm256_castsi256_ps (clearedBins)) == 0xFF)
        {
            _mm256_storeu_ps (out, _mm256_setzero_ps());
            _mm256_storeu_ps (out + 8, _mm256_setzero_ps());
            continue;
        }

        const __m256 keep = _mm256_andnot_ps (_mm256_castsi256_ps (clearedBins), one);
        const __m256 tr = _mm256_mul_ps (keep, _mm256_i32gather_ps (turnRe, region, 4));
        const __m256 ti = _mm256_mul_ps (keep, _mm256_i32gather_ps (turnIm, region, 4));

        // Each turn twice, for the real and imaginary lanes of its bin, in bin order.
        const __m256 trLow = _mm256_unpacklo_ps (tr, tr), trHigh = _mm256_unpackhi_ps (tr, tr);
        const __m256 tiLow = _mm256_unpacklo_ps (ti, ti), tiHigh = _mm256_unpackhi_ps (ti, ti);
        const __m256 tr0 = _mm256_permute2f128_ps (trLow, trHigh, 0x20), tr1 = _mm256_permute2f128_ps (trLow, trHigh, 0x31);
        const __m256 ti0 = _mm256_permute2f128_ps (tiLow, tiHigh, 0x20), ti1 = _mm256_permute2f128_ps (tiLow, tiHigh, 0x31);

        const __m256 z0 = _mm256_loadu_ps (bins), z1 = _mm256_loadu_ps (bins + 8);
        const __m256 swapped0 = _mm256_permute_ps (z0, 0xB1), swapped1 = _mm256_permute_ps (z1, 0xB1);
        _mm256_storeu_ps (out, _mm256_addsub_ps (_mm256_mul_ps (z0, tr0), _mm256_mul_ps (swapped0, ti0)));
        _mm256_storeu_ps (out + 8, _mm256_addsub_ps (_mm256_mul_ps (z1, tr1), _mm256_mul_ps (swapped1, ti1)));
    }

    turnRegionsFrom (from, to, regionStart, cleared, turnRe, turnIm, b, count, _mm256_cvtsi256_si32 (regionBefore),
                     _mm256_cvtsi256_si32 (depthBefore));
}
#endif
} // namespace

/** Turns each bin by its region's turn, or by 0 where it is cleared (see the header). */
void turnRegions (const float* from, float* to, const std::uint8_t* __restrict regionStart, const int* __restrict cleared,
                  const float* __restrict turnRe, const float* __restrict turnIm, int count) noexcept
{
#if defined (MORVANE_HAND_WRITTEN_AVX2)
    // The processor's features are read once as the program loads; asking is a load and a test.
    if (__builtin_cpu_supports ("avx2"))
    {
        turnRegionsAvx2 (from, to, regionStart, cleared, turnRe, turnIm, count);
        return;
    }
#endif

    turnRegionsFrom (from, to, regionStart, cleared, turnRe, turnIm, 0, count, 0, 0);
}

namespace
{
#if defined (MORVANE_HAND_WRITTEN_AVX2)
/** moveResidualBins eight bins at a time: eight cleared bins (most of a dense spectrum) only count their region
    starts, and eight bins of one region whose landings all lie inside 1 … n − 1 land side by side as two vectors
    (four for a pair), each landing bin taking one sum, in the same order as bin by bin. Bins of ±0 are added
    there instead of skipped: the sums start at +0 and so are never −0, and x + (±0) is x for every other x. The
    rest (a region starting inside the eight, landings at the ends) goes bin by bin. */
template <bool pairs>
__attribute__ ((target ("avx2"), noinline)) void moveResidualAvx2 (const float* __restrict from, int n,
                                                                   const std::uint8_t* __restrict regionStart,
                                                                   const int* __restrict steps, float* __restrict to) noexcept
{
    const __m256i magnitudeBits = _mm256_set1_epi32 (0x7FFFFFFF);
    int region = 0;
    int k = 0;

    for (; k + 8 <= n; k += 8)
    {
        std::uint64_t starts; // eight region-start marks of 0 or 1
        std::memcpy (&starts, regionStart + k, sizeof starts);
        const __m256 z0 = _mm256_loadu_ps (from + 2 * k), z1 = _mm256_loadu_ps (from + 2 * k + 8);

        if (_mm256_testz_si256 (_mm256_castps_si256 (_mm256_or_ps (z0, z1)), magnitudeBits))
        {
            region += __builtin_popcountll (starts);
            continue;
        }

        const int t = steps[region + (int) (starts & 0xFFu)];
        const int target = k + t;

        if ((starts >> 8) != 0 || k < 1 || target < 1 || target + 8 > n)
        {
            region = moveResidualBins<pairs> (from, n, regionStart, steps, to, k, k + 8, region);
            continue;
        }

        region += (int) (starts & 0xFFu);
        const __m256 turn = _mm256_castsi256_ps (_mm256_set1_epi32 ((int) ((std::uint32_t) (t & 1) << 31)));
        const __m256 v0 = _mm256_xor_ps (z0, turn), v1 = _mm256_xor_ps (z1, turn);

        if constexpr (pairs)
        {
            // Each bin's (re, im) twice: the bins as 64-bit lanes, each lane doubled in place.
            float* bins = to + 4 * target;
            const __m256d d0 = _mm256_castps_pd (v0), d1 = _mm256_castps_pd (v1);
            const __m256 twice[4] = { _mm256_castpd_ps (_mm256_permute4x64_pd (d0, 0x50)),
                                      _mm256_castpd_ps (_mm256_permute4x64_pd (d0, 0xFA)),
                                      _mm256_castpd_ps (_mm256_permute4x64_pd (d1, 0x50)),
                                      _mm256_castpd_ps (_mm256_permute4x64_pd (d1, 0xFA)) };

            for (int part = 0; part < 4; ++part)
                _mm256_storeu_ps (bins + 8 * part, _mm256_add_ps (_mm256_loadu_ps (bins + 8 * part), twice[part]));
        }
        else
        {
            float* bins = to + 2 * target;
            _mm256_storeu_ps (bins, _mm256_add_ps (_mm256_loadu_ps (bins), v0));
            _mm256_storeu_ps (bins + 8, _mm256_add_ps (_mm256_loadu_ps (bins + 8), v1));
        }
    }

    moveResidualBins<pairs> (from, n, regionStart, steps, to, k, n, region);
}
#endif

/** moveResidual's two forms: eight bins at a time where the processor allows, else bin by bin. */
template <bool pairs>
void moveResidualAs (const float* from, int n, const std::uint8_t* regionStart, const int* steps, float* to) noexcept
{
#if defined (MORVANE_HAND_WRITTEN_AVX2)
    if (__builtin_cpu_supports ("avx2"))
    {
        moveResidualAvx2<pairs> (from, n, regionStart, steps, to);
        return;
    }
#endif

    moveResidualScan (from, n, regionStart, steps, to, pairs);
}
} // namespace

/** Moves each region of the residual by its partial's whole-bin step (see the header). */
void moveResidual (const float* __restrict from, int n, const std::uint8_t* __restrict regionStart,
                   const int* __restrict steps, float* __restrict to) noexcept
{
    moveResidualAs<false> (from, n, regionStart, steps, to);
}

/** The same into both spectra of a pair. */
void moveResidualToPairs (const float* __restrict from, int n, const std::uint8_t* __restrict regionStart,
                          const int* __restrict steps, float* __restrict pairs) noexcept
{
    moveResidualAs<true> (from, n, regionStart, steps, pairs);
}

namespace
{
/** A power's bits: powers are never negative, and non-negative floats order as their bit patterns do, so
    comparing them as integers keeps running minima in integer registers, without branches. */
alwaysInline std::int32_t powerBits (const float* power, int k) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, power + k, sizeof bits);
    return bits;
}

/** The quietest bin of bins first … end − 1 (the first of equals), one at a time. */
alwaysInline int quietestInGap (const float* power, int first, int end) noexcept
{
    int quietest = first;
    std::int32_t quietestBits = powerBits (power, first);

    for (int k = first + 1; k < end; ++k)
    {
        const std::int32_t p = powerBits (power, k);
        const bool quieter = p < quietestBits;
        quietest = quieter ? k : quietest;
        quietestBits = quieter ? p : quietestBits;
    }

    return quietest;
}

#if defined (MORVANE_HAND_WRITTEN_AVX2)
/** peaksAndRegions in two passes: the peaks sixteen bins at a time, packed by the processor's compress, then
    each gap between two peaks searched for its quietest bin. A finite spectrum's powers are never NaN, so every
    gap's first bin is below the scan's "loudest" mark and the search finds what the plain scan notes. */
__attribute__ ((target ("avx512f"), noinline)) int peaksAndRegionsAvx512 (const float* power, int n, std::int32_t thresholdBits,
                                                                          int* peaks, int* bounds) noexcept
{
    const auto* bits = reinterpret_cast<const char*> (power);
    const __m512i threshold = _mm512_set1_epi32 (thresholdBits);
    const __m512i lanes = _mm512_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    int count = 0;
    int k = 1;

    for (; k + 16 <= n; k += 16)
    {
        const __m512i below = _mm512_loadu_si512 (bits + 4 * (k - 1));
        const __m512i here = _mm512_loadu_si512 (bits + 4 * k);
        const __m512i above = _mm512_loadu_si512 (bits + 4 * (k + 1));
        const __mmask16 peak = _mm512_cmpgt_epi32_mask (here, below) & _mm512_cmpge_epi32_mask (here, above)
                               & _mm512_cmpgt_epi32_mask (here, threshold);
        // Packed in a register and stored under a mask: a compress straight into memory is slow on some processors.
        const int found = __builtin_popcount ((unsigned) peak);
        const __m512i packed = _mm512_maskz_compress_epi32 (peak, _mm512_add_epi32 (_mm512_set1_epi32 (k), lanes));
        _mm512_mask_storeu_epi32 (peaks + count, (__mmask16) ((1u << found) - 1u), packed);
        count += found;
    }

    for (; k < n; ++k)
    {
        const std::int32_t p = powerBits (power, k);
        peaks[count] = k;
        count += (int) ((powerBits (power, k - 1) < p) & (p >= powerBits (power, k + 1)) & (p > thresholdBits));
    }

    // The gaps of noise are a few bins: gaps of up to four bins are searched sixteen at a time, their first four
    // bins gathered, the bins past a gap made as loud as can be, and the first of equals kept; longer gaps, and
    // gaps whose four bins would pass bin n, are searched one at a time.
    const __m512i loudest = _mm512_set1_epi32 (std::numeric_limits<std::int32_t>::max());
    const __m512i one = _mm512_set1_epi32 (1), longestGathered = _mm512_set1_epi32 (4), lastFirst = _mm512_set1_epi32 (n - 3);

    for (int i = 1; i < count; i += 16)
    {
        const auto inCount = (__mmask16) (count - i >= 16 ? 0xFFFFu : (1u << (count - i)) - 1u);
        const __m512i first = _mm512_add_epi32 (_mm512_maskz_loadu_epi32 (inCount, peaks + i - 1), one);
        const __m512i length = _mm512_sub_epi32 (_mm512_maskz_loadu_epi32 (inCount, peaks + i), first);
        const __mmask16 gathered = inCount & _mm512_cmple_epi32_mask (length, longestGathered) & _mm512_cmple_epi32_mask (first, lastFirst);
        __m512i quietest = first;
        __m512i quietestBits = _mm512_mask_i32gather_epi32 (loudest, gathered, first, power, 4);

        for (int j = 1; j < 4; ++j)
        {
            const __m512i bin = _mm512_add_epi32 (first, _mm512_set1_epi32 (j));
            const __mmask16 beyond = _mm512_cmple_epi32_mask (length, _mm512_set1_epi32 (j));
            const __m512i p = _mm512_mask_mov_epi32 (_mm512_mask_i32gather_epi32 (loudest, gathered, bin, power, 4), beyond, loudest);
            const __mmask16 quieter = _mm512_cmplt_epi32_mask (p, quietestBits);
            quietest = _mm512_mask_mov_epi32 (quietest, quieter, bin);
            quietestBits = _mm512_mask_mov_epi32 (quietestBits, quieter, p);
        }

        _mm512_mask_storeu_epi32 (bounds + i - 1, gathered, quietest);

        for (unsigned rest = (unsigned) (inCount & ~gathered); rest != 0; rest &= rest - 1)
            bounds[i - 1 + __builtin_ctz (rest)] = quietestInGap (power, peaks[i - 1 + __builtin_ctz (rest)] + 1,
                                                                  peaks[i + __builtin_ctz (rest)]);
    }

    if (count > 0)
        bounds[count - 1] = n + 1;

    return count;
}
#endif
} // namespace

/** peaksAndRegions in one branch-free scan: the quietest bin since the last peak is noted whenever a peak is
    found, at the new peak's index, and the notes are moved down by one at the end. */
int peaksAndRegionsScan (const float* power, int n, float threshold, int* peaks, int* bounds) noexcept
{
    std::int32_t thresholdBits;
    std::memcpy (&thresholdBits, &threshold, sizeof thresholdBits);
    constexpr std::int32_t loudestBits = std::numeric_limits<std::int32_t>::max();
    int count = 0;
    int quietest = 1;
    std::int32_t quietestBits = loudestBits;

    for (int k = 1; k < n; ++k)
    {
        const std::int32_t p = powerBits (power, k);
        const bool peak = (powerBits (power, k - 1) < p) & (p >= powerBits (power, k + 1)) & (p > thresholdBits);
        peaks[count] = k;
        bounds[count] = quietest;
        count += (int) peak;

        const bool quieter = p < quietestBits;
        quietest = quieter ? k : quietest;
        quietestBits = quieter ? p : quietestBits;
        quietestBits = peak ? loudestBits : quietestBits;
    }

    if (count > 0)
    {
        // Region i ends where the quietest bin before peak i + 1 was noted.
        std::copy (bounds + 1, bounds + count, bounds);
        bounds[count - 1] = n + 1;
    }

    return count;
}

int peaksAndRegions (const float* power, int n, float threshold, int* peaks, int* bounds) noexcept
{
#if defined (MORVANE_HAND_WRITTEN_AVX2)
    if (__builtin_cpu_supports ("avx512f"))
    {
        std::int32_t thresholdBits;
        std::memcpy (&thresholdBits, &threshold, sizeof thresholdBits);
        return peaksAndRegionsAvx512 (power, n, thresholdBits, peaks, bounds);
    }
#endif

    return peaksAndRegionsScan (power, n, threshold, peaks, bounds);
}

namespace
{
#if defined (MORVANE_HAND_WRITTEN_AVX2)
__attribute__ ((target ("avx2"), noinline)) void runningSumsAvx2 (int* __restrict values, int count) noexcept
{
    const __m256i last = _mm256_set1_epi32 (7);
    __m256i before = _mm256_setzero_si256();
    int b = 0;

    for (; b + 8 <= count; b += 8)
    {
        auto* group = reinterpret_cast<__m256i*> (values + b);
        const __m256i sums = runningSum (_mm256_loadu_si256 (group), before);
        _mm256_storeu_si256 (group, sums);
        before = _mm256_permutevar8x32_epi32 (sums, last);
    }

    for (int sum = _mm256_cvtsi256_si32 (before); b < count; ++b)
        values[b] = sum += values[b];
}
#endif
} // namespace

/** Replaces each value by the sum of it and all before it. */
void runningSums (int* values, int count) noexcept
{
#if defined (MORVANE_HAND_WRITTEN_AVX2)
    if (__builtin_cpu_supports ("avx2"))
    {
        runningSumsAvx2 (values, count);
        return;
    }
#endif

    for (int b = 1; b < count; ++b)
        values[b] += values[b - 1];
}

namespace
{
/** The sums of squares of finishSpectrum: the floats of bins 1 … n − 1 in groups of 32, each float of a group
    summed into its own lane, the floats after the last whole group in double; then the lanes in order. The
    same sums as dotProduct's. */
struct SquareSums
{
    static constexpr int lanes = 32;
    float lane[lanes] = {};
    double rest = 0.0;

    double total() const noexcept
    {
        double sum = rest;
        for (float l : lane)
            sum += l;
        return sum;
    }
};

/** finishSpectrum over bins `from` … n − 1 (bins `from` on fill no whole group), one float at a time. */
template <bool pairs, bool tilted>
alwaysInline void finishRest (float* in, int n, const float* __restrict tilt, float* out, int from,
                              SquareSums& first, SquareSums& second, SquareSums& after) noexcept
{
    for (int b = from; b < n; ++b)
    {
        for (int part = 0; part < 2; ++part)
        {
            const float p = in[(pairs ? 4 : 2) * b + part];
            first.rest += (double) p * p;

            if constexpr (pairs)
            {
                const float q = in[4 * b + 2 + part];
                second.rest += (double) q * q;
                in[4 * b + part] = in[4 * b + 2 + part] = 0.0f;
            }

            if constexpr (tilted)
            {
                const float t = fastmath::choose (tilt[b] == 0.0f, 0.0f, p * tilt[b]);
                out[2 * b + part] = t;
                after.rest += (double) t * t;
            }
            else if constexpr (pairs)
            {
                out[2 * b + part] = p;
            }
        }
    }
}

/** finishSpectrum, one float at a time (see the header). */
template <bool pairs, bool tilted>
SpectrumEnergies finishSpectrumPlain (float* in, int n, const float* __restrict tilt, float* out) noexcept
{
    SquareSums first, second, after;
    constexpr int binsPerGroup = SquareSums::lanes / 2;
    const int groups = n > 1 ? (n - 1) / binsPerGroup : 0;

    for (int g = 0; g < groups; ++g)
    {
        for (int l = 0; l < SquareSums::lanes; ++l)
        {
            const int b = 1 + g * binsPerGroup + l / 2, part = l & 1;
            const float p = in[(pairs ? 4 : 2) * b + part];
            first.lane[l] += p * p;

            if constexpr (pairs)
            {
                const float q = in[4 * b + 2 + part];
                second.lane[l] += q * q;
                in[4 * b + part] = in[4 * b + 2 + part] = 0.0f;
            }

            if constexpr (tilted)
            {
                const float t = fastmath::choose (tilt[b] == 0.0f, 0.0f, p * tilt[b]);
                out[2 * b + part] = t;
                after.lane[l] += t * t;
            }
            else if constexpr (pairs)
            {
                out[2 * b + part] = p;
            }
        }
    }

    finishRest<pairs, tilted> (in, n, tilt, out, 1 + groups * binsPerGroup, first, second, after);
    return { first.total(), second.total(), tilted ? after.total() : first.total() };
}

#if defined (MORVANE_HAND_WRITTEN_AVX2)
/** finishSpectrum eight floats at a time: the same products and sums, lane by lane. */
template <bool pairs, bool tilted>
__attribute__ ((target ("avx2"), noinline)) SpectrumEnergies finishSpectrumAvx2 (float* in, int n, const float* tilt, float* out) noexcept
{
    constexpr int binsPerGroup = SquareSums::lanes / 2;
    const int groups = n > 1 ? (n - 1) / binsPerGroup : 0;
    const __m256i twice = _mm256_setr_epi32 (0, 0, 1, 1, 2, 2, 3, 3);
    __m256 first[4], second[4], after[4];

    for (int v = 0; v < 4; ++v)
        first[v] = second[v] = after[v] = _mm256_setzero_ps();

    for (int g = 0; g < groups; ++g)
    {
        for (int v = 0; v < 4; ++v)
        {
            // Four bins: lanes 8v … 8v + 7 of the group.
            const int b = 1 + g * binsPerGroup + 4 * v;
            __m256 p;

            if constexpr (pairs)
            {
                // Two bins in each load, both spectra of each: the first spectrum's halves, in bin order.
                const __m256 low = _mm256_loadu_ps (in + 4 * b), high = _mm256_loadu_ps (in + 4 * b + 8);
                p = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_shuffle_ps (low, high, 0x44)), 0xD8));
                const __m256 q = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_shuffle_ps (low, high, 0xEE)), 0xD8));
                second[v] = _mm256_add_ps (second[v], _mm256_mul_ps (q, q));
                _mm256_storeu_ps (in + 4 * b, _mm256_setzero_ps());
                _mm256_storeu_ps (in + 4 * b + 8, _mm256_setzero_ps());
            }
            else
            {
                p = _mm256_loadu_ps (in + 2 * b);
            }

            first[v] = _mm256_add_ps (first[v], _mm256_mul_ps (p, p));

            if constexpr (tilted)
            {
                const __m256 gain = _mm256_permutevar8x32_ps (_mm256_castps128_ps256 (_mm_loadu_ps (tilt + b)), twice);
                const __m256 silenced = _mm256_cmp_ps (gain, _mm256_setzero_ps(), _CMP_EQ_OQ);
                const __m256 t = _mm256_andnot_ps (silenced, _mm256_mul_ps (p, gain));
                _mm256_storeu_ps (out + 2 * b, t);
                after[v] = _mm256_add_ps (after[v], _mm256_mul_ps (t, t));
            }
            else if constexpr (pairs)
            {
                _mm256_storeu_ps (out + 2 * b, p);
            }
        }
    }

    SquareSums firstSums, secondSums, afterSums;

    for (int v = 0; v < 4; ++v)
    {
        _mm256_storeu_ps (firstSums.lane + 8 * v, first[v]);
        _mm256_storeu_ps (secondSums.lane + 8 * v, second[v]);
        _mm256_storeu_ps (afterSums.lane + 8 * v, after[v]);
    }

    finishRest<pairs, tilted> (in, n, tilt, out, 1 + groups * binsPerGroup, firstSums, secondSums, afterSums);
    return { firstSums.total(), secondSums.total(), tilted ? afterSums.total() : firstSums.total() };
}
#endif

template <bool pairs, bool tilted>
SpectrumEnergies finishSpectrumAs (float* in, int n, const float* tilt, float* out) noexcept
{
#if defined (MORVANE_HAND_WRITTEN_AVX2)
    if (__builtin_cpu_supports ("avx2"))
        return finishSpectrumAvx2<pairs, tilted> (in, n, tilt, out);
#endif

    return finishSpectrumPlain<pairs, tilted> (in, n, tilt, out);
}
} // namespace

SpectrumEnergies finishSpectrum (float* spectrum, int n, const float* tilt) noexcept
{
    return tilt != nullptr ? finishSpectrumAs<false, true> (spectrum, n, tilt, spectrum)
                           : finishSpectrumAs<false, false> (spectrum, n, nullptr, spectrum);
}

SpectrumEnergies finishPairs (float* pairs, int n, const float* tilt, float* out) noexcept
{
    return tilt != nullptr ? finishSpectrumAs<true, true> (pairs, n, tilt, out) : finishSpectrumAs<true, false> (pairs, n, nullptr, out);
}

/** Previous partials below each bin (see the header). */
vectorPass void countPartialsBelow (const int* bins, int count, int n, int* below) noexcept
{
    // Bins x from the one after the (j − 1)th partial's up to the jth partial's have j partials below them. A
    // partial's stretch of bins is mostly a few bins long: eight are written at once, those beyond it taken over by
    // the partials after it, so that the stretches' lengths, as random as the noise's peaks, steer no branch.
    int x = 0;
    int last = 0;
    bool rising = true;

    for (int j = 0; j < count; ++j)
    {
        const int bin = std::clamp (bins[j], 0, n);
        rising &= bin >= last;
        last = bin;

#if defined (__GNUC__)
        using Counts = int __attribute__ ((vector_size (4 * countSlack)));
        const Counts counts = Counts {} + j;
#else
        int counts[countSlack];
        std::fill (counts, counts + countSlack, j);
#endif
        std::memcpy (below + x, &counts, sizeof counts);

        for (int from = x + countSlack; from <= bin; from += countSlack)
            std::memcpy (below + from, &counts, sizeof counts);

        x = std::max (x, bin + 1);
    }

    for (; x < n + 2; ++x)
        below[x] = count;

    if (rising)
        return;

    // Bins out of order: counted as marks, one after each partial's bin, and their running sums.
    std::fill (below, below + n + 2, 0);

    for (int j = 0; j < count; ++j)
        below[std::clamp (bins[j], 0, n) + 1] += 1;

    runningSums (below, n + 2);
}

/** Tracking: each partial's previous partial, phase and twin phase (see the header). */
vectorPass void matchPartials (const int* __restrict peaks, int count, const int* __restrict below, int n,
                               const int* __restrict previousBins, const float* __restrict previousPhases,
                               const float* __restrict previousTwins, const float* __restrict advance,
                               const float* __restrict analysedPhase, bool firstFrame, int* __restrict match,
                               float* __restrict phase, float* __restrict twin) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const int k = peaks[i];
        const int search = below[std::clamp (k - 2, 0, n + 1)];
        const int first = previousBins[search] - k;
        const int second = previousBins[search + 1] - k;
        const bool firstMatches = first <= 2;
        const bool secondMatches = (second <= 2) & (! firstMatches | (std::abs (second) < std::abs (first)));

        // As integer masks, so that the choice compiles to blends rather than branches.
        const int firstMask = -(int) firstMatches, secondMask = -(int) secondMatches;
        const int matched = (secondMask & (search + 1)) | (~secondMask & ((firstMask & search) | ~firstMask));
        const int from = matched & ~(matched >> 31); // 0 when none

        const float continued = previousPhases[from] + advance[i];
        const float fresh = analysedPhase[i] + fastmath::choose (firstFrame, 0.0f, advance[i]);
        match[i] = matched;
        phase[i] = fastmath::choose (matched >= 0, continued, fresh);
        twin[i] = previousTwins[from];
    }
}

/** Phase jitter: value noise across the bins (new in every frame through the key), at most ±0.08 π. */
vectorPass void jitterPhases (const float* __restrict frequency, int count, std::uint32_t key, float most,
                              float* __restrict phase) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const int whole = fastmath::floorSmall (frequency[i]);
        const float u = frequency[i] - (float) whole;
        const auto bin = (std::uint32_t) whole;
        const std::uint32_t product = bin * 0xC2B2AE3Du; // and the next bin's, one step on (modulo 2^32)
        const float a = 2.0f * unitHash (key ^ product ^ 0x50000000u) - 1.0f;
        const float b = 2.0f * unitHash (key ^ (product + 0xC2B2AE3Du) ^ 0x50000000u) - 1.0f;
        const float noise = (a * (1.0f - u) + b * u) * fastmath::inverseSqrt ((1.0f - u) * (1.0f - u) + u * u);

        // most × clamp (noise, −1, 1), scaled before the clamp.
        phase[i] += fastmath::limit (most * noise, -most, most);
    }
}

/** Adds square-root Hann kernels to a spectrum: kernel i sits at s.centres[i] (bins, at least 0.25) with
    the complex amplitude s.values[i], over the bins within 3 of its centre (only 1 … n − 1 are written),
    alternating in sign with the distance from its partial's peak bin peaks[i].

    cos (π (x − centre)) only changes sign from bin to bin, so one sine-cosine serves a whole kernel.
    The seven weights of every kernel are computed first, as vector code, then added bin by bin. */
void addKernels (Complex* spectrum, int n, SpectralScratch& s, const int* peaks, int count) noexcept
{
    const float* centre = s.centres.data();
    auto& w = s.kernelWeights;
    computeKernelWeights (centre, peaks, count, w[0].data(), w[1].data(), w[2].data(), w[3].data(),
                          w[4].data(), w[5].data(), w[6].data());

    scatterKernels (reinterpret_cast<float*> (spectrum), n, centre, s.valuesRe.data(), s.valuesIm.data(), count,
                    w[0].data(), w[1].data(), w[2].data(), w[3].data(), w[4].data(), w[5].data(), w[6].data());
}

vectorPass double kernelsEnergy (const float* __restrict centre, const float* __restrict amplitude, int count) noexcept
{
    const float* table = kernelEnergyTable.offBin.data();
    const float atWholeBin = kernelEnergyTable.atWholeBin;
    constexpr auto steps = (float) KernelEnergyTable::steps;

    // Sums in independent lanes, so that each addition need not wait for the one before.
    constexpr int lanes = 8;
    float partial[lanes] = {};
    int i = 0;

    const auto energyOf = [&] (int k)
    {
        const float u = centre[k] - (float) fastmath::floorSmall (centre[k]);
        const float x = u * steps;
        const int j = (int) x; // below steps: u < 1, and the scaling by a power of two is exact
        const float between = table[j] + (table[j + 1] - table[j]) * (x - (float) j);
        return amplitude[k] * amplitude[k] * fastmath::choose (u == 0.0f, atWholeBin, between);
    };

    for (; i + lanes <= count; i += lanes)
        for (int l = 0; l < lanes; ++l)
            partial[l] += energyOf (i + l);

    double sum = 0.0;
    for (; i < count; ++i)
        sum += (double) energyOf (i);

    for (float p : partial)
        sum += p;

    return sum;
}

/** True frequency (bins), phase advance over a hop (modulo 2π), analysed phase, kernel amplitude and
    1 / |X| of each partial, from X and Y at the peak bins. Vector code over the partials.

    A partial whose power or frequency is not a finite number is left out: not rebuilt, at its peak bin with
    no advance, so that no index or phase is ever made from it. */
vectorPass void measurePartials (const int* __restrict peaks, const float* __restrict xRe, const float* __restrict xIm,
                                 const float* __restrict yRe, const float* __restrict yIm, const float* __restrict peakPower,
                                 int count, float* __restrict frequency, float* __restrict advance,
                                 float* __restrict analysedPhase, float* __restrict amplitude,
                                 float* __restrict inverseMagnitude) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const int k = peaks[i];

        // The phase difference of the two windows less the bin's own advance over a quarter window
        // (π/2 × k): Y conj (X) turned by (−i)^k.
        const float re = yRe[i] * xRe[i] + yIm[i] * xIm[i];
        const float im = yIm[i] * xRe[i] - yRe[i] * xIm[i];
        const int quadrant = k & 3;
        const bool swap = (quadrant & 1) != 0;
        const float a = swap ? im : re;
        const float b = swap ? re : im;
        const float turnedRe = (1.0f - 2.0f * (float) ((quadrant >> 1) & 1)) * a;
        const float turnedIm = (1.0f - 2.0f * (float) (((quadrant + 1) >> 1) & 1)) * b;
        const float deviation = fastmath::atan2 (turnedIm, turnedRe);

        frequency[i] = (float) k + deviation * (2.0f / pi); // ω / (2π / N), ω = 2πk / N + d / (N / 4)
        advance[i] = pi * (float) (k & 1) + 2.0f * deviation; // ω × N / 2 = πk + 2d, modulo 2π
        analysedPhase[i] = fastmath::atan2 (xIm[i], xRe[i]);

        // The kernel amplitude that gives the peak bin its magnitude, from the peak's offset G = k − f.
        // (Only offsets within 0.75 of a bin make an amplitude: the cosine is needed over half a turn.)
        const float offset = -deviation * (2.0f / pi);
        const float cosine = fastmath::cosineOfHalfTurn (pi * std::abs (offset));
        const float denominator = 1.0f - 4.0f * offset * offset;
        const float singular = blend (std::abs (denominator) < 0.001f);
        const float kappa = cosine / (denominator * (1.0f - singular) + singular) * (1.0f - singular) + (pi / 4.0f) * singular;
        const float inverse = fastmath::inverseSqrt (peakPower[i]);
        const float usable = blend ((std::abs (offset) <= 0.75f) & (std::abs (kappa) > 0.001f));

        const bool finite = isFiniteBits (peakPower[i]) & isFiniteBits (frequency[i]);
        frequency[i] = fastmath::choose (finite, frequency[i], (float) k);
        advance[i] = fastmath::choose (finite, advance[i], 0.0f);
        analysedPhase[i] = fastmath::choose (finite, analysedPhase[i], 0.0f);
        inverseMagnitude[i] = fastmath::choose (finite, inverse, 0.0f);
        amplitude[i] = fastmath::choose (finite, usable * peakPower[i] * inverse / (kappa * usable + (1.0f - usable)), 0.0f);
    }
}

/** Wraps each output phase to [−π, π], takes its cosine and sine, and the turn e^{iθ} conj (X) / |X| that
    carries the partial's region from its analysed phase to its output phase. Vector code. */
vectorPass void wrapAndTurn (const float* __restrict xRe, const float* __restrict xIm, const float* __restrict inverseMagnitude,
                             int count, float* __restrict phase, float* __restrict cosines, float* __restrict sines,
                             float* __restrict turnRe, float* __restrict turnIm) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float turns = phase[i] * (1.0f / twoPi);
        const auto nearest = (float) (int) (turns + std::copysign (0.5f, turns));
        const float theta = phase[i] - twoPi * nearest;
        float sine, cosine;
        fastmath::sinCos (theta, sine, cosine);

        phase[i] = theta;
        cosines[i] = cosine;
        sines[i] = sine;
        turnRe[i] = (cosine * xRe[i] + sine * xIm[i]) * inverseMagnitude[i];
        turnIm[i] = (sine * xRe[i] - cosine * xIm[i]) * inverseMagnitude[i];
    }
}

/** The phase correction of shifts that are the same in this and the previous frame (see shiftPartials). */
vectorPass void followShifts (const float* __restrict shift, int count, float* __restrict phase) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float now = shift[i], before = now;
        phase[i] += (1.5f * before - 0.5f * now) * pi + (now - before) * pi;
    }
}

/** Each partial's SNAP / STRETCH shift (bins) in this and the previous frame, and the phase correction
    that keeps its phase consistent with the moved frequency (2π / N × hop = π). Vector code. */
vectorPass void shiftPartials (const float* __restrict frequency, int count, ShiftSettings settings,
                               float* __restrict shift, float* __restrict phase) noexcept
{
    // Once SNAP and STRETCH have settled, the previous frame's shift is this frame's: computed once.
    if (settings.k == settings.previousK && settings.snap == settings.previousSnap
        && settings.pulledFundamental == settings.previousPulledFundamental)
    {
        for (int i = 0; i < count; ++i)
        {
            const float f = frequency[i];
            const bool moves = f > 0.5f;
            shift[i] = fastmath::choose (moves, snapAndStretch (f, settings.k, settings.snap, settings.base, settings.fundamental,
                                                                settings.pulledFundamental) - f, 0.0f);
        }

        followShifts (shift, count, phase);
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        const float f = frequency[i];
        const bool moves = f > 0.5f;
        const float now = fastmath::choose (moves, snapAndStretch (f, settings.k, settings.snap, settings.base, settings.fundamental,
                                                                   settings.pulledFundamental) - f, 0.0f);
        const float before = fastmath::choose (moves, snapAndStretch (f, settings.previousK, settings.previousSnap, settings.base,
                                                                      settings.fundamental, settings.previousPulledFundamental) - f, 0.0f);

        shift[i] = now;
        phase[i] += (1.5f * before - 0.5f * now) * pi + (now - before) * pi;
    }
}

/** BEATS: each partial's twin detune (bins: a steady random 0.4-1.0 of the scale per whole bin, of
    either sign, interpolated between whole bins) and twin phase (continued from the matched partial's,
    or random for a new one). Vector code. */
vectorPass void detuneTwins (const float* __restrict frequency, const int* __restrict match, const float* __restrict previousTwin,
                             int count, std::uint32_t rng, float scale, const float* __restrict known, float* __restrict detune,
                             float* __restrict twinPhase) noexcept
{
    const auto twin = [&] (int i, float delta)
    {
        const float f = frequency[i];
        const float fresh = twoPi * unitHash (rng ^ ((std::uint32_t) (int) f + 0x40000000u));
        const float start = fastmath::choose (match[i] >= 0, previousTwin[i], fresh);
        const float phase = delta * pi + start;
        const float turns = phase * (1.0f / twoPi);
        const auto nearest = (float) (int) (turns + std::copysign (0.5f, turns));

        detune[i] = delta;
        twinPhase[i] = phase - twoPi * nearest;
    };

    if (known != nullptr)
    {
        for (int i = 0; i < count; ++i)
            twin (i, known[i]);

        return;
    }

    for (int i = 0; i < count; ++i)
    {
        const float f = frequency[i];
        const int whole = fastmath::floorSmall (f);
        const float u = f - (float) whole;
        const auto bin = (std::uint32_t) whole;

        const auto detuneAt = [rng] (std::uint32_t b)
        {
            const float size = 0.4f + 0.6f * unitHash (rng ^ (2u * b + 1u));
            return fastmath::choose (unitHash (rng ^ (2u * b)) < 0.5f, -size, size);
        };

        twin (i, (detuneAt (bin) * (1.0f - u) + detuneAt (bin + 1u) * u) * scale);
    }
}

/** Where each partial's kernel goes (its moved frequency; 1 for partials not rebuilt), and its level
    factors: SPARKLE's flicker (0 for partials not rebuilt) and SNAP's attenuation. Vector code. */
template <bool sparkleOn, bool snapOn>
vectorPass void partialLevels (const float* __restrict frequency, const float* __restrict shift,
                               const float* __restrict amplitude, int count, const LevelSettings& settingsIn,
                               float* __restrict centre, float* __restrict flicker, float* __restrict attenuation) noexcept
{
    const LevelSettings settings = settingsIn;
    const float log2Of10 = 3.32192809f;
    const float nearBelow = settings.fundamental * 0.94387431f, nearAbove = settings.fundamental * 1.05946309f; // 2^(∓1/12)
    const std::uint32_t cellKeys[3] = { settings.gridCell * 0x85EBCA77u, (settings.gridCell + 1u) * 0x85EBCA77u,
                                        (settings.gridCell + 2u) * 0x85EBCA77u };

    for (int i = 0; i < count; ++i)
    {
        const float f = frequency[i];
        const float moved = f + shift[i];
        const bool rebuilt = (amplitude[i] != 0.0f) & (moved >= 1.0f) & (moved <= (float) settings.topBin);

        // SPARKLE: value noise in time on a 0.2 s grid, per whole bin with a random time offset per bin,
        // interpolated across bins; σ = sign (ν) √|ν| gives +8 dB to −24 dB, less near the fundamental.
        float sparkleGain = 1.0f;

        if constexpr (sparkleOn)
        {
            const int whole = fastmath::floorSmall (f);
            const float u = f - (float) whole;
            const auto bin = (std::uint32_t) whole;
            const std::uint32_t key = settings.rng;

            // The keys of the grid cells are the same for every partial (products modulo 2^32).
            const auto noiseAt = [&] (std::uint32_t b, std::uint32_t binProduct)
            {
                const std::uint32_t binKey = key ^ binProduct;
                const float t = settings.gridFraction + unitHash (key ^ (b + 0x20000000u));
                const bool carry = t >= 1.0f;
                const float within = t - (float) (int) carry;
                const std::uint32_t cellKey = carry ? cellKeys[1] : cellKeys[0];
                const std::uint32_t nextCellKey = carry ? cellKeys[2] : cellKeys[1];
                const float a = 2.0f * unitHash (binKey ^ cellKey ^ 0x10000000u) - 1.0f;
                const float b1 = 2.0f * unitHash (binKey ^ nextCellKey ^ 0x10000000u) - 1.0f;
                return a + (b1 - a) * within;
            };

            const std::uint32_t binProduct = bin * 0x9E3779B1u;
            const float spread = (noiseAt (bin, binProduct) * (1.0f - u) + noiseAt (bin + 1u, binProduct + 0x9E3779B1u) * u)
                                 * fastmath::inverseSqrt ((1.0f - u) * (1.0f - u) + u * u);
            const float nu = fastmath::limit (spread, -1.0f, 1.0f);
            const float magnitude = fastmath::larger (std::abs (nu), 1.0e-30f);
            const float sigma = std::copysign (magnitude * fastmath::inverseSqrt (magnitude), nu);
            // Within a semitone of the fundamental, as bounds on the frequency rather than a logarithm.
            const bool near = (settings.fundamental > 1.0f) & (f > nearBelow) & (f < nearAbove);
            const float db = fastmath::choose (near, 0.3f, 1.0f) * settings.sparkle * sigma * fastmath::choose (sigma > 0.0f, 8.0f, 24.0f)
                             - fastmath::choose (near, settings.sparkleComp[1], settings.sparkleComp[0]);
            sparkleGain = fastmath::exp2 (db * (log2Of10 / 20.0f));
        }

        centre[i] = fastmath::choose (rebuilt, moved, 1.0f);
        flicker[i] = fastmath::choose (rebuilt, sparkleGain, 0.0f);

        if constexpr (! snapOn)
            attenuation[i] = 1.0f;
    }

    // SNAP's attenuation: up to −30 dB for partials 50 cents or more from every harmonic. A pass of its own: beside
    // SPARKLE's, its constants do not fit in the registers and are made anew for every few partials.
    if constexpr (snapOn)
    {
        for (int i = 0; i < count; ++i)
        {
            const float f = frequency[i];
            const float ratio = f / fastmath::larger (settings.snapBase, 1.0e-30f);
            const float m = fastmath::larger (1.0f, fastmath::floor (ratio));
            const float toNext = std::abs (1200.0f * fastmath::log2 ((m + 1.0f) / fastmath::larger (ratio, 1.0e-30f)));
            const float fromLast = std::abs (1200.0f * fastmath::log2 (fastmath::larger (ratio, 1.0e-30f) / m));
            const float distance = fastmath::choose (ratio > 0.5f, fastmath::smaller (toNext, fromLast) - 15.0f, 9985.0f);
            const float x = fastmath::limit (distance * (1.0f / 35.0f), 0.0f, 1.0f);
            const float smooth = x * x * (3.0f - 2.0f * x);
            const bool snapApplies = (settings.snap > 0.0f) & (f > 0.0f) & (settings.snapBase > 0.0f);
            const float attenuationDb = fastmath::choose (snapApplies, -30.0f * settings.snap * smooth, 0.0f);
            attenuation[i] = fastmath::exp2 (attenuationDb * (log2Of10 / 20.0f));
        }
    }
}

/** The complex amplitude of each kernel: amplitude × flicker (× attenuation) × mix × (cos, sin). */
vectorPass void kernelValues (const float* __restrict amplitude, const float* __restrict flicker, const float* __restrict attenuation,
                              const float* __restrict cosines, const float* __restrict sines, float mix, int count,
                              float* __restrict re, float* __restrict im) noexcept
{
    if (attenuation != nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            const float level = amplitude[i] * flicker[i] * attenuation[i] * mix;
            re[i] = level * cosines[i];
            im[i] = level * sines[i];
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            const float level = amplitude[i] * flicker[i] * mix;
            re[i] = level * cosines[i];
            im[i] = level * sines[i];
        }
    }
}

namespace
{
/** kernelValuePairs from kernel `from` on, one kernel at a time. */
alwaysInline void kernelValuePairsFrom (const float* __restrict amplitude, const float* __restrict flicker,
                                        const float* __restrict attenuation, const float* __restrict cosines,
                                        const float* __restrict sines, float mix, int from, int count, float* __restrict values) noexcept
{
    for (int i = from; i < count; ++i)
    {
        const float level = amplitude[i] * flicker[i] * attenuation[i] * mix;
        const float plainLevel = amplitude[i] * flicker[i] * mix;
        values[4 * i] = level * cosines[i];
        values[4 * i + 1] = level * sines[i];
        values[4 * i + 2] = plainLevel * cosines[i];
        values[4 * i + 3] = plainLevel * sines[i];
    }
}

#if defined (MORVANE_HAND_WRITTEN_AVX2)
/** Eight kernels at a time, the same products, turned into four floats a kernel in registers (the compiler's own
    vector code stores them one float at a time). */
__attribute__ ((target ("avx2"), noinline)) void kernelValuePairsAvx2 (const float* __restrict amplitude, const float* __restrict flicker,
                                                                       const float* __restrict attenuation,
                                                                       const float* __restrict cosines, const float* __restrict sines,
                                                                       float mix, int count, float* __restrict values) noexcept
{
    const __m256 mixes = _mm256_set1_ps (mix);
    int i = 0;

    for (; i + 8 <= count; i += 8)
    {
        const __m256 common = _mm256_mul_ps (_mm256_loadu_ps (amplitude + i), _mm256_loadu_ps (flicker + i));
        const __m256 level = _mm256_mul_ps (_mm256_mul_ps (common, _mm256_loadu_ps (attenuation + i)), mixes);
        const __m256 plainLevel = _mm256_mul_ps (common, mixes);
        const __m256 cosine = _mm256_loadu_ps (cosines + i), sine = _mm256_loadu_ps (sines + i);
        const __m256 re = _mm256_mul_ps (level, cosine), im = _mm256_mul_ps (level, sine);
        const __m256 plainRe = _mm256_mul_ps (plainLevel, cosine), plainIm = _mm256_mul_ps (plainLevel, sine);

        // Kernels 0, 1, 4, 5 and 2, 3, 6, 7 as (re, im) pairs, then each kernel's two pairs side by side.
        const __m256 low = _mm256_unpacklo_ps (re, im), high = _mm256_unpackhi_ps (re, im);
        const __m256 plainLow = _mm256_unpacklo_ps (plainRe, plainIm), plainHigh = _mm256_unpackhi_ps (plainRe, plainIm);
        const __m256 k04 = _mm256_shuffle_ps (low, plainLow, 0x44), k15 = _mm256_shuffle_ps (low, plainLow, 0xEE);
        const __m256 k26 = _mm256_shuffle_ps (high, plainHigh, 0x44), k37 = _mm256_shuffle_ps (high, plainHigh, 0xEE);
        float* out = values + 4 * i;
        _mm256_storeu_ps (out, _mm256_permute2f128_ps (k04, k15, 0x20));
        _mm256_storeu_ps (out + 8, _mm256_permute2f128_ps (k26, k37, 0x20));
        _mm256_storeu_ps (out + 16, _mm256_permute2f128_ps (k04, k15, 0x31));
        _mm256_storeu_ps (out + 24, _mm256_permute2f128_ps (k26, k37, 0x31));
    }

    kernelValuePairsFrom (amplitude, flicker, attenuation, cosines, sines, mix, i, count, values);
}
#endif
} // namespace

/** The values of kernelValues with and without the attenuation, four floats a kernel. */
void kernelValuePairs (const float* __restrict amplitude, const float* __restrict flicker, const float* __restrict attenuation,
                       const float* __restrict cosines, const float* __restrict sines, float mix, int count,
                       float* __restrict values) noexcept
{
#if defined (MORVANE_HAND_WRITTEN_AVX2)
    if (__builtin_cpu_supports ("avx2"))
    {
        kernelValuePairsAvx2 (amplitude, flicker, attenuation, cosines, sines, mix, count, values);
        return;
    }
#endif

    kernelValuePairsFrom (amplitude, flicker, attenuation, cosines, sines, mix, 0, count, values);
}

/** Where each partial's BEATS twin goes (its moved frequency plus the detune; 1 when the twin is not
    made) and the cosine and sine of its phase θ + Δπ + ψ (0 when not made). Vector code. */
vectorPass void placeTwins (const float* __restrict frequency, const float* __restrict shift, const float* __restrict detune,
                            const float* __restrict phase, const float* __restrict twinPhase, const float* __restrict flicker,
                            int count, int topBin, float* __restrict centre, float* __restrict cosines, float* __restrict sines) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float twin = frequency[i] + shift[i] + detune[i];
        const float made = blend ((flicker[i] != 0.0f) & (twin >= 1.0f) & (twin <= (float) topBin));
        float sine, cosine;
        fastmath::sinCos (phase[i] + detune[i] * pi + twinPhase[i], sine, cosine);

        centre[i] = twin * made + (1.0f - made);
        cosines[i] = cosine * made;
        sines[i] = sine * made;
    }
}

/** Mean power, in dB, of SPARKLE's flicker at strength S (|σ| distributed with density ∝ |σ|). */
float sparkleMeanPowerDb (double strength) noexcept
{
    double sum = 0;

    for (int i = 0; i < 32; ++i)
    {
        const double a = (i + 0.5) / 32.0;
        sum += a * (std::pow (10.0, 8.0 * strength * a / 10.0) + std::pow (10.0, -24.0 * strength * a / 10.0));
    }

    return (float) (10.0 * std::log10 (sum / 32.0));
}

PartialLevelsPass partialLevelsPass (bool sparkleOn, bool snapOn) noexcept
{
    return sparkleOn ? (snapOn ? partialLevels<true, true> : partialLevels<true, false>)
                     : (snapOn ? partialLevels<false, true> : partialLevels<false, false>);
}
} // namespace freezevectors
