// Cost of the effect stages alone and together, at 48 kHz in blocks of 512, and of clearing their lines as
// a preset change does. Prints figures; asserts nothing.

#include "BenchScenarios.h"

#include "engine/effects/AquaEffect.h"
#include "engine/effects/DelayEffect.h"
#include "engine/effects/ShimmerReverb.h"
#include "engine/io/OutputLimiter.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double renderSeconds = 10.0;

using Clock = std::chrono::steady_clock;

struct Buses
{
    std::vector<float> layerLeft, layerRight, dryLeft, dryRight;

    explicit Buses (int numSamples)
    {
        // A fixed noise-and-tone mix, the same on every run, so no stage sleeps.
        uint32_t seed = 20261216u;
        for (int i = 0; i < numSamples; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float n = 0.1f * ((float) (seed >> 8) / 8388608.0f - 1.0f);
            const float tone = 0.25f * (float) std::sin (2.0 * 3.141592653589793 * 220.0 * i / sampleRate);
            layerLeft.push_back (tone + n);
            layerRight.push_back (tone - n);
            dryLeft.push_back (0.5f * n);
            dryRight.push_back (-0.5f * n);
        }
    }
};

using bench::threadCpuSeconds;

/** Renders renderSeconds through `processBlock` (given the block's four channel pointers) and prints the
    thread's CPU time per second of audio (on a busy machine steadier than the wall clock, which also counts
    the time other programs take the core), the real-time factor and the slowest block (wall clock). */
void measure (const char* name, const std::function<void (float*, float*, float*, float*, int)>& processBlock)
{
    const int total = (int) (renderSeconds * sampleRate);
    Buses source (total), work (blockSize);
    double seconds = 0, cpuSeconds = 0, worst = 0;

    for (int start = 0; start + blockSize <= total; start += blockSize)
    {
        std::copy_n (source.layerLeft.begin() + start, blockSize, work.layerLeft.begin());
        std::copy_n (source.layerRight.begin() + start, blockSize, work.layerRight.begin());
        std::copy_n (source.dryLeft.begin() + start, blockSize, work.dryLeft.begin());
        std::copy_n (source.dryRight.begin() + start, blockSize, work.dryRight.begin());

        const double cpuBegan = threadCpuSeconds();
        const auto began = Clock::now();
        processBlock (work.layerLeft.data(), work.layerRight.data(), work.dryLeft.data(), work.dryRight.data(), blockSize);
        const double took = std::chrono::duration<double> (Clock::now() - began).count();
        cpuSeconds += threadCpuSeconds() - cpuBegan;
        seconds += took;
        if (start >= 4 * blockSize)
            worst = std::max (worst, took);
    }

    const double blockSeconds = blockSize / sampleRate;
    std::printf ("%-52s %8.2f ms/s %9.1fx real time   worst block %5.2f%%\n", name, 1000.0 * cpuSeconds / renderSeconds,
                 renderSeconds / seconds, 100.0 * worst / blockSeconds);
}

/** Times `reset` between blocks of `run` (so caches hold what a running chain leaves there). */
void measureReset (const char* name, const std::function<void()>& reset, const std::function<void()>& run,
                   double rate = sampleRate)
{
    std::vector<double> times;
    for (int k = 0; k < 200; ++k)
    {
        run();
        const auto began = Clock::now();
        reset();
        times.push_back (std::chrono::duration<double> (Clock::now() - began).count());
    }
    std::sort (times.begin(), times.end());
    const double blockSeconds = blockSize / rate;
    std::printf ("%-52s median %7.2f us  max %7.2f us  (%.2f%% of a block)\n", name, 1.0e6 * times[times.size() / 2],
                 1.0e6 * times.back(), 100.0 * times.back() / blockSeconds);
}

struct Chain
{
    AquaEffect aqua;
    DelayEffect layerDelay, dryDelay;
    ShimmerReverb reverb;

    explicit Chain (bool fullShimmer, double rate = sampleRate)
    {
        aqua.settings.on = true;
        aqua.settings.depth = 0.5f;
        for (auto* delay : { &layerDelay, &dryDelay })
        {
            delay->settings.on = true;
            delay->settings.delayTimeMs = 350.0f;
            delay->settings.feedbackPercent = 50.0f;
        }
        if (fullShimmer)
        {
            reverb.settings.stereoPercent = 50.0f;
            reverb.settings.chorusPercent = 50.0f;
        }
        aqua.prepare (rate);
        reverb.prepare (rate);
        layerDelay.prepare (rate);
        dryDelay.prepare (rate);
    }

    void process (float* l, float* r, float* dl, float* dr, int n)
    {
        aqua.process (l, r, n);
        layerDelay.process (l, r, n);
        dryDelay.process (dl, dr, n);
        reverb.process (l, r, dl, dr, n);
    }

    void reset()
    {
        aqua.reset();
        layerDelay.reset();
        dryDelay.reset();
        reverb.reset();
    }
};

void runEffectsBench()
{
    std::printf ("48 kHz, blocks of %d, %.0f s of audio per line\n", blockSize, renderSeconds);

    {
        AquaEffect aqua;
        aqua.settings.on = true;
        aqua.prepare (sampleRate);
        measure ("AQUA (depth 50 %)", [&] (float* l, float* r, float*, float*, int n) { aqua.process (l, r, n); });
    }
    {
        // A new depth in every block (about 94 a second), as automation or an LFO gives it.
        AquaEffect aqua;
        aqua.settings.on = true;
        aqua.prepare (sampleRate);
        int blockIndex = 0;
        measure ("AQUA, DEPTH moving every block", [&] (float* l, float* r, float*, float*, int n)
        {
            aqua.settings.depth = 0.5f + 0.4f * (float) std::sin (0.05 * blockIndex++);
            aqua.process (l, r, n);
        });
    }
    {
        DelayEffect delay;
        delay.settings.feedbackPercent = 50.0f;
        delay.prepare (sampleRate);
        measure ("DELAY, one bus", [&] (float* l, float* r, float*, float*, int n) { delay.process (l, r, n); });
    }
    {
        ShimmerReverb reverb;
        reverb.prepare (sampleRate);
        measure ("REVERB, default shimmer (+12, 2 taps)", [&] (float* l, float* r, float* dl, float* dr, int n) { reverb.process (l, r, dl, dr, n); });
    }
    {
        // SIZE, DECAY, DAMPING and PRE-DELAY all moving in every block: the lines' lengths, gains and damping
        // glide sample by sample, the reads are cubic and the pre-delay cross-fades.
        ShimmerReverb reverb;
        reverb.prepare (sampleRate);
        int blockIndex = 0;
        measure ("REVERB, SIZE, DECAY, DAMPING, PRE-DELAY moving", [&] (float* l, float* r, float* dl, float* dr, int n)
        {
            const float wave = (float) std::sin (0.05 * blockIndex++);
            reverb.settings.sizePercent = 50.0f + 40.0f * wave;
            reverb.settings.decaySeconds = 4.0f + 2.0f * wave;
            reverb.settings.dampingPercent = 40.0f + 30.0f * wave;
            reverb.settings.preDelayMs = 60.0f + 40.0f * wave;
            reverb.process (l, r, dl, dr, n);
        });
    }
    {
        ShimmerReverb reverb;
        reverb.settings.stereoPercent = 50.0f;
        reverb.settings.chorusPercent = 50.0f;
        reverb.prepare (sampleRate);
        measure ("REVERB, stereo shimmer and chorus", [&] (float* l, float* r, float* dl, float* dr, int n) { reverb.process (l, r, dl, dr, n); });
    }
    {
        ShimmerReverb reverb;
        reverb.settings.chorusPercent = 50.0f;
        reverb.prepare (sampleRate);
        measure ("REVERB, mono shimmer and chorus", [&] (float* l, float* r, float* dl, float* dr, int n) { reverb.process (l, r, dl, dr, n); });
    }
    {
        ShimmerReverb reverb;
        reverb.settings.pitchIndex = 5;
        reverb.prepare (sampleRate);
        measure ("REVERB, two intervals (+12 +19, 2 taps)", [&] (float* l, float* r, float* dl, float* dr, int n) { reverb.process (l, r, dl, dr, n); });
    }
    {
        ShimmerReverb reverb;
        reverb.settings.pitchIndex = 5;
        reverb.settings.voices = 4;
        reverb.settings.stereoPercent = 50.0f;
        reverb.settings.chorusPercent = 50.0f;
        reverb.prepare (sampleRate);
        measure ("REVERB, worst case (+12 +19, 4 taps, stereo, chorus)", [&] (float* l, float* r, float* dl, float* dr, int n) { reverb.process (l, r, dl, dr, n); });
    }
    {
        Chain chain (true);
        measure ("full set: AQUA, 2 DELAYs, REVERB stereo + chorus", [&] (float* l, float* r, float* dl, float* dr, int n) { chain.process (l, r, dl, dr, n); });
    }

    {
        // The bench's signal is quiet enough to pass unlimited: a settled limiter takes its fast path, a
        // moving THRESHOLD the sample-by-sample one with the make-up glide.
        OutputLimiter limiter;
        limiter.prepare (sampleRate);
        measure ("OUTPUT LIMITER, settled", [&] (float* l, float* r, float*, float*, int n) { limiter.process (l, r, n); });
        int blockIndex = 0;
        measure ("OUTPUT LIMITER, THRESHOLD moving every block", [&] (float* l, float* r, float*, float*, int n)
        {
            limiter.settings.makeup = std::pow (10.0f, (3.0f + 3.0f * (float) std::sin (0.05 * blockIndex++)) / 20.0f);
            limiter.process (l, r, n);
        });
    }
    {
        // The signal 24 dB hotter: reduction at almost every sample, the window's minimum moving with it.
        OutputLimiter limiter;
        limiter.prepare (sampleRate);
        measure ("OUTPUT LIMITER, reducing a signal 24 dB too hot", [&] (float* l, float* r, float*, float*, int n) {
            for (int i = 0; i < n; ++i)
            {
                l[i] *= 16.0f;
                r[i] *= 16.0f;
            }

            limiter.process (l, r, n);
        });
    }

    {
        Chain chain (true);
        Buses block (blockSize);
        auto runBlocks = [&]
        {
            for (int k = 0; k < 4; ++k)
                chain.process (block.layerLeft.data(), block.layerRight.data(), block.dryLeft.data(), block.dryRight.data(), blockSize);
        };
        measureReset ("reset: AQUA lines", [&] { chain.aqua.reset(); }, runBlocks);
        measureReset ("reset: one DELAY", [&] { chain.layerDelay.reset(); }, runBlocks);
        measureReset ("reset: REVERB (tank, pre-delay, voices, choruses)", [&] { chain.reverb.reset(); }, runBlocks);
        measureReset ("reset: whole chain", [&] { chain.reset(); }, runBlocks);
    }

    {
        // The lines grow with the rate: the same reset at 192 kHz.
        Chain chain (true, 192000.0);
        Buses block (blockSize);
        measureReset ("reset: whole chain at 192 kHz", [&] { chain.reset(); }, [&]
        {
            for (int k = 0; k < 4; ++k)
                chain.process (block.layerLeft.data(), block.layerRight.data(), block.dryLeft.data(), block.dryRight.data(), blockSize);
        }, 192000.0);
    }
}

bench::SectionRegistration effects ("effect stages", runEffectsBench);
} // namespace
