#include "processor/InputStage.h"

#include "engine/io/PeakMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// +120 dBFS: no real signal, however hot, comes near it, but a broken host or upstream plug-in can send
// anything up to the largest float. Held here, no square or sum further on (a freeze voice's spectrum, a
// reverb line) can overflow into infinity.
constexpr float inputLimit = 1.0e6f;

/** Replaces anything that is not a finite number by silence and holds the rest within the input limit:
    one bad sample from a host must not reach a filter state, a delay line or the host again. */
void boundInput (float* samples, int numSamples) noexcept
{
    // Written as a select of two values for every sample, so that the loop runs on whole vectors.
    for (int i = 0; i < numSamples; ++i)
    {
        const float s = samples[i];
        const float held = std::min (std::max (s, -inputLimit), inputLimit);
        samples[i] = std::abs (s) <= std::numeric_limits<float>::max() ? held : 0.0f;
    }
}
} // namespace

void InputStage::prepare (double hostSampleRate) noexcept
{
    blend.prepare (hostSampleRate, inputMode.load (std::memory_order_relaxed));
}

void InputStage::process (const juce::AudioBuffer<float>& hostBuffer, int inputs, juce::AudioBuffer<float>& bus, int n) noexcept
{
    if (inputs >= 2)
    {
        bus.copyFrom (0, 0, hostBuffer, 0, 0, n);
        bus.copyFrom (1, 0, hostBuffer, 1, 0, n);
    }
    else if (inputs == 1)
    {
        bus.copyFrom (0, 0, hostBuffer, 0, 0, n);
        bus.copyFrom (1, 0, hostBuffer, 0, 0, n);
    }
    else
    {
        bus.clear (0, n);
    }

    for (int channel = 0; channel < 2; ++channel)
        boundInput (bus.getWritePointer (channel), n);

    display.inputChannelCount.store (inputs, std::memory_order_relaxed);

    // The input meters see the input before the input mode.
    for (int channel = 0; channel < 2; ++channel)
        raisePeak (display.inputPeak[(size_t) channel], blockPeak (bus.getReadPointer (channel), n));

    if (inputs >= 2)
        blend.process (bus.getWritePointer (0), bus.getWritePointer (1), n, inputMode.load (std::memory_order_relaxed));
}
