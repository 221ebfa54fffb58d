// Listing the saved-freeze folder as the library does: 500 saved freezes of one second of stereo audio at
// 48 kHz in a temporary folder. The first scan reads every file's metadata (the files are in the page
// cache, as after any recent listing); a cached scan only looks at each file's time and size.

#include "BenchScenarios.h"

#include "persistence/FreezeFolder.h"
#include "persistence/SavedFreezeWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
constexpr int fileCount = 500;
constexpr double sampleRate = 48000.0;
constexpr int samples = 48000;
// An odd number, so the median is a true middle value (index 4 of 9).
constexpr int runs = 9;

double seconds (std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - from).count();
}

// Needs at least one value. An even count takes the upper middle: index 250 of the 500 writes.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

bench::SectionRegistration savedFreezeScan ("saved-freeze folder scan", []
{
    // A folder name not yet in use, so the recursive deletion at the end removes only what this
    // run made.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("morvane-bench-freezes", {}, false);
    fxfreezes::FreezeFolder folder (root.getChildFile ("Saved Freezes"));

    // A fixed seed gives the same audio on every run, so figures can be compared.
    juce::Random random (20261216);
    fxfreezes::LayerFreeze layer;
    layer.record.samples.setSize (2, samples);
    // A sine of about 382 Hz, equal on both channels, with separate noise of up to 0.025 on each.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < samples; ++i)
            layer.record.samples.setSample (channel, i, 0.3f * (float) std::sin (0.05 * i) + 0.05f * (random.nextFloat() - 0.5f));
    layer.record.count = samples;
    layer.record.handover = 1000.0;
    layer.record.sampleRate = sampleRate;

    std::vector<double> writes;
    const std::vector<fxfreezes::LayerFreeze> layers { layer };

    for (int i = 0; i < fileCount; ++i)
    {
        juce::String error;
        const auto began = std::chrono::steady_clock::now();
        // The same name is used every time, so the folder fills with freezes that differ in file
        // but not in title.
        fxfreezes::writeSavedFreeze (error, folder, layers, fxfreezes::slotKind, "Glass Pad", "User presets");
        writes.push_back (seconds (began));

        // Cleans up here because returning skips the deletion at the end.
        if (error.isNotEmpty())
        {
            std::printf ("saving failed: %s\n", error.toRawUTF8());
            root.deleteRecursively();
            return;
        }
    }

    std::vector<double> first, cached;
    juce::Array<fxfreezes::SavedFreezeInfo> list;

    for (int run = 0; run < runs; ++run)
    {
        // Emptying the cache makes the next scan read every file again; the second scan then finds
        // what the first one left there.
        folder.cache.clear();
        auto began = std::chrono::steady_clock::now();
        fxfreezes::scanSavedFreezes (list, folder);
        first.push_back (seconds (began));

        began = std::chrono::steady_clock::now();
        fxfreezes::scanSavedFreezes (list, folder);
        cached.push_back (seconds (began));
    }

    // The number in brackets is what the last scan found, to be held against the number written.
    std::printf ("%d saved freezes listed (%d)\n", fileCount, list.size());
    // A median of 0.010 s prints as 10.00 ms and 20.0 us per file.
    std::printf ("%-34s %10.2f ms %10.1f us per file\n", "first scan (reads metadata)", 1000.0 * median (first), 1.0e6 * median (first) / fileCount);
    std::printf ("%-34s %10.2f ms %10.1f us per file\n", "cached scan (time and size)", 1000.0 * median (cached), 1.0e6 * median (cached) / fileCount);
    std::printf ("%-34s %10.2f ms (median of %d; 1 s stereo at 48 kHz, into a folder of up to %d)\n", "saving one freeze",
                 1000.0 * median (writes), fileCount, fileCount);

    root.deleteRecursively();
});
} // namespace
