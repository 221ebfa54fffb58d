// The host saves and restores the state on its own thread while the audio thread renders frozen layers (and
// the frame workers run). Under ThreadSanitizer this is the test of the state's locking; in any build it shows
// that neither side stalls and every block written is whole.

#include <gtest/gtest.h>

#include "persistence/SessionFreezeTail.h"
#include "persistence/StateBlock.h"
#include "support/ProcessorHarness.h"

#include <atomic>
#include <cmath>
#include <thread>

using testsupport::ProcessorHarness;

namespace
{
/** A state with freezes of tones on the given layers, made on a host of its own. */
juce::MemoryBlock frozenState (std::initializer_list<int> layers, double hz)
{
    ProcessorHarness host (48000.0, 512);
    host->freezeEngine.useWorkers = false;
    host->prepareToPlay (48000.0, 512);
    const auto tone = [hz] (int i) { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / 48000.0); };

    host.renderFunction (24000, tone);
    for (int layer : layers)
        host.set (params::layerFreezeIds[layer], 1.0f);
    host.renderFunction (4096, tone);

    juce::MemoryBlock block;
    host->getStateInformation (block);
    return block;
}
} // namespace

TEST (StateThreads, SavingAndRestoringWhileTheAudioThreadRendersFrozenLayers)
{
    const juce::MemoryBlock states[] = { frozenState ({ 0, 1 }, 330.0), frozenState ({ 1, 2, 3 }, 550.0) };

    ProcessorHarness host (48000.0, 256); // with its frame workers
    auto& processor = *host;
    processor.setStateInformation (states[0].getData(), (int) states[0].getSize());

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (3);

        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.1f * (random.nextFloat() - 0.5f));

            processor.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    constexpr int rounds = 24;
    int wholeBlocks = 0;

    for (int round = 0; round < rounds; ++round)
    {
        const auto& state = states[round % 2];
        processor.setStateInformation (state.getData(), (int) state.getSize());

        // Let the audio thread take the freezes over in some rounds and not in others.
        const int target = blocks.load() + (round % 3);
        while (blocks.load() < target)
            std::this_thread::yield();

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);

        juce::String error;
        fxstate::SessionRecords records;
        if (fxstate::readStateBlock (saved.getData(), saved.getSize(), error) != nullptr
            && fxstate::readSessionTail (saved.getData(), saved.getSize(), fxstate::stateTextLength (saved.getData()), records).isEmpty())
            ++wholeBlocks;
    }

    stop = true;
    audio.join();

    EXPECT_EQ (wholeBlocks, rounds);
    EXPECT_GT (blocks.load(), 0);

    // The last restore holds: layers 2-4 frozen (states[1]), layer 1 off.
    const float expected[] = { 0.0f, 1.0f, 1.0f, 1.0f };
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_EQ (processor.freezeParams[(size_t) layer]->getValue(), expected[layer]) << layer;
}
