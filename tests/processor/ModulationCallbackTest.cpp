#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"

using testsupport::ProcessorHarness;

namespace
{
/** Sample indices where a signal peaks (local maxima above a level), to read an amplitude modulation's rate. */
std::vector<int> peaksOf (const std::vector<float>& x, int begin, int end, float above)
{
    std::vector<int> peaks;
    for (int i = begin + 1; i < end - 1; ++i)
        if (x[(size_t) i] > above && x[(size_t) i] >= x[(size_t) (i - 1)] && x[(size_t) i] > x[(size_t) (i + 1)])
            if (peaks.empty() || i - peaks.back() > 1000)
                peaks.push_back (i);
    return peaks;
}

void assign (ProcessorHarness& host, const char* targetId, int source)
{
    host->modulation.assignSource (host->modulation.findTarget (targetId), source, false);
}
} // namespace

TEST (ModulationCallback, AnLfoOnDryIsHeardAsAmplitudeModulationAtItsRate)
{
    ProcessorHarness host (48000.0, 256);
    host.set ("limiterOn", 0.0f);
    host.set ("reverbOn", 0.0f);
    host.set ("dry", -60.0f);       // the window runs from silence ...
    host.set ("modEnd_dry", 0.8f);  // ... up towards the top of DRY's travel
    host.set ("lfo1Rate", 4.0f);
    assign (host, "dry", fxmod::sourceLfo1);

    const auto out = host.renderFunction (48000 * 2, [] (int) { return 0.25f; });
    const auto peaks = peaksOf (out[0], 12000, 96000, 0.05f);

    ASSERT_GE (peaks.size(), 5u);
    const double period = (double) (peaks.back() - peaks.front()) / (double) (peaks.size() - 1);
    EXPECT_NEAR (period, 48000.0 / 4.0, 150.0);
}

TEST (ModulationCallback, RemovingTheDryModulationGlidesBackWithoutAClick)
{
    ProcessorHarness host (48000.0, 256);
    host.set ("limiterOn", 0.0f);
    host.set ("reverbOn", 0.0f);
    host.set ("dry", -6.0f);
    host.set ("lfo1Rate", 2.0f);
    assign (host, "dry", fxmod::sourceLfo1);
    host.renderFunction (24000, [] (int) { return 0.25f; });

    assign (host, "dry", fxmod::sourceNone);
    const auto out = host.renderFunction (4800, [] (int) { return 0.25f; });

    float largestStep = 0.0f;
    for (int i = 1; i < 4800; ++i)
        largestStep = std::max (largestStep, std::abs (out[0][(size_t) i] - out[0][(size_t) (i - 1)]));

    EXPECT_LT (largestStep, 0.01f);                                          // a 10 ms glide, no jump
    EXPECT_NEAR (out[0][4700], 0.25f * std::pow (10.0f, -6.0f / 20.0f), 1.0e-4f); // back on the ramp's value
}

TEST (ModulationCallback, SnapshotReadsModulatedValuesAndTheCallbackStaysAllocationFree)
{
    ProcessorHarness host (48000.0, 512);
    host.set ("tail", 0.0f);
    host.set ("modEnd_tail", 0.0f);  // the window of TAIL runs down to silence
    host.set ("lfo2Rate", 1.0f);
    for (const char* id : { "tail", "level1", "pan2", "volume", "shimmerOut", "delayTime" })
        assign (host, id, fxmod::sourceLfo2);

    host.renderFunction (24000, [] (int) { return 0.1f; });
    EXPECT_LT (host->morphSnapshots.current[morphfield::tail], 0.0f) << "the snapshot follows the LFO, not the raw 0 dB";
    EXPECT_TRUE (host->shimmerOutModulated);
    EXPECT_NE (host->freezeEngine.layers[0].levelModBase, nullptr);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    long allocations = 0;

    for (int block = 0; block < 100; ++block)
    {
        buffer.clear();
        testsupport::ScopedAllocationCount count;
        host->processBlock (buffer, midi);
        allocations += count.allocations();
    }

    EXPECT_EQ (allocations, 0);
}
