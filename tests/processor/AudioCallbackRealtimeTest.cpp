#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"

// After preparation the audio callback must never allocate: not for small or odd block sizes, not for a
// block longer than the host announced, not while the host starts and stops.
TEST (AudioCallbackRealtime, SteadyStateAllocatesNothing)
{
    testsupport::ProcessorHarness host (48000.0, 512);
    host->sessionMode = SessionMode::follow;
    host->onStopMode = OnStopMode::release;
    host.set ("orbit", 1.0f);
    host.set ("orbitRate", 6.0f); // quarter notes: ORBIT switches layers every few hundred blocks
    host.set ("aquaOn", 1.0f);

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
            host.set ("volume", block % 3 == 0 ? -6.0f : block % 40 < 10 ? -60.0f : 0.0f);
            host.set ("limiterThreshold", (float) -(block % 13));
            host.set ("reverbSize", (float) ((block * 7) % 100));  // the glides of the effect settings
            host.set ("reverbPreDelay", (float) ((block * 11) % 200));
            host.set ("aquaDepth", (float) ((block * 3) % 100));

            testsupport::ScopedAllocationCount count;
            host->processBlock (buffer, midi);
            allocations += count.allocations();
        }

        EXPECT_EQ (allocations, 0) << "block size " << blockSize;
    }
}

// The MIDI learn stage at the head of the callback: learning, learned CCs on plain and modulated
// parameters, switches pressed by CC and note, and ORBIT's press, hold and release, all without allocating.
TEST (AudioCallbackRealtime, MidiLearnStageAllocatesNothing)
{
    testsupport::ProcessorHarness host (48000.0, 256);
    auto& learn = host->midiLearn;
    const auto map = juce::parseXML (R"(<MidiLearn><CC param="tail" cc="1"/><CC param="space" cc="2"/>)"
                                     R"(<CC param="mute1" cc="3"/><Note param="solo2" note="60"/>)"
                                     R"(<Note param="orbit" note="62"/><CC param="orbitRate" cc="4"/></MidiLearn>)");
    learn.loadFromXml (map.get());
    host->modulation.assignSource (host->modulation.findTarget ("space"), fxmod::sourceLfo1, false);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    long allocations = 0;

    for (int block = 0; block < 400; ++block)
    {
        midi.clear();
        for (int i = 0; i < 8; ++i)
            midi.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, 1 + i % 4, (block * 13 + i * 29) % 128), i * 30);

        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 9);

        // ORBIT: pressed now and then, held across blocks, released later.
        if (block % 100 == 10)
            midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 100);
        if (block % 100 == 10 + (block / 100) * 40)
            midi.addEvent (juce::MidiMessage::noteOff (1, 62), 200);

        // The editor arms an entry now and then; the block's first event completes it.
        if (block % 50 == 0)
            learn.requestLearn (learn.indexOf (block % 100 == 0 ? "freeze3" : "shimmerStereo"));

        buffer.clear();
        testsupport::ScopedAllocationCount count;
        host->processBlock (buffer, midi);
        allocations += count.allocations();
    }

    EXPECT_EQ (allocations, 0);
}

// The program-change pass right after the MIDI learn stage only records the number for the message thread.
// The message thread runs between blocks, as in a host, so its queue is empty whenever a block starts: a
// message posted from the audio thread would have to allocate its queue entry there.
TEST (AudioCallbackRealtime, ProgramChangePassAllocatesNothing)
{
    testsupport::ProcessorHarness host (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    long allocations = 0;

    for (int block = 0; block < 200; ++block)
    {
        midi.clear();
        for (int i = 0; i < block % 4; ++i)
            midi.addEvent (juce::MidiMessage::programChange (1 + (block + i) % 16, (block * 7 + i) % 128), i * 50);

        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, block % 128), 10);

        buffer.clear();
        testsupport::dispatchPendingMessages();
        testsupport::ScopedAllocationCount count;
        host->processBlock (buffer, midi);
        allocations += count.allocations();
    }

    EXPECT_EQ (allocations, 0);
}
