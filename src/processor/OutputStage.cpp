/*
 * Finishes a block in place on a stereo bus and then copies it to the host. The volume comes
 * before the limiter, so a raised volume is still limited, and the meters read the samples after
 * the guard. A limiter reset is only noted when asked for and carried out by a later call.
 */
#include "processor/OutputStage.h"

#include "engine/io/PeakMeter.h"

#include <cmath>
#include <limits>

namespace
{
/** The last guard before the host: non-finite and subnormal samples leave as 0. */
void sanitiseOutput (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float s = samples[i];
        const float magnitude = std::abs (s);
        // A NaN fails both comparisons, an infinity the upper and a subnormal the lower, so each
        // becomes 0.
        samples[i] = magnitude >= std::numeric_limits<float>::min() && magnitude <= std::numeric_limits<float>::max() ? s : 0.0f;
    }
}
} // namespace

void OutputStage::prepare (double sampleRate, double hostSampleRate, float volumeDb)
{
    // A request left from before is dropped, so it cannot reset the newly prepared limiter.
    limiterResetRequested = false;
    limiter.prepare (sampleRate);
    outputVolume.prepare (hostSampleRate, volumeDb);
}

void OutputStage::resetLimiterIfAsked() noexcept
{
    if (! limiterResetRequested)
        return;

    limiter.reset (true);
    limiterResetRequested = false;
}

void OutputStage::process (juce::AudioBuffer<float>& bus, int n, float volumeDb) noexcept
{
    float* left = bus.getWritePointer (0);
    float* right = bus.getWritePointer (1);

    outputVolume.process (left, right, n, volumeDb);
    limiter.process (left, right, n);
    sanitiseOutput (left, n);
    sanitiseOutput (right, n);

    raisePeak (display.outputPeak[0], blockPeak (left, n));
    raisePeak (display.outputPeak[1], blockPeak (right, n));
    raisePeak (display.gainReductionPeak, limiter.getGainReductionDb());
}

void OutputStage::write (const juce::AudioBuffer<float>& bus, juce::AudioBuffer<float>& buffer, int outputs, int n) noexcept
{
    if (outputs >= 2)
    {
        buffer.copyFrom (0, 0, bus, 0, 0, n);
        buffer.copyFrom (1, 0, bus, 1, 0, n);
    }
    else if (outputs == 1)
    {
        // The copy must come first, as it overwrites what addFrom then adds to: 0.8 and 0.4 give
        // 0.4 + 0.2 = 0.6.
        buffer.copyFromWithRamp (0, 0, bus.getReadPointer (0), n, 0.5f, 0.5f);
        buffer.addFrom (0, 0, bus, 1, 0, n, 0.5f);
    }

    for (int channel = std::max (outputs, 0); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, n);
}
