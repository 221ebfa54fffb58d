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
#include <numeric>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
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

    /** The block of the latest press at or before a block (from 2 s on). */
    int latestPress (int block) const
    {
        const int first = blocksPer (2.0), period = blocksPer (0.4);
        return first + (block - first) / period * period;
    }

    /** The block's time after the latest press (or release, when later), e.g. "press 7 +20.0 ms". */
    std::string describe (int block) const
    {
        if (block < blocksPer (2.0))
            return "before the presses";

        const int press = latestPress (block), into = block - press, release = blocksPer (0.2);
        const double ms = 1000.0 * (into >= release ? into - release : into) * blockSize / 48000.0;
        char text[64];
        std::snprintf (text, sizeof (text), "%s %d +%.1f ms", into >= release ? "release" : "press",
                       (press - blocksPer (2.0)) / blocksPer (0.4) + 1, ms);
        return text;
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

/** What a block met in the engine and the system, beside its time: what the least of three runs cannot tell
    apart (work of the plug-in, or the machine hitting the same block in every run) these can. */
struct BlockNotes
{
    long pageFaults = 0;        // page faults of the audio thread in the block: first touches of memory
    long preempted = 0;         // involuntary context switches of the audio thread in the block
    int framesHere = 0;         // frames the audio thread rendered itself
    bool awaitingFirst = false; // a new voice still waited for its first frame at the block's start
    bool firstDue = false;      // ... and its wait for a worker was over: the block takes the voice's lock
    bool workerHeld = false;    // ... while a worker was rendering it
    bool ringShort = false;     // a playing voice's ring held less than the block at its start
};

/** The audio thread's own counters (page faults, involuntary switches). */
std::pair<long, long> threadCounters()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return { usage.ru_minflt + usage.ru_majflt, usage.ru_nivcsw };
}

/** The state of the engine's voices before a block of n samples. */
BlockNotes voiceNotes (FreezeEngine& engine, int n, double rate)
{
    constexpr double firstFrameWaitSeconds = 0.02; // the engine's wait for a worker's first frame
    BlockNotes notes;

    for (auto& layer : engine.layers)
    {
        for (auto& voice : layer.voices)
        {
            if (! voice.inUse || ! voice.active.load())
                continue;

            const bool held = voice.lock.getHolder() == VoiceLock::Holder::worker;

            if (voice.ringWrite.load() == 0)
            {
                notes.awaitingFirst = true;
                const bool due = voice.firstFrameWait >= firstFrameWaitSeconds * rate;
                notes.firstDue = notes.firstDue || due;
                notes.workerHeld = notes.workerHeld || (due && held);
            }
            else if (voice.availableSamples() < n)
            {
                notes.ringShort = true;
                notes.workerHeld = notes.workerHeld || held;
            }
        }
    }

    return notes;
}

struct PacedRun
{
    std::vector<double> cpu; // microseconds per block
    std::vector<double> wall;
    std::vector<BlockNotes> notes;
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
    run.notes.reserve ((size_t) blocks);
    auto& engine = internals (processor).freezeEngine;
    const Pacer pacer { blockSize / rate };

    for (int index = 0; index < blocks; ++index)
    {
        pacer.waitFor (index);

        // Noise and a 220 Hz tone, the same on every run.
        for (int i = 0; i < blockSize; ++i, phase += juce::MathConstants<double>::twoPi * 220.0 / rate)
            for (int channel = 0; channel < 2; ++channel)
                block.setSample (channel, i, 0.25f * (float) std::sin (phase) + 0.1f * (random.nextFloat() * 2.0f - 1.0f));

        scenario.beforeBlock (processor, index);
        auto notes = voiceNotes (engine, blockSize, rate);
        const auto countersBefore = threadCounters();
        const auto framesBefore = engine.audioThreadFrames;
        const double cpuBefore = threadCpuMicroseconds();
        const auto began = std::chrono::steady_clock::now();
        processor.processBlock (block, midi);
        const auto ended = std::chrono::steady_clock::now();
        const double cpu = threadCpuMicroseconds() - cpuBefore;
        const auto countersAfter = threadCounters(); // before the records' own pages are first touched
        run.wall.push_back (1.0e6 * std::chrono::duration<double> (ended - began).count());
        run.cpu.push_back (cpu);
        notes.pageFaults = countersAfter.first - countersBefore.first;
        notes.preempted = countersAfter.second - countersBefore.second;
        notes.framesHere = (int) (engine.audioThreadFrames - framesBefore);
        run.notes.push_back (notes);
        midi.clear();
    }

    run.audioThreadFrames = engine.audioThreadFrames;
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

/** The few worst blocks by their least CPU of the three runs: where they fall against the presses and what
    each run met in them. Flags: A a new voice awaits its first frame, D its wait is over (the block takes
    its lock), W a worker holds it, S a ring ran short, F the block rendered a frame itself. Then how long the
    new voices waited for their first frame. */
void describeWorstBlocks (const std::vector<PacedRun>& runs, const Presses& presses, int warmUp)
{
    const double blockMicroseconds = 1.0e6 * presses.blockSize / 48000.0;
    const auto least = [&runs] (size_t index) { return std::min ({ runs[0].cpu[index], runs[1].cpu[index], runs[2].cpu[index] }); };

    std::vector<size_t> order (runs[0].cpu.size() - (size_t) warmUp);
    std::iota (order.begin(), order.end(), (size_t) warmUp);
    const auto shown = std::min<size_t> (3, order.size());
    std::partial_sort (order.begin(), order.begin() + (long) shown, order.end(),
                       [&least] (size_t a, size_t b) { return least (a) > least (b); });

    for (size_t k = 0; k < shown; ++k)
    {
        const size_t index = order[k];
        std::string perRun;

        for (const auto& run : runs)
        {
            const auto& n = run.notes[index];
            char text[96];
            std::snprintf (text, sizeof (text), "%s%.0f %% [%s%s%s%s%s] %ld pf %ld sw", perRun.empty() ? "" : " | ",
                           100.0 * run.cpu[index] / blockMicroseconds, n.awaitingFirst ? "A" : "", n.firstDue ? "D" : "",
                           n.workerHeld ? "W" : "", n.ringShort ? "S" : "", n.framesHere > 0 ? "F" : "", n.pageFaults,
                           n.preempted);
            perRun += text;
        }

        std::printf ("         block %zu, %s: least %.1f %%; runs %s\n", index, presses.describe ((int) index).c_str(),
                     100.0 * least (index) / blockMicroseconds, perRun.c_str());
    }

    // The first frame's wait per press: from the press block to the first block that found it there.
    std::vector<double> waits;
    int due = 0, held = 0, faultBlocks = 0;
    long faults = 0;

    for (const auto& run : runs)
    {
        for (size_t index = (size_t) warmUp, awaitingSince = 0; index < run.notes.size(); ++index)
        {
            const auto& n = run.notes[index];
            faults += n.pageFaults;
            faultBlocks += n.pageFaults > 0 ? 1 : 0;
            held += n.workerHeld ? 1 : 0;

            if (n.awaitingFirst && awaitingSince == 0)
                awaitingSince = index;

            due += n.firstDue && ! (index > 0 && run.notes[index - 1].firstDue) ? 1 : 0;

            if (! n.awaitingFirst && awaitingSince != 0)
            {
                const int press = presses.latestPress ((int) awaitingSince);
                waits.push_back (1000.0 * (double) ((int) index - press) * presses.blockSize / 48000.0);
                awaitingSince = 0;
            }
        }
    }

    std::printf ("         first frames after the press: median %.1f ms, worst %.1f ms; wait over before it came: %d of %zu;"
                 " blocks waiting on a worker: %d; page faults: %ld in %d blocks\n",
                 percentile (waits, 0.5), percentile (waits, 1.0), due, waits.size(), held, faults, faultBlocks);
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
        describeWorstBlocks (runs, presses, warmUp);
        std::fflush (stdout);
    }
}

bench::SectionRegistration leastOfThree ("FREEZE presses at a live pace, least of three runs", leastOfThreeRuns);

bench::ScenarioRegistration press32 (pressScenario ("FREEZE press, everything on, live pace (32)", 32));
bench::ScenarioRegistration press64 (pressScenario ("FREEZE press, everything on, live pace (64)", 64));
bench::ScenarioRegistration press128 (pressScenario ("FREEZE press, everything on, live pace (128)", 128));
} // namespace
