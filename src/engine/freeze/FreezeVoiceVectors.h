#pragma once

#include "engine/freeze/FastMath.h"
#include "engine/freeze/SpectralScratch.h"

#include <juce_core/juce_core.h>

#include <array>
#include <complex>
#include <cstdint>
#include <cstring>

// The freeze voice's passes over arrays (bins, partials, samples): each a loop the compiler turns into vector
// code, kept apart from the voice's own logic so that the voice reads as its steps. Each pass is built in
// FreezeVoiceVectors.cpp, also as an AVX2 clone picked at load time.

namespace freezevectors
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// The largest sample the analysis takes: +120 dBFS, as the processor's input stage holds its input. Within it
// no spectrum, power or energy of the largest window comes near the float range, whatever the source holds
// (a stored freeze is not the input).
constexpr float largestSample = 1.0e6f;

using Complex = std::complex<float>;

// The per-partial helpers below are large for the compiler's inlining budget; a call left in a loop over
// partials keeps the loop scalar.
#if defined (__GNUC__)
 #define alwaysInline inline __attribute__ ((always_inline))
#else
 #define alwaysInline inline
#endif

/** 1 when a condition holds, else 0: choices written as blends keep loops vectorisable (the compiler
    keeps a loop scalar when arithmetic hangs on a floating-point choice). */
inline float blend (bool condition) noexcept
{
    return (float) (int) condition;
}

/** Whether a float is a finite number, on the bits, so that loops testing it stay vector code. */
inline bool isFiniteBits (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (bits & 0x7F800000u) != 0x7F800000u;
}

/** Captured audio may hold NaN or infinities (a broken upstream plug-in): they count as silence; finite
    samples are held within the largest sample. Done on the bits, so that loops calling it stay vector code. */
inline float usableSample (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    const std::uint32_t keep = (bits & 0x7F800000u) == 0x7F800000u ? 0u : 0xFFFFFFFFu;
    bits &= keep;
    std::memcpy (&x, &bits, sizeof x);
    return fastmath::limit (x, -largestSample, largestSample);
}

/** Σ a b with independent partial sums, so that the compiler can keep them in vector lanes. */
double dotProduct (const float* a, const float* b, int count) noexcept;

/** Σ x², the same sums as dotProduct (x, x). */
inline double sumOfSquares (const float* x, int count) noexcept
{
    return dotProduct (x, x, count);
}

/** Σ (x × scale)², the same sums as sumOfSquares of the scaled samples, without writing them. */
double scaledSumOfSquares (const float* x, float scale, int count) noexcept;

/** out = x × scale × gain × window (+ add, in scaleWindowAdd): a frame's scaling, gain and window in one pass. */
void scaleWindow (float* __restrict out, const float* __restrict x, float scale, float gain, const float* __restrict window,
                  int count) noexcept;
void scaleWindowAdd (float* __restrict out, const float* __restrict x, float scale, float gain,
                     const float* __restrict window, const float* __restrict add, int count) noexcept;

/** Energy of a spectrum over the bins that the inverse transform keeps (1 … n − 1). */
double spectrumEnergy (const Complex* spectrum, int n) noexcept;

/** The seven bin weights of each kernel (see addKernels), as vector code over the kernels. */
void computeKernelWeights (const float* __restrict centre, const int* __restrict peak, int count,
                                      float* __restrict w0, float* __restrict w1, float* __restrict w2, float* __restrict w3,
                                      float* __restrict w4, float* __restrict w5, float* __restrict w6) noexcept;

/** Adds each kernel's seven weighted bins to the spectrum (z: interleaved complex bins 0 … n; only bins
    1 … n − 1 are written). Kernels whose value is 0 are skipped. */
void scatterKernels (float* __restrict z, int n, const float* __restrict centre, const float* __restrict valueRe,
                     const float* __restrict valueIm, int count, const float* __restrict w0, const float* __restrict w1,
                     const float* __restrict w2, const float* __restrict w3, const float* __restrict w4,
                     const float* __restrict w5, const float* __restrict w6) noexcept;

/** The same for two spectra that take the same kernels with other values, held bin by bin side by side: `pairs`
    holds four floats a bin (the first spectrum's re and im, then the second's) for bins 0 … n, and each bin of
    both is read and written as one piece. `values` holds four floats a kernel in the same order: the first
    spectrum's value, then the second's; a spectrum whose value is 0 is left as it is. */
void scatterKernelPairs (float* __restrict pairs, int n, const float* __restrict centre, const float* __restrict values, int count,
                         const float* __restrict w0, const float* __restrict w1, const float* __restrict w2,
                         const float* __restrict w3, const float* __restrict w4, const float* __restrict w5,
                         const float* __restrict w6) noexcept;

/** Moves each region of the residual (bins 0 … n − 1, interleaved complex) by its partial's whole-bin step,
    alternating in sign with odd steps, adding into `to` (whose sums start at +0: bins of ±0 are skipped). Bin 0
    and moves that would leave 1 … n − 1 land in bin n. Each bin finds its partial by a running count of region
    starts. */
void moveResidual (const float* __restrict from, int n, const std::uint8_t* __restrict regionStart,
                   const int* __restrict steps, float* __restrict to) noexcept;

/** The same into both spectra of a pair (see scatterKernelPairs). */
void moveResidualToPairs (const float* __restrict from, int n, const std::uint8_t* __restrict regionStart,
                          const int* __restrict steps, float* __restrict pairs) noexcept;

/** Either of them (`pairs`: moveResidualToPairs) bin by bin, as every processor runs it; they take a faster form
    where there is one, with the same sums. */
void moveResidualScan (const float* __restrict from, int n, const std::uint8_t* __restrict regionStart,
                       const int* __restrict steps, float* __restrict to, bool pairs) noexcept;

/** Energies (as spectrumEnergy sums them) of a spectrum, of the second spectrum of a pair, and of the first after
    a tilt. */
struct SpectrumEnergies
{
    double first = 0, second = 0, tilted = 0;
};

/** The last pass of the partial effects over a spectrum (interleaved complex bins 0 … n): its energy, and, when
    `tilt` is given (a gain for each bin; 0 silences the bin), the spectrum multiplied by it and that energy. In
    place. Every energy is the same sum as spectrumEnergy's of the same spectrum, bit for bit. */
SpectrumEnergies finishSpectrum (float* spectrum, int n, const float* tilt) noexcept;

/** The same for a pair (see scatterKernelPairs), leaving its first spectrum, tilted when asked, in `out` (bins
    1 … n − 1); the energy of the second spectrum is `second`. The bins it reads, 1 … n − 1 of both, it leaves
    at +0, so that the next pair built in the same place need not clear them. */
SpectrumEnergies finishPairs (float* pairs, int n, const float* tilt, float* out) noexcept;

/** Copies `blocks` blocks of `blockLength` samples as the analysis takes them (see usableSample), leaving in
    `sums` each block's Σ x² of the copied samples: the same sums as sumOfSquares of each block, bit for bit,
    read in the same pass. */
void copyUsableSummingBlocks (const float* __restrict in, float* __restrict out, int blockLength, int blocks,
                              double* __restrict sums) noexcept;

/** Multiplies a stretch of the analysis window by the flattening gain: the reference level over the
    level at each sample (linear from startLevel, by slope per block, from `origin`), within 0.001-16,
    or 1 where there is no level. */
void flattenStretch (float* __restrict samples, int from, int to, float startLevel, float slope, int origin,
                                float inverseBlock, float reference) noexcept;

/** What flattenWindowedStretch makes beside the flattened samples, over the whole window: the later window × the
    sine window, and Σ flattened × window in dotProduct's lanes (see laneTotal). */
struct LaterWindow
{
    const float* later;    // the later samples, as they were captured
    const float* window;
    float* windowedLater;  // the later samples (as the analysis takes them) × window
    float lanes[32] = {};  // Σ flattened × window, lane by lane

    // Where given, windowedLater takes the even samples alone (sample j at j / 2) and this the odd ones, in the
    // order dsp::RealFft::forwardFromHalves reads them.
    float* windowedLaterOdd = nullptr;
};

/** flattenStretch, and in the same pass, over the same samples: windowedLater = usableSample (later) × window,
    and flattened × window added into the lanes, as dotProduct adds its products (the stretch starts and ends on a
    multiple of 32). */
void flattenWindowedStretch (float* __restrict samples, int from, int to, float startLevel, float slope, int origin,
                             float inverseBlock, float reference, LaterWindow& laterWindow) noexcept;

/** The lanes' total as dotProduct takes it, for a count that is a multiple of 32: dotProduct (a, b, count) is
    laneTotal of the lanes that flattenWindowedStretch adds a × b into over stretches covering 0 … count − 1. */
double laneTotal (const float (&lanes)[32]) noexcept;

/** x = (flat − mean) × window. */
void windowFrame (const float* __restrict flat, const float* __restrict window, float mean, int count,
                  float* __restrict x) noexcept;

/** The same values in the order dsp::RealFft::forwardFromHalves reads them: the even samples (j at j / 2), then
    the odd ones (j at count / 2 + j / 2). `count` is even. */
void windowFrameInHalves (const float* __restrict flat, const float* __restrict window, float mean, int count,
                          float* __restrict x) noexcept;

/** |X|² of the bins 0 … n (interleaved complex in); returns the largest, and leaves in `energy` the spectrum's
    energy, the same sum as spectrumEnergy's, bit for bit, read in the same pass. */
float powersOf (const float* __restrict spectrum, int n, float* __restrict power, double& energy) noexcept;

/** The peaks of a spectrum's powers (bins 0 … n, never negative): the bins 1 … n − 1 louder than the bin below,
    at least as loud as the bin above and louder than the threshold, in rising order, and the region of bins each
    one owns: region i ends (exclusive) at the quietest bin between peak i and peak i + 1 (the first of equals),
    the last region at n + 1. Peaks are never neighbours, so there are at most n / 2. Returns their count. */
int peaksAndRegions (const float* power, int n, float threshold, int* peaks, int* bounds) noexcept;

/** The same in one scan that every processor runs; peaksAndRegions takes a faster form where there is one. */
int peaksAndRegionsScan (const float* power, int n, float threshold, int* peaks, int* bounds) noexcept;

/** Turns each bin 0 … count − 1 of `from` (interleaved complex) by its region's turn into `to` (which may be
    `from`), damped to 0 where the bin is cleared. A bin's region is the running count of regionStart (1 at the
    first bin of each region after the first), and it is cleared where the running sum of `cleared` (+1 where a
    cleared span begins, −1 after it ends) is above 0. */
void turnRegions (const float* from, float* to, const std::uint8_t* __restrict regionStart, const int* __restrict cleared,
                  const float* __restrict turnRe, const float* __restrict turnIm, int count) noexcept;

/** Replaces each value by the sum of it and all before it. */
void runningSums (int* values, int count) noexcept;

/** How many of the previous partials (peak bins `bins`, each taken within 0 … n) lie below each bin x = 0 … n + 1,
    into below[x]: `below` holds n + 2 + countSlack ints, the last countSlack of them written with no meaning.
    Bins in rising order (as peaks are found) are counted in one pass over them that writes the counts eight bins
    at a time, with nothing to clear first and no running sums after; others are counted as marks and their running
    sums, with the same counts. */
constexpr int countSlack = 8;
void countPartialsBelow (const int* bins, int count, int n, int* below) noexcept;

/** Tracking: for each partial (peak bin `peaks[i]`), the previous frame's partial it continues, from `below`
    (how many previous partials lie below each bin 0 … n + 1) and the previous peak bins (followed by two marks
    far away): the first previous partial at or above k − 2 matches when within 2 bins, the one after it
    instead when it is also within 2 bins and strictly closer (or the first did not match). Writes the match
    (−1 for none), the phase (the matched partial's phase plus the advance, or the analysed phase, plus the
    advance after the first frame) and the matched partial's twin phase (that of partial 0 when none).
    Branch-free vector code over the partials: the matches of noise follow no pattern a branch could guess. */
void matchPartials (const int* __restrict peaks, int count, const int* __restrict below, int n, const int* __restrict previousBins,
                    const float* __restrict previousPhases, const float* __restrict previousTwins, const float* __restrict advance,
                    const float* __restrict analysedPhase, bool firstFrame, int* __restrict match, float* __restrict phase,
                    float* __restrict twin) noexcept;

/** Phase jitter: value noise across the bins (new in every frame through the key), at most ±0.08 π. */
void jitterPhases (const float* __restrict frequency, int count, std::uint32_t key, float most,
                              float* __restrict phase) noexcept;

/** Adds square-root Hann kernels to a spectrum: kernel i sits at s.centres[i] (bins, at least 0.25) with
    the complex amplitude s.values[i], over the bins within 3 of its centre (only 1 … n − 1 are written),
    alternating in sign with the distance from its partial's peak bin peaks[i].

    cos (π (x − centre)) only changes sign from bin to bin, so one sine-cosine serves a whole kernel.
    The seven weights of every kernel are computed first, as vector code, then added bin by bin. */
void addKernels (Complex* spectrum, int n, SpectralScratch& s, const int* peaks, int count) noexcept;

/** The energy that kernels of the given amplitudes at the given centres (bins) add to a spectrum that is
    clear under them: Σ amplitude² × the sum of the squared weights of a kernel at that centre. Neighbouring
    kernels overlap only in their outer weights; their cross terms are left out. */
double kernelsEnergy (const float* __restrict centre, const float* __restrict amplitude, int count) noexcept;

/** True frequency (bins), phase advance over a hop (modulo 2π), analysed phase, kernel amplitude and
    1 / |X| of each partial, from X and Y at the peak bins. Vector code over the partials.

    A partial whose power or frequency is not a finite number is left out: not rebuilt, at its peak bin with
    no advance, so that no index or phase is ever made from it. */
void measurePartials (const int* __restrict peaks, const float* __restrict xRe, const float* __restrict xIm,
                                 const float* __restrict yRe, const float* __restrict yIm, const float* __restrict peakPower,
                                 int count, float* __restrict frequency, float* __restrict advance,
                                 float* __restrict analysedPhase, float* __restrict amplitude,
                                 float* __restrict inverseMagnitude) noexcept;

/** Wraps each output phase to [−π, π], takes its cosine and sine, and the turn e^{iθ} conj (X) / |X| that
    carries the partial's region from its analysed phase to its output phase. Vector code. */
void wrapAndTurn (const float* __restrict xRe, const float* __restrict xIm, const float* __restrict inverseMagnitude,
                             int count, float* __restrict phase, float* __restrict cosines, float* __restrict sines,
                             float* __restrict turnRe, float* __restrict turnIm) noexcept;

/** SNAP's pull of a frequency f (bins) towards the nearest harmonic of `base`: full (half the distance at
    strength 1) up to 50 cents, fading out towards 100 cents, half-way between two harmonics and below
    the first. Branch-free, so that loops over partials stay vector code. */
alwaysInline float pullTowardsHarmonic (float f, float base, float strength) noexcept
{
    using fastmath::choose;
    constexpr float tiny = 1.0e-30f;
    const float ratio = f / fastmath::larger (base, tiny);
    const float harmonic = fastmath::larger (1.0f, fastmath::floor (ratio + 0.5f));
    const float target = base * harmonic;
    const float cents = std::abs (1200.0f * fastmath::log2 (fastmath::larger (f, tiny) / fastmath::larger (target, tiny)));

    // The two fades are used only where their angles lie within [0, π] (50-100 cents; more than 0.4 of the
    // way to the next harmonic).
    const float fade = fastmath::cosineOfHalfTurn ((fastmath::smaller (cents, 200.0f) - 50.0f) * (pi / 50.0f));
    const float between = std::abs (ratio - harmonic);
    const float edgeFade = fastmath::cosineOfHalfTurn ((between - 0.4f) * (pi / 0.1f));

    const float weight = choose (cents <= 50.0f, 1.0f, 0.5f + 0.5f * fade)
                         * choose (between > 0.4f, 0.5f + 0.5f * edgeFade, 1.0f)
                         * choose (ratio < 0.75f, (ratio - 0.5f) * 4.0f, 1.0f);
    const bool applies = (f > 0.0f) & (strength > 0.0f) & (base > 0.0f) & (ratio > 0.5f) & (cents < 100.0f);
    return choose (applies, f + (target - f) * 0.5f * strength * weight, f);
}

/** Where SNAP (strength a towards the harmonics of `base`) and STRETCH (exponent k around the
    fundamental f0, whose pulled value is pulledF0) move a frequency f. */
alwaysInline float snapAndStretch (float f, float k, float a, float base, float f0, float pulledF0) noexcept
{
    f = pullTowardsHarmonic (f, base, a);
    const float stretched = pulledF0 * fastmath::exp2 (k * fastmath::log2 (fastmath::larger (f, 1.0e-30f) / fastmath::larger (pulledF0, 1.0e-30f)));
    return fastmath::choose ((k != 1.0f) & (f0 > 0.0f), stretched, f);
}

struct ShiftSettings
{
    float k, previousK, snap, previousSnap, base, fundamental, pulledFundamental, previousPulledFundamental;
};

/** Each partial's SNAP / STRETCH shift (bins) in this and the previous frame, and the phase correction
    that keeps its phase consistent with the moved frequency (2π / N × hop = π). Vector code. */
void shiftPartials (const float* __restrict frequency, int count, ShiftSettings settings,
                               float* __restrict shift, float* __restrict phase) noexcept;

/** The phase correction alone, for shifts that are the same in this and the previous frame. */
void followShifts (const float* __restrict shift, int count, float* __restrict phase) noexcept;

/** BEATS: each partial's twin detune (bins: a steady random 0.4-1.0 of the scale per whole bin, of
    either sign, interpolated between whole bins) and twin phase (continued from the matched partial's,
    or random for a new one). Detunes made before for the same partials and scale may be given as `known`.
    Vector code. */
void detuneTwins (const float* __restrict frequency, const int* __restrict match, const float* __restrict previousTwin,
                  int count, std::uint32_t rng, float scale, const float* __restrict known, float* __restrict detune,
                  float* __restrict twinPhase) noexcept;

struct LevelSettings
{
    int topBin;
    float sparkle;             // 0 when off
    float fundamental;
    std::array<float, 2> sparkleComp;
    std::uint32_t rng;
    std::uint32_t gridCell;    // whole 0.2 s steps of tail
    float gridFraction;        // and the fraction of the next
    float snap, snapBase;      // SNAP's attenuation; snap 0 when off
};


/** The complex amplitude of each kernel: amplitude × flicker (× attenuation) × mix × (cos, sin). */
void kernelValues (const float* __restrict amplitude, const float* __restrict flicker, const float* __restrict attenuation,
                              const float* __restrict cosines, const float* __restrict sines, float mix, int count,
                              float* __restrict re, float* __restrict im) noexcept;

/** The same for a pair of spectra (see scatterKernelPairs), four floats a kernel: the value with the attenuation,
    then without, each as kernelValues makes it. */
void kernelValuePairs (const float* __restrict amplitude, const float* __restrict flicker, const float* __restrict attenuation,
                       const float* __restrict cosines, const float* __restrict sines, float mix, int count,
                       float* __restrict values) noexcept;

/** Where each partial's BEATS twin goes (its moved frequency plus the detune; 1 when the twin is not
    made) and the cosine and sine of its phase θ + Δπ + ψ (0 when not made). Vector code. */
void placeTwins (const float* __restrict frequency, const float* __restrict shift, const float* __restrict detune,
                            const float* __restrict phase, const float* __restrict twinPhase, const float* __restrict flicker,
                            int count, int topBin, float* __restrict centre, float* __restrict cosines, float* __restrict sines) noexcept;

/** Mean power, in dB, of SPARKLE's flicker at strength S (|σ| distributed with density ∝ |σ|). */
float sparkleMeanPowerDb (double strength) noexcept;

/** Where each partial's kernel goes (its moved frequency; 1 for partials not rebuilt), and its level
    factors: SPARKLE's flicker (0 for partials not rebuilt) and SNAP's attenuation. Vector code.
    One pass for each of SPARKLE and SNAP on or off. */
using PartialLevelsPass = void (*) (const float*, const float*, const float*, int, const LevelSettings&, float*, float*, float*) noexcept;
PartialLevelsPass partialLevelsPass (bool sparkleOn, bool snapOn) noexcept;
} // namespace freezevectors
