#include "engine/FreezeVoice.h"

#include "engine/UnitHash.h"
#include "platform/MonotonicClock.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr double compensationLimit = 7.943282347242816; // +18 dB in power, for SNAP and DARKEN each
constexpr float tinyEnergy = 1.0e-30f;

using Complex = std::complex<float>;

/** Captured audio may hold NaN or infinities (a broken upstream plug-in): they count as silence. */
inline float finiteOrZero (float x) noexcept
{
    return std::abs (x) <= FLT_MAX ? x : 0.0f;
}

inline float wrapPhase (float phase) noexcept
{
    return phase - twoPi * std::round (phase / twoPi);
}

/** Σ x² with independent partial sums, so that the compiler can keep them in vector lanes. */
double sumOfSquares (const float* x, int count) noexcept
{
    constexpr int lanes = 8;
    float partial[lanes] = {};
    int i = 0;

    for (; i + lanes <= count; i += lanes)
        for (int l = 0; l < lanes; ++l)
            partial[l] += x[i + l] * x[i + l];

    double sum = 0;
    for (; i < count; ++i)
        sum += (double) x[i] * x[i];

    for (float p : partial)
        sum += p;

    return sum;
}

/** Σ a b, with independent partial sums as above. */
double dotProduct (const float* a, const float* b, int count) noexcept
{
    constexpr int lanes = 8;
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

/** Energy of a spectrum over the bins that the inverse transform keeps (1 … n − 1). */
double spectrumEnergy (const Complex* spectrum, int n) noexcept
{
    return n > 1 ? sumOfSquares (reinterpret_cast<const float*> (spectrum + 1), 2 * (n - 1)) : 0.0;
}

/** Adds the square-root Hann kernel of a partial at `centre` (bins) with complex amplitude `value` to
    the bins within 3 of the centre, alternating in sign with the distance from the partial's peak bin.
    cos (π (x − centre)) only changes sign from bin to bin, so one cosine serves the whole kernel. */
void addKernel (Complex* spectrum, int n, float centre, int peakBin, Complex value) noexcept
{
    const int first = std::max (1, (int) std::ceil (centre - 3.0f));
    const int last = std::min ((int) std::floor (centre + 3.0f), n - 1);
    const float whole = std::floor (centre);
    const float cosine = std::cos (pi * (centre - whole));
    const float sign = (((int) whole + peakBin) & 1) != 0 ? -1.0f : 1.0f;

    for (int x = first; x <= last; ++x)
    {
        const float offset = (float) x - centre;
        const float denominator = 1.0f - 4.0f * offset * offset;
        float kappa;

        if (std::abs (denominator) < 0.001f)
            kappa = ((x - peakBin) & 1) != 0 ? -pi / 4.0f : pi / 4.0f;
        else
            kappa = sign * cosine / denominator;

        spectrum[x] += kappa * value;
    }
}

/** The window kernel κ(G) at a partial's offset G from a bin. */
inline float kernelAt (float offset) noexcept
{
    const float denominator = 1.0f - 4.0f * offset * offset;

    if (std::abs (denominator) < 0.001f)
        return pi / 4.0f;

    return std::cos (pi * offset) / denominator;
}

/** Linear interpolation at a fractional bin f of a value defined at whole bins. */
template <typename ValueAtBin>
float interpolateAcrossBins (float f, ValueAtBin valueAt) noexcept
{
    const float whole = std::floor (f);
    const float u = f - whole;
    const auto bin = (std::uint32_t) (std::int32_t) whole;
    return valueAt (bin) * (1.0f - u) + valueAt (bin + 1) * u;
}

/** The same for value noise in [-1, 1], renormalised so that its spread does not dip between bins. */
template <typename NoiseAtBin>
float interpolateNoiseAcrossBins (float f, NoiseAtBin noiseAt) noexcept
{
    const float u = f - std::floor (f);
    const float value = interpolateAcrossBins (f, noiseAt) / std::sqrt ((1.0f - u) * (1.0f - u) + u * u);
    return std::clamp (value, -1.0f, 1.0f);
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
} // namespace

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
        prevPeakBins[(size_t) c].assign ((size_t) n / 4 + 1, 0);
        prevPhases[(size_t) c].assign ((size_t) n / 4 + 1, 0.0f);
        prevTwinPhases[(size_t) c].assign ((size_t) n / 4 + 1, 0.0f);
    }

    setOrder (maxOrder);
    active.store (false);
    request.store (0);
    frameIndex = 0;
    ringWrite.store (0);
    ringRead.store (0);
    prevPeakCount = { 0, 0 };
    lock.exchange (0);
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
bool FreezeVoice::start (std::uint32_t seedToUse, double handover)
{
    givenSeed = seedToUse;
    active.store (false);

    int expected = 0;

    if (! lock.compare_exchange_strong (expected, 2, std::memory_order_acquire))
    {
        const auto firstAttempt = platform::monotonicNanoseconds();
        constexpr auto limit = (std::int64_t) (startLockWaitSeconds * 1.0e9);

        for (;;)
        {
            platform::yieldThread();
            expected = 0;

            if (lock.compare_exchange_strong (expected, 2, std::memory_order_acquire))
                break;

            if (platform::monotonicNanoseconds() - firstAttempt > limit)
            {
                givenSeed = 0;
                return false;
            }
        }
    }

    request.store (0);
    scratch = audioScratch;
    const bool ok = startAnalysis (handover);

    if (ok)
    {
        travelStart = position;
        const double room = sourceLength - fftSize - quarter;
        travelEnd = room; // the newest usable audio: the moment of the press for a capture
        const double frames = std::max (1.0, travelSeconds * sampleRate / hop);
        travelStep = (travelEnd - position) / frames;
        travelling = true;

        if (travelStep > 0 && position < travelEnd)
        {
            if (travelHeld)
            {
                travelling = false;
            }
            else
            {
                position += travelStep;

                if (position >= travelEnd)
                {
                    position = travelEnd;
                    travelling = false;
                }
            }
        }

        active.store (true, std::memory_order_release);
    }

    lock.store (0, std::memory_order_release);
    givenSeed = 0;
    return ok;
}

bool FreezeVoice::startAnalysis (double handover)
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
        refLevel[(size_t) c] = flattenWindow (c, (int) position, nullptr, 0);
        prevPeakCount[(size_t) c] = 0;
    }

    seed = givenSeed;
    ++startCounter;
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

    renderFrame (false);
    return true;
}

//==============================================================================
float FreezeVoice::flattenWindow (int channel, int windowPosition, float* out, int referenceIndex)
{
    const int n = fftSize;
    const int blockLength = std::max (256, n / 16);
    const int blocks = n / blockLength;
    const float* input = sourceChannel (channel) + windowPosition;
    float* level = scratch->blockLevels.data();

    for (int i = 0; i < blocks; ++i)
    {
        const float* block = input + i * blockLength;
        constexpr int lanes = 8;
        float partial[lanes] = {};

        for (int j = 0; j < blockLength; j += lanes)
            for (int l = 0; l < lanes; ++l)
            {
                const float x = finiteOrZero (block[j + l]);
                partial[l] += x * x;
            }

        float sum = 0;
        for (float p : partial)
            sum += p;

        level[i] = std::sqrt (sum / (float) blockLength);
    }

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

    const auto flattenSpan = [&] (int from, int to, float startLevel, float slope, int origin)
    {
        for (int j = from; j < to; ++j)
        {
            const float l = startLevel + slope * (((float) (j - origin) + 0.5f) * inverseBlock);
            const float gain = l <= 1.0e-9f ? 1.0f : std::clamp (reference / l, 0.001f, 16.0f);
            out[j] = finiteOrZero (input[j]) * gain;
        }
    };

    const int half = blockLength / 2;
    flattenSpan (0, half, level[0], 0.0f, 0);

    for (int i = 0; i < blocks - 1; ++i)
    {
        const int origin = i * blockLength + half;
        flattenSpan (origin, origin + blockLength, level[i], level[i + 1] - level[i], origin);
    }

    flattenSpan ((blocks - 1) * blockLength + half, n, level[blocks - 1], 0.0f, 0);
    return reference;
}

//==============================================================================
float FreezeVoice::analyseSpectrum (int channel, Complex* X, const Complex* Y)
{
    auto& s = *scratch;
    const int n = fftSize / 2;
    const auto c = (size_t) channel;
    const bool firstFrame = frameIndex == 0;

    // 1. Magnitudes and their peak.
    float* magnitude = s.magnitudes.data();
    float loudest = 0.0f;

    for (int k = 0; k <= n; ++k)
    {
        magnitude[k] = std::sqrt (X[k].real() * X[k].real() + X[k].imag() * X[k].imag());
        loudest = std::max (loudest, magnitude[k]);
    }

    // 2. Peaks above −80 dB of the frame's peak.
    const float threshold = std::max (loudest * 1.0e-4f, 1.0e-9f);
    const int maxPeaks = fftSize / 4 + 1;
    int* peaks = s.peakBins.data();
    int count = 0;

    for (int k = 1; k < n && count < maxPeaks; ++k)
        if (magnitude[k - 1] < magnitude[k] && magnitude[k] >= magnitude[k + 1] && magnitude[k] > threshold)
            peaks[count++] = k;

    s.peakCount = count;
    float factor = 1.0f;

    if (count > 0)
    {
        // 3. Regions: each ends at the quietest bin before the next peak (the first of equals).
        int* bounds = s.regionBounds.data();

        for (int i = 0; i + 1 < count; ++i)
        {
            int quietest = peaks[i] + 1;

            for (int k = quietest + 1; k < peaks[i + 1]; ++k)
                if (magnitude[k] < magnitude[quietest])
                    quietest = k;

            bounds[i] = quietest;
        }

        bounds[count - 1] = n + 1;

        // 4. Each partial: true frequency, tracking, phase, effects, jitter, phase locking, amplitude.
        const int* previousBins = prevPeakBins[c].data();
        const float* previousPhases = prevPhases[c].data();
        const float* previousTwins = prevTwinPhases[c].data();
        const int previousCount = prevPeakCount[c];
        const std::uint32_t jitterKey = ((std::uint32_t) frameIndex * 668265263u) ^ rng;
        int search = 0;

        for (int i = 0; i < count; ++i)
        {
            const auto index = (size_t) i;
            const int k = peaks[i];
            const Complex x = X[k];
            const Complex y = Y[k];

            // 4.1 The phase difference of the two windows, less the bin's own advance over a quarter
            // window (π/2 × k: a rotation by (−i)^k), gives the true frequency.
            float re = y.real() * x.real() + y.imag() * x.imag();
            float im = y.imag() * x.real() - y.real() * x.imag();

            switch (k & 3)
            {
                case 1:  { const float t = re; re = im;  im = -t; break; }
                case 2:  { re = -re; im = -im; break; }
                case 3:  { const float t = re; re = -im; im = t;  break; }
                default: break;
            }

            const float deviation = std::atan2 (im, re);
            const float f = (float) k + deviation * (2.0f / pi); // ω / (2π / N), ω = 2πk / N + d / (N / 4)

            // The advance over a hop, ω × N / 2 = πk + 2d, modulo 2π.
            const float advance = ((k & 1) != 0 ? pi : 0.0f) + 2.0f * deviation;

            // 4.2 Tracking: the previous partial within 2 bins, the closer of the first two candidates.
            while (search < previousCount && previousBins[search] < k - 2)
                ++search;

            int match = -1;

            if (search < previousCount)
            {
                const int first = previousBins[search];
                const bool firstMatches = first - k <= 2;

                if (firstMatches)
                    match = search;

                if (search + 1 < previousCount)
                {
                    const int second = previousBins[search + 1];

                    if (second - k <= 2 && (! firstMatches || std::abs (second - k) < std::abs (first - k)))
                        match = search + 1;
                }
            }

            // 4.3 Phase: a tracked partial continues its own phase; a new one starts from the analysis.
            const float analysedPhase = std::atan2 (x.imag(), x.real());
            float phase;

            if (match >= 0)
                phase = previousPhases[match] + advance;
            else
                phase = analysedPhase + (firstFrame ? 0.0f : advance);

            // 4.4 SNAP / STRETCH shift and the BEATS twin.
            float shift = 0.0f;
            float detune = 0.0f;
            float twinPhase = 0.0f;

            if (effectsActive)
            {
                float previousShift = 0.0f;
                bool shifted = false;

                if ((snapAmount > 0.0f || prevSnapAmount > 0.0f) && f > 0.5f)
                {
                    shift = snapFrequency (f, stretchFactor, snapAmount) - f;
                    previousShift = snapFrequency (f, prevStretchFactor, prevSnapAmount) - f;
                    shifted = true;
                }
                else if ((stretchFactor != 1.0f || prevStretchFactor != 1.0f) && fundamental > 0.0f && f > 0.5f)
                {
                    shift = fundamental * std::pow (f / fundamental, stretchFactor) - f;
                    previousShift = fundamental * std::pow (f / fundamental, prevStretchFactor) - f;
                    shifted = true;
                }

                // The phase follows the moved frequency consistently from the previous frame
                // (2π / N × hop = π).
                if (shifted)
                    phase += (1.5f * previousShift - 0.5f * shift) * pi + (shift - previousShift) * pi;

                // A steady random detune per whole bin, 0.4-1.0 of the BEATS scale, of either sign.
                detune = beatsRate * interpolateAcrossBins (f, [this] (std::uint32_t b)
                {
                    const float size = 0.4f + 0.6f * unitHash (rng ^ (2u * b + 1u));
                    return unitHash (rng ^ (2u * b)) < 0.5f ? -size : size;
                });

                const float previousTwin = match >= 0
                    ? previousTwins[match]
                    : twoPi * unitHash (rng ^ ((std::uint32_t) (std::int32_t) f + 0x40000000u));
                twinPhase = wrapPhase (detune * pi + previousTwin);
            }
            else if (firstFrame)
            {
                twinPhase = twoPi * unitHash (rng ^ ((std::uint32_t) (std::int32_t) f + 0x40000000u));
            }

            // 4.5 Phase jitter: value noise across bins, new every frame.
            if (! firstFrame)
            {
                const float noise = interpolateNoiseAcrossBins (f, [jitterKey] (std::uint32_t b)
                {
                    return 2.0f * unitHash (jitterKey ^ (b * 0xC2B2AE3Du) ^ 0x50000000u) - 1.0f;
                });

                phase += pi * phaseJitter * noise;
            }

            // 4.6 Output phase.
            const float theta = wrapPhase (phase);
            const float cosine = std::cos (theta);
            const float sine = std::sin (theta);

            // 4.7 Phase locking: the partial's region keeps its shape around the peak and takes the
            // peak's new phase. In the first frame the rotation is by θ − φX = 0.
            if (! firstFrame)
            {
                const float inverse = 1.0f / magnitude[k];
                const float rotRe = (cosine * x.real() + sine * x.imag()) * inverse;
                const float rotIm = (sine * x.real() - cosine * x.imag()) * inverse;
                const int from = i > 0 ? bounds[i - 1] : 0;
                const int to = bounds[i];

                for (int b = from; b < to; ++b)
                {
                    const float br = X[b].real(), bi = X[b].imag();
                    X[b] = { br * rotRe - bi * rotIm, br * rotIm + bi * rotRe };
                }
            }

            // 4.8 Amplitude of the clean kernel that rebuilds the partial.
            const float offset = (float) k - f;
            const float kappa = kernelAt (offset);
            const float amplitude = std::abs (offset) <= 0.75f && std::abs (kappa) > 0.001f ? magnitude[k] / kappa : 0.0f;

            s.matches[index] = match;
            s.frequencies[index] = f;
            s.phases[index] = theta;
            s.cosines[index] = cosine;
            s.sines[index] = sine;
            s.amplitudes[index] = amplitude;
            s.shifts[index] = shift;
            s.twinDetunes[index] = detune;
            s.twinPhases[index] = twinPhase;
        }

        // 5. From the second frame on: the residual between partials is damped and the partials are
        // rebuilt as clean kernels (with the effects when any act).
        if (! firstFrame)
        {
            juce::FloatVectorOperations::multiply (reinterpret_cast<float*> (X + 1), residualDamping, 2 * (n - 1));

            for (int i = 0; i < count; ++i)
            {
                if (s.amplitudes[(size_t) i] == 0.0f)
                    continue;

                const float f = s.frequencies[(size_t) i];
                const int first = std::max (1, (int) std::ceil (f - 3.0f));
                const int last = std::min ((int) std::floor (f + 3.0f), n - 1);

                for (int b = first; b <= last; ++b)
                    X[b] = {};
            }

            if (effectsActive)
                factor = processPartials (X, count);
            else
                addCleanKernels (X);
        }

        // 6. The fundamental, from the first frame of the left channel.
        if (firstFrame && channel == 0)
        {
            float loudestPartial = 0.0f;
            fundamental = 0.0f;

            for (int i = 0; i < count; ++i)
                if (s.amplitudes[(size_t) i] != 0.0f && magnitude[peaks[i]] > loudestPartial)
                {
                    loudestPartial = magnitude[peaks[i]];
                    fundamental = s.frequencies[(size_t) i];
                }

            lowFundamental = 0.0f;

            if (fundamental > 0.0f)
            {
                const float lowest = std::max (40.0f * (float) fftSize / (float) sampleRate, 0.25f * fundamental);
                constexpr float strong = 0.063095726f; // −24 dB

                for (int i = 0; i < count; ++i)
                {
                    const float f = s.frequencies[(size_t) i];

                    if (s.amplitudes[(size_t) i] != 0.0f && magnitude[peaks[i]] >= strong * loudestPartial
                        && f >= lowest && f <= fundamental)
                    {
                        lowFundamental = f;
                        break;
                    }
                }
            }
        }

        // 7. Remember the partials for the next frame of this channel.
        std::copy (peaks, peaks + count, prevPeakBins[c].begin());
        std::copy (s.phases.begin(), s.phases.begin() + count, prevPhases[c].begin());

        if (effectsActive || firstFrame)
            std::copy (s.twinPhases.begin(), s.twinPhases.begin() + count, prevTwinPhases[c].begin());
    }
    else if (firstFrame && channel == 0)
    {
        fundamental = 0.0f;
        lowFundamental = 0.0f;
    }

    prevPeakCount[c] = count;
    return factor;
}

void FreezeVoice::addCleanKernels (Complex* spectrum) const noexcept
{
    const auto& s = *scratch;
    const int n = fftSize / 2;

    for (int i = 0; i < s.peakCount; ++i)
    {
        const auto index = (size_t) i;
        const float amplitude = s.amplitudes[index];

        if (amplitude != 0.0f)
            addKernel (spectrum, n, s.frequencies[index], s.peakBins[index],
                       { amplitude * s.cosines[index], amplitude * s.sines[index] });
    }
}

//==============================================================================
float FreezeVoice::snapFrequency (float f, float k, float snapStrength) const noexcept
{
    const float base = snapBase;

    const auto pull = [base, snapStrength] (float frequency)
    {
        if (frequency <= 0.0f || snapStrength <= 0.0f || base <= 0.0f)
            return frequency;

        const float ratio = frequency / base;

        if (ratio <= 0.5f)
            return frequency;

        const float harmonic = std::max (1.0f, std::round (ratio));
        const float target = base * harmonic;
        const float cents = std::abs (1200.0f * std::log2 (frequency / target));

        if (cents >= 100.0f)
            return frequency;

        // Full pull up to 50 cents, fading out towards 100; also fading out half-way between two
        // harmonics and below the first.
        float weight = cents <= 50.0f ? 1.0f : 0.5f + 0.5f * std::cos ((cents - 50.0f) * pi / 50.0f);
        const float between = std::abs (ratio - harmonic);

        if (between > 0.4f)
            weight *= 0.5f + 0.5f * std::cos ((between - 0.4f) * pi / 0.1f);

        if (ratio < 0.75f)
            weight *= (ratio - 0.5f) * 4.0f;

        return frequency + (target - frequency) * 0.5f * snapStrength * weight;
    };

    f = pull (f);

    if (k != 1.0f && fundamental > 0.0f)
    {
        const float f0 = pull (fundamental);
        f = f0 * std::pow (f / f0, k);
    }

    return f;
}

float FreezeVoice::processPartials (Complex* spectrum, int partialCount)
{
    auto& s = *scratch;
    const int n = fftSize / 2;
    Complex* plain = s.workA.data();
    Complex* moved = s.workB.data();

    // 1. What the frame would be without effects.
    std::fill (plain, plain + n + 1, Complex {});
    addCleanKernels (plain);

    for (int b = 0; b <= n; ++b)
        plain[b] += spectrum[b];

    const double plainEnergy = spectrumEnergy (plain, n);

    // 2. The residual moves with its partial by the whole bins of its shift (alternating in sign with
    // odd moves, like the kernel). Bins 0 and n, which the inverse transform drops, stay behind.
    std::fill (moved, moved + n + 1, Complex {});

    for (int i = 0; i < partialCount; ++i)
    {
        const int t = (int) std::nearbyint (s.shifts[(size_t) i]);
        const float sign = (t & 1) != 0 ? -1.0f : 1.0f;
        const int from = std::max (i > 0 ? s.regionBounds[(size_t) i - 1] : 0, std::max (1, 1 - t));
        const int to = std::min (s.regionBounds[(size_t) i], std::min (n, n - t));

        for (int k = from; k < to; ++k)
            moved[k + t] += sign * spectrum[k];
    }

    // 3. SNAP, with its loss of level compensated by up to +9 dB.
    double snapCompensation = 1.0;

    if (snapAmount > 0.0f && snapBase > 0.0f)
    {
        std::copy (moved, moved + n + 1, plain);
        addPartials (plain, false);
        const double unattenuated = spectrumEnergy (plain, n);
        addPartials (moved, true);
        const double attenuated = spectrumEnergy (moved, n);

        if (attenuated > tinyEnergy && unattenuated > attenuated)
            snapCompensation = std::min (compensationLimit, unattenuated / attenuated);
    }
    else
    {
        addPartials (moved, false);
    }

    // 4. DARKEN: a slope of D nepers per octave above the base, applied in straight segments of
    // 16 bins up to the top bin, with its loss of level compensated by up to +9 dB.
    double darkenCompensation = 1.0;

    if (darkenAmount > 0.0f)
    {
        const double before = spectrumEnergy (moved, n);
        int b = std::max (1, (int) std::ceil (darkenBase));

        if (b <= n)
        {
            const float exponent = -darkenAmount / std::log (2.0f);
            const auto gainAt = [this, exponent] (int bin) { return std::pow ((float) bin / darkenBase, exponent); };
            float g0 = gainAt (b);

            while (b <= n)
            {
                const int e = std::min (n + 1, b + 16);
                const float g1 = gainAt (e);
                const float step = (g1 - g0) / 16.0f;

                for (int x = b; x < e; ++x)
                    moved[x] *= g0 + (float) (x - b) * step;

                if (g1 < 1.0e-7f)
                {
                    std::fill (moved + e, moved + n + 1, Complex {});
                    break;
                }

                b = e;
                g0 = g1;
            }
        }

        const double after = spectrumEnergy (moved, n);

        if (after > tinyEnergy && before > after)
            darkenCompensation = std::min (compensationLimit, before / after);
    }

    // 5-6.
    const double finalEnergy = spectrumEnergy (moved, n);
    std::copy (moved, moved + n + 1, spectrum);

    if (plainEnergy <= tinyEnergy)
        return 0.0f;

    return (float) std::sqrt (snapCompensation * darkenCompensation * finalEnergy / plainEnergy);
}

void FreezeVoice::addPartials (Complex* spectrum, bool withAttenuation)
{
    auto& s = *scratch;
    const int n = fftSize / 2;
    const float topBin = (float) (n - 1);

    for (int i = 0; i < s.peakCount; ++i)
    {
        const auto index = (size_t) i;
        const float amplitude = s.amplitudes[index];

        if (amplitude == 0.0f)
            continue;

        const float f = s.frequencies[index];
        const float moved = f + s.shifts[index];

        if (moved < 1.0f || moved > topBin)
            continue;

        float level = amplitude;

        // SPARKLE: each partial's level wanders smoothly on a 0.2 s grid (value noise in time, per
        // whole bin, with a random time offset per bin), less near the fundamental.
        if (sparkleAmount > 0.0f)
        {
            const bool near = fundamental > 1.0f && std::abs (std::log2 (f / fundamental)) < 1.0f / 12.0f;
            const float weight = near ? 0.3f : 1.0f;
            const double gridTime = elapsed / 0.2;
            const std::uint32_t key = rng;

            const float nu = interpolateNoiseAcrossBins (f, [key, gridTime] (std::uint32_t b)
            {
                const std::uint32_t binKey = key ^ (b * 0x9E3779B1u);
                const double t = gridTime + unitHash (key ^ (b + 0x20000000u));
                const double cell = std::floor (t);
                const auto step = (std::uint32_t) (std::int64_t) cell;
                const float a = 2.0f * unitHash (binKey ^ (step * 0x85EBCA77u) ^ 0x10000000u) - 1.0f;
                const float b1 = 2.0f * unitHash (binKey ^ ((step + 1u) * 0x85EBCA77u) ^ 0x10000000u) - 1.0f;
                return a + (b1 - a) * (float) (t - cell);
            });

            const float sigma = std::copysign (std::sqrt (std::abs (nu)), nu);
            const float db = weight * sparkleAmount * sigma * (sigma > 0.0f ? 8.0f : 24.0f) - sparkleComp[near ? 1 : 0];
            level *= std::pow (10.0f, db / 20.0f);
        }

        // SNAP's attenuation: up to −30 dB for partials 50 cents or more from every harmonic.
        if (withAttenuation && snapAmount > 0.0f && f > 0.0f && snapBase > 0.0f)
        {
            const float ratio = f / snapBase;
            float distance = 9985.0f;

            if (ratio > 0.5f)
            {
                const float m = std::max (1.0f, std::floor (ratio));
                distance = std::min (std::abs (1200.0f * std::log2 ((m + 1.0f) / ratio)),
                                     std::abs (1200.0f * std::log2 (ratio / m))) - 15.0f;
            }

            float x = std::clamp (distance / 35.0f, 0.0f, 1.0f);
            x = x * x * (3.0f - 2.0f * x);

            if (x > 0.0f)
                level *= std::pow (10.0f, -30.0f * snapAmount * x / 20.0f);
        }

        s.levels[index] = level / amplitude;

        const int peakBin = s.peakBins[index];
        const float cosine = s.cosines[index], sine = s.sines[index];
        addKernel (spectrum, n, moved, peakBin, { level * twinCos * cosine, level * twinCos * sine });

        if (twinSin > 0.0f)
        {
            const float detune = s.twinDetunes[index];
            const float twin = moved + detune;

            if (twin >= 1.0f && twin <= topBin)
            {
                const float twinTheta = s.phases[index] + detune * pi + s.twinPhases[index];
                addKernel (spectrum, n, twin, peakBin,
                           { level * twinSin * std::cos (twinTheta), level * twinSin * std::sin (twinTheta) });
            }
        }
    }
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

    auto& s = *scratch;
    const int n = fftSize;
    const int half = n / 2;
    const int p = (int) position;
    const auto* fft = s.getFft (order);
    const float* window = s.getWindow (order);

    // 1. This frame's effect values.
    computeEffectValues();

    // 2. Each channel: flatten, window, analyse, rebuild, overlap-add.
    for (int channel = 0; channel < 2; ++channel)
    {
        float* flat = s.flattened.data();
        const float level = flattenWindow (channel, p, flat, frameIndex > 0 ? half : 0);

        float* x = s.spectrum.data();
        float* y = s.delayedSpectrum.data();
        const float* later = sourceChannel (channel) + p + quarter;

        // A DC offset would leak through the window into the lowest bins and be counted as sound by
        // the level normalisation: take out the window-weighted mean first. The sine window sums to
        // cot (π / 2N).
        const float mean = (float) (dotProduct (flat, window, n) * std::tan (juce::MathConstants<double>::halfPi / n));
        juce::FloatVectorOperations::add (flat, -mean, n);
        juce::FloatVectorOperations::multiply (x, flat, window, n);

        for (int j = 0; j < n; ++j)
            y[j] = finiteOrZero (later[j]) * window[j];

        fft->performRealOnlyForwardTransform (x, true);
        fft->performRealOnlyForwardTransform (y, true);

        auto* X = reinterpret_cast<Complex*> (x);
        auto* Y = reinterpret_cast<Complex*> (y);

        // The reference energy is what the resynthesis can give back: bins 0 and N/2 are dropped
        // before the inverse transform, so a DC offset must not count (Parseval, unscaled forward FFT).
        const auto energy = (float) (2.0 * spectrumEnergy (X, half) / n);

        const float factor = analyseSpectrum (channel, X, Y);

        X[0] = {};
        X[half] = {};
        fft->performRealOnlyInverseTransform (x);

        overlapAdd (channel, x, { energy, level, factor }, flat);
    }

    // 3. One store per frame, after both channels, so that a reader never sees half a frame.
    ringWrite.store (ringWrite.load (std::memory_order_relaxed) + hop, std::memory_order_release);

    // 4-5.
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

    // 7. DRIFT: the analysis position creeps towards the newest audio, unless the travel was held.
    if (advance && travelling && travelStep > 0 && travelStart < travelEnd)
    {
        if (travelHeld)
        {
            travelling = false;
        }
        else
        {
            position += travelStep;

            if (position >= travelEnd)
            {
                position = travelEnd;
                travelling = false;
            }
        }
    }
}

void FreezeVoice::overlapAdd (int channel, const float* frame, FrameGains gains, const float* flat)
{
    const int n = fftSize;
    const int half = n / 2;
    const float* window = scratch->getWindow (order);

    const float analysedRms = std::sqrt (gains.energy / (float) n);
    const float outputRms = std::sqrt ((float) sumOfSquares (frame, n) / (float) n);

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
                out[j - from] = flat[j] * gain * window[half + j] * window[half + j] + frame[j] * gain * window[j];
        }
        else
        {
            for (int j = from; j < to; ++j)
                out[j - from] = frame[j] * gain * window[j] + overlap[j];
        }
    };

    write (ring + writeStart, 0, firstPiece);
    write (ring, firstPiece, half);

    for (int j = 0; j < half; ++j)
        overlap[j] = frame[half + j] * gain * window[half + j];
}
