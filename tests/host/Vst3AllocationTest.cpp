#include <gtest/gtest.h>

#include "PluginHost.h"
#include "support/AllocationCounter.h"

#include <random>

// A host that counts every operator new and malloc on its processing thread, in the plug-in and its
// VST3 wrapper as much as in itself, while it hands the plug-in blocks of every length.
TEST (Vst3HostAudio, ProcessingAllocatesNothingAtAnyRateOrBlockLength)
{
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const int lengths[] = { 1, 2, 3, 17, 64, 100, 256, 441, 512, 1000, 1024, 2048, 4095, 4096, 1, 4096 };
    constexpr int largestBlock = 4096;

    std::minstd_rand random (17);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    for (const auto rate : rates)
    {
        juce::String error;
        auto plugin = host::loadVst3 (rate, largestBlock, error);
        ASSERT_NE (plugin, nullptr) << error;

        auto* freeze = plugin->getParameters()[0];
        auto* delayOn = plugin->getParameters()[30];
        ASSERT_EQ (freeze->getName (100), "Freeze 1");
        ASSERT_EQ (delayOn->getName (100), "Delay On");

        juce::AudioBuffer<float> buffer (2, largestBlock);
        juce::MidiBuffer midi;
        midi.ensureSize (256);
        int block = 0;

        for (const auto length : lengths)
        {
            buffer.setSize (2, length, false, false, true);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < length; ++i)
                    buffer.setSample (channel, i, noise (random));

            // Parameter changes and MIDI reach the plug-in through the wrapper inside the block.
            midi.clear();
            if (block % 3 == 1)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, block % 128), length / 2);
            if (block == 4)
                freeze->setValueNotifyingHost (1.0f);
            if (block == 9)
                delayOn->setValueNotifyingHost (1.0f);

            long allocations = 0;
            {
                const testsupport::ScopedAllocationCount count;
                host::render (*plugin, buffer, midi);
                allocations = count.allocations();
            }

            EXPECT_EQ (allocations, 0) << rate << " Hz, block " << block << " of " << length << " samples";
            ++block;
        }

        plugin->releaseResources();
    }
}
