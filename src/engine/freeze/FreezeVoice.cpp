#include "engine/freeze/FreezeVoice.h"

#include "engine/dsp/SameBits.h"
#include "engine/freeze/FastMath.h"
#include "engine/freeze/FreezeVoiceVectors.h"
#include "engine/freeze/UnitHash.h"
#include "platform/MonotonicClock.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr double compensationLimit = 7.943282347242816; // +18 dB in power, for SNAP and DARKEN each
constexpr float tinyEnergy = 1.0e-30f;

/** Each per-partial array a kept analysis holds, beside the scratch's array it comes from and goes back to:
    one list for sizing, keeping and restoring, so that none of them can miss an array. */
template <typename Kept, typename Scratch, typename Visit>
void forEachKeptArray (Kept& kept, Scratch& scratch, Visit&& visit)
{
    visit (kept.peakBins, scratch.peakBins);
    visit (kept.regionBounds, scratch.regionBounds);
    visit (kept.frequencies, scratch.frequencies);
    visit (kept.advances, scratch.advances);
    visit (kept.analysedPhases, scratch.analysedPhases);
    visit (kept.amplitudes, scratch.amplitudes);
    visit (kept.inverseMagnitudes, scratch.inverseMagnitudes);
    visit (kept.analysedRe, scratch.analysedRe);
    visit (kept.analysedIm, scratch.analysedIm);
}

/** The partials of a kept analysis or of a scratch, which hold them in arrays of the same names. */
template <typename Partials, typename Arrays>
Partials partialsIn (const Arrays& a) noexcept
{
    return { a.peakBins.data(),   a.regionBounds.data(),      a.frequencies.data(), a.advances.data(), a.analysedPhases.data(),
             a.amplitudes.data(), a.inverseMagnitudes.data(), a.analysedRe.data(),  a.analysedIm.data() };
}
} // namespace

using namespace freezevectors;

//==============================================================================
FreezeVoice::FreezeVoice() = default;

int FreezeVoice::maxOrderForRate (double rate) noexcept
{
    const double r = rate > 0 ? rate : 44100.0;
    return std::clamp ((int) std::lround (std::log2 (r * windowSeconds)),
                       SpectralScratch::smallestOrder, SpectralScratch::largestOrder);
}

void FreezeVoice::setOrder (int newOrder) noexcept
{
    order = std::clamp (newOrder, 0, SpectralScratch::largestOrder);
    fftSize = 1 << order;
    hop = fftSize / 2;
    quarter = fftSize / 4;
}

void FreezeVoice::prepare (double newSampleRate, int maxBlock, SpectralScratch& audioThreadScratch)
{
    sampleRate = newSampleRate > 0 ? newSampleRate : 44100.0;
    audioScratch = &audioThreadScratch;
    maxOrder = maxOrderForRate (sampleRate);
    audioThreadScratch.prepare (maxOrder);

    const int n = 1 << maxOrder;
    const int ringSize = juce::nextPowerOfTwo (std::max (maxBlock, 1) + n);
    ringMask = ringSize - 1;
    ringLeft.assign ((size_t) ringSize, 0.0f);
    ringRight.assign ((size_t) ringSize, 0.0f);
    overlapLeft.assign ((size_t) n / 2, 0.0f);
    overlapRight.assign ((size_t) n / 2, 0.0f);

    for (int c = 0; c < 2; ++c)
    {
        prevPeakBins[(size_t) c].assign ((size_t) n / 4 + 2, 0); // with room for two end marks
        prevPhases[(size_t) c].assign ((size_t) n / 4 + 1, 0.0f);
        prevTwinPhases[(size_t) c].assign ((size_t) n / 4 + 1, 0.0f);

        auto& k = kept[(size_t) c];
        k.spectrum.assign ((size_t) n + 2, 0.0f);
        forEachKeptArray (k, audioThreadScratch, [n] (auto& keptArray, const auto&)
                          { keptArray.assign ((size_t) n / 4 + 1, {}); });

        for (auto* effectValues : { &k.shifts, &k.detunes, &k.attenuations })
            effectValues->assign ((size_t) n / 4 + 1, 0.0f);

        k.regionStarts.assign ((size_t) n / 2 + 2, 0);
        k.clearedSpans.assign ((size_t) n / 2 + 2, 0);

        for (auto& kernels : k.kernels)
        {
            kernels.centres.assign ((size_t) n / 4 + 1, 0.0f);

            for (auto& weights : kernels.weights)
                weights.assign ((size_t) n / 4 + 1, 0.0f);
        }
    }

    forgetAnalysis();

    setOrder (maxOrder);
    active.store (false);
    request.store (0);
    frameIndex = 0;
    ringWrite.store (0);
    ringRead.store (0);
    prevPeakCount = { 0, 0 };
    lock.forceRelease();
}

void FreezeVoice::forgetAnalysis() noexcept
{
    keptKey = {};
    previousKey = {};
}

bool FreezeVoice::canRender() const noexcept
{
    return active.load (std::memory_order_acquire) && scratch != nullptr && source != nullptr
           && sourceLength >= fftSize + quarter;
}

const float* FreezeVoice::sourceChannel (int channel) const noexcept
{
    const int c = std::min (channel, source->getNumChannels() - 1);
    return source->getReadPointer (c) + sourceOffset;
}

//==============================================================================
void FreezeVoice::stepTravel() noexcept
{
    // One frame of DRIFT travel towards the newest audio; a held travel stops where it is.
    if (travelHeld)
    {
        travelling = false;
        return;
    }

    position += travelStep;

    if (position >= travelEnd)
    {
        position = travelEnd;
        travelling = false;
    }
}

bool FreezeVoice::start (std::uint32_t seedToUse, double handover, bool renderFirstFrame)
{
    givenSeed = seedToUse;
    active.store (false);

    constexpr auto limit = (std::int64_t) (startLockWaitSeconds * 1.0e9);
    auto held = lock.lockWithin (VoiceLock::Holder::audioThread, limit);

    if (! held)
    {
        givenSeed = 0;
        return false;
    }

    request.store (0);
    firstFrameWait = 0;
    scratch = audioScratch;
    const bool ok = startAnalysis (handover, renderFirstFrame);

    if (ok)
    {
        travelStart = position;
        const double room = sourceLength - fftSize - quarter;
        travelEnd = room; // the newest usable audio: the moment of the press for a capture
        const double frames = std::max (1.0, travelSeconds * sampleRate / hop);
        travelStep = (travelEnd - position) / frames;
        travelling = true;

        // A first frame rendered later, as any frame with travel, takes this same step after it.
        if (renderFirstFrame && travelStep > 0 && position < travelEnd)
            stepTravel();

        active.store (true, std::memory_order_release);

        if (! renderFirstFrame)
            request.store (1, std::memory_order_release);
    }

    held.release();
    givenSeed = 0;
    return ok;
}

bool FreezeVoice::startAnalysis (double handover, bool renderFirstFrame)
{
    if (scratch == nullptr || order <= 10 || order > scratch->getOrder() || order > maxOrder
        || scratch->getFft (order) == nullptr || source == nullptr || source->getNumChannels() == 0
        || sourceOffset < 0 || sourceLength < fftSize + quarter
        || sourceOffset + sourceLength > source->getNumSamples())
        return false;

    position = std::clamp (handover, 0.0, (double) (sourceLength - fftSize - quarter));
    if (! std::isfinite (position))
        position = 0;

    travelHeld = false;
    startPosition = (double) (int) position;

    for (int c = 0; c < 2; ++c)
    {
        // The reference level is measured with the first frame; the position does not move before it.
        if (renderFirstFrame)
            refLevel[(size_t) c] = flattenWindow (c, (int) position, nullptr, 0);

        prevPeakCount[(size_t) c] = 0;
    }

    seed = givenSeed;
    ++startCounter;
    forgetAnalysis();
    reusedAnalyses = 0;
    directlyTracked = 0;
    rng = seed * 0x85EBCA6Bu + 0x27D4EB2Fu;

    lowFundamental = 0;
    fundamental = 0;
    darkenDrift = 0;
    prevStretchFactor = 1;
    effectsActive = false;
    prevSnapAmount = 0;
    frameIndex = 0;
    ringWrite.store (0);
    ringRead.store (0);
    std::fill (overlapLeft.begin(), overlapLeft.end(), 0.0f);
    std::fill (overlapRight.begin(), overlapRight.end(), 0.0f);

    referencePending = ! renderFirstFrame;

    if (renderFirstFrame)
        renderFrame (false);

    return true;
}

//==============================================================================
float FreezeVoice::flattenWindow (int channel, int windowPosition, float* out, int referenceIndex,
                                  freezevectors::LaterWindow* laterWindow)
{
    const int n = fftSize;
    const int blockLength = std::max (256, n / 16);
    const int blocks = n / blockLength;
    const float* input = sourceChannel (channel) + windowPosition;
    float* level = scratch->blockLevels.data();

    // Non-finite samples count as silence and the rest is held within the largest sample: the window is taken
    // as a cleaned copy, its blocks' squares summed as it is copied.
    std::array<double, 16> sums {}; // n / blockLength ≤ 16
    jassert (blocks <= (int) sums.size());

    if (out != nullptr)
    {
        copyUsableSummingBlocks (input, out, blockLength, blocks, sums.data());
    }
    else
    {
        for (int i = 0; i < blocks; ++i)
        {
            for (int j = 0; j < blockLength; ++j)
            {
                const double x = usableSample (input[i * blockLength + j]);
                sums[(size_t) i] += x * x;
            }
        }
    }

    for (int i = 0; i < blocks; ++i)
        level[i] = (float) std::sqrt (sums[(size_t) i] / blockLength);

    // Levels are linear between block centres, flat before the first centre and after the last.
    const float inverseBlock = 1.0f / (float) blockLength;
    const auto levelAt = [&] (int j)
    {
        const float u = ((float) j + 0.5f) * inverseBlock - 0.5f;

        if (u < 0.0f)
            return level[0];

        const int i = (int) u;
        return i < blocks - 1 ? level[i] + (level[i + 1] - level[i]) * (u - (float) i) : level[blocks - 1];
    };

    const float reference = levelAt (std::clamp (referenceIndex, 0, n - 1));

    if (out == nullptr)
        return reference;

    // The stretches start on multiples of 32 (blocks of 256 samples or more): the products with the window, summed
    // stretch by stretch, are dotProduct's sums.
    const int half = blockLength / 2;
    const auto flatten = [&] (int from, int to, float startLevel, float slope, int origin)
    {
        if (laterWindow != nullptr)
            flattenWindowedStretch (out, from, to, startLevel, slope, origin, inverseBlock, reference, *laterWindow);
        else
            flattenStretch (out, from, to, startLevel, slope, origin, inverseBlock, reference);
    };

    flatten (0, half, level[0], 0.0f, 0);

    for (int i = 0; i < blocks - 1; ++i)
    {
        const int origin = i * blockLength + half;
        flatten (origin, origin + blockLength, level[i], level[i + 1] - level[i], origin);
    }

    flatten ((blocks - 1) * blockLength + half, n, level[blocks - 1], 0.0f, 0);
    return reference;
}

//==============================================================================
float FreezeVoice::analyseSpectrum (int channel, Complex* X, const Complex* Y)
{
    Complex* rebuilt = X;
    const float factor = rebuildSpectrum (channel, X, findAndMeasurePeaks (X, Y), rebuilt);

    if (rebuilt != X)
        std::copy (rebuilt, rebuilt + fftSize / 2 + 1, X);

    return factor;
}

int FreezeVoice::findAndMeasurePeaks (const Complex* X, const Complex* Y)
{
    const int count = findPeaks (reinterpret_cast<const float*> (X));

    if (count > 0)
        measurePeaks (reinterpret_cast<const float*> (X), reinterpret_cast<const float*> (Y), count);

    return count;
}

float FreezeVoice::rebuildSpectrum (int channel, Complex* X, int count, Complex*& rebuilt)
{
    rebuilt = X;

    const bool firstFrame = frameIndex == 0;

    if (count == 0)
    {
        // Silence: the frame stays as analysed.
        if (firstFrame && channel == 0)
            fundamental = lowFundamental = 0.0f;

        prevPeakCount[(size_t) channel] = 0;
        return 1.0f;
    }

    // A frame that took a kept analysis takes the effect values kept beside it, or makes them, while the
    // effect settings stand still (SNAP and STRETCH as in the previous frame).
    keptEffects = KeptEffects::none;

    if (taken != nullptr && effectsActive && stretchFactor == prevStretchFactor && snapAmount == prevSnapAmount)
        keptEffects = taken->effectsKnown && dsp::sameBits (taken->settings, effectSettings()) ? KeptEffects::take : KeptEffects::make;

    const bool samePeaks = trackPartials (channel, count, firstFrame);
    moveAndDetunePartials (count, firstFrame);
    turnPartials (count, firstFrame);

    // From the second frame on: every region is phase-locked to its peak, the residual between
    // partials loses 12 dB, the bins around each partial are cleared and the partials are rebuilt as
    // clean kernels (with the frame's effects when any act). In the first frame the analysed window is
    // resynthesised as it is (its turns are by θ − φX = 0).
    float factor = 1.0f;

    if (! firstFrame)
    {
        lockRegionsAndClearPartials (X, count);

        if (effectsActive)
            factor = processPartials (X, count, rebuilt);
        else
            addCleanKernels (X);
    }

    if (keptEffects == KeptEffects::make)
    {
        taken->settings = effectSettings();
        taken->effectsKnown = true;
    }

    keptEffects = KeptEffects::none;

    if (firstFrame && channel == 0)
        findFundamental (count);

    rememberPartials (channel, count, firstFrame, samePeaks);
    return factor;
}

std::array<float, 5> FreezeVoice::effectSettings() const noexcept
{
    // Everything the kept shifts, detunes and attenuations depend on besides the partials (and the seed).
    return { stretchFactor, snapAmount, snapBase, fundamental, beatsRate };
}

//==============================================================================
FreezeVoice::WindowKey FreezeVoice::windowKey (int windowPosition) const noexcept
{
    WindowKey key;

    // The first frame is never kept or reused: it flattens towards the window's start and plays as analysed.
    key.valid = reuseAnalysis && frameIndex > 0 && kept[0].spectrum.size() >= (size_t) fftSize + 2
                && kept[0].peakBins.size() >= (size_t) fftSize / 4 + 1;
    key.start = startCounter;
    key.position = windowPosition;
    key.order = order;
    key.source = source;
    key.offset = sourceOffset;
    key.length = sourceLength;
    key.copies = copySeq.load (std::memory_order_acquire);
    return key;
}

void FreezeVoice::keepAnalysis (int channel, const Complex* X, int count, float level, float energy)
{
    const auto& s = *scratch;
    auto& k = kept[(size_t) channel];
    const auto x = reinterpret_cast<const float*> (X);
    const auto c = (size_t) count;

    k.level = level;
    k.energy = energy;
    k.count = count;
    k.kernelsEnergy = -1.0;
    k.effectsKnown = false;
    k.regionsKnown = false;

    for (auto& kernels : k.kernels)
        kernels.known = false;
    std::copy (x, x + fftSize + 2, k.spectrum.begin());
    forEachKeptArray (k, s, [c] (auto& keptArray, const auto& scratchArray)
                      { std::copy_n (scratchArray.begin(), c, keptArray.begin()); });
}

int FreezeVoice::restoreAnalysis (int channel, Complex* X, float& level, float& energy)
{
    // The steps after the measurement read the partials from the kept copy where they are (see
    // analysedPartials), and the regions' turns read its spectrum into X; without partials the frame is X as
    // analysed.
    const auto& k = kept[(size_t) channel];

    level = k.level;
    energy = k.energy;

    if (k.count == 0)
        std::copy (k.spectrum.begin(), k.spectrum.begin() + fftSize + 2, reinterpret_cast<float*> (X));

    scratch->peakCount = k.count;
    return k.count;
}

FreezeVoice::AnalysedPartials FreezeVoice::analysedPartials() const noexcept
{
    return taken != nullptr ? partialsIn<AnalysedPartials> (*taken) : partialsIn<AnalysedPartials> (*scratch);
}

int FreezeVoice::findPeaks (const float* x)
{
    auto& s = *scratch;
    const int n = fftSize / 2;

    // Powers |X|² (they order the bins as the magnitudes do) and the loudest.
    float* power = s.powers.data();

    const float loudest = powersOf (x, n, power, s.analysedEnergy);

    // Peaks above −80 dB of the frame's peak (in power: 1e-8, and 1e-18 for the 1e-9 floor), and the
    // regions between them.
    const float threshold = std::max (loudest * 1.0e-8f, 1.0e-18f);
    const int count = peaksAndRegions (power, n, threshold, s.peakBins.data(), s.regionBounds.data());
    s.peakCount = count;
    return count;
}

void FreezeVoice::measurePeaks (const float* x, const float* y, int count)
{
    auto& s = *scratch;
    const int* peaks = s.peakBins.data();
    const float* power = s.powers.data();

    // The partials, pass by pass over arrays.
    float* xRe = s.analysedRe.data();
    float* xIm = s.analysedIm.data();
    float* yRe = s.laterRe.data();
    float* yIm = s.laterIm.data();
    float* peakPower = s.peakPowers.data();

    for (int i = 0; i < count; ++i)
    {
        const int k = peaks[i];
        xRe[i] = x[2 * k];
        xIm[i] = x[2 * k + 1];
        yRe[i] = y[2 * k];
        yIm[i] = y[2 * k + 1];
        peakPower[i] = power[k];
    }

    // True frequency, advance over a hop and kernel amplitude.
    measurePartials (peaks, xRe, xIm, yRe, yIm, peakPower, count, s.frequencies.data(), s.advances.data(),
                     s.analysedPhases.data(), s.amplitudes.data(), s.inverseMagnitudes.data());
}

bool FreezeVoice::trackPartials (int channel, int count, bool firstFrame)
{
    auto& s = *scratch;
    const auto c = (size_t) channel;
    const auto partials = analysedPartials();
    const int* peaks = partials.peakBins;
    const float* advance = partials.advances;
    const float* analysedPhase = partials.analysedPhases;

    // Tracking and phase.
    int* previousBins = prevPeakBins[c].data();
    const float* previousPhases = prevPhases[c].data();
    const float* previousTwins = prevTwinPhases[c].data();
    const int previousCount = prevPeakCount[c];
    float* phase = s.phases.data();
    int* match = s.matches.data();

    // A window that stands still gives the same peaks frame after frame: each partial then matches its own
    // previous partial (the search below finds nothing else, since peaks are never neighbours), and the
    // count and search are skipped.
    if (directTracking && previousCount == count && std::equal (peaks, peaks + count, previousBins))
    {
        ++directlyTracked;

        for (int i = 0; i < count; ++i)
        {
            match[i] = i;
            phase[i] = previousPhases[i] + advance[i];
        }

        std::copy (previousTwins, previousTwins + count, s.centres.begin()); // gathered for the twins below
        return true;
    }

    // Two bins far away behind the last previous partial end every search without a bounds test.
    constexpr int farAway = std::numeric_limits<int>::max() / 2;
    previousBins[previousCount] = previousBins[previousCount + 1] = farAway;

    // The search for each partial's first previous partial at or above k − 2 is a count: how many previous
    // partials lie below that bin. Counted once for every bin, so that the partials do not wait on each other.
    const int n = fftSize / 2;
    int* below = s.partialsBelow.data();
    countPartialsBelow (previousBins, previousCount, n, below);
    matchPartials (peaks, count, below, n, previousBins, previousPhases, previousTwins, advance, analysedPhase, firstFrame, match,
                   phase, s.centres.data()); // the twin phases gathered for the twins below
    return false;
}

void FreezeVoice::moveAndDetunePartials (int count, bool firstFrame)
{
    auto& s = *scratch;
    const float* frequency = analysedPartials().frequencies;
    float* phase = s.phases.data();
    float* shifts = s.shifts.data();

    if (effectsActive)
    {
        // The SNAP / STRETCH shifts with their phase corrections, and the BEATS twins.
        const bool take = keptEffects == KeptEffects::take;

        if (snapAmount > 0.0f || prevSnapAmount > 0.0f || stretchFactor != 1.0f || prevStretchFactor != 1.0f)
        {
            if (take)
            {
                std::copy_n (taken->shifts.begin(), count, shifts);
                followShifts (shifts, count, phase);
            }
            else
            {
                // Without SNAP the pull does nothing, and without a fundamental STRETCH does nothing.
                const ShiftSettings settings { stretchFactor, prevStretchFactor, snapAmount, prevSnapAmount, snapBase, fundamental,
                                               pullTowardsHarmonic (fundamental, snapBase, snapAmount),
                                               pullTowardsHarmonic (fundamental, snapBase, prevSnapAmount) };
                shiftPartials (frequency, count, settings, shifts, phase);
            }
        }
        else
        {
            std::fill (shifts, shifts + count, 0.0f);
        }

        detuneTwins (frequency, s.matches.data(), s.centres.data(), count, rng, beatsRate, take ? taken->detunes.data() : nullptr,
                     s.twinDetunes.data(), s.twinPhases.data());

        if (keptEffects == KeptEffects::make)
        {
            std::copy_n (shifts, count, taken->shifts.begin());
            std::copy_n (s.twinDetunes.begin(), count, taken->detunes.begin());
        }
    }
    else
    {
        std::fill (shifts, shifts + count, 0.0f);

        if (firstFrame)
            for (int i = 0; i < count; ++i)
                s.twinPhases[(size_t) i] = twoPi * unitHash (rng ^ ((std::uint32_t) (int) frequency[i] + 0x40000000u));
    }
}

void FreezeVoice::turnPartials (int count, bool firstFrame)
{
    auto& s = *scratch;
    const auto partials = analysedPartials();
    float* phase = s.phases.data();

    // Phase jitter from the second frame on: value noise across the bins, new in every frame.
    if (! firstFrame)
        jitterPhases (partials.frequencies, count, ((std::uint32_t) frameIndex * 668265263u) ^ rng, pi * phaseJitter, phase);

    // Output phase, and the turn that takes each region from its analysed to its output phase.
    float* cosines = s.cosines.data();
    float* sines = s.sines.data();
    float* turnRe = s.valuesRe.data();
    float* turnIm = s.valuesIm.data();

    wrapAndTurn (partials.analysedRe, partials.analysedIm, partials.inverseMagnitudes, count, phase, cosines, sines, turnRe, turnIm);
}

void FreezeVoice::lockRegionsAndClearPartials (Complex* X, int count)
{
    auto& s = *scratch;
    const int n = fftSize / 2;
    const auto partials = analysedPartials();
    const int* bounds = partials.regionBounds;
    const float* frequency = partials.frequencies;
    const float* amplitude = partials.amplitudes;
    float* turnRe = s.valuesRe.data();
    float* turnIm = s.valuesIm.data();

    // Marks, then one scan over the bins: a 1 at the first bin of each region, and each rebuilt
    // partial's cleared bins as +1 at the first and −1 after the last. Running sums give every bin
    // its region (whose turn it takes, damped) and whether it is cleared. A kept analysis keeps its marks.
    const bool known = taken != nullptr && taken->regionsKnown;
    std::uint8_t* regionStart = taken != nullptr ? taken->regionStarts.data() : s.regionStarts.data();
    int* cleared = taken != nullptr ? taken->clearedSpans.data() : s.clearedSpans.data();

    if (! known)
    {
        std::fill (regionStart, regionStart + n + 1, std::uint8_t {});
        std::fill (cleared, cleared + n + 2, 0);

        for (int i = 1; i < count; ++i)
            regionStart[bounds[i - 1]] = 1;

        for (int i = 0; i < count; ++i)
        {
            const int whole = fastmath::floorSmall (frequency[i]);
            const int first = std::max (1, whole - 3 + (int) (frequency[i] > (float) whole));
            const int last = std::min (whole + 3, n - 1);
            const int rebuilt = (int) (amplitude[i] != 0.0f);
            cleared[first] += rebuilt;
            cleared[last + 1] -= rebuilt;
        }

        if (taken != nullptr)
            taken->regionsKnown = true;
    }

    juce::FloatVectorOperations::multiply (turnRe, residualDamping, count);
    juce::FloatVectorOperations::multiply (turnIm, residualDamping, count);

    // A frame that took a kept analysis turns the kept spectrum into X.
    auto* z = reinterpret_cast<float*> (X);
    turnRegions (taken != nullptr ? taken->spectrum.data() : z, z, regionStart, cleared, turnRe, turnIm, n + 1);
}

void FreezeVoice::findFundamental (int count)
{
    // The fundamental, from the first frame of the left channel: the loudest partial, and the lowest
    // partial within −24 dB of it down to two octaves (and 40 Hz) below.
    auto& s = *scratch;
    const auto partials = analysedPartials();
    const float* frequency = partials.frequencies;
    const float* amplitude = partials.amplitudes;
    const float* peakPower = s.peakPowers.data();

    float loudestPartial = 0.0f;
    fundamental = 0.0f;

    for (int i = 0; i < count; ++i)
        if (amplitude[i] != 0.0f && peakPower[i] > loudestPartial)
        {
            loudestPartial = peakPower[i];
            fundamental = frequency[i];
        }

    lowFundamental = 0.0f;

    if (fundamental > 0.0f)
    {
        const float lowest = std::max (40.0f * (float) fftSize / (float) sampleRate, 0.25f * fundamental);
        constexpr float strong = 0.063095726f * 0.063095726f; // −24 dB, in power

        for (int i = 0; i < count; ++i)
        {
            if (amplitude[i] != 0.0f && peakPower[i] >= strong * loudestPartial
                && frequency[i] >= lowest && frequency[i] <= fundamental)
            {
                lowFundamental = frequency[i];
                break;
            }
        }
    }
}

void FreezeVoice::rememberPartials (int channel, int count, bool firstFrame, bool samePeaks)
{
    // Remember the partials for the next frame of this channel (peaks that were the previous frame's are there).
    auto& s = *scratch;
    const auto c = (size_t) channel;
    const int* peaks = analysedPartials().peakBins;
    const float* phase = s.phases.data();

    if (! samePeaks)
        std::copy (peaks, peaks + count, prevPeakBins[c].begin());

    std::copy (phase, phase + count, prevPhases[c].begin());

    if (effectsActive || firstFrame)
        std::copy (s.twinPhases.begin(), s.twinPhases.begin() + count, prevTwinPhases[c].begin());

    prevPeakCount[c] = count;
}

void FreezeVoice::addCleanKernels (Complex* spectrum) const noexcept
{
    auto& s = *scratch;
    const int count = s.peakCount;
    const auto partials = analysedPartials();

    for (int i = 0; i < count; ++i)
    {
        const auto index = (size_t) i;
        s.centres[index] = partials.frequencies[i];
        s.valuesRe[index] = partials.amplitudes[i] * s.cosines[index];
        s.valuesIm[index] = partials.amplitudes[i] * s.sines[index];
    }

    addKernels (spectrum, fftSize / 2, s, partials.peakBins, count);
}

//==============================================================================
float FreezeVoice::snapFrequency (float f, float k, float snapStrength) const noexcept
{
    return snapAndStretch (f, k, snapStrength, snapBase, fundamental, pullTowardsHarmonic (fundamental, snapBase, snapStrength));
}

float FreezeVoice::processPartials (Complex* spectrum, int partialCount, Complex*& rebuilt)
{
    auto& s = *scratch;
    const int n = fftSize / 2;
    Complex* moved = s.workB.data();

    // The energy of the frame without effects: the damped residual with the clean kernels in its cleared
    // bins. Neighbouring kernels overlap only in their outer weights, at unrelated phases, so the kernels'
    // own energies added to the residual's give it without building that frame.
    double ownEnergies = taken != nullptr ? taken->kernelsEnergy : -1.0;

    if (ownEnergies < 0.0)
    {
        const auto partials = analysedPartials();
        ownEnergies = kernelsEnergy (partials.frequencies, partials.amplitudes, partialCount);

        if (taken != nullptr)
            taken->kernelsEnergy = ownEnergies;
    }

    const double plainEnergy = spectrumEnergy (spectrum, n) + ownEnergies;

    // The residual moves with its partial by the whole bins of its shift (alternating in sign with
    // odd moves, like the kernel). Bins 0 and n, which the inverse transform drops, stay behind; moves
    // that would leave 1 … n − 1 land in bin n, which is dropped too. Each bin finds its partial by a
    // running count of region starts (marked by the analysis).
    int* steps = s.clearedSpans.data(); // spent by the analysis: reused for the whole-bin moves
    for (int i = 0; i < partialCount; ++i)
        steps[i] = fastmath::roundToInt (s.shifts[(size_t) i]);

    const auto* residual = reinterpret_cast<const float*> (spectrum);
    const float* tilt = darkenAmount > 0.0f ? darkenGains() : nullptr;
    SpectrumEnergies energies;
    double snapCompensation = 1.0;

    if (snapAmount > 0.0f && snapBase > 0.0f)
    {
        // SNAP, with its loss of level compensated by up to +9 dB: the same partials without the attenuation
        // give the reference. The two spectra are built side by side, each bin of both one piece of memory, on
        // pairs left clear by the last (finishing clears the bins it reads; bins 0 and n are cleared here).
        float* pairs = s.pairs.data();
        moveResidualToPairs (residual, n, regionStartsOfFrame(), steps, pairs);
        addPartialsTo (pairs, KernelTarget::attenuatedAndPlain);
        energies = finishPairs (pairs, n, tilt, reinterpret_cast<float*> (moved));
        std::fill (pairs, pairs + 4, 0.0f);
        std::fill (pairs + 4 * n, pairs + 4 * n + 4, 0.0f);
        const double attenuated = energies.first, unattenuated = energies.second;

        if (attenuated > tinyEnergy && unattenuated > attenuated)
            snapCompensation = std::min (compensationLimit, unattenuated / attenuated);
    }
    else
    {
        std::fill (moved, moved + n + 1, Complex {});
        moveResidual (residual, n, regionStartsOfFrame(), steps, reinterpret_cast<float*> (moved));
        addPartialsTo (reinterpret_cast<float*> (moved), KernelTarget::plain);
        energies = finishSpectrum (reinterpret_cast<float*> (moved), n, tilt);
    }

    // DARKEN, with its loss of level compensated by up to +9 dB.
    double darkenCompensation = 1.0;

    if (tilt != nullptr)
    {
        const double before = energies.first, after = energies.tilted;

        if (after > tinyEnergy && before > after)
            darkenCompensation = std::min (compensationLimit, before / after);
    }

    const double finalEnergy = energies.tilted;
    rebuilt = moved; // the inverse transform takes it from here, without a copy back

    if (plainEnergy <= tinyEnergy)
        return 0.0f;

    return (float) std::sqrt (snapCompensation * darkenCompensation * finalEnergy / plainEnergy);
}

const float* FreezeVoice::darkenGains()
{
    // A slope of D nepers per octave above the base, in straight segments of 16 bins up to the top bin: the
    // gains at the segment ends are (x / base)^(−D / ln 2). Below −140 dB the tilt ends: everything above is
    // silent.
    auto& s = *scratch;
    const int n = fftSize / 2;
    float* gains = s.tiltGains.data();

    // Both channels of a frame, and every frame once DARKEN has settled, take the same gains.
    if (s.tiltBins == n && dsp::sameBits (s.tiltAmount, darkenAmount) && dsp::sameBits (s.tiltBase, darkenBase))
        return gains;

    s.tiltBins = n;
    s.tiltAmount = darkenAmount;
    s.tiltBase = darkenBase;
    const int start = std::max (1, (int) std::ceil (darkenBase));
    std::fill (gains, gains + std::min (start, n + 1), 1.0f);

    if (start > n)
        return gains;

    const int segments = (n - start) / 16 + 1;
    float* knots = s.advances.data(); // Nmax / 4 + 1 ≥ segments + 1
    const float exponent = -darkenAmount / 0.69314718f;
    const float base = darkenBase;

    for (int j = 0; j <= segments; ++j)
    {
        const float x = (float) std::min (n + 1, start + 16 * j);
        knots[j] = fastmath::exp2 (exponent * fastmath::log2 (x / base));
    }

    for (int j = 0; j < segments; ++j)
    {
        const int b = start + 16 * j;
        const int e = std::min (n + 1, b + 16);
        const float g0 = knots[j], step = (knots[j + 1] - g0) / 16.0f;

        for (int x = b; x < e; ++x)
            gains[x] = g0 + (float) (x - b) * step;

        if (knots[j + 1] < 1.0e-7f)
        {
            std::fill (gains + e, gains + n + 1, 0.0f);
            break;
        }
    }

    return gains;
}

void FreezeVoice::addPartials (Complex* spectrum, bool withAttenuation)
{
    addPartialsTo (reinterpret_cast<float*> (spectrum), withAttenuation ? KernelTarget::attenuated : KernelTarget::plain);
}

void FreezeVoice::addPartialsTo (float* spectrum, KernelTarget target)
{
    auto& s = *scratch;
    const int n = fftSize / 2;
    const int count = s.peakCount;
    const bool attenuates = target != KernelTarget::plain;

    LevelSettings settings {};
    settings.topBin = n - 1;
    settings.sparkle = sparkleAmount;
    settings.fundamental = fundamental;
    settings.sparkleComp = sparkleComp;
    settings.rng = rng;
    const double gridTime = elapsed / 0.2;
    settings.gridCell = (std::uint32_t) (std::int64_t) std::floor (gridTime);
    settings.gridFraction = (float) (gridTime - std::floor (gridTime));
    settings.snap = attenuates ? snapAmount : 0.0f;
    settings.snapBase = snapBase;

    // The analysis's per-partial scratch values are spent by now: their arrays hold the levels.
    float* centre = s.centres.data();
    float* flicker = s.laterRe.data();
    float* madeAttenuation = s.laterIm.data();
    const bool snapOn = settings.snap > 0.0f, takeAttenuation = snapOn && keptEffects == KeptEffects::take;
    const auto levels = partialLevelsPass (settings.sparkle > 0.0f, snapOn && ! takeAttenuation);
    const auto partials = analysedPartials();
    levels (partials.frequencies, s.shifts.data(), partials.amplitudes, count, settings, centre, flicker, madeAttenuation);

    // Kept attenuations are read where they are kept.
    const float* attenuation = takeAttenuation ? taken->attenuations.data() : madeAttenuation;

    if (snapOn && keptEffects == KeptEffects::make)
        std::copy_n (madeAttenuation, count, taken->attenuations.begin());

    for (int i = 0; i < count; ++i)
        s.levels[(size_t) i] = flicker[i] * (attenuates ? attenuation[i] : 1.0f);

    // Kernels at the centres with the given phases; the weights serve both spectra of a pair.
    const auto addKernelsAt = [&] (const float* cosines, const float* sines, float mix, int kind)
    {
        const auto w = kernelWeightsAt (centre, count, kind);

        if (target == KernelTarget::attenuatedAndPlain)
        {
            kernelValuePairs (partials.amplitudes, flicker, attenuation, cosines, sines, mix, count, s.valuePairs.data());
            scatterKernelPairs (spectrum, n, centre, s.valuePairs.data(), count, w[0], w[1], w[2], w[3], w[4], w[5], w[6]);
        }
        else
        {
            const bool plain = target == KernelTarget::plain;
            kernelValues (partials.amplitudes, flicker, plain ? nullptr : attenuation, cosines, sines, mix, count,
                          s.valuesRe.data(), s.valuesIm.data());
            scatterKernels (spectrum, n, centre, s.valuesRe.data(), s.valuesIm.data(), count, w[0], w[1], w[2], w[3], w[4], w[5], w[6]);
        }
    };

    addKernelsAt (s.cosines.data(), s.sines.data(), twinCos, 0);

    // BEATS: each rebuilt partial's twin, detuned, at its own phase (its cosines and sines in the scratch's
    // analysed phases and inverse magnitudes, spent by now).
    if (twinSin > 0.0f)
    {
        float* twinCosines = s.analysedPhases.data();
        float* twinSines = s.inverseMagnitudes.data();
        placeTwins (partials.frequencies, s.shifts.data(), s.twinDetunes.data(), s.phases.data(), s.twinPhases.data(),
                    flicker, count, n - 1, centre, twinCosines, twinSines);
        addKernelsAt (twinCosines, twinSines, twinSin, 1);
    }
}

std::array<const float*, 7> FreezeVoice::kernelWeightsAt (const float* centre, int count, int kind)
{
    auto& s = *scratch;
    auto* keptKernels = taken != nullptr ? &taken->kernels[(size_t) kind] : nullptr;
    auto& w = keptKernels != nullptr ? keptKernels->weights : s.kernelWeights;
    const std::array<const float*, 7> weights { w[0].data(), w[1].data(), w[2].data(), w[3].data(), w[4].data(), w[5].data(), w[6].data() };
    const auto bytes = sizeof (float) * (size_t) count;

    // Compared bit for bit: the same bits give the same weights.
    if (keptKernels != nullptr && keptKernels->known && std::memcmp (centre, keptKernels->centres.data(), bytes) == 0)
        return weights;

    computeKernelWeights (centre, analysedPartials().peakBins, count, w[0].data(), w[1].data(), w[2].data(), w[3].data(), w[4].data(),
                          w[5].data(), w[6].data());

    if (keptKernels != nullptr)
    {
        std::memcpy (keptKernels->centres.data(), centre, bytes);
        keptKernels->known = true;
    }

    return weights;
}

const std::uint8_t* FreezeVoice::regionStartsOfFrame() const noexcept
{
    return taken != nullptr && taken->regionsKnown ? taken->regionStarts.data() : scratch->regionStarts.data();
}

//==============================================================================
void FreezeVoice::computeEffectValues()
{
    effectsActive = false;
    stretchFactor = 1.0f;
    beatsRate = 0.0f;
    twinCos = 1.0f;
    twinSin = 0.0f;
    darkenAmount = 0.0f;
    snapAmount = 0.0f;
    sparkleAmount = 0.0f;

    if (frameIndex == 0)
        return;

    const float stretchValue = stretch.load (std::memory_order_relaxed);
    const float beatsValue = beats.load (std::memory_order_relaxed);
    const float ampValue = beatsAmp.load (std::memory_order_relaxed);
    const float darkenValue = darken.load (std::memory_order_relaxed);
    const float snapValue = snap.load (std::memory_order_relaxed);
    const float sparkleValue = sparkle.load (std::memory_order_relaxed);

    // The effects fade in over the first second of the tail.
    const float ramp = (float) std::min (1.0, (double) frameIndex / std::max (1.0, sampleRate / hop));
    const float binsPerHz = (float) fftSize / (float) sampleRate;

    if (stretchValue != 0.0f && fundamental > 0.0f)
        stretchFactor = 1.0f + (std::exp2 (stretchValue / 4.0f) - 1.0f) * ramp;

    if (ampValue > 0.0f && beatsValue > 0.0f)
    {
        beatsRate = beatsValue * 6.0f * binsPerHz;
        const float angle = pi / 4.0f * ramp * ampValue;
        twinCos = std::cos (angle);
        twinSin = std::sin (angle);
    }

    darkenAmount = 1.73f * darkenValue * ramp + darkenDrift;
    darkenBase = lowFundamental > 1.0f ? lowFundamental : (fundamental > 1.0f ? fundamental : 100.0f * binsPerHz);
    snapBase = fundamental > 0.0f ? fundamental : 0.0f;

    if (snapBase > 0.0f && snapValue > 0.0f)
        snapAmount = snapValue * ramp;

    sparkleAmount = sparkleValue * ramp;

    if (sparkleAmount > 0.0f)
    {
        if (sparkleAmount != sparkleKey)
        {
            sparkleComp[0] = sparkleMeanPowerDb (sparkleAmount);
            sparkleComp[1] = sparkleMeanPowerDb (0.3 * sparkleAmount);
            sparkleKey = sparkleAmount;
        }
    }
    else
    {
        sparkleComp = { 0.0f, 0.0f };
    }

    elapsed = (double) hop * (double) frameIndex / sampleRate;

    effectsActive = stretchFactor != 1.0f || prevStretchFactor != 1.0f || twinSin > 0.0f || beatsRate > 0.0f
                    || darkenAmount > 0.0f || snapAmount > 0.0f || prevSnapAmount > 0.0f || sparkleAmount > 0.0f;
}

void FreezeVoice::renderFrame (bool advance)
{
    juce::ScopedNoDenormals noDenormals;

    // A voice rendered without what a frame needs (not started, or with a scratch prepared for a smaller
    // order) gives a silent hop rather than a crash, so that a caller rendering until enough samples
    // are there still gets them.
    if (scratch == nullptr || source == nullptr || order > maxOrder || scratch->getFft (order) == nullptr
        || sourceLength < fftSize + quarter || (int) ringLeft.size() <= hop)
    {
        const auto start = (size_t) (ringWrite.load (std::memory_order_relaxed) & ringMask);

        for (auto* ring : { &ringLeft, &ringRight })
            for (size_t j = 0; j < (size_t) hop && ! ring->empty(); ++j)
                (*ring)[(start + j) & (size_t) ringMask] = 0.0f;

        ringWrite.store (ringWrite.load (std::memory_order_relaxed) + hop, std::memory_order_release);
        return;
    }

    // A first frame left to a worker measures the reference level the start would have measured.
    if (referencePending)
        for (int c = 0; c < 2; ++c)
            refLevel[(size_t) c] = flattenWindow (c, (int) position, nullptr, 0);

    referencePending = false;

    auto& s = *scratch;
    const int n = fftSize;
    const int half = n / 2;
    const int p = (int) position;
    const auto* fft = s.getFft (order);
    const float* window = s.getWindow (order);

    // This frame's effect values.
    computeEffectValues();

    // A window analysed by the previous frame too is kept; one the kept analysis covers is not analysed again.
    const WindowKey key = windowKey (p);
    const bool reuse = key == keptKey;
    const bool keep = ! reuse && key == previousKey;
    previousKey = key;

    if (keep)
        keptKey = {};
    else if (reuse)
        ++reusedAnalyses;

    // Each channel: flatten, window, analyse, rebuild, overlap-add.
    for (int channel = 0; channel < 2; ++channel)
    {
        float* flat = s.flattened.data();
        auto* X = reinterpret_cast<Complex*> (s.spectrum.data());
        float level = 0, energy = 0;
        int count = 0;

        taken = reuse ? &kept[(size_t) channel] : nullptr;

        if (reuse)
        {
            count = restoreAnalysis (channel, X, level, energy);
        }
        else
        {
            // The later window is windowed, and the flattened one weighed by the window, as it is flattened.
            // Where the transform reads the even and the odd samples apart, both windows are made in that order.
            float* x = s.windowed.data();
            float* y = s.windowedLater.data();
            const bool inHalves = fft->takesHalves();
            freezevectors::LaterWindow laterWindow { sourceChannel (channel) + p + quarter, window, y };
            laterWindow.windowedLaterOdd = inHalves ? y + half : nullptr;
            level = flattenWindow (channel, p, flat, frameIndex > 0 ? half : 0, &laterWindow);

            // A DC offset would leak through the window into the lowest bins and be counted as sound by
            // the level normalisation: take out the window-weighted mean first. The sine window sums to
            // cot (π / 2N).
            const float mean = (float) (laneTotal (laterWindow.lanes) * std::tan (juce::MathConstants<double>::halfPi / n));

            if (inHalves)
                windowFrameInHalves (flat, window, mean, n, x);
            else
                windowFrame (flat, window, mean, n, x);

            if (frameIndex == 0)
                juce::FloatVectorOperations::add (flat, -mean, n); // the first frame's stand-in, likewise

            auto* Y = reinterpret_cast<Complex*> (s.delayedSpectrum.data());

            if (inHalves)
            {
                fft->forwardFromHalves (x, X);
                fft->forwardFromHalves (y, Y);
            }
            else
            {
                fft->forward (x, X);
                fft->forward (y, Y);
            }

            count = findAndMeasurePeaks (X, Y);

            // The reference energy is what the resynthesis can give back: bins 0 and N/2 are dropped
            // before the inverse transform, so a DC offset must not count (Parseval, unscaled forward FFT).
            // The peak search sums it with the powers.
            energy = (float) (2.0 * s.analysedEnergy / n);

            if (keep)
                keepAnalysis (channel, X, count, level, energy);
        }

        Complex* rebuilt = X;
        const float factor = rebuildSpectrum (channel, X, count, rebuilt);

        rebuilt[0] = {};
        rebuilt[half] = {};
        float* frame = s.resynthesised.data();
        fft->inverse (rebuilt, frame);
        overlapAdd (channel, frame, 1.0f / (float) n, { energy, level, factor }, flat); // the transforms are unscaled
    }

    taken = nullptr;

    if (keep)
        keptKey = key;

    // One store per frame, after both channels, so that a reader never sees half a frame.
    ringWrite.store (ringWrite.load (std::memory_order_relaxed) + hop, std::memory_order_release);

    prevStretchFactor = stretchFactor;
    prevSnapAmount = snapAmount;

    if (frameIndex > 0)
    {
        // DARKEN keeps deepening for a few seconds, and falls back when it is turned down.
        const float darkenValue = darken.load (std::memory_order_relaxed);
        const float target = 3.45f * darkenValue;

        if (darkenValue > 0.0f && darkenDrift < target)
            darkenDrift = std::min (target, darkenDrift + (float) (hop * 1.15 * darkenValue / sampleRate));
        else if (darkenDrift > target)
            darkenDrift = std::max (target, darkenDrift - (float) (hop * 3.45 / sampleRate));
    }

    ++frameIndex;

    // DRIFT: the analysis position creeps towards the newest audio, unless the travel was held.
    if (advance && travelling && travelStep > 0 && travelStart < travelEnd)
        stepTravel();
}

void FreezeVoice::overlapAdd (int channel, const float* frame, float scale, FrameGains gains, const float* flat)
{
    const int n = fftSize;
    const int half = n / 2;
    const float* window = scratch->getWindow (order);

    const float analysedRms = std::sqrt (gains.energy / (float) n);
    const float outputRms = std::sqrt ((float) scaledSumOfSquares (frame, scale, n) / (float) n);

    // Level correction towards the level at the start of the freeze, at most +18 dB. A freeze that
    // started in silence has no reference: it plays its material as it is.
    const float reference = refLevel[(size_t) channel];
    const float q = reference <= 1.0e-9f ? 1.0f : reference / std::max (gains.level, 1.0e-9f);
    const float correction = std::min (q, levelCorrectionLimit);

    if (channel == 0)
        travelHeld = q > levelCorrectionLimit; // the material at the position is 18 dB below the start

    const float gain = analysedRms / std::max (outputRms, 1.0e-9f) * correction * gains.factor;

    float* ring = channel == 0 ? ringLeft.data() : ringRight.data();
    float* overlap = channel == 0 ? overlapLeft.data() : overlapRight.data();
    const auto writeStart = (int) (ringWrite.load (std::memory_order_relaxed) & ringMask);
    const bool firstFrame = frameIndex == 0;

    // Hops divide the ring, so a frame's hop never wraps; two pieces keep it safe if one ever did.
    const int firstPiece = std::min (half, ringMask + 1 - writeStart);

    const auto write = [&] (float* out, int from, int to)
    {
        if (firstFrame)
        {
            // The input itself stands in for the missing previous frame.
            for (int j = from; j < to; ++j)
                out[j - from] = flat[j] * gain * window[half + j] * window[half + j] + frame[j] * scale * gain * window[j];
        }
        else
        {
            scaleWindowAdd (out, frame + from, scale, gain, window + from, overlap + from, to - from);
        }
    };

    write (ring + writeStart, 0, firstPiece);
    write (ring, firstPiece, half);

    scaleWindow (overlap, frame + half, scale, gain, window + half, half);
}
