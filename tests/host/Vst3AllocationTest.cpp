#include <gtest/gtest.h>

#include "PluginHost.h"
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <random>
#include <thread>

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

// A DAW's audio thread is older than the plug-in and has never run its code. The first parameter change that
// reaches the plug-in there, from the host's automation or made by the plug-in itself (a learned controller
// moving a knob), allocates nothing either.
TEST (Vst3HostAudio, AProcessingThreadNewToThePluginAllocatesNothingFromItsFirstChange)
{
    const auto* configHome = std::getenv ("XDG_CONFIG_HOME");
    const auto midiMap = juce::File (juce::String (configHome != nullptr ? configHome : ""))
                             .getChildFile ("Morvane FX/MidiMap.xml");
    midiMap.getParentDirectory().createDirectory();
    ASSERT_TRUE (midiMap.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?><MidiLearn><CC param="tail" cc="20"/></MidiLearn>)"));

    juce::String error;
    auto plugin = host::loadVst3 (48000.0, 512, error);
    midiMap.deleteFile();
    ASSERT_NE (plugin, nullptr) << error;

    juce::AudioProcessorParameter* decay = nullptr;
    for (auto* parameter : plugin->getParameters())
        if (parameter->getName (100) == "Reverb Decay")
            decay = parameter;
    ASSERT_NE (decay, nullptr);

    // Each order on a thread of its own: whichever change comes first there.
    for (const bool hostFirst : { true, false })
    {
        constexpr int numBlocks = 12;
        const int hostBlock = hostFirst ? 3 : 8, controllerBlock = hostFirst ? 8 : 3;
        long allocations[numBlocks] {};

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            midi.ensureSize (256);

            for (int block = 0; block < numBlocks; ++block)
            {
                buffer.clear();
                midi.clear();

                if (block == hostBlock)
                    decay->setValueNotifyingHost (hostFirst ? 0.25f : 0.75f);
                if (block == controllerBlock)
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, hostFirst ? 0 : 127), 100);

                const testsupport::ScopedAllocationCount count;
                host::render (*plugin, buffer, midi);
                allocations[block] = count.allocations();
            }
        });
        audio.join();

        for (int block = 0; block < numBlocks; ++block)
            EXPECT_EQ (allocations[block], 0) << (hostFirst ? "host's change first" : "controller first") << ", block " << block;
    }

    // Both changes arrived: the host's and the learned controller's.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    auto reopened = host::loadVst3 (48000.0, 512, error);
    ASSERT_NE (reopened, nullptr) << error;
    reopened->setStateInformation (state.getData(), (int) state.getSize());

    for (auto* parameter : reopened->getParameters())
    {
        if (parameter->getName (100) == "Reverb Decay")
            EXPECT_NEAR (parameter->getValue(), 0.75f, 1.0e-3f);
        if (parameter->getName (100) == "Tail")
            EXPECT_FLOAT_EQ (parameter->getValue(), 1.0f);
    }

    reopened->releaseResources();
    plugin->releaseResources();
}
