/*
 * Builds the FFT engines, windows and work arrays that a thread needs before it renders frames, so
 * that the later lookups only hand out pointers. All allocation sits in prepare, which rebuilds
 * everything whenever the order changes. The order it stores at the end is the limit that getFft
 * and getWindow check requests against.
 */
#include "engine/freeze/SpectralScratch.h"

#include "engine/freeze/FreezeVoiceVectors.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

SpectralScratch::SpectralScratch() = default;
SpectralScratch::~SpectralScratch() = default;

void SpectralScratch::prepare (int order)
{
    const int o = std::clamp (order, smallestOrder, largestOrder);

    // The null check means that a failed plan for the largest order is tried again on the next
    // call.
    if (scratchOrder == o && ffts[(size_t) o] != nullptr)
        return;

    // Orders above the new one must end up empty: going from 15 to 12 drops the engines and
    // windows of 13 to 15.
    for (auto& fft : ffts)
        fft.reset();

    for (auto& window : windows)
        window = {};

    for (int k = smallestOrder; k <= o; ++k)
    {
        // FFTW plans are made (or taken from the process's plans) here, never on a rendering thread.
        ffts[(size_t) k] = std::make_unique<dsp::RealFft> (k);

        // An engine without a plan is dropped, so getFft gives null for this order although its
        // window exists.
        if (! ffts[(size_t) k]->isValid())
            ffts[(size_t) k].reset();

        const int n = 1 << k;
        auto& window = windows[(size_t) k];
        window.resize ((size_t) n);

        // Dividing by n, not n - 1, makes the window periodic: its square and the square shifted
        // by n / 2 add up to 1.
        for (int j = 0; j < n; ++j)
            window[(size_t) j] = (float) std::sqrt (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * j / n));
    }

    // For order 15 this gives 32768 samples and 8193 partials.
    const auto nMax = (size_t) 1 << o;
    const auto partials = nMax / 4 + 1;

    windowed.assign (nMax, 0.0f);
    windowedLater.assign (nMax, 0.0f);
    spectrum.assign (nMax + 2, 0.0f);
    delayedSpectrum.assign (nMax + 2, 0.0f);
    resynthesised.assign (nMax, 0.0f);
    flattened.assign (nMax, 0.0f);
    blockLevels.assign (nMax / 256 + 2, 0.0f);
    powers.assign (nMax / 2 + 1, 0.0f);

    peakCount = 0;
    for (auto* ints : { &peakBins, &regionBounds, &matches })
        ints->assign (partials, 0);

    for (auto* floats : { &phases, &frequencies, &amplitudes, &cosines, &sines, &shifts, &twinDetunes, &twinPhases, &levels,
                          &analysedRe, &analysedIm, &laterRe, &laterIm, &peakPowers, &inverseMagnitudes, &advances,
                          &analysedPhases, &centres, &valuesRe, &valuesIm })
        floats->assign (partials, 0.0f);

    for (auto& weights : kernelWeights)
        weights.assign (partials, 0.0f);

    valuePairs.assign (4 * partials, 0.0f);

    pairs.assign (4 * (nMax / 2 + 1), 0.0f);
    workB.assign (nMax / 2 + 1, {});
    tiltGains.assign (nMax / 2 + 1, 0.0f);
    // The gains were just zeroed, so they are marked as not made.
    tiltBins = 0;
    regionStarts.assign (nMax / 2 + 2, 0);
    clearedSpans.assign (nMax / 2 + 2, 0);
    partialsBelow.assign (nMax / 2 + 2 + freezevectors::countSlack, 0);

    scratchOrder = o;
}

const dsp::RealFft* SpectralScratch::getFft (int order) const noexcept
{
    if (order < smallestOrder || order > scratchOrder)
        return nullptr;

    return ffts[(size_t) order].get();
}

const float* SpectralScratch::getWindow (int order) const noexcept
{
    if (order < smallestOrder || order > scratchOrder)
        return nullptr;

    return windows[(size_t) order].data();
}
