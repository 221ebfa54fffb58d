// Renders the real processor offline and prints, per scenario, the real-time factor, the CPU time per
// second of audio and the worst block as a fraction of its duration. It asserts nothing.
//
//   build/bench/MorvaneBench            all scenarios
//   build/bench/MorvaneBench dry        scenarios whose name contains "dry"
//   build/bench/MorvaneBench --hashes   a hash of each scenario's rendered output instead of timings
//   build/bench/MorvaneBench --render DIR [filter]   each scenario's output as raw stereo floats into DIR
//   build/bench/MorvaneBench --compare DIR_A DIR_B   level and band spectrum differences of two renders
//
// The hashes are for reshaping the code without changing its sound: take them before and after, and every
// line must stay the same. They render without a live host's pacing and as fast as the machine allows.
//
// Worker threads render freeze frames ahead of the audio thread; a render faster than real time outruns
// them, so scenarios about workers run at a live host's pace (realTimePacing).

#include "BenchScenarios.h"
#include "support/ProcessorInternals.h"
#include "ui/support/VirtualDisplay.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include <unistd.h>

namespace
{
using bench::threadCpuSeconds;

struct Figures
{
    double realTimeFactor = 0, cpuMsPerSecond = 0, worstBlockFraction = 0, worstSpecialFraction = 0;
    double p999BlockFraction = 0; // 99.9th percentile: the worst block without the rare preemption
    // The same from the audio thread's own CPU time, which leaves out the time the thread was preempted
    // (on a busy machine the wall-clock worst block is mostly other programs) but counts its waits.
    double worstCpuFraction = 0, worstSpecialCpuFraction = 0;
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

Figures run (const bench::Scenario& scenario, OutputHash* hash = nullptr, std::vector<float>* rendered = nullptr)
{
    MorvaneFXProcessor processor;
    processor.setPlayConfigDetails (2, 2, scenario.sampleRate, scenario.blockSize);
    processor.setNonRealtime (false);

    if (scenario.setUp)
        scenario.setUp (processor);

    if ((hash != nullptr || rendered != nullptr) && ! scenario.workersInRenders)
        internals (processor).freezeEngine.useWorkers = false;

    processor.prepareToPlay (scenario.sampleRate, scenario.blockSize);

    const int totalSamples = (int) (scenario.seconds * scenario.sampleRate);
    juce::AudioBuffer<float> input (2, totalSamples);
    if (scenario.input)
        scenario.input (input, scenario.sampleRate);
    else
        makeInput (input, scenario.sampleRate);

    juce::AudioBuffer<float> block (2, scenario.blockSize);
    juce::MidiBuffer midi;
    double totalSeconds = 0, worst = 0, worstSpecial = 0, worstCpu = 0, worstSpecialCpu = 0;
    std::vector<double> ordinaryBlocks;
    ordinaryBlocks.reserve ((size_t) (totalSamples / scenario.blockSize + 1));
    const double blockSeconds = scenario.blockSize / scenario.sampleRate;

    const auto renderStart = std::chrono::steady_clock::now();

    for (int start = 0, index = 0; start + scenario.blockSize <= totalSamples; start += scenario.blockSize, ++index)
    {
        if (scenario.realTimePacing && hash == nullptr && rendered == nullptr)
            std::this_thread::sleep_until (renderStart + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                                                             std::chrono::duration<double> (index * blockSeconds)));

        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, input, channel, start, scenario.blockSize);

        if (scenario.beforeBlock)
            scenario.beforeBlock (processor, index);

        const double cpuBefore = threadCpuSeconds();
        const auto began = std::chrono::steady_clock::now();
        processor.processBlock (block, midi);
        const double took = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
        const double cpu = threadCpuSeconds() - cpuBefore;

        if (hash != nullptr)
            for (int channel = 0; channel < 2; ++channel)
                hash->add (block.getReadPointer (channel), scenario.blockSize);

        if (rendered != nullptr)
            for (int i = 0; i < scenario.blockSize; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    rendered->push_back (block.getSample (channel, i));

        totalSeconds += took;
        if (scenario.isSpecialBlock && scenario.isSpecialBlock (index))
        {
            worstSpecial = std::max (worstSpecial, took);
            worstSpecialCpu = std::max (worstSpecialCpu, cpu);
        }
        else if (index >= scenario.warmUpBlocks)
        {
            worst = std::max (worst, took);
            worstCpu = std::max (worstCpu, cpu);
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
    figures.worstCpuFraction = worstCpu / blockSeconds;
    figures.worstSpecialCpuFraction = worstSpecialCpu / blockSeconds;

    if (! ordinaryBlocks.empty())
    {
        std::sort (ordinaryBlocks.begin(), ordinaryBlocks.end());
        figures.p999BlockFraction = ordinaryBlocks[(size_t) ((double) (ordinaryBlocks.size() - 1) * 0.999)] / blockSeconds;
    }
    return figures;
}

/** A scenario's file name in a render folder: its name with anything but letters and digits as '-'. */
juce::String renderFileName (const char* scenarioName)
{
    juce::String name;
    for (auto c : juce::String (scenarioName))
        name += juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : juce::String ("-");
    return name + ".f32";
}

/** Mean power of a channel in third-octave bands from 25 Hz to 20 kHz (Hann-windowed 8192-point frames,
    half overlapped), in dB. */
std::vector<double> bandLevels (const std::vector<float>& interleaved, int channel, double sampleRate)
{
    constexpr int order = 13, n = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> frame (2 * n);
    std::vector<double> power (n / 2 + 1, 0.0);
    const size_t frames = interleaved.size() / 2;
    int count = 0;

    for (size_t start = 0; start + n <= frames; start += n / 2, ++count)
    {
        for (int i = 0; i < n; ++i)
            frame[(size_t) i] = interleaved[2 * (start + (size_t) i) + (size_t) channel]
                                * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / n));
        std::fill (frame.begin() + n, frame.end(), 0.0f);
        fft.performFrequencyOnlyForwardTransform (frame.data(), true);

        for (int k = 0; k <= n / 2; ++k)
            power[(size_t) k] += (double) frame[(size_t) k] * frame[(size_t) k];
    }

    std::vector<double> bands;
    for (double centre = 25.0; centre <= 20000.0; centre *= std::pow (2.0, 1.0 / 3.0))
    {
        const int low = std::max (1, (int) std::floor (centre * std::pow (2.0, -1.0 / 6.0) * n / sampleRate));
        const int high = std::min (n / 2, (int) std::ceil (centre * std::pow (2.0, 1.0 / 6.0) * n / sampleRate));
        double sum = 0.0;
        for (int k = low; k <= high; ++k)
            sum += power[(size_t) k];
        bands.push_back (10.0 * std::log10 (sum / std::max (1, count) + 1.0e-30));
    }
    return bands;
}

double levelDb (const std::vector<float>& interleaved, int channel)
{
    double sum = 0.0;
    for (size_t i = (size_t) channel; i < interleaved.size(); i += 2)
        sum += (double) interleaved[i] * interleaved[i];
    return 10.0 * std::log10 (sum / std::max<size_t> (1, interleaved.size() / 2) + 1.0e-30);
}

std::vector<float> readRender (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    std::vector<float> samples (data.getSize() / sizeof (float));
    std::memcpy (samples.data(), data.getData(), samples.size() * sizeof (float));
    return samples;
}

/** Prints, per scenario rendered in both folders, the largest level difference of the two channels and the
    largest difference of a third-octave band that is within 60 dB of the loudest band (quieter bands are
    left out: a difference there is inaudible and measures only rounding). */
int compareRenders (const juce::File& a, const juce::File& b)
{
    std::printf ("%-48s %14s %18s %14s\n", "scenario", "level dB diff", "band dB diff (max)", "identical");

    for (const auto& scenario : bench::scenarios())
    {
        const auto fileA = a.getChildFile (renderFileName (scenario.name));
        const auto fileB = b.getChildFile (renderFileName (scenario.name));
        if (! fileA.existsAsFile() || ! fileB.existsAsFile())
            continue;

        const auto x = readRender (fileA), y = readRender (fileB);
        double level = 0.0, band = 0.0;

        for (int channel = 0; channel < 2; ++channel)
        {
            level = std::max (level, std::abs (levelDb (x, channel) - levelDb (y, channel)));
            const auto bx = bandLevels (x, channel, scenario.sampleRate), by = bandLevels (y, channel, scenario.sampleRate);
            const double loudest = *std::max_element (bx.begin(), bx.end());

            for (size_t i = 0; i < bx.size(); ++i)
                if (bx[i] > loudest - 60.0)
                    band = std::max (band, std::abs (bx[i] - by[i]));
        }

        std::printf ("%-48s %14.4f %18.4f %14s\n", scenario.name, level, band, x == y ? "yes" : "no");
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Every processor made here creates its presets folder and reads the default MIDI map: in a temporary
    // home, so that measuring neither touches the user's folders nor depends on them. The process ID in its
    // name: benchmarks started side by side must never pick the same free name and share one home, which
    // the first to finish deletes under the others.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("morvane-bench-home-" + juce::String ((int) getpid()) + "-", {}, false);
    home.createDirectory();
    setenv ("XDG_DATA_HOME", home.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    const juce::ScopeGuard removeHome { [&home] { home.deleteRecursively(); } };

    // The editor's benchmark builds an editor, which opens the X display when one is set (with none set,
    // none is opened). A bare display (xvfb-run) lacks the window manager's atoms the framework needs.
    if (const char* display = std::getenv ("DISPLAY"); display != nullptr && *display != '\0')
        testdisplay::open();

    juce::ScopedJuceInitialiser_GUI juce;

    if (argc > 3 && juce::String (argv[1]) == "--compare")
        return compareRenders (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]),
                               juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));

    if (argc > 2 && juce::String (argv[1]) == "--render")
    {
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
        folder.createDirectory();

        for (const auto& scenario : bench::scenarios())
        {
            if (argc > 3 && ! juce::String (scenario.name).contains (argv[3]))
                continue;

            std::vector<float> rendered;
            run (scenario, nullptr, &rendered);
            folder.getChildFile (renderFileName (scenario.name)).replaceWithData (rendered.data(), rendered.size() * sizeof (float));
            std::printf ("%s\n", scenario.name);
            std::fflush (stdout);
        }
        return 0;
    }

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

    std::printf ("%-48s %12s %16s %12s %12s %10s %14s %12s\n", "scenario", "x real time", "ms / audio s",
                 "worst block", "99.9% block", "(its CPU)", "worst special", "(its CPU)");

    for (const auto& scenario : bench::scenarios())
    {
        if (filter.isNotEmpty() && ! juce::String (scenario.name).contains (filter))
            continue;

        const auto f = run (scenario);
        std::printf ("%-48s %12.1f %16.2f %11.1f%% %11.1f%% %9.1f%%", scenario.name, f.realTimeFactor, f.cpuMsPerSecond,
                     100.0 * f.worstBlockFraction, 100.0 * f.p999BlockFraction, 100.0 * f.worstCpuFraction);

        if (scenario.isSpecialBlock)
            std::printf (" %13.1f%% %11.1f%%", 100.0 * f.worstSpecialFraction, 100.0 * f.worstSpecialCpuFraction);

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
