// Renders the real processor offline and prints, per scenario, the real-time factor, the CPU time per
// second of audio and the worst block as a fraction of its duration. It asserts nothing.
//
//   build/bench/MorvaneBench            all scenarios
//   build/bench/MorvaneBench dry        scenarios whose name contains "dry"
//   build/bench/MorvaneBench --hashes   a hash of each scenario's rendered output instead of timings
//
// The hashes are for reshaping the code without changing its sound: take them before and after, and every
// line must stay the same. They render without a live host's pacing and as fast as the machine allows.
//
// Worker threads render freeze frames ahead of the audio thread; a render faster than real time outruns
// them, so scenarios about workers run at a live host's pace (realTimePacing).

#include "BenchScenarios.h"
#include "ui/support/VirtualDisplay.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace
{
struct Figures
{
    double realTimeFactor = 0, cpuMsPerSecond = 0, worstBlockFraction = 0, worstSpecialFraction = 0;
    double p999BlockFraction = 0; // 99.9th percentile: the worst block without the rare preemption
};

void makeInput (juce::AudioBuffer<float>& input, double sampleRate)
{
    // A fixed mix of noise and a 220 Hz tone, the same on every run.
    juce::Random random (20261216);
    const double phaseStep = juce::MathConstants<double>::twoPi * 220.0 / sampleRate;

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const float tone = 0.25f * (float) std::sin (phaseStep * i);
        input.setSample (0, i, tone + 0.1f * (random.nextFloat() * 2.0f - 1.0f));
        input.setSample (1, i, tone + 0.1f * (random.nextFloat() * 2.0f - 1.0f));
    }
}

/** FNV-1a over bytes, 64 bits: enough to tell two renders apart. */
struct OutputHash
{
    std::uint64_t value = 14695981039346656037ull;

    void add (const float* samples, int count) noexcept
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (samples);

        for (size_t i = 0; i < (size_t) count * sizeof (float); ++i)
            value = (value ^ bytes[i]) * 1099511628211ull;
    }
};

Figures run (const bench::Scenario& scenario, OutputHash* hash = nullptr)
{
    MorvaneFXProcessor processor;
    processor.setPlayConfigDetails (2, 2, scenario.sampleRate, scenario.blockSize);
    processor.setNonRealtime (false);

    if (scenario.setUp)
        scenario.setUp (processor);

    processor.prepareToPlay (scenario.sampleRate, scenario.blockSize);

    const int totalSamples = (int) (scenario.seconds * scenario.sampleRate);
    juce::AudioBuffer<float> input (2, totalSamples);
    makeInput (input, scenario.sampleRate);

    juce::AudioBuffer<float> block (2, scenario.blockSize);
    juce::MidiBuffer midi;
    double totalSeconds = 0, worst = 0, worstSpecial = 0;
    std::vector<double> ordinaryBlocks;
    ordinaryBlocks.reserve ((size_t) (totalSamples / scenario.blockSize + 1));
    const double blockSeconds = scenario.blockSize / scenario.sampleRate;

    const auto renderStart = std::chrono::steady_clock::now();

    for (int start = 0, index = 0; start + scenario.blockSize <= totalSamples; start += scenario.blockSize, ++index)
    {
        if (scenario.realTimePacing && hash == nullptr)
            std::this_thread::sleep_until (renderStart + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                                                             std::chrono::duration<double> (index * blockSeconds)));

        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, input, channel, start, scenario.blockSize);

        if (scenario.beforeBlock)
            scenario.beforeBlock (processor, index);

        const auto began = std::chrono::steady_clock::now();
        processor.processBlock (block, midi);
        const double took = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();

        if (hash != nullptr)
            for (int channel = 0; channel < 2; ++channel)
                hash->add (block.getReadPointer (channel), scenario.blockSize);

        totalSeconds += took;
        if (scenario.isSpecialBlock && scenario.isSpecialBlock (index))
            worstSpecial = std::max (worstSpecial, took);
        else if (index >= scenario.warmUpBlocks)
        {
            worst = std::max (worst, took);
            ordinaryBlocks.push_back (took);
        }
        midi.clear();
    }

    processor.releaseResources();

    Figures figures;
    figures.realTimeFactor = scenario.seconds / std::max (totalSeconds, 1.0e-12);
    figures.cpuMsPerSecond = 1000.0 * totalSeconds / scenario.seconds;
    figures.worstBlockFraction = worst / blockSeconds;
    figures.worstSpecialFraction = worstSpecial / blockSeconds;

    if (! ordinaryBlocks.empty())
    {
        std::sort (ordinaryBlocks.begin(), ordinaryBlocks.end());
        figures.p999BlockFraction = ordinaryBlocks[(size_t) ((double) (ordinaryBlocks.size() - 1) * 0.999)] / blockSeconds;
    }
    return figures;
}
} // namespace

int main (int argc, char** argv)
{
    // Every processor made here creates its presets folder and reads the default MIDI map: in a temporary
    // home, so that measuring neither touches the user's folders nor depends on them.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("morvane-bench-home", {}, false);
    home.createDirectory();
    setenv ("XDG_DATA_HOME", home.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    const juce::ScopeGuard removeHome { [&home] { home.deleteRecursively(); } };

    // The editor's benchmark builds an editor, which opens an X display; JUCE takes :0 when none is set,
    // possibly a display that another program starts and stops meanwhile. With none set, none is opened.
    if (const char* display = std::getenv ("DISPLAY"); display == nullptr || *display == '\0')
        setenv ("DISPLAY", ":65535", 1);
    else
        testdisplay::open(); // a bare display (xvfb-run) lacks the window manager's atoms the framework needs

    juce::ScopedJuceInitialiser_GUI juce;
    const bool hashes = argc > 1 && juce::String (argv[1]) == "--hashes";
    const juce::String filter = argc > (hashes ? 2 : 1) ? juce::String (argv[hashes ? 2 : 1]) : juce::String();

    if (hashes)
    {
        for (const auto& scenario : bench::scenarios())
        {
            if (filter.isNotEmpty() && ! juce::String (scenario.name).contains (filter))
                continue;

            OutputHash hash;
            run (scenario, &hash);
            std::printf ("%016llx  %s\n", (unsigned long long) hash.value, scenario.name);
            std::fflush (stdout);
        }

        return 0;
    }

    std::printf ("%-48s %12s %16s %12s %12s %14s\n", "scenario", "x real time", "CPU ms / audio s", "worst block",
                 "99.9% block", "worst special");

    for (const auto& scenario : bench::scenarios())
    {
        if (filter.isNotEmpty() && ! juce::String (scenario.name).contains (filter))
            continue;

        const auto f = run (scenario);
        std::printf ("%-48s %12.1f %16.2f %11.1f%% %11.1f%%", scenario.name, f.realTimeFactor, f.cpuMsPerSecond,
                     100.0 * f.worstBlockFraction, 100.0 * f.p999BlockFraction);

        if (scenario.isSpecialBlock)
            std::printf (" %13.1f%%", 100.0 * f.worstSpecialFraction);

        std::printf ("\n");
        std::fflush (stdout);
    }

    for (const auto& section : bench::sections())
    {
        if (filter.isNotEmpty() && ! juce::String (section.name).contains (filter))
            continue;

        std::printf ("\n== %s ==\n", section.name);
        section.run();
        std::fflush (stdout);
    }

    return 0;
}
