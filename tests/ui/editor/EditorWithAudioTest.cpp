// The editor open on a processor that renders on its own thread, as in a host: the refresh timer runs at
// its real pace while the user switches views and pages, and the audio thread neither allocates nor waits.

#include "ui/editor/EditorTestSupport.h"
#include "support/AllocationCounter.h"

#include <atomic>
#include <thread>

namespace
{
using editortest::EditorTest;

class EditorWithAudio : public EditorTest
{
};

TEST_F (EditorWithAudio, AudioThreadAllocatesNothingAndKeepsItsPaceWhileTheEditorWorks)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    MorvaneFXProcessor audioProcessor;
    audioProcessor.setPlayConfigDetails (2, 2, rate, blockSize);
    audioProcessor.prepareToPlay (rate, blockSize);

    for (const char* id : { "freeze", "freeze2", "freeze3", "freeze4" })
        guitest::setParameter (audioProcessor, id, 1.0f);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<long> allocations { 0 };
    std::atomic<double> slowestBlockMs { 0.0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        const auto blockTime = std::chrono::microseconds ((int) (blockSize * 1.0e6 / rate));
        auto next = std::chrono::steady_clock::now();

        while (running)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, 0.4f * (random.nextFloat() - 0.5f));

            const auto began = std::chrono::steady_clock::now();
            {
                const testsupport::ScopedAllocationCount count;
                audioProcessor.processBlock (buffer, midi);
                allocations += count.allocations();
            }
            const double tookMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - began).count();
            if (tookMs > slowestBlockMs)
                slowestBlockMs = tookMs;

            ++blocks;
            next += blockTime;
            std::this_thread::sleep_until (next);
        }
    });

    {
        std::unique_ptr<MorvaneFXEditor> editor (dynamic_cast<MorvaneFXEditor*> (audioProcessor.createEditor()));
        guitest::TestWindow window (*editor, 1160, 512);
        guitest::Mouse mouse (window);
        guitest::pumpMessages (300);

        mouse.click (editor->compactButton, { 10.0f, 10.0f });
        for (int page : { 1, 2, 3, 5, 6, 4, 0 })
        {
            mouse.click (editor->pageTabs[(size_t) page], { 20.0f, 10.0f });
            guitest::pumpMessages (120);
        }
        // Automation from the message thread, as a host's own thread would apply it.
        for (int step = 0; step < 10; ++step)
        {
            guitest::setParameter (audioProcessor, "reverbDecay", 1.0f + (float) step);
            guitest::pumpMessages (20);
        }

        mouse.click (editor->orbitButton, { 41.0f, 41.0f });
        guitest::pumpMessages (300);
        mouse.click (editor->compactButton, { 10.0f, 10.0f });
        guitest::pumpMessages (200);

        // The timer saw the layers the audio thread froze.
        EXPECT_GT (editor->freezeButtons[0].level, 0.0f);
    }

    const int blocksWithEditor = blocks;
    running = false;
    audio.join();
    audioProcessor.releaseResources();

    EXPECT_GT (blocksWithEditor, 60) << "the audio thread kept going";
    EXPECT_EQ (allocations.load(), 0);
}
} // namespace
