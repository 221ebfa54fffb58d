#include <gtest/gtest.h>

#include "EffectTestSignals.h"
#include "engine/effects/AquaEffect.h"
#include "support/AllocationCounter.h"

#include <functional>

using namespace effecttest;

namespace
{
constexpr double rate = 48000;

struct Stereo
{
    std::vector<float> left, right;
};

/** Runs a mono signal through both sides in blocks; beforeBlock may change settings at a block start. */
Stereo run (AquaEffect& aqua, const std::vector<float>& input, int blockSize = 512,
            const std::function<void (int start)>& beforeBlock = {})
{
    Stereo out { input, input };
    const int total = (int) input.size();
    for (int start = 0; start < total; start += blockSize)
    {
        if (beforeBlock)
            beforeBlock (start);
        aqua.process (out.left.data() + start, out.right.data() + start, std::min (blockSize, total - start));
    }
    return out;
}

AquaEffect makeAqua (bool on, float depth, double sampleRate = rate)
{
    AquaEffect aqua;
    aqua.settings.on = on;
    aqua.settings.depth = depth;
    aqua.prepare (sampleRate);
    return aqua;
}
} // namespace

TEST (AquaEffect, LinesHoldTwentyMillisecondsInAPowerOfTwo)
{
    struct Case { double sampleRate; int lineSize; };
    for (const auto& c : { Case { 44100, 1024 }, Case { 48000, 1024 }, Case { 96000, 2048 }, Case { 0, 1024 } })
    {
        AquaEffect aqua;
        aqua.prepare (c.sampleRate);
        EXPECT_EQ (aqua.getLineSize(), c.lineSize) << c.sampleRate;
    }
}

TEST (AquaEffect, DepthZeroIsAFixedSixMillisecondDelayThroughA12kHzLowpass)
{
    auto aqua = makeAqua (true, 0.0f);
    const auto out = run (aqua, impulse (2048, 0));

    // Nothing arrives before 6 ms (288 samples), and the whole response is the delayed click.
    EXPECT_EQ (peak (out.left, 0, 288), 0.0f);
    const auto first = std::max_element (out.left.begin(), out.left.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_NEAR ((double) (first - out.left.begin()), 289.0, 1.0);
    EXPECT_EQ (out.left, out.right); // no sway at depth 0: both sides alike

    // The lowpass: flat in the low range, its gentle peak (1 / damping = 0.9) at the cutoff, steep above.
    struct Case { double hz; double gain; double tolerance; };
    for (const auto& c : { Case { 1000, 1.0, 0.01 }, Case { 12000, 0.9, 0.02 }, Case { 20000, 0.07, 0.03 } })
    {
        auto filtered = makeAqua (true, 0.0f);
        const auto tone = run (filtered, sine (c.hz, rate, 9600));
        EXPECT_NEAR (toneLevel (tone.left, 2400, 9600, c.hz, rate) / 0.5, c.gain, c.tolerance) << c.hz << " Hz";
    }
}

TEST (AquaEffect, FullDepthSwaysTheDelayBetweenItsLimits)
{
    // Clicks every 40 ms for one sway period (0.45 Hz); the random walk is silent for its first 5 s, so the
    // left delay sways between 6 - 2 and 6 + 2 ms (within the 3.5-8.5 ms that the walk may widen it to).
    auto aqua = makeAqua (true, 1.0f);
    const int spacing = 1920, count = 60;
    std::vector<float> input ((size_t) (spacing * count), 0.0f);
    for (int k = 0; k < count; ++k)
        input[(size_t) (k * spacing)] = 1.0f;

    const auto out = run (aqua, input);

    // The 700 Hz lowpass delays each click's peak by about 0.27 ms.
    const double lowpassPeakMs = 0.27;
    double shortest = 1e9, longest = 0;
    for (int k = 0; k < count; ++k)
    {
        const int start = k * spacing;
        const auto top = std::max_element (out.left.begin() + start, out.left.begin() + start + spacing);
        const double delayMs = (double) (top - (out.left.begin() + start)) / 48.0 - lowpassPeakMs;
        shortest = std::min (shortest, delayMs);
        longest = std::max (longest, delayMs);
    }

    EXPECT_NEAR (shortest, 4.0, 0.3);
    EXPECT_NEAR (longest, 8.0, 0.3);
}

TEST (AquaEffect, SwitchingCrossFadesOverThirtyMillisecondsWithoutAClick)
{
    // A low tone near its crest at the switch: a wet signal that started abruptly would click. Depth 0 has
    // the brightest lowpass, which would let such a step through at its full size.
    const auto input = sine (60, rate, 19200);

    for (bool switchOn : { true, false })
    {
        auto aqua = makeAqua (! switchOn, 0.0f);
        const int switchAt = 9728; // a block start, 0.2 s in
        const auto out = run (aqua, input, 512, [&] (int start) { if (start == switchAt) aqua.settings.on = switchOn; });

        EXPECT_LT (largestKink (out.left, switchAt, switchAt + 2400), clickThreshold) << (switchOn ? "on" : "off");

        // The fade is complete after 30 ms and not sooner.
        const int fadeEnd = switchAt + 1440;
        if (switchOn)
        {
            EXPECT_NE (out.left[(size_t) fadeEnd - 100], input[(size_t) fadeEnd - 100]);
        }
        else
        {
            EXPECT_NE (out.left[(size_t) fadeEnd - 100], input[(size_t) fadeEnd - 100]);
            for (size_t i = (size_t) fadeEnd; i < input.size(); ++i)
                ASSERT_EQ (out.left[i], input[i]) << "off, sample " << i; // bypassed: the bus is untouched
        }
    }
}

TEST (AquaEffect, ResultDoesNotDependOnTheBlockSizeOrTheLoads)
{
    // Blocks of 512 and 37 read the lines a chunk at a time, eight samples side by side (gathered where the
    // machine can, or one float at a time); single samples read one by one, each right after its write. The
    // lowpass takes new coefficients every 32 samples however the blocks cut its runs.
    // Every way must give the same samples, through a switch-off and through a depth glide alike, and at a
    // rate so low that a chunk is longer than the lines: there a chunk would read what it writes itself.
    const auto input = noise (24000);
    const int changeAt = 512 * 37; // a block start for every block size below

    struct Case
    {
        const char* name;
        double sampleRate;
        std::function<void (AquaEffect&, int start)> beforeBlock;
    };

    const auto moveDepth = [] (AquaEffect& aqua, int start) { aqua.settings.depth = start < changeAt ? 0.8f : 0.15f; };
    const Case cases[] = {
        { "switched off midway", rate, [] (AquaEffect& aqua, int start) { aqua.settings.on = start < changeAt; } },
        { "depth moved midway", rate, moveDepth },
        { "depth moved midway at 2 kHz", 2000.0, moveDepth },
    };

    struct Way
    {
        int blockSize;
        bool oneByOne;
    };

    for (const auto& c : cases)
    {
        Stereo reference;

        for (const auto way : { Way { 512, false }, Way { 1, false }, Way { 37, false }, Way { 512, true } })
        {
            auto aqua = makeAqua (true, 0.8f, c.sampleRate);
            aqua.loadsOneByOne = way.oneByOne;
            const auto out = run (aqua, input, way.blockSize, [&] (int start) { c.beforeBlock (aqua, start); });
            if (reference.left.empty())
                reference = out;
            else
                EXPECT_TRUE (out.left == reference.left && out.right == reference.right)
                    << c.name << ", blocks of " << way.blockSize << (way.oneByOne ? ", one by one" : "");
        }
    }
}

TEST (AquaEffect, TheRandomWalksNewPointsSoundAlikeInChunksAndSampleBySample)
{
    // The random walk takes a new point every 5 s. Chunks work out the walk from its phase after the
    // chunk's motion, on the points before the new one and on those after it; single samples take it as
    // they go. Past the first new points (each block size places them elsewhere in its chunks), both ways
    // must give the same samples, at a low rate that still reads in chunks and at a common one.
    for (const double sampleRate : { 22050.0, 48000.0 })
    {
        const auto input = noise ((int) (11.0 * sampleRate), 9u);
        Stereo reference;

        for (const int blockSize : { 1, 512, 37, 100 })
        {
            auto aqua = makeAqua (true, 1.0f, sampleRate);
            const auto out = run (aqua, input, blockSize);
            if (reference.left.empty())
                reference = out;
            else
                EXPECT_TRUE (out.left == reference.left && out.right == reference.right)
                    << sampleRate << " Hz, blocks of " << blockSize;
        }
    }
}

TEST (AquaEffect, ReadsAtTheLinesWrapSoundLikeReadsAnywhereElse)
{
    // At depth 0 the delay stands still between two samples (6 ms at 44.1 kHz: 264.6 samples), so a pattern
    // repeating every 64 samples comes out repeating too once the lowpass has settled. The four points read
    // around each position are taken apart where they straddle the lines' end (1024 samples) and together
    // elsewhere; a slip in either shows as a repeat that differs.
    AquaEffect aqua;
    aqua.settings.on = true;
    aqua.settings.depth = 0.0f;
    aqua.prepare (44100.0);

    const int period = 64;
    const auto pattern = noise (period, 5u);
    std::vector<float> input (44100);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = pattern[i % period];

    const auto out = run (aqua, input);
    float worst = 0.0f;
    for (size_t i = 4096; i < input.size(); ++i)
        worst = std::max ({ worst, std::abs (out.left[i] - out.left[i - period]), std::abs (out.right[i] - out.right[i - period]) });

    EXPECT_LT (worst, 1.0e-5f);
    EXPECT_GT (peak (out.left, 4096, (int) input.size()), 0.2f);
}

TEST (AquaEffect, RestartingTheMotionRepeatsTheSameSway)
{
    const auto input = noise (300000, 7u); // longer than one random-walk point (5 s at 48 kHz is 240000)

    auto fresh = makeAqua (true, 1.0f);
    const auto first = run (fresh, input);

    auto used = makeAqua (true, 1.0f);
    run (used, noise (123457, 3u));
    used.restartMotion();
    used.reset();
    const auto again = run (used, input);

    EXPECT_TRUE (first.left == again.left && first.right == again.right);
}

TEST (AquaEffect, HostileInputNeverLeavesAndNeverSticks)
{
    for (bool on : { true, false })
    {
        auto aqua = makeAqua (on, 1.0f);
        const auto bad = run (aqua, hostileBlock (4096));
        EXPECT_TRUE (allClean (bad.left) && allClean (bad.right)) << (on ? "on" : "off");

        // Afterwards a plain tone comes through as it should and silence stays silent.
        const auto tone = run (aqua, sine (440, rate, 9600));
        EXPECT_TRUE (allClean (tone.left) && allClean (tone.right));
        EXPECT_GT (rms (tone.left, 4800, 9600), 0.1);
        const auto quiet = run (aqua, std::vector<float> (48000, 0.0f));
        EXPECT_LT (peak (quiet.left, 24000, 48000), 1.0e-30f);
        EXPECT_TRUE (allClean (quiet.left) && allClean (quiet.right));
    }
}

TEST (AquaEffect, RunsWithoutAllocating)
{
    auto aqua = makeAqua (true, 0.7f);
    auto input = noise (512);
    auto other = input;

    testsupport::ScopedAllocationCount count;
    for (int block = 0; block < 200; ++block)
    {
        aqua.settings.on = block % 50 < 40;
        aqua.settings.depth = (float) (block % 7) / 6.0f; // the depth glides
        aqua.process (input.data(), other.data(), 512);
        if (block == 120)
            aqua.reset();
    }
    aqua.restartMotion();
    EXPECT_EQ (count.allocations(), 0);
}
