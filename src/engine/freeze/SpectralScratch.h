#pragma once

#include "engine/dsp/RealFft.h"

#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

/** The working store of one thread that renders freeze frames: an FFT engine and a window for every
    order up to the one it was prepared for, and the arrays one frame's analysis and effects work in.

    Each rendering thread owns one (the audio thread's belongs to the freeze engine, each frame worker
    has its own), so that frames of different voices can be rendered at once. Preparation allocates;
    everything a frame touches afterwards is already there. */
class SpectralScratch
{
public:
    static constexpr int smallestOrder = 11;
    static constexpr int largestOrder = 15;

    SpectralScratch();
    ~SpectralScratch();

    SpectralScratch (const SpectralScratch&) = delete;
    SpectralScratch& operator= (const SpectralScratch&) = delete;

    /** Makes the FFT engines and windows of orders 11 … order (11-15) and sizes every array for the largest;
        does nothing when already prepared for that order. Message thread or worker start only. */
    void prepare (int order);

    /** The largest order prepared, 0 before preparation. */
    int getOrder() const noexcept { return scratchOrder; }

    /** The FFT of an order, or null when the order was not prepared or no plan could be made. */
    const dsp::RealFft* getFft (int order) const noexcept;

    /** The periodic square-root Hann window of 2^order samples, or null when the order was not prepared. */
    const float* getWindow (int order) const noexcept;

    //==============================================================================
    // Per-frame arrays, sized for Nmax = 2^getOrder(). The freeze voice fills them; after a frame they
    // hold the last analysed channel's partials (read by tests and diagnostics). A frame that takes its
    // voice's kept analysis reads the partials where the voice keeps them: the windows, `delayedSpectrum`,
    // `powers` and the measured partials (`peakBins`, `regionBounds`, `frequencies`, `advances`,
    // `analysedPhases`, `amplitudes`, `inverseMagnitudes`, `analysedRe` / `analysedIm`, `peakPowers`,
    // `laterRe` / `laterIm`) then hold what an earlier frame left in them (`peakCount` is that frame's), and
    // so do `regionStarts`, `clearedSpans` and `kernelWeights`, which the kept analysis holds for itself.

    // The transforms run out of place on these aligned arrays.
    dsp::AlignedVector<float> windowed;        // Nmax: the analysed window, windowed
    dsp::AlignedVector<float> windowedLater;   // Nmax: the window a quarter of a window later, windowed
    dsp::AlignedVector<float> spectrum;        // Nmax + 2: the analysed window's bins 0 … N/2, interleaved
    dsp::AlignedVector<float> delayedSpectrum; // Nmax + 2: the later window's bins
    dsp::AlignedVector<float> resynthesised;   // Nmax: the inverse transform of the rebuilt spectrum
    std::vector<float> flattened;       // Nmax: the loudness-flattened analysis window
    std::vector<float> blockLevels;     // Nmax / 256 + 2: RMS of the flattening blocks
    std::vector<float> powers;          // Nmax / 2 + 1: |X|², which orders bins as the magnitudes do
    double analysedEnergy = 0;          // Σ of the squares of X's bins 1 … N/2 − 1, summed with the powers

    int peakCount = 0;                  // partials of the last analysed channel
    std::vector<int> peakBins;          // Nmax / 4 + 1 each, per partial
    std::vector<int> regionBounds;      // end (exclusive) of each partial's region of bins
    std::vector<int> matches;           // index of the matched previous partial, or -1
    std::vector<float> phases;          // output phase, radians in [-pi, pi]
    std::vector<float> frequencies;     // true frequency, bins
    std::vector<float> amplitudes;      // kernel amplitude, 0 when the partial is not rebuilt
    std::vector<float> cosines, sines;  // of the output phase
    std::vector<float> shifts;          // SNAP / STRETCH shift, bins
    std::vector<float> twinDetunes;     // BEATS twin detune, bins
    std::vector<float> twinPhases;      // BEATS twin phase, radians in [-pi, pi]
    std::vector<float> levels;          // gain of SPARKLE and SNAP's attenuation on each partial, last pass

    // Per-partial intermediate values of the analysis, kept apart so that each pass runs as vector code.
    std::vector<float> analysedRe, analysedIm, laterRe, laterIm; // X and Y at the peak bins
    std::vector<float> peakPowers, inverseMagnitudes;
    std::vector<float> advances;        // phase advance over one hop, modulo 2π
    std::vector<float> analysedPhases;
    std::vector<float> centres;         // where each kernel goes (bins)
    std::vector<float> valuesRe, valuesIm; // each kernel's complex amplitude
    std::vector<float> valuePairs;         // 4 (Nmax / 4 + 1): with and without SNAP's attenuation, side by side, for `pairs`
    std::array<std::vector<float>, 7> kernelWeights; // weights of the bins −3 … +3 around each centre

    dsp::AlignedVector<float> pairs;               // 4 (Nmax / 2 + 1): two spectra side by side, bin by bin, for SNAP;
                                                   // all +0 between frames (the frame that builds them clears them)
    dsp::AlignedVector<std::complex<float>> workB; // Nmax / 2 + 1: the spectrum the partial effects leave, for the transform
    std::vector<float> tiltGains;                  // Nmax / 2 + 1: DARKEN's gain for each bin,
    float tiltAmount = 0, tiltBase = 0;            // made for this slope and base
    int tiltBins = 0;                              // and N / 2 (0: not made)
    std::vector<std::uint8_t> regionStarts;        // Nmax / 2 + 2: 1 at the first bin of each region
    std::vector<int> clearedSpans;                 // Nmax / 2 + 2: +1 / −1 at the ends of the cleared bins
    std::vector<int> partialsBelow;                // Nmax / 2 + 2 (and freezevectors::countSlack): previous partials below each bin

private:
    int scratchOrder = 0;
    std::array<std::unique_ptr<dsp::RealFft>, largestOrder + 1> ffts;
    std::array<std::vector<float>, largestOrder + 1> windows;
};
