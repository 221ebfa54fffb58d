#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"

// After preparation the audio callback must never allocate: not for small or odd block sizes, not for a
// block longer than the host announced, not while the host starts and stops.
TEST (AudioCallbackRealtime, SteadyStateAllocatesNothing)
{
    testsupport::ProcessorHarness host (48000.0, 512);
    host->sessionMode = 1;
    host->onStopMode = 1;
    host.set ("orbit", 1.0f);
    host.set ("orbitRate", 6.0f); // quarter notes: ORBIT switches layers every few hundred blocks

    juce::AudioBuffer<float> buffer (2, 2048);
    juce::MidiBuffer midi;
    juce::Random random (7);

    const auto fill = [&] (int n)
    {
        buffer.setSize (2, n, false, false, true);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < n; ++i)
                buffer.setSample (channel, i, random.nextFloat() - 0.5f);
    };

    for (int blockSize : { 1, 17, 64, 512, 1024 })
    {
        long allocations = 0;

        for (int block = 0; block < 200; ++block)
        {
            fill (blockSize);
            host.playHead.playing = (block / 50) % 2 == 0;   // the host starts and stops now and then
            host.set ("volume", block % 3 == 0 ? -6.0f : 0.0f);

            testsupport::ScopedAllocationCount count;
            host->processBlock (buffer, midi);
            allocations += count.allocations();
        }

        EXPECT_EQ (allocations, 0) << "block size " << blockSize;
    }
}
