#include "params/PitchFollower.h"

#include "params/Clamp01.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fxmod
{
namespace
{
    /** The two low-passes as Biquad::process does them, with their states in locals for a stretch: kept in
        the object, they would be reloaded after every store to the output, which might alias them. */
    struct LowpassPair
    {
        template <typename Section>
        LowpassPair (const Section& first, const Section& second) noexcept
            : b10 (first.b0), b11 (first.b1), b12 (first.b2), a11 (first.a1), a12 (first.a2),
              b20 (second.b0), b21 (second.b1), b22 (second.b2), a21 (second.a1), a22 (second.a2),
              z11 (first.z1), z12 (first.z2), z21 (second.z1), z22 (second.z2)
        {
        }

        template <typename Section>
        void storeStates (Section& first, Section& second) const noexcept
        {
            first.z1 = z11;
            first.z2 = z12;
            second.z1 = z21;
            second.z2 = z22;
        }

        float process (float x) noexcept
        {
            const float y1 = b10 * x + z11;
            z11 = b11 * x - a11 * y1 + z12;
            z12 = b12 * x - a12 * y1;
            const float y = b20 * y1 + z21;
            z21 = b21 * y1 - a21 * y + z22;
            z22 = b22 * y1 - a22 * y;
            return y;
        }

        float b10, b11, b12, a11, a12, b20, b21, b22, a21, a22;
        float z11, z12, z21, z22;
    };

    constexpr double targetAnalysisRate = 11000.0; // decimate to about 11 kHz
    constexpr double lowestPitchHz = 40.0;
    constexpr double highestPitchHz = 2000.0;
    constexpr int longestLag = 682;
    constexpr double gateRms = 0.0017782794;       // -55 dB
    constexpr float dipThreshold = 0.15f;

    // Kept unfiltered while inactive, beyond what an analysis reads: the ring entries the filters run over
    // from rest before the first one read. They forget their start within a few hundred samples (at most
    // 143 entries in random trials, at 192 kHz).
    constexpr int warmUpEntries = 512;

    // Input at most this loud cannot take the low-passes beyond a finite number (the processor holds its
    // input within it).
    constexpr float waitingInputLimit = 1.0e6f;
} // namespace

PitchFollower::PitchFollower() = default;

void PitchFollower::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    coefficientSmoothMs = std::numeric_limits<float>::quiet_NaN(); // the next block works it out for this rate
    decimation = std::max (1, (int) std::floor (newSampleRate / targetAnalysisRate));
    analysisRate = newSampleRate / decimation;

    // Two identical second-order low-passes (Q 1/sqrt 2) at the full rate keep the decimated copy clean.
    const double cutoff = std::min (0.45 * newSampleRate, 0.35 * analysisRate);
    const double w = 2.0 * 3.141592653589793 * cutoff / newSampleRate;
    const double alpha = std::sin (w) / 1.4142;
    const double cosw = std::cos (w);
    Biquad section;
    section.b0 = section.b2 = (float) ((1.0 - cosw) / 2.0 / (1.0 + alpha));
    section.b1 = (float) ((1.0 - cosw) / (1.0 + alpha));
    section.a1 = (float) (-2.0 * cosw / (1.0 + alpha));
    section.a2 = (float) ((1.0 - alpha) / (1.0 + alpha));
    lowpass1 = lowpass2 = section;
    lowpassCutoffHz = (float) cutoff;

    maxLag = std::min (longestLag, (int) std::ceil (analysisRate / lowestPitchHz));
    minLag = std::max (2, (int) std::floor (analysisRate / highestPitchHz));
    windowSize = std::min (2 * maxLag, ringSize - 2 - maxLag);
    hopSize = std::max (32, (int) (analysisRate / 100.0)); // about 10 ms

    analysisBuffer.assign ((size_t) (maxLag + windowSize + 2), 0.0f);
    normalisedDifference.assign ((size_t) (maxLag + 2), 0.0f);
    difference.assign ((size_t) (maxLag + 2), 0.0f);

    catchUpSpan = (maxLag + windowSize + warmUpEntries + 1) * decimation;
    size_t kept = 1;
    while (kept < (size_t) catchUpSpan)
        kept *= 2;
    unfiltered.assign (kept, 0.0f);

    clearDetection();
    output = 0.0f;
}

void PitchFollower::clearDetection() noexcept
{
    lowpass1.z1 = lowpass1.z2 = lowpass2.z1 = lowpass2.z2 = 0.0f;
    ring.fill (0.0f);
    ringWrite = ringFill = 0;
    decimationCounter = hopCounter = 0;
    unfilteredWrite = entriesBehind = 0;
    unfilteredCount = 0;
    note = -1.0f;
    displayNote.store (-1.0f, std::memory_order_relaxed);
}

void PitchFollower::process (const float* left, const float* right, float* out, int n, float lowNote, float highNote,
                             float smoothMs, bool isActive) noexcept
{
    active = isActive;
    eventCount = 0;

    if (! (smoothMs == coefficientSmoothMs))
    {
        // The smoothing changes rarely: its coefficient is worked out again only then.
        const double smoothSamples = (smoothMs > 0.0f ? smoothMs : 0.0f) * 0.001 * sampleRate;
        smoothCoefficient = smoothSamples > 1.0 ? (float) (1.0 - std::exp (-1.0 / smoothSamples)) : 1.0f;
        coefficientSmoothMs = smoothMs;
    }

    const NoteRange range { lowNote, highNote - lowNote };

    for (int begin = 0; begin < n; begin += chunkSize)
    {
        const int end = std::min (n, begin + chunkSize);

        if (! processChunk (left, right, out, begin, end, range))
            processSampleBySample (left, right, out, begin, end, range);
    }
}

float PitchFollower::NoteRange::targetFor (float heldNote) const noexcept
{
    // The source value follows the last note, which only an analysis or a restart changes.
    if (heldNote < 0.0f)
        return 0.0f;

    const bool isSwitch = ! (std::abs (span) > 0.001f);
    return isSwitch ? (heldNote >= low ? 1.0f : 0.0f) : clamp01 ((heldNote - low) / span);
}

bool PitchFollower::processChunk (const float* left, const float* right, float* out, int begin, int end,
                                  const NoteRange& range) noexcept
{
    // The two low-passes over the chunk first, as Biquad::process does them: a tight loop with its states
    // in registers. A sample that is not a finite number leaves the chunk to the sample-by-sample path, from
    // the states it started with.
    const int m = end - begin;
    std::array<float, chunkSize> filtered;

    if (left != nullptr && right != nullptr)
    {
        for (int s = 0; s < m; ++s)
            filtered[(size_t) s] = 0.5f * (left[begin + s] + right[begin + s]);
    }
    else
    {
        for (int s = 0; s < m; ++s)
            filtered[(size_t) s] = 0.5f * ((left != nullptr ? left[begin + s] : 0.0f) + (right != nullptr ? right[begin + s] : 0.0f));
    }

    // Inactive, nothing reads the ring until the follower is active again: the mix waits unfiltered.
    const bool waiting = ! active && mayWaitUnfiltered (filtered.data(), m);

    if (waiting)
    {
        // In at most two runs, up to the ring's end and on from its start.
        const int size = (int) unfiltered.size();
        const int first = std::min (m, size - unfilteredWrite);
        std::copy_n (filtered.begin(), first, unfiltered.begin() + unfilteredWrite);
        std::copy_n (filtered.begin() + first, m - first, unfiltered.begin());
        unfilteredWrite = (unfilteredWrite + m) & (size - 1);
        unfilteredCount += m;
    }
    else
    {
        catchUpFilters();
        LowpassPair filters (lowpass1, lowpass2);

        for (int s = 0; s < m; ++s)
            filtered[(size_t) s] = filters.process (filtered[(size_t) s]);

        int finite = 1;
        for (int s = 0; s < m; ++s)
            finite &= std::abs (filtered[(size_t) s]) <= std::numeric_limits<float>::max() ? 1 : 0;

        if (finite == 0)
            return false;

        filters.storeStates (lowpass1, lowpass2);
    }

    // Then every decimation-th sample into the ring, with an analysis when a hop is full; the smoothed
    // source value follows the target of the last analysis, which changes at the sample that made it.
    float smoothed = output;
    float target = range.targetFor (note);
    const float coefficient = smoothCoefficient;

    const auto smooth = [&] (int from, int to)
    {
        // Once a step no longer moves the value, no later step with the same target does.
        if (from < to && smoothed + (target - smoothed) * coefficient == smoothed)
        {
            std::fill (out + begin + from, out + begin + to, smoothed);
            return;
        }

        for (int s = from; s < to; ++s)
        {
            smoothed += (target - smoothed) * coefficient;
            out[begin + s] = smoothed;
        }
    };

    int smoothedUpTo = 0;
    int taken = std::max (0, decimation - 1 - decimationCounter); // the first sample the ring takes
    decimationCounter += m;

    if (waiting)
    {
        // Inactive, no analysis: the entries' count and the counters move on as the loop below would move them.
        const int takes = taken < m ? (m - 1 - taken) / decimation + 1 : 0;

        if (takes > 0)
            decimationCounter = m - 1 - (taken + (takes - 1) * decimation);

        entriesBehind = std::min (entriesBehind + takes, ringSize);
        ringWrite = (ringWrite + takes) % ringSize;
        ringFill = std::min (ringFill + takes, ringSize);
        hopCounter = (hopCounter + takes) % hopSize;
        taken = m;
    }

    for (; taken < m; taken += decimation)
    {
        decimationCounter = m - 1 - taken;
        ring[(size_t) ringWrite] = filtered[(size_t) taken];
        ringWrite = (ringWrite + 1) % ringSize;
        ringFill = std::min (ringFill, ringSize - 1) + 1;

        if (++hopCounter >= hopSize)
        {
            hopCounter = 0;

            if (active)
            {
                smooth (smoothedUpTo, taken);
                smoothedUpTo = taken;
                const float found = analyse();
                target = range.targetFor (note);

                if (eventCount < maxPitchEventsPerBlock)
                    events[(size_t) eventCount++] = { found, begin + taken };
            }
        }
    }

    smooth (smoothedUpTo, m);
    output = smoothed;
    return true;
}

void PitchFollower::processSampleBySample (const float* left, const float* right, float* out, int begin, int end,
                                           const NoteRange& range) noexcept
{
    const float coefficient = smoothCoefficient;

    // The filter states, the counter and the output in locals: kept in the object, they would be reloaded
    // after every store to the output, which might alias them. They go back to the object around the rare
    // calls that read or reset them.
    LowpassPair filters (lowpass1, lowpass2);
    int counter = decimationCounter;
    float smoothed = output;
    float target = range.targetFor (note);

    for (int s = begin; s < end; ++s)
    {
        const float l = left != nullptr ? left[s] : 0.0f;
        const float r = right != nullptr ? right[s] : 0.0f;

        const float y = filters.process (0.5f * (l + r));

        if (! std::isfinite (y))
        {
            // A sample that is not a number would stay in the filters and the ring for good: start the
            // history again instead. The last note is kept, as in silence.
            const float kept = note;
            clearDetection();
            note = kept;
            filters = LowpassPair (lowpass1, lowpass2);
            counter = decimationCounter;
        }
        else if (++counter >= decimation)
        {
            counter = 0;
            ring[(size_t) ringWrite] = y;
            ringWrite = (ringWrite + 1) % ringSize;
            ringFill = std::min (ringFill, ringSize - 1) + 1;

            if (++hopCounter >= hopSize)
            {
                hopCounter = 0;

                if (active)
                {
                    const float found = analyse();
                    target = range.targetFor (note);

                    if (eventCount < maxPitchEventsPerBlock)
                        events[(size_t) eventCount++] = { found, s };
                }
            }
        }

        smoothed += (target - smoothed) * coefficient;
        out[s] = smoothed;
    }

    filters.storeStates (lowpass1, lowpass2);
    decimationCounter = counter;
    output = smoothed;
}

bool PitchFollower::mayWaitUnfiltered (const float* mix, int m) const noexcept
{
    if (unfiltered.empty())
        return false;

    int within = 1;
    for (int s = 0; s < m; ++s)
        within &= std::abs (mix[s]) <= waitingInputLimit ? 1 : 0;

    return within != 0;
}

void PitchFollower::catchUpFilters() noexcept
{
    if (unfilteredCount == 0)
        return;

    const int size = (int) unfiltered.size();
    const int count = (int) std::min<std::int64_t> (unfilteredCount, catchUpSpan);

    if (unfilteredCount > catchUpSpan)
        lowpass1.z1 = lowpass1.z2 = lowpass2.z1 = lowpass2.z2 = 0.0f;

    // The newest ring entry was taken decimationCounter samples before the newest kept one, each older
    // entry decimation samples before the next.
    LowpassPair filters (lowpass1, lowpass2);

    for (int age = count - 1; age >= 0; --age)
    {
        const float y = filters.process (unfiltered[(size_t) ((unfilteredWrite - 1 - age) & (size - 1))]);
        const int sinceNewestEntry = age - decimationCounter;

        if (sinceNewestEntry >= 0 && sinceNewestEntry % decimation == 0 && sinceNewestEntry / decimation < entriesBehind)
            ring[(size_t) ((ringWrite - 1 - sinceNewestEntry / decimation + 2 * ringSize) % ringSize)] = y;
    }

    filters.storeStates (lowpass1, lowpass2);
    unfilteredCount = 0;
    entriesBehind = 0;
}

float PitchFollower::analyse() noexcept
{
    const int w = windowSize, lags = maxLag, total = w + lags;

    // The work arrays exist only after prepare; before it (or with a ring too short) there is no analysis.
    if (ringFill < total || (int) analysisBuffer.size() < total || (int) difference.size() < lags + 2)
        return -1.0f;

    float* x = analysisBuffer.data();
    const int first = (ringWrite - total + ringSize) % ringSize;

    for (int i = 0; i < total; ++i)
        x[i] = ring[(size_t) ((first + i) % ringSize)];

    // Gate: too quiet to follow.
    double energy = 0.0;
    for (int j = lags; j < total; ++j)
        energy += (double) x[j] * x[j];

    if (std::sqrt (energy / w) < gateRms)
        return -1.0f;

    // Steadiness: a note still changing or decaying fast is not followed yet.
    const int quarter = total / 4;
    double lowest = 0.0, highest = 0.0;

    for (int part = 0; part < 4; ++part)
    {
        double e = 0.0;
        for (int i = part * quarter; i < (part + 1) * quarter; ++i)
            e += (double) x[i] * x[i];

        lowest = part == 0 ? e : std::min (lowest, e);
        highest = part == 0 ? e : std::max (highest, e);
    }

    if (highest > 2.0 * lowest)
        return -1.0f;

    // Difference per lag and its cumulative-mean normalisation.
    normalisedDifference[0] = 1.0f;
    difference[0] = 0.0f;
    double runningSum = 0.0;
    const float* newest = x + lags;

    for (int tau = 1; tau <= lags; ++tau)
    {
        const float* older = newest - tau;
        double d0 = 0.0, d1 = 0.0, d2 = 0.0, d3 = 0.0;
        int j = 0;

        for (; j + 3 < w; j += 4)
        {
            const double e0 = newest[j] - older[j], e1 = newest[j + 1] - older[j + 1];
            const double e2 = newest[j + 2] - older[j + 2], e3 = newest[j + 3] - older[j + 3];
            d0 += e0 * e0;
            d1 += e1 * e1;
            d2 += e2 * e2;
            d3 += e3 * e3;
        }

        for (; j < w; ++j)
        {
            const double e = newest[j] - older[j];
            d0 += e * e;
        }

        const double d = (d0 + d1) + (d2 + d3);
        difference[(size_t) tau] = (float) d;
        runningSum += d;
        normalisedDifference[(size_t) tau] = runningSum > 0.0 ? (float) (tau * d / runningSum) : 1.0f;
    }

    int tau = minLag;
    while (tau <= lags && ! (normalisedDifference[(size_t) tau] < dipThreshold))
        ++tau;

    if (tau > lags)
        return -1.0f;

    while (tau < lags && normalisedDifference[(size_t) tau] > normalisedDifference[(size_t) tau + 1])
        ++tau; // to the bottom of the dip

    double refined = tau;

    if (tau >= 2 && tau < lags)
    {
        const double a = difference[(size_t) tau - 1], b = difference[(size_t) tau], c = difference[(size_t) tau + 1];
        const double denominator = a - 2.0 * b + c;

        if (std::abs (denominator) > 1.0e-12)
            refined = tau + std::clamp (0.5 * (a - c) / denominator, -0.5, 0.5);
    }

    const double frequency = analysisRate / refined;
    note = (float) (12.0 * std::log2 (frequency / 440.0) + 69.0);
    displayNote.store (note, std::memory_order_relaxed);
    ++detectionCount;
    return note;
}
} // namespace fxmod
