// Saving and restoring the host's state with four frozen layers of ten seconds each at 48 kHz (the longest a
// state carries): the first save compresses the audio, a save without changes reuses the compressed bytes, and
// a restore decompresses, checks and installs it (at the same rate, and converted to 44.1 kHz).

#include "BenchScenarios.h"

#include "persistence/SessionFreezeTail.h"
#include "support/ProcessorInternals.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int layerSamples = 480000; // ten seconds
constexpr int runs = 5;

double seconds (std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - from).count();
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

/** Ten seconds of a chord with some noise, different on each layer and channel: audio as a freeze holds it,
    which compresses about as poorly as real recordings do. */
FreezeRecord tenSecondRecord (int layer)
{
    juce::Random random (100 + layer);
    FreezeRecord record;
    record.samples.setSize (2, layerSamples);

    for (int channel = 0; channel < 2; ++channel)
    {
        auto* out = record.samples.getWritePointer (channel);
        for (int i = 0; i < layerSamples; ++i)
        {
            const double t = i / sampleRate;
            out[i] = (float) (0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 * (layer + 1)) * t)
                              + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * (165.0 * (layer + 1) + channel) * t))
                     + 0.05f * (random.nextFloat() - 0.5f);
        }
    }

    record.count = layerSamples;
    record.handover = 1000.0;
    record.seed = (std::uint32_t) (7 + layer);
    record.id = (std::uint64_t) (2 * layer + 1);
    record.sampleRate = sampleRate;
    return record;
}

/** A state block of a default instance with the four layers as its frozen audio. */
juce::MemoryBlock fourLayerState()
{
    MorvaneFXProcessor source;
    juce::MemoryBlock block;
    source.getStateInformation (block);

    std::array<FreezeRecord, 4> records;
    std::array<const FreezeRecord*, 4> pointers {};
    for (int layer = 0; layer < 4; ++layer)
    {
        records[(size_t) layer] = tenSecondRecord (layer);
        pointers[(size_t) layer] = &records[(size_t) layer];
    }

    juce::MemoryBlock compressed;
    fxstate::compressSessionRecords (pointers, compressed);
    fxstate::appendSessionTail (block, compressed);
    return block;
}

bench::SectionRegistration stateSaveAndRestore ("state with four frozen 10 s layers", []
{
    const auto block = fourLayerState();
    std::vector<double> firstSaves, cachedSaves, restores, restoresConverted;
    juce::MemoryBlock saved;

    for (int run = 0; run < runs; ++run)
    {
        // Restored into a prepared instance at the same rate: decompression, checks, a plain copy per layer.
        MorvaneFXProcessor processor;
        internals (processor).freezeEngine.useWorkers = false;
        processor.prepareToPlay (sampleRate, 512);

        auto began = std::chrono::steady_clock::now();
        processor.setStateInformation (block.getData(), (int) block.getSize());
        restores.push_back (seconds (began));

        began = std::chrono::steady_clock::now();
        processor.getStateInformation (saved);
        firstSaves.push_back (seconds (began));

        began = std::chrono::steady_clock::now();
        processor.getStateInformation (saved);
        cachedSaves.push_back (seconds (began));

        MorvaneFXProcessor other;
        internals (other).freezeEngine.useWorkers = false;
        other.prepareToPlay (44100.0, 512);
        began = std::chrono::steady_clock::now();
        other.setStateInformation (block.getData(), (int) block.getSize());
        restoresConverted.push_back (seconds (began));

        if (internals (processor).sessionBlobCache.compressions != 1)
            std::printf ("the cached save compressed again (%d compressions)\n", internals (processor).sessionBlobCache.compressions);
    }

    const double rawMegabytes = 4.0 * 2.0 * layerSamples * sizeof (float) / 1.0e6;
    std::printf ("state block %.1f MB (%.1f MB of audio before compression)\n", (double) saved.getSize() / 1.0e6, rawMegabytes);
    std::printf ("%-40s %10.1f ms\n", "getStateInformation, first (compresses)", 1000.0 * median (firstSaves));
    std::printf ("%-40s %10.2f ms\n", "getStateInformation, cached", 1000.0 * median (cachedSaves));
    std::printf ("%-40s %10.1f ms\n", "setStateInformation, same rate", 1000.0 * median (restores));
    std::printf ("%-40s %10.1f ms (median of %d)\n", "setStateInformation, to 44.1 kHz", 1000.0 * median (restoresConverted), runs);
});
} // namespace
