// The blocks in which FREEZE is pressed, at a live device's pace and with everything on: three layers
// frozen with all partial effects, AQUA, DELAY, a stereo shimmer with the chorus and the limiter, while
// the fourth layer's FREEZE is pressed again and again. The press blocks are reported apart ("worst
// special"); the 99.9th-percentile block covers the blocks after them, in which the new freeze plays.

#include "BenchScenarios.h"
#include "support/ProcessorInternals.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace
{
/** Layers 1-3 freeze in the first second; from 2 s on, layer 4's FREEZE goes on every 0.4 s and off 0.2 s
    later, so that each press captures anew (the old voice is still fading when the next press comes). */
struct Presses
{
    int blockSize;

    int blocksPer (double seconds) const { return (int) (seconds * 48000.0 / blockSize); }

    /** The press block and those after it in which the capture runs: it may wait a chunk for a voice, and
        with workers it is spread over the chunks of the next 10-15 ms. */
    bool isPress (int block) const
    {
        const int first = blocksPer (2.0), period = blocksPer (0.4);
        return block >= first && (block - first) % period < std::max (4, blocksPer (0.015));
    }

    void drive (MorvaneFXProcessor& p, int block) const
    {
        for (int layer = 0; layer < 3; ++layer)
            if (block == blocksPer (0.2 + 0.2 * layer))
                bench::setParameter (p, params::layerFreezeIds[layer], 1.0f);

        const int first = blocksPer (2.0), period = blocksPer (0.4);

        if (block >= first && (block - first) % period == 0)
            bench::setParameter (p, params::layerFreezeIds[3], 1.0f);
        else if (block >= first && (block - first) % period == blocksPer (0.2))
            bench::setParameter (p, params::layerFreezeIds[3], 0.0f);
    }
};

bench::Scenario pressScenario (const char* name, int blockSize)
{
    const Presses presses { blockSize };
    bench::Scenario s { name, bench::everythingOn, [presses] (MorvaneFXProcessor& p, int block) { presses.drive (p, block); } };
    s.blockSize = blockSize;
    s.seconds = 12.0;
    s.warmUpBlocks = presses.blocksPer (2.0); // the first three captures are left out
    s.isSpecialBlock = [presses] (int block) { return presses.isPress (block); };
    s.realTimePacing = true;
    s.workersInRenders = false;
    return s;
}

//==============================================================================
// The same presses rendered three times at a live device's pace. On a shared machine single blocks are
// slowed many times over by other programs, by the hypervisor and by the sibling hyperthread, and the
// thread's CPU clock counts much of that too; but such hits land on different blocks in each run, while the
// plug-in's own work (a capture step, a frame the audio thread renders itself) falls on the same block
// every time. So each block is judged by the least of its three runs. A fixed task at the same pace shows
// what the machine does to work that never changes, and the count of frames the audio thread had to
// render itself shows the one cost that depends on the workers' timing.

using bench::threadCpuMicroseconds;

/** Paces a loop at one block per block duration from its start. */
struct Pacer
{
    double blockSeconds;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    void waitFor (int block) const
    {
        std::this_thread::sleep_until (start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                                                   std::chrono::duration<double> (block * blockSeconds)));
    }
};

/** The calling thread at a real-time priority, as a live device's audio thread runs, while it exists (when
    the system allows it). */
struct RealTimeThread
{
    int oldPolicy = SCHED_OTHER;
    sched_param oldParameters {};
    bool raised = false;

    RealTimeThread()
    {
        pthread_getschedparam (pthread_self(), &oldPolicy, &oldParameters);
        sched_param parameters {};
        parameters.sched_priority = 70;
        raised = pthread_setschedparam (pthread_self(), SCHED_FIFO, &parameters) == 0;
    }

    ~RealTimeThread()
    {
        if (raised)
            pthread_setschedparam (pthread_self(), oldPolicy, &oldParameters);
    }
};

struct PacedRun
{
    std::vector<double> cpu; // microseconds per block
    std::vector<double> wall;
    std::int64_t audioThreadFrames = 0;
};

PacedRun renderPresses (int blockSize)
{
    constexpr double rate = 48000.0;
    const auto scenario = pressScenario ("", blockSize);
    MorvaneFXProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.setNonRealtime (false);
    scenario.setUp (processor);
    processor.prepareToPlay (rate, blockSize);

    const int blocks = (int) (scenario.seconds * rate) / blockSize;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (20261216);
    double phase = 0.0;
    PacedRun run;
    run.cpu.reserve ((size_t) blocks);
    run.wall.reserve ((size_t) blocks);
    const Pacer pacer { blockSize / rate };

    for (int index = 0; index < blocks; ++index)
    {
        pacer.waitFor (index);

        // Noise and a 220 Hz tone, the same on every run.
        for (int i = 0; i < blockSize; ++i, phase += juce::MathConstants<double>::twoPi * 220.0 / rate)
            for (int channel = 0; channel < 2; ++channel)
                block.setSample (channel, i, 0.25f * (float) std::sin (phase) + 0.1f * (random.nextFloat() * 2.0f - 1.0f));

        scenario.beforeBlock (processor, index);
        const double cpuBefore = threadCpuMicroseconds();
        const auto began = std::chrono::steady_clock::now();
        processor.processBlock (block, midi);
        run.wall.push_back (1.0e6 * std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count());
        run.cpu.push_back (threadCpuMicroseconds() - cpuBefore);
        midi.clear();
    }

    run.audioThreadFrames = internals (processor).freezeEngine.audioThreadFrames;
    processor.releaseResources();
    return run;
}

/** A task that never changes (a few tens of microseconds of arithmetic), at the same pace: its worst and
    99.9th-percentile block over its median show what the machine alone does to a block. */
std::pair<double, double> machineSpread (int blockSize, int blocks)
{
    std::vector<float> values (2048, 1.0f);
    std::vector<double> cpu;
    const Pacer pacer { blockSize / 48000.0 };

    for (int index = 0; index < blocks; ++index)
    {
        pacer.waitFor (index);
        const double before = threadCpuMicroseconds();
        float sum = 0.0f;

        for (int round = 0; round < 16; ++round)
            for (auto& v : values)
                sum += (v = v * 0.999f + 0.001f);

        asm volatile ("" : : "g" (sum) : "memory"); // kept, though never read
        cpu.push_back (threadCpuMicroseconds() - before);
    }

    std::sort (cpu.begin(), cpu.end());
    const double median = cpu[cpu.size() / 2];
    return { cpu.back() / median, cpu[(size_t) (0.999 * (double) (cpu.size() - 1))] / median };
}

double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    return values[(size_t) (p * (double) (values.size() - 1))];
}

void leastOfThreeRuns()
{
    const RealTimeThread realTime;
    std::printf ("\nFREEZE presses, everything on, live pace, three runs on %s; per block the least CPU of the three\n",
                 realTime.raised ? "a real-time thread" : "an ordinary thread (no real-time priority allowed)");
    std::printf ("%-6s %13s %13s %13s   %-28s %18s   %s\n", "block", "worst block", "99.9% block", "worst press",
                 "one run: worst/99.9% (CPU)", "AT frames (3 runs)", "fixed task: worst/99.9% over median");

    for (const int blockSize : { 32, 64, 128 })
    {
        std::vector<PacedRun> runs;
        for (int r = 0; r < 3; ++r)
            runs.push_back (renderPresses (blockSize));

        const Presses presses { blockSize };
        const double blockMicroseconds = 1.0e6 * blockSize / 48000.0;
        const int warmUp = presses.blocksPer (2.0);
        std::vector<double> ordinary, firstRunOrdinary;
        double worstPress = 0.0;
        std::int64_t frames = 0;

        for (const auto& run : runs)
            frames += run.audioThreadFrames;

        for (size_t index = (size_t) warmUp; index < runs[0].cpu.size(); ++index)
        {
            const double least = std::min ({ runs[0].cpu[index], runs[1].cpu[index], runs[2].cpu[index] });

            if (presses.isPress ((int) index))
                worstPress = std::max (worstPress, least);
            else
            {
                ordinary.push_back (least);
                firstRunOrdinary.push_back (runs[0].cpu[index]);
            }
        }

        const auto machine = machineSpread (blockSize, (int) runs[0].cpu.size());
        char oneRun[64];
        std::snprintf (oneRun, sizeof (oneRun), "%.1f%% / %.1f%%", 100.0 * percentile (firstRunOrdinary, 1.0) / blockMicroseconds,
                       100.0 * percentile (firstRunOrdinary, 0.999) / blockMicroseconds);
        std::printf ("%-6d %12.1f%% %12.1f%% %12.1f%%   %-28s %18lld   x%.1f / x%.1f\n", blockSize,
                     100.0 * percentile (ordinary, 1.0) / blockMicroseconds, 100.0 * percentile (ordinary, 0.999) / blockMicroseconds,
                     100.0 * worstPress / blockMicroseconds, oneRun, (long long) frames, machine.first, machine.second);
        std::fflush (stdout);
    }
}

bench::SectionRegistration leastOfThree ("FREEZE presses at a live pace, least of three runs", leastOfThreeRuns);

bench::ScenarioRegistration press32 (pressScenario ("FREEZE press, everything on, live pace (32)", 32));
bench::ScenarioRegistration press64 (pressScenario ("FREEZE press, everything on, live pace (64)", 64));
bench::ScenarioRegistration press128 (pressScenario ("FREEZE press, everything on, live pace (128)", 128));
} // namespace
