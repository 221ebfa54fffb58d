/*
 * Runs a processor in real time on its own thread, feeding it a sine block by block, while the
 * test thread sets parameters and pumps the message loop until the result shows. The two sides
 * meet in atomics: tone and stop flag go in, block and allocation counts come out. Freezing and
 * releasing a layer both wait on the level the processor publishes for display.
 */
#include "ui/editor/LiveProcessor.h"

#include "support/AllocationCounter.h"
#include "ui/support/GuiTestSupport.h"

#include <chrono>
#include <cmath>

namespace editortest
{
LiveProcessor::LiveProcessor (double sampleRate, int size)
    : rate (sampleRate), blockSize (size)
{
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    // Layers that sound at once, and nothing after them that the rings would not show anyway.
    guitest::setParameter (processor, "fade", 0.02f);
    // Each freeze starts at the newest moment it captured, the tone just played.
    for (int layer = 0; layer < params::numLayers; ++layer)
        guitest::setParameter (processor, params::layerDriftIds[layer], 0.0f);
    // Started last, so that the first block meets a prepared processor with its parameters set.
    audio = std::thread ([this] { run(); });
}

LiveProcessor::~LiveProcessor()
{
    running = false;
    // The thread must have left processBlock before the resources are released.
    audio.join();
    processor.releaseResources();
}

void LiveProcessor::setTone (float hz, float gain)
{
    // Gain goes first: a block that sees the new pitch then also sees its gain.
    toneGain = gain;
    toneHz = hz;
}

void LiveProcessor::run()
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    const auto blockTime = std::chrono::microseconds ((int) (blockSize * 1.0e6 / rate));
    auto next = std::chrono::steady_clock::now();

    while (running)
    {
        const double step = juce::MathConstants<double>::twoPi * toneHz.load() / rate;
        const float gain = toneHz.load() > 0.0f ? toneGain.load() : 0.0f;

        for (int i = 0; i < blockSize; ++i)
        {
            const float x = gain * (float) std::sin (phase);
            phase = std::fmod (phase + step, juce::MathConstants<double>::twoPi);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        {
            const testsupport::ScopedAllocationCount count;
            processor.processBlock (buffer, midi);
            allocations += count.allocations();
        }

        midi.clear();
        ++blocks;
        // Counted from the last deadline, not from now, so small delays do not add up.
        next += blockTime;
        std::this_thread::sleep_until (next);
    }
}

bool LiveProcessor::waitBlocks (int count)
{
    const int until = blocks + count;
    return guitest::pumpUntil ([&] { return blocks >= until; }, 5000);
}

float LiveProcessor::displayLevel (int layer) const
{
    return processor.getDisplay().layers[(size_t) layer].level.load();
}

bool LiveProcessor::freezeOnTone (int layer, float hz)
{
    // Long enough for the freeze's analysis to hear this tone alone.
    setTone (hz);
    // At 48 kHz and 256 samples this is 150 + 1 = 151 blocks.
    waitBlocks ((int) (0.8 * rate / blockSize) + 1);
    guitest::setParameter (processor, params::layerFreezeIds[layer], 1.0f);
    return guitest::pumpUntil ([&] { return displayLevel (layer) >= 0.99f; });
}

bool LiveProcessor::release (int layer)
{
    guitest::setParameter (processor, params::layerFreezeIds[layer], 0.0f);
    return guitest::pumpUntil ([&] { return displayLevel (layer) <= 0.0f; });
}
} // namespace editortest
