/*
 * Advances the meters one tick at a time from fresh peaks, keeping all state in the meter objects
 * passed in. VU falls are scaled by the elapsed seconds, while the clip lamp and the
 * gain-reduction meter count ticks, so their speed follows the caller's timer rate.
 */
#include "ui/editor/MeterBallistics.h"

#include <cmath>

namespace meterballistics
{
namespace
{
constexpr double maxStepSeconds = 0.25;
constexpr float fallPerSecond = 1.5f;
constexpr double holdSeconds = 1.2;
constexpr float holdFallPerSecond = 0.6f;
constexpr int gainReductionHoldTicks = 30;

// The 0.25 keeps the logarithm finite at a peak of 0, where the curve gives about 0.245.
float curve (float peak) noexcept
{
    return (std::log (1.95f * peak + 0.25f) + 2.0f) / 2.5f;
}

/** A peak as the meters use it: never negative, a value that is not a number counts as silence. */
float cleanPeak (float peak) noexcept
{
    // A comparison with NaN is false, so NaN takes the 0 branch.
    return peak >= 0.0f ? peak : 0.0f;
}
} // namespace

float vuTarget (float peak) noexcept
{
    // Subtracting the value at silence puts an empty column at exactly 0. A peak of 0.25 fills
    // about 0.57.
    static const float floor = curve (0.0f);
    return juce::jlimit (0.0f, 1.0f, (curve (cleanPeak (peak)) - floor) / (1.0f - floor));
}

void advanceVuMeter (fxmeters::VuMeter& meter, float peakLeft, float peakRight, double nowSeconds) noexcept
{
    // A clock that steps back gives 0, and a long pause counts as 0.25 s, a fall of at most 0.375.
    const double d = meter.lastSeconds > 0.0 ? juce::jlimit (0.0, maxStepSeconds, nowSeconds - meter.lastSeconds) : 0.0;
    meter.lastSeconds = nowSeconds;
    const float peaks[2] = { cleanPeak (peakLeft), cleanPeak (peakRight) };

    for (int channel = 0; channel < 2; ++channel)
    {
        auto& c = meter.channels[(size_t) channel];
        c.level = juce::jmax (c.level - fallPerSecond * (float) d, vuTarget (peaks[channel]));

        if (c.level >= c.hold)
        {
            c.hold = c.level;
            c.holdSeconds = 0.0;
        }
        else
        {
            // The wait restarts whenever the level reaches the hold, and the falling hold stops at
            // the level.
            c.holdSeconds += d;
            if (c.holdSeconds > holdSeconds)
                c.hold = juce::jmax (c.hold - holdFallPerSecond * (float) d, c.level);
        }
    }

    // Both channels share one lamp, and a new clip restarts the full count.
    if (peaks[0] >= clipPeak || peaks[1] >= clipPeak)
        meter.clipCountdown = clipTicks;
    else if (meter.clipCountdown > 0)
        --meter.clipCountdown;
}

void advanceGainReductionMeter (fxmeters::GainReductionMeter& meter, float reductionDb) noexcept
{
    const float r = std::isfinite (reductionDb) ? juce::jmax (reductionDb, 0.0f) : 0.0f;

    // Rises at once and closes a quarter of the distance per tick on release: from 8 dB towards 0
    // it goes to 6, then 4.5.
    if (meter.value < r)
        meter.value = r;
    else
        meter.value += (r - meter.value) * 0.25f;

    if (r >= meter.hold)
    {
        meter.hold = r;
        meter.holdCountdown = gainReductionHoldTicks;
    }
    else
    {
        // The countdown stops at 0: once it has run out, the hold follows the reduction down.
        const bool holdOver = meter.holdCountdown <= 1;
        // The test above reads the count before this step, so after a peak the hold stands for 29
        // lower ticks and starts to fall on the 30th.
        meter.holdCountdown = juce::jmax (0, meter.holdCountdown - 1);

        if (holdOver)
            meter.hold += (r - meter.hold) * 0.12f;
    }
}
} // namespace meterballistics
