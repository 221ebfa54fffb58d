#include "engine/io/OutputLimiter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float ceilingMargin = 0.999999f; // keeps rounding from landing a hair above the ceiling
constexpr double lookAheadSeconds = 0.005;
constexpr double fastReleaseSeconds = 0.04;
constexpr double slowReleaseSeconds = 0.4;
constexpr int gainRunLength = 64;           // release gains worked out ahead of their pass through the delay
constexpr double makeupGlideSeconds = 0.05; // as long as a VOLUME change: THRESHOLD moves the level the same way

/** A release filter's next gain: a target below the gain is taken at once, one above it approached by the
    coefficient's share of the distance. */
inline float releasedTowards (float gain, float target, float coefficient) noexcept
{
    return gain > target ? target : gain + (target - gain) * coefficient;
}

/** The gain applied: shallow reductions follow the fast release, deep ones (the slow release far under
    gmax) hand over to the slow one. */
inline float blendedRelease (float fast, float slow, float gmax) noexcept
{
    const float depth = std::clamp (2.0f * (gmax - slow) / gmax, 0.0f, 1.0f);
    return fast + (slow - fast) * depth;
}

/** An index moved on by less than a ring's length, wrapped back into it. */
inline int wrapped (int index, int size) noexcept
{
    return index >= size ? index - size : index;
}

/** out = line * gain, line = in, sample by sample of a run in which neither wraps. The bus, the line and the
    gains are separate buffers: told so, the compiler runs the loop as vector code. */
inline void applyDelayed (float* __restrict audio, float* __restrict line, const float* __restrict gains, int length) noexcept
{
    for (int j = 0; j < length; ++j)
    {
        const float in = audio[j];
        audio[j] = line[j] * gains[j];
        line[j] = in;
    }
}

float releaseCoefficient (double seconds, double sampleRate)
{
    const double samples = seconds * sampleRate;
    return samples <= 0.0 ? 1.0f : (float) (1.0 - std::exp (-1.0 / samples));
}
} // namespace

void OutputLimiter::prepare (double rate)
{
    sampleRate = rate;
    half = std::max (1, (int) std::lround (rate * lookAheadSeconds * 0.5));
    window = 2 * half;
    delayLength = 2 * half - 1;

    segment.assign ((size_t) window, 0.0f);
    previousSuffix.assign ((size_t) window, 0.0f);
    length1 = length2 = std::max (1, half);
    average1.assign ((size_t) length1, 0.0f);
    average2.assign ((size_t) length2, 0.0f);
    delayLines.assign ((size_t) (numChannels * std::max (1, delayLength)), 0.0f);
    delayIndex = 0;

    fastRelease = releaseCoefficient (fastReleaseSeconds, rate);
    slowRelease = releaseCoefficient (slowReleaseSeconds, rate);
    restingRampLength = std::max (0, (int) std::floor (makeupGlideSeconds * rate));

    reset (false);
}

void OutputLimiter::reset (bool fromBlock) noexcept
{
    takeUsableSettings();

    // The averages start at the gain the limiter aims for when nothing needs limiting: the make-up gain,
    // or unity while the limiter is off (a disabled limiter must not start from a make-up it never applies).
    const float start = peakGainLimit();
    restingGain = restingTarget = start;
    restingLeft = 0;

    std::fill (previousSuffix.begin(), previousSuffix.end(), std::numeric_limits<float>::infinity());
    segmentPosition = 0;
    std::fill (average1.begin(), average1.end(), start);
    std::fill (average2.begin(), average2.end(), start);
    sum1 = (double) length1 * start;
    sum2 = (double) length2 * start;
    averagesHeld = start;
    index1 = index2 = 0;
    fastGain = slowGain = start;
    gainReductionDb = 0.0f;

    if (fromBlock && settings.enabled)
    {
        const float limit = settings.ceiling * ceilingMargin / std::max (1.0e-6f, settings.makeup);

        for (auto& s : delayLines)
            s = std::clamp (s, -limit, limit);
    }
}

void OutputLimiter::takeUsableSettings() noexcept
{
    // A setting that is not a number would enter the running sums and stay there until the next preparation,
    // muting the output for good.
    if (! (settings.ceiling > 0.0f && settings.ceiling <= std::numeric_limits<float>::max()))
        settings.ceiling = defaultCeiling;

    if (! (settings.makeup > 0.0f && settings.makeup <= std::numeric_limits<float>::max()))
        settings.makeup = 1.0f;
}

void OutputLimiter::followPeakGainLimit() noexcept
{
    // The make-up gain enters every target gain and the depth blend of the releases: a jump there would be
    // a step in the output, at once while limiting. It glides instead, per sample in process().
    const float target = peakGainLimit();

    if (target == restingTarget)
        return;

    restingTarget = target;

    if (restingRampLength <= 0)
    {
        restingGain = target;
        restingLeft = 0;
        return;
    }

    restingStep = (float) std::exp (std::log ((double) target / (double) restingGain) / restingRampLength);
    restingLeft = restingRampLength;
}

void OutputLimiter::processUnprepared (float* left, float* right, int numSamples) const noexcept
{
    // The gain each sample would aim for in the prepared limiter, applied to the sample itself.
    if (! settings.enabled)
        return;

    const float peakCeiling = settings.ceiling * ceilingMargin;

    for (int i = 0; i < numSamples; ++i)
    {
        const float peak = std::max (std::abs (left[i]), std::abs (right[i]));
        const float gain = peak > 0.0f ? std::min (peakCeiling / peak, settings.makeup) : settings.makeup;
        left[i] *= gain;

        if (right != left)
            right[i] *= gain;
    }
}

bool OutputLimiter::stateIsFinite() const noexcept
{
    return std::isfinite (sum1) && std::isfinite (sum2) && std::isfinite (fastGain) && std::isfinite (slowGain);
}

void OutputLimiter::process (float* left, float* right, int numSamples) noexcept
{
    takeUsableSettings();

    if (! isPrepared())
    {
        processUnprepared (left, right, numSamples);
        return;
    }

    followPeakGainLimit();

    if (numSamples > 0 && restingLeft == 0 && processAtRest (left, right, numSamples))
        return;

    float smallest = restingGain;

    for (int begin = 0; begin < numSamples;)
    {
        const int length = std::min ({ numSamples - begin, chunkLength, window });
        smallest = processChunk (left + begin, right + begin, length, smallest);
        begin += length;
    }

    averagesHeld = std::numeric_limits<float>::quiet_NaN();
    setGainReduction (smallest);

    // Whatever got in (a gain that is not a number holds the sums at NaN), the next block starts afresh.
    if (! stateIsFinite())
        reset (false);
}

float OutputLimiter::processChunk (float* left, float* right, int numSamples, float smallest) noexcept
{
    // Stage by stage over the chunk, each stage's values into a small array: the stages that depend on the
    // sample before (the window's running minimum, the running sums, the releases) run alone and without
    // branches to mispredict, the others on whole vectors. Every value is the one the sample-by-sample
    // definition gives.
    const int n = numSamples;
    float gmaxes[chunkLength], minima[chunkLength], averages1[chunkLength], averages2[chunkLength];
    float fasts[chunkLength], slows[chunkLength];
    double sums[chunkLength];

    // 1. The gain aimed for at rest (gliding to a new make-up gain), and the gain that keeps each incoming
    //    sample under the ceiling (that gain itself when off).
    float gmax = restingGain;

    for (int i = 0; i < n; ++i)
    {
        if (restingLeft > 0)
            gmax = --restingLeft == 0 ? restingTarget : gmax * restingStep;

        gmaxes[i] = gmax;
    }

    restingGain = gmax;

    if (settings.enabled)
    {
        const float peakCeiling = settings.ceiling * ceilingMargin;

        for (int i = 0; i < n; ++i)
        {
            const float peak = std::max (std::abs (left[i]), std::abs (right[i]));
            minima[i] = peak > 0.0f ? std::min (peakCeiling / peak, gmaxes[i]) : gmaxes[i];
        }
    }
    else
    {
        std::copy_n (gmaxes, n, minima);
    }

    // 2. The minimum over the window: a window spans the end of the previous stretch and the start of the
    //    current one (a chunk is never longer than a stretch).
    {
        float* current = segment.data();
        const float* suffix = previousSuffix.data();
        int position = segmentPosition;
        float prefix = segmentPrefix;

        for (int i = 0; i < n; ++i)
        {
            const float target = minima[i];
            prefix = position == 0 ? target : std::min (prefix, target);
            current[position] = target;
            minima[i] = position + 1 == window ? prefix : std::min (suffix[position + 1], prefix);

            if (++position == window)
            {
                segmentPosition = position;
                closeSegment();
                position = 0;
            }
        }

        segmentPosition = position;
        segmentPrefix = prefix;
    }

    // 3-4. Two moving averages with running sums in double, so they never drift.
    const auto average = [n] (const float* in, float* out, double* runningSums, float* ring, int length, int& slot, double& running) {
        int at = slot;
        double sum = running;

        for (int i = 0; i < n; ++i)
        {
            sum += (double) in[i] - (double) ring[at];
            ring[at] = in[i];
            at = wrapped (at + 1, length);
            runningSums[i] = sum;
        }

        slot = at;
        running = sum;

        for (int i = 0; i < n; ++i)
            out[i] = (float) (runningSums[i] / length);
    };

    average (minima, averages1, sums, average1.data(), length1, index1, sum1);
    average (averages1, averages2, sums, average2.data(), length2, index2, sum2);

    // 5. Instant attack, two release speeds.
    {
        float fast = fastGain, slow = slowGain;
        const float fastStep = fastRelease, slowStep = slowRelease;

        for (int i = 0; i < n; ++i)
        {
            const float a2 = averages2[i];
            fast = releasedTowards (fast, a2, fastStep);
            slow = releasedTowards (slow, a2, slowStep);
            fasts[i] = fast;
            slows[i] = slow;
        }

        fastGain = fast;
        slowGain = slow;
    }

    // 6-7. Shallow reductions recover fast, deep ones hand over to the slow release; the gain goes onto
    //      the delayed signal, in at most two runs up to the line's end and on from its start.
    float* gains = averages1; // free again
    const auto gainAt = [&] (int i) { return blendedRelease (fasts[i], slows[i], gmaxes[i]); };

    for (int i = 0; i < n; ++i)
        gains[i] = gainAt (i);

    for (int i = 0; i < n; ++i)
        smallest = std::min (smallest, gains[i]);

    float* lineL = delayLines.data();
    float* lineR = lineL + delayLength;

    for (int i = 0; i < n;)
    {
        const int length = std::min (n - i, delayLength - delayIndex);
        applyDelayed (left + i, lineL + delayIndex, gains + i, length);

        if (right != left)
            applyDelayed (right + i, lineR + delayIndex, gains + i, length);

        delayIndex = delayIndex + length == delayLength ? 0 : delayIndex + length;
        i += length;
    }

    return smallest;
}

float OutputLimiter::windowMinimum() const noexcept
{
    // The last window targets: the previous stretch from the current position on, and the current one so far.
    const float older = previousSuffix[(size_t) segmentPosition];
    return segmentPosition == 0 ? older : std::min (older, segmentPrefix);
}

float OutputLimiter::newestTarget() const noexcept
{
    return segment[(size_t) (segmentPosition > 0 ? segmentPosition - 1 : window - 1)];
}

void OutputLimiter::closeSegment() noexcept
{
    float minimum = std::numeric_limits<float>::infinity();

    for (int i = window - 1; i >= 0; --i)
    {
        minimum = std::min (minimum, segment[(size_t) i]);
        previousSuffix[(size_t) i] = minimum;
    }

    segmentPosition = 0;
}

void OutputLimiter::setGainReduction (float smallestGain) noexcept
{
    const float ratio = settings.enabled ? smallestGain / restingGain : 1.0f;
    gainReductionDb = ratio < 1.0f ? -20.0f * std::log10 (std::max (1.0e-6f, ratio)) : 0.0f;
}

bool OutputLimiter::processAtRest (float* left, float* right, int numSamples) noexcept
{
    // At rest every target gain of the block is the resting gain gmax (no sample needs reduction), the
    // window's minimum already is gmax and both averages are full of it with exact sums. Then the minimum
    // and both averages stay at gmax through the block, and only the release filters, the delay and the
    // bookkeeping move: worked out here directly, to the same values as the sample-by-sample path.
    const float gmax = peakGainLimit();

    const float minimum = windowMinimum();

    if (! (minimum == gmax || minimum == std::numeric_limits<float>::infinity()))
        return false;

    if (! (sum1 == (double) length1 * (double) gmax && sum2 == (double) length2 * (double) gmax))
        return false;

    // Only the sample-by-sample path writes the averages: once found full of gmax they stay so until it runs.
    if (! (averagesHeld == gmax))
    {
        for (const auto* average : { &average1, &average2 })
            for (float a : *average)
                if (! (a == gmax))
                    return false;

        averagesHeld = gmax;
    }

    if (settings.enabled)
    {
        const float limit = restingPeakLimit();
        int over = 0;

        for (int i = 0; i < numSamples; ++i)
            over |= std::max (std::abs (left[i]), std::abs (right[i])) > limit ? 1 : 0;

        if (over != 0)
            return false;
    }

    // Every target of the block is gmax. A window whose newest target is gmax and none lower gives the same
    // minima from now on as one that took the block's targets too (the older targets leave it before the
    // newest); otherwise (empty after a reset) it is made to hold gmax alone. The averages only turn their
    // indices.
    if (! (minimum == gmax && newestTarget() == gmax))
    {
        std::fill (previousSuffix.begin(), previousSuffix.end(), gmax);
        segment[(size_t) window - 1] = gmax;
        segmentPosition = 0;
    }

    index1 = (int) (((std::int64_t) index1 + numSamples) % length1);
    index2 = (int) (((std::int64_t) index2 + numSamples) % length2);

    // The release filters towards gmax. Once both sit where a further step no longer moves them (at gmax,
    // or a rounding step short of it) the gain is the same for every sample.
    const auto nextFast = [&] { return releasedTowards (fastGain, gmax, fastRelease); };
    const auto nextSlow = [&] { return releasedTowards (slowGain, gmax, slowRelease); };
    const auto gainNow = [&] { return blendedRelease (fastGain, slowGain, gmax); };

    float* lineL = delayLines.data();
    float* lineR = lineL + delayLength;
    float smallest = settings.makeup;
    const bool settled = nextFast() == fastGain && nextSlow() == slowGain;

    if (settled)
        smallest = std::min (smallest, gainNow());

    for (int i = 0; i < numSamples;)
    {
        // A stretch in which the delay slots run on without wrapping.
        const int length = std::min (numSamples - i, delayLength - delayIndex);
        float* l = left + i;
        float* r = right + i;
        float* dl = lineL + delayIndex;
        float* dr = lineR + delayIndex;

        if (settled)
        {
            const float gain = gainNow();

            for (int j = 0; j < length; ++j)
            {
                const float in = l[j];
                l[j] = dl[j] * gain;
                dl[j] = in;
            }

            if (right != left)
            {
                for (int j = 0; j < length; ++j)
                {
                    const float in = r[j];
                    r[j] = dr[j] * gain;
                    dr[j] = in;
                }
            }
        }
        else
        {
            // The gains of a run first, their chain in locals, then the run through the delay as vector code.
            float gains[gainRunLength];
            float fast = fastGain, slow = slowGain;

            for (int start = 0; start < length; start += gainRunLength)
            {
                const int run = std::min (gainRunLength, length - start);

                for (int j = 0; j < run; ++j)
                {
                    fast = releasedTowards (fast, gmax, fastRelease);
                    slow = releasedTowards (slow, gmax, slowRelease);
                    gains[j] = blendedRelease (fast, slow, gmax);
                    smallest = std::min (smallest, gains[j]);
                }

                applyDelayed (l + start, dl + start, gains, run);

                if (right != left)
                    applyDelayed (r + start, dr + start, gains, run);
            }

            fastGain = fast;
            slowGain = slow;
        }

        delayIndex = delayIndex + length == delayLength ? 0 : delayIndex + length;
        i += length;
    }

    setGainReduction (smallest);
    return true;
}

float OutputLimiter::restingPeakLimit() const noexcept
{
    // The largest peak whose target gain is still the make-up gain. The quotient's rounding can put the
    // first guess a step too high; the division falls as the peak rises, so stepping down until the test
    // holds finds a limit that no peak needing reduction lies at or below. (A limit found too low only
    // sends a block through the sample-by-sample path.)
    const float peakCeiling = settings.ceiling * ceilingMargin;
    float limit = peakCeiling / settings.makeup;

    for (int step = 0; step < 8; ++step)
    {
        if (limit > 0.0f && peakCeiling / limit >= settings.makeup)
            return limit;

        limit = std::nextafter (limit, 0.0f);
    }

    return 0.0f;
}
