#include <gtest/gtest.h>

#include "EffectTestSignals.h"
#include "engine/effects/DelayEffect.h"
#include "support/AllocationCounter.h"

#include <array>
#include <functional>

using namespace effecttest;

namespace
{
constexpr double rate = 48000;

struct Settings
{
    bool on = true;
    float timeMs = 350, feedback = 35, tone = 65, mix = 25;
};

void apply (DelayEffect& delay, const Settings& s)
{
    delay.settings.on = s.on;
    delay.settings.delayTimeMs = s.timeMs;
    delay.settings.feedbackPercent = s.feedback;
    delay.settings.tonePercent = s.tone;
    delay.settings.mixPercent = s.mix;
}

DelayEffect makeDelay (const Settings& s, double sampleRate = rate)
{
    DelayEffect delay;
    apply (delay, s);
    delay.prepare (sampleRate);
    return delay;
}

/** Runs a mono signal through both channels in blocks; the left channel's output is returned. */
std::vector<float> run (DelayEffect& delay, const std::vector<float>& input, int blockSize = 512,
                        const std::function<void (int start)>& beforeBlock = {})
{
    std::vector<float> left = input, right = input;
    const int total = (int) input.size();
    for (int start = 0; start < total; start += blockSize)
    {
        if (beforeBlock)
            beforeBlock (start);
        delay.process (left.data() + start, right.data() + start, std::min (blockSize, total - start));
    }
    EXPECT_EQ (left, right);
    return left;
}
} // namespace

TEST (DelayEffect, LineHoldsTwoSecondsPlusFour)
{
    struct Case { double sampleRate; int lineLength; };
    for (const auto& c : { Case { 44100, 88204 }, Case { 48000, 96004 }, Case { 96000, 192004 }, Case { 0, 88204 }, Case { 1, 8 } })
    {
        DelayEffect delay;
        delay.prepare (c.sampleRate);
        EXPECT_EQ (delay.getLineLength(), c.lineLength) << c.sampleRate;
    }
}

TEST (DelayEffect, EchoArrivesAtTheSetTime)
{
    struct Case { double sampleRate; float timeMs; double expectedSamples; };
    const Case cases[] = {
        { 44100, 1.0f, 44.1 },        // between two samples: shared by linear interpolation
        { 48000, 350.0f, 16800.0 },
        { 44100, 2000.0f, 88200.0 },  // the longest time
        { 48000, 5000.0f, 96000.0 },  // clamped to 2 s
        { 48000, 0.1f, 48.0 },        // clamped to 1 ms
    };

    for (const auto& c : cases)
    {
        auto delay = makeDelay ({ true, c.timeMs, 0, 100, 100 }, c.sampleRate);
        const int length = (int) c.expectedSamples + 400;
        const auto out = run (delay, impulse (length, 0));

        EXPECT_EQ (out[0], 0.0f) << c.timeMs; // fully wet: the click itself is not heard
        EXPECT_NEAR (centroid (out, 1, length), c.expectedSamples, 0.01) << c.sampleRate << " Hz, " << c.timeMs << " ms";
        EXPECT_NEAR (peak (out, 1, length), c.expectedSamples == std::floor (c.expectedSamples) ? 1.0f : 0.9f, 0.001f);
    }
}

TEST (DelayEffect, FullyWetWithoutFeedbackItIsTheInputOneDelayLater)
{
    // Sample for sample, in long blocks and in single samples, and across the line's wrap. A time a hair over a
    // whole number of samples (350 ms at 44.1 kHz works out at 15435.000000000002) reads as that number: the
    // position a hair short of the line's end must read the line's start, not fall out of the line as silence
    // (a dropped sample in the echoes every two seconds).
    struct Case { double sampleRate; float timeMs; int delaySamples; };
    const Case cases[] = { { 44100, 350.0f, 15435 }, { 48000, 350.0f, 16800 }, { 44100, 700.0f, 30870 }, { 96000, 350.0f, 33600 } };

    for (const auto& c : cases)
        for (const int blockSize : { 512, 1 })
        {
            auto delay = makeDelay ({ true, c.timeMs, 0, 100, 100 }, c.sampleRate);
            const auto input = noise (delay.getLineLength() + c.delaySamples + 1000, 3u);
            const auto out = run (delay, input, blockSize);

            int wrong = 0, firstWrong = -1;
            for (size_t i = 0; i < out.size(); ++i)
            {
                const float expected = i < (size_t) c.delaySamples ? 0.0f : input[i - (size_t) c.delaySamples];
                if (std::abs (out[i] - expected) > 1.0e-6f && wrong++ == 0)
                    firstWrong = (int) i;
            }

            EXPECT_EQ (wrong, 0) << c.timeMs << " ms at " << c.sampleRate << " Hz in blocks of " << blockSize
                                 << ", first at sample " << firstWrong;
        }
}

TEST (DelayEffect, RepeatsFallByTheFeedbackAndLoseHighsAfterTheFirst)
{
    // A 1 kHz burst sits in the pass band of both loop filters at tone 100 %: each repeat is the one
    // before times the feedback, 0.95 at 100 %.
    const int spacing = 4800; // 100 ms
    for (float feedback : { 35.0f, 70.0f, 100.0f })
    {
        auto delay = makeDelay ({ true, 100.0f, feedback, 100, 100 });
        auto input = sine (1000, rate, spacing * 5);
        std::fill (input.begin() + 960, input.end(), 0.0f); // 20 ms burst

        const auto out = run (delay, input);
        const double expected = feedback * 0.01 * 0.95;
        for (int echo = 1; echo < 4; ++echo)
        {
            const double ratio = rms (out, (echo + 1) * spacing, (echo + 2) * spacing) / rms (out, echo * spacing, (echo + 1) * spacing);
            EXPECT_NEAR (ratio, expected, 0.015 * expected) << "feedback " << feedback << ", echo " << echo;
        }
    }

    // A click: the first echo is the click itself; the second has passed the tone lowpass (300 Hz at 0 %).
    auto dark = makeDelay ({ true, 100.0f, 100, 0, 100 });
    const auto clicks = run (dark, impulse (spacing * 3, 0));
    EXPECT_FLOAT_EQ (clicks[(size_t) spacing], 1.0f);
    EXPECT_EQ (peak (clicks, spacing + 1, 2 * spacing), 0.0f);
    EXPECT_LT (peak (clicks, 2 * spacing, 3 * spacing), 0.05f);
    EXPECT_GT (peak (clicks, 2 * spacing, 3 * spacing), 0.0f);
}

TEST (DelayEffect, SwitchesAndJumpsAreRampedWithoutAClick)
{
    // A low tone with echoes ringing; at 0.5 s one thing changes at a block start. Switched hard, each of
    // these steps the output (or the signal entering the line, heard one delay later) by a tenth or more.
    struct Case { const char* what; Settings before, after; };
    const Settings base { true, 50.0f, 60.0f, 30.0f, 50.0f };
    auto with = [&] (std::function<void (Settings&)> change) { Settings s = base; change (s); return s; };
    const Case cases[] = {
        { "switch off", base, with ([] (Settings& s) { s.on = false; }) },
        { "switch on", with ([] (Settings& s) { s.on = false; }), base },
        { "mix jump", base, with ([] (Settings& s) { s.mix = 100.0f; }) },
        { "feedback jump", base, with ([] (Settings& s) { s.feedback = 100.0f; }) },
        { "tone jump", with ([] (Settings& s) { s.tone = 0.0f; }), with ([] (Settings& s) { s.tone = 100.0f; }) },
    };

    const int changeAt = 24064; // a block start near 0.5 s
    const auto input = sine (60, rate, 48000, 0.5f);

    for (const auto& c : cases)
    {
        auto delay = makeDelay (c.before);
        const auto out = run (delay, input, 512, [&] (int start) { if (start == changeAt) apply (delay, c.after); });
        EXPECT_LT (largestKink (out, changeAt, (int) input.size()), clickThreshold) << c.what;
    }
}

TEST (DelayEffect, SwitchedOnAgainItStartsFromSilenceAtTheSetTime)
{
    // Echoes of noise fill the lines; DELAY goes off, the time changes, DELAY comes back on and hears one
    // click. Nothing of the old echoes may come back, also from the old end of the line that has not yet
    // been written since.
    auto delay = makeDelay ({ true, 1500.0f, 90, 65, 50 });
    run (delay, noise (96000));

    delay.settings.on = false;
    run (delay, std::vector<float> (1024, 0.0f));
    EXPECT_FALSE (delay.isActive());

    delay.settings.on = true;
    delay.settings.delayTimeMs = 1200.0f;
    const int click = 960; // once the 10 ms switch ramp is done
    const auto out = run (delay, impulse (96000, click));

    EXPECT_FLOAT_EQ (out[(size_t) click], 0.5f);                              // the click at half mix
    EXPECT_EQ (peak (out, click + 1, click + 57600), 0.0f);                   // silence until the echo
    EXPECT_NEAR (centroid (out, click + 57000, click + 58000), click + 57600.0, 0.01); // 1.2 s, no glide from 1.5 s
    EXPECT_NEAR (peak (out, click + 57000, click + 58000), 0.5f, 1.0e-6f);
    EXPECT_EQ (peak (out, click + 58000, 96000), 0.0f);                       // the next repeat is beyond 2 s

    // A clear while on does the same: the lines sound empty at once.
    run (delay, noise (96000));
    delay.reset();
    const auto afterClear = run (delay, impulse (96000, 0));
    EXPECT_EQ (peak (afterClear, 1, 57600), 0.0f);
    EXPECT_NEAR (peak (afterClear, 57000, 58000), 0.5f, 1.0e-6f);
}

TEST (DelayEffect, OffOrMixZeroPassesTheBusWhileTheLineFills)
{
    const auto input = noise (4096);

    auto off = makeDelay ({ false, 10.0f, 50, 65, 100 });
    EXPECT_EQ (run (off, input), input);

    auto dryOnly = makeDelay ({ true, 50.0f, 0, 65, 0 });
    EXPECT_EQ (run (dryOnly, input), input);

    // Raising the mix reveals the echoes already in the line, fully once its 10 ms ramp is done.
    dryOnly.settings.mixPercent = 100.0f;
    const auto revealed = run (dryOnly, std::vector<float> (2400, 0.0f));
    EXPECT_NEAR (rms (revealed, 480, 2400), rms (input, 4096 - 2400 + 480, 4096), 0.01);
}

TEST (DelayEffect, HostileInputNeverLeavesAndNeverSticks)
{
    for (bool on : { true, false })
    {
        auto delay = makeDelay ({ on, 20.0f, 50, 100, 50 });
        const auto bad = run (delay, hostileBlock (4096));
        EXPECT_TRUE (allClean (bad)) << (on ? "on" : "off");

        const auto tone = run (delay, sine (440, rate, 9600));
        EXPECT_TRUE (allClean (tone));
        EXPECT_GT (rms (tone, 4800, 9600), 0.1);

        // Whatever got into the loop dies away like any echo.
        const auto quiet = run (delay, std::vector<float> (96000, 0.0f));
        EXPECT_TRUE (allClean (quiet));
        EXPECT_LT (peak (quiet, 90000, 96000), 1.0e-6f);
    }
}

TEST (DelayEffect, OneChannelOrMissingPointersAreHandled)
{
    auto delay = makeDelay ({ true, 10.0f, 0, 65, 100 });
    auto mono = impulse (2048, 0);
    delay.process (mono.data(), nullptr, 2048);
    EXPECT_NEAR (centroid (mono, 1, 2048), 480.0, 0.01);

    auto right = impulse (2048, 0);
    auto other = makeDelay ({ true, 10.0f, 0, 65, 100 });
    other.process (nullptr, right.data(), 2048);
    EXPECT_NEAR (centroid (right, 1, 2048), 480.0, 0.01) << "the right channel alone";

    delay.process (mono.data(), nullptr, 2048);
    delay.process (nullptr, nullptr, 2048);
    EXPECT_TRUE (allClean (mono));
}

TEST (DelayEffect, LongBlocksSoundLikeSingleSamples)
{
    // A long steady block works in chunks that read the line before writing it; a chunk must never read
    // what it writes itself. The shortest delays (a few samples at a low rate, where the chunks shrink or
    // stop) and the line's wrap are where it would slip; one-sample blocks are the reference. Times between
    // two samples take the long blocks' stretches of neighbouring reads at one fraction, across the line's
    // wrap and the place where the reads catch up with the first writes.
    struct Case { double sampleRate; float timeMs; };
    const Case cases[] = { { 8000.0, 1.0f }, { 9000.0, 1.0f }, { 11025.0, 1.0f }, { 48000.0, 1.0f }, { 48000.0, 3.5f }, { 8000.0, 2000.0f }, { 8000.0, 1234.567f }, { 44100.0, 3.3f }, { 48000.0, 350.01f }, { 44100.0, 350.3f }, { 48000.0, 350.3f } };

    for (const auto& c : cases)
    {
        const Settings s { true, c.timeMs, 90.0f, 40.0f, 60.0f };
        auto reference = makeDelay (s, c.sampleRate), chunked = makeDelay (s, c.sampleRate);
        const auto input = noise (40000, 7u);
        EXPECT_EQ (run (reference, input, 1), run (chunked, input, 4096))
            << c.timeMs << " ms at " << c.sampleRate << " Hz";
    }
}

TEST (DelayEffect, TwoTogetherSoundAsEachAlone)
{
    // The effect chain runs its two DELAYs together: while both are steady, in chunks short enough for both,
    // their loop filters share one chain of lanes. Each must still give, side for side and bit for bit, what it
    // gives alone: with its own feedback, tone and mix, at another time, while one glides or switches off,
    // and at delays too short for chunks.
    struct Case
    {
        const char* name;
        double sampleRate;
        Settings first, second;
        std::function<void (Settings& first, Settings& second, int start)> change;
    };

    const auto glideSecond = [] (Settings&, Settings& second, int start) { second.timeMs = start < 12288 ? 150.0f : 250.0f; };
    const auto switchFirst = [] (Settings& first, Settings&, int start) { first.on = start < 8192 || start >= 20480; };
    const Case cases[] = {
        { "one time, every other setting apart", rate, { true, 350.0f, 90.0f, 20.0f, 60.0f }, { true, 350.0f, 35.0f, 80.0f, 25.0f }, {} },
        { "times apart by a fraction", rate, { true, 350.0f, 80.0f, 40.0f, 50.0f }, { true, 350.01f, 60.0f, 65.0f, 30.0f }, {} },
        { "times apart", rate, { true, 120.0f, 70.0f, 40.0f, 50.0f }, { true, 700.0f, 60.0f, 65.0f, 30.0f }, {} },
        { "the second gliding to the first's time", rate, { true, 250.0f, 70.0f, 50.0f, 40.0f }, { true, 150.0f, 50.0f, 60.0f, 40.0f }, glideSecond },
        { "the first switching off and on", rate, { true, 200.0f, 90.0f, 50.0f, 40.0f }, { true, 200.0f, 50.0f, 60.0f, 40.0f }, switchFirst },
        { "short delays apart, chunks of the shorter", 8000.0, { true, 5.0f, 90.0f, 50.0f, 40.0f }, { true, 2.0f, 50.0f, 60.0f, 40.0f }, {} },
        { "delays of a few samples", 8000.0, { true, 1.0f, 90.0f, 50.0f, 40.0f }, { true, 1.0f, 50.0f, 60.0f, 40.0f }, {} },
    };

    constexpr int total = 32768, blockSize = 512;
    const std::array<std::vector<float>, 4> inputs { noise (total, 1u), noise (total, 2u), noise (total, 3u), noise (total, 4u) };

    for (const auto& c : cases)
    {
        Settings first = c.first, second = c.second;
        auto togetherFirst = makeDelay (first, c.sampleRate), togetherSecond = makeDelay (second, c.sampleRate);
        auto aloneFirst = makeDelay (first, c.sampleRate), aloneSecond = makeDelay (second, c.sampleRate);
        auto together = inputs, alone = inputs;

        for (int start = 0; start < total; start += blockSize)
        {
            if (c.change)
                c.change (first, second, start);

            for (auto* delay : { &togetherFirst, &aloneFirst })
                apply (*delay, first);
            for (auto* delay : { &togetherSecond, &aloneSecond })
                apply (*delay, second);

            DelayEffect::processTwo (togetherFirst, together[0].data() + start, together[1].data() + start, togetherSecond,
                                     together[2].data() + start, together[3].data() + start, blockSize);
            aloneFirst.process (alone[0].data() + start, alone[1].data() + start, blockSize);
            aloneSecond.process (alone[2].data() + start, alone[3].data() + start, blockSize);
        }

        for (size_t channel = 0; channel < together.size(); ++channel)
            EXPECT_TRUE (together[channel] == alone[channel]) << c.name << ", channel " << channel;
    }
}

TEST (DelayEffect, RunsWithoutAllocating)
{
    auto delay = makeDelay ({ true, 300.0f, 60, 50, 40 });
    auto left = noise (512), right = noise (512, 7u);
    testsupport::ScopedAllocationCount count;
    for (int block = 0; block < 300; ++block)
    {
        delay.settings.on = block % 100 < 80;
        delay.settings.delayTimeMs = block < 150 ? 300.0f : 20.0f;
        delay.settings.mixPercent = (float) (block % 7) * 10.0f;
        delay.process (left.data(), right.data(), 512);
        if (block == 200)
            delay.reset();
    }
    EXPECT_EQ (count.allocations(), 0);
}
