// The editor's refresh timer as it runs in a host: the full view on the MAIN page, four layers frozen on a
// processor that renders on its own thread at a live pace, and the timer ticking 30 times a second on this
// thread. Each tick is timed with what it asks to repaint painted by the software renderer, and the CPU
// time of this thread is given as a share of one core.

#include "BenchScenarios.h"

#include "processor/MidiMapFile.h"
#include "ui/editor/MorvaneFXEditor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int ticksPerSecond = 30;
constexpr int measuredTicks = 300; // ten seconds

using bench::threadCpuSeconds;

/** Collects what the editor asks to repaint, as a window's peer would before it paints. */
struct DirtyRegion : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { all = true; return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { region.add (area); return true; }
    void releaseResources() override {}

    juce::RectangleList<int> region;
    bool all = false;
};

struct Figures
{
    double timerMicroseconds = 0, paintMicroseconds = 0, cpuShare = 0, dirtyPixels = 0;
};

Figures measure (MorvaneFXEditor& editor, DirtyRegion& dirty)
{
    juce::Image canvas (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    std::vector<double> timerTimes, paintTimes;
    double pixels = 0;

    const auto tickTime = std::chrono::microseconds (1000000 / ticksPerSecond);
    auto next = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();

    for (int tick = 0; tick < measuredTicks; ++tick)
    {
        next += tickTime;
        std::this_thread::sleep_until (next);

        const double t0 = threadCpuSeconds();
        editor.timerCallback();
        const double t1 = threadCpuSeconds();

        if (dirty.all)
            dirty.region = editor.getLocalBounds();

        if (! dirty.region.isEmpty())
        {
            juce::Graphics g (canvas);
            g.reduceClipRegion (dirty.region);
            editor.paintEntireComponent (g, false);
            for (const auto& r : dirty.region)
                pixels += (double) r.getWidth() * r.getHeight();
        }

        dirty.region.clear();
        dirty.all = false;
        const double t2 = threadCpuSeconds();
        timerTimes.push_back (1.0e6 * (t1 - t0));
        paintTimes.push_back (1.0e6 * (t2 - t1));
    }

    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = threadCpuSeconds() - cpuStart;

    const auto median = [] (std::vector<double> v) { std::sort (v.begin(), v.end()); return v[v.size() / 2]; };
    return { median (timerTimes), median (paintTimes), 100.0 * cpu / wall, pixels / measuredTicks };
}

void runEditorBench()
{
    // The full view (the benchmark's settings folder is a temporary one).
    getUISettingsFile().getParentDirectory().createDirectory();
    getUISettingsFile().replaceWithText ("<MorvaneFXUISettings compact=\"0\"/>");

    MorvaneFXProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (19);
        double phase = 0.0;
        const auto blockTime = std::chrono::microseconds ((int) (blockSize * 1.0e6 / sampleRate));
        auto next = std::chrono::steady_clock::now();

        while (running)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float tone = 0.3f * (float) std::sin (phase);
                phase += 0.0288;
                buffer.setSample (0, i, tone + 0.05f * (random.nextFloat() - 0.5f));
                buffer.setSample (1, i, tone + 0.05f * (random.nextFloat() - 0.5f));
            }
            processor.processBlock (buffer, midi);
            next += blockTime;
            std::this_thread::sleep_until (next);
        }
    });

    // A second of input, then the four layers frozen and faded in.
    std::this_thread::sleep_for (std::chrono::seconds (1));
    for (const char* id : { "freeze", "freeze2", "freeze3", "freeze4" })
        bench::setParameter (processor, id, 1.0f);
    std::this_thread::sleep_for (std::chrono::seconds (3));

    float lowest = 1.0f;
    for (auto& layer : processor.getDisplay().layers)
        lowest = std::min (lowest, layer.level.load());

    {
        MorvaneFXEditor editor (processor);
        editor.setVisible (true);
        auto* dirty = new DirtyRegion(); // owned by the editor
        editor.setCachedComponentImage (dirty);

        // One tick of settling (first refresh of every learn label), then the steady state.
        editor.timerCallback();
        dirty->region.clear();
        dirty->all = false;

        std::printf ("layers frozen, lowest level %.3f; editor %d x %d on page %d\n", lowest, editor.getWidth(),
                     editor.getHeight(), processor.pageIndex.load());
        std::printf ("%-44s %10s %10s %12s %10s\n", "view", "timer us", "paint us", "pixels/tick", "% core");

        const auto f = measure (editor, *dirty);
        std::printf ("%-44s %10.1f %10.1f %12.0f %10.2f\n", "full view, MAIN, four layers frozen", f.timerMicroseconds,
                     f.paintMicroseconds, f.dirtyPixels, f.cpuShare);

        processor.pageIndex = MorvaneFXEditor::shimmerPage;
        editor.views.updateVisibility();
        editor.timerCallback();
        dirty->region.clear();
        dirty->all = false;
        const auto s = measure (editor, *dirty);
        std::printf ("%-44s %10.1f %10.1f %12.0f %10.2f\n", "full view, SHIMMER, four layers frozen", s.timerMicroseconds,
                     s.paintMicroseconds, s.dirtyPixels, s.cpuShare);
        processor.pageIndex = 0;
    }

    running = false;
    audio.join();
    processor.releaseResources();
}

bench::SectionRegistration editorRefresh ("editor refresh timer", runEditorBench);
} // namespace
