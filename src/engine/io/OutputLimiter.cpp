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
constexpr double makeupGlideSeconds = 0.05; // as long as a VOLUME change: THRESHOLD moves the level the same way

/** An index moved on by less than a ring's length, wrapped back into it. */
inline int wrapped (int index, int size) noexcept
{
    return index >= size ? index - size : index;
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

    minValues.assign ((size_t) window + 1, 0.0f);
    minIndices.assign ((size_t) window + 1, 0);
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

    minHead = minCount = 0;
    sampleCounter = 0;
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

    float gmax = restingGain;
    const float peakCeiling = settings.ceiling * ceilingMargin;
    const bool limiting = settings.enabled;
    float* lineL = delayLines.data();
    float* lineR = lineL + delayLength;
    float smallest = restingGain;
    const int ringSize = window + 1;

    // The state in locals for the block: kept in the object, every field would be reloaded after each
    // store to the audio, which might alias it.
    float* queueValues = minValues.data();
    std::int64_t* queueIndices = minIndices.data();
    float* ring1 = average1.data();
    float* ring2 = average2.data();
    int head = minHead, count = minCount, slot1 = index1, slot2 = index2, delaySlot = delayIndex;
    std::int64_t counter = sampleCounter;
    double running1 = sum1, running2 = sum2;
    float fast = fastGain, slow = slowGain;
    const float fastStep = fastRelease, slowStep = slowRelease;

    for (int i = 0; i < numSamples; ++i)
    {
        const float inL = left[i];
        const float inR = right[i];

        if (restingLeft > 0)
            gmax = --restingLeft == 0 ? restingTarget : gmax * restingStep;

        // 1. The gain that keeps this incoming sample under the ceiling (unity, or the glide to it, when off).
        float target = gmax;

        if (limiting)
        {
            const float peak = std::max (std::abs (inL), std::abs (inR));
            target = peak > 0.0f ? std::min (peakCeiling / peak, gmax) : gmax;
        }

        // 2. Sliding minimum over the window (monotonic queue in a ring).
        while (count > 0)
        {
            const int newest = wrapped (head + count - 1, ringSize);

            if (queueValues[newest] < target)
                break;

            --count;
        }

        const int slot = wrapped (head + count, ringSize);
        queueValues[slot] = target;
        queueIndices[slot] = counter;
        ++count;

        while (count > 0 && queueIndices[head] <= counter - window)
        {
            head = wrapped (head + 1, ringSize);
            --count;
        }

        ++counter;
        const float minimum = queueValues[head];

        // 3-4. Two moving averages with running sums in double, so they never drift.
        running1 += (double) minimum - (double) ring1[slot1];
        ring1[slot1] = minimum;
        slot1 = wrapped (slot1 + 1, length1);
        const float a1 = (float) (running1 / length1);

        running2 += (double) a1 - (double) ring2[slot2];
        ring2[slot2] = a1;
        slot2 = wrapped (slot2 + 1, length2);
        const float a2 = (float) (running2 / length2);

        // 5. Instant attack, two release speeds.
        fast = fast > a2 ? a2 : fast + (a2 - fast) * fastStep;
        slow = slow > a2 ? a2 : slow + (a2 - slow) * slowStep;

        // 6. Shallow reductions recover fast; deep ones hand over to the slow release.
        const float depth = std::clamp (2.0f * (gmax - slow) / gmax, 0.0f, 1.0f);
        const float gain = fast + (slow - fast) * depth;

        // 7. Apply to the delayed signal.
        left[i] = lineL[delaySlot] * gain;
        lineL[delaySlot] = inL;

        if (right != left)
        {
            right[i] = lineR[delaySlot] * gain;
            lineR[delaySlot] = inR;
        }

        delaySlot = delaySlot + 1 == delayLength ? 0 : delaySlot + 1;
        smallest = std::min (smallest, gain);
    }

    minHead = head;
    minCount = count;
    index1 = slot1;
    index2 = slot2;
    delayIndex = delaySlot;
    sampleCounter = counter;
    sum1 = running1;
    sum2 = running2;
    averagesHeld = std::numeric_limits<float>::quiet_NaN();
    fastGain = fast;
    slowGain = slow;
    restingGain = gmax;

    setGainReduction (smallest);

    // Whatever got in (a gain that is not a number holds the sums at NaN), the next block starts afresh.
    if (! stateIsFinite())
        reset (false);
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

    if (minCount > 0 && ! (minValues[(size_t) minHead] == gmax))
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

    // The queue keeps the newest target alone, in its head slot; the averages only turn their indices.
    minCount = 1;
    minValues[(size_t) minHead] = gmax;
    minIndices[(size_t) minHead] = sampleCounter + numSamples - 1;
    sampleCounter += numSamples;
    index1 = (int) (((std::int64_t) index1 + numSamples) % length1);
    index2 = (int) (((std::int64_t) index2 + numSamples) % length2);

    // The release filters towards gmax. Once both sit where a further step no longer moves them (at gmax,
    // or a rounding step short of it) the gain is the same for every sample.
    const auto nextFast = [&] { return fastGain > gmax ? gmax : fastGain + (gmax - fastGain) * fastRelease; };
    const auto nextSlow = [&] { return slowGain > gmax ? gmax : slowGain + (gmax - slowGain) * slowRelease; };
    const auto gainNow = [&]
    {
        const float depth = std::clamp (2.0f * (gmax - slowGain) / gmax, 0.0f, 1.0f);
        return fastGain + (slowGain - fastGain) * depth;
    };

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
            for (int j = 0; j < length; ++j)
            {
                fastGain = nextFast();
                slowGain = nextSlow();
                const float gain = gainNow();
                smallest = std::min (smallest, gain);

                const float inL = l[j];
                l[j] = dl[j] * gain;
                dl[j] = inL;

                if (right != left)
                {
                    const float inR = r[j];
                    r[j] = dr[j] * gain;
                    dr[j] = inR;
                }
            }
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
