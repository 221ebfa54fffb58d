#include <gtest/gtest.h>

#include "params/PitchFollower.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

/** Feeds a signal block by block (512 samples unless told) and collects every note event with its absolute sample. */
struct Run
{
    std::vector<std::pair<int, float>> events; // absolute sample, note
    std::vector<float> output;
};

Run feed (fxmod::PitchFollower& follower, const std::vector<float>& signal, bool active = true, float low = 36.0f,
          float high = 84.0f, float smoothMs = 50.0f, int block = 512)
{
    Run run;
    run.output.resize (signal.size());

    for (size_t start = 0; start < signal.size(); start += (size_t) block)
    {
        const int n = (int) std::min<size_t> ((size_t) block, signal.size() - start);
        follower.process (signal.data() + start, signal.data() + start, run.output.data() + start, n, low, high, smoothMs, active);

        for (int e = 0; e < follower.getEventCount(); ++e)
            run.events.push_back ({ (int) start + follower.getEvents()[e].sample, follower.getEvents()[e].note });
    }

    return run;
}

std::vector<float> sine (double frequency, double sampleRate, double seconds, float amplitude = 0.5f)
{
    std::vector<float> out ((size_t) (seconds * sampleRate));
    for (size_t s = 0; s < out.size(); ++s)
        out[s] = amplitude * (float) std::sin (2.0 * pi * frequency * (double) s / sampleRate);
    return out;
}

std::unique_ptr<fxmod::PitchFollower> prepared (double sampleRate)
{
    auto follower = std::make_unique<fxmod::PitchFollower>();
    follower->prepare (sampleRate);
    return follower;
}
} // namespace

TEST (PitchFollower, AnalysisFiguresFollowTheSampleRate)
{
    struct Case { double rate; int decimation; double analysisRate; float cutoff; int maxLag, minLag, window, hop; };
    const Case cases[] = {
        { 44100.0, 4, 11025.0, 3858.75f, 276, 5, 552, 110 },
        { 48000.0, 4, 12000.0, 4200.0f, 300, 6, 600, 120 },
        { 96000.0, 8, 12000.0, 4200.0f, 300, 6, 600, 120 },
        { 8000.0, 1, 8000.0, 2800.0f, 200, 4, 400, 80 },
        { 192000.0, 17, 192000.0 / 17.0, (float) (0.35 * 192000.0 / 17.0), 283, 5, 566, 112 },
    };

    for (const auto& c : cases)
    {
        fxmod::PitchFollower follower;
        follower.prepare (c.rate);
        EXPECT_EQ (follower.getDecimation(), c.decimation) << c.rate;
        EXPECT_DOUBLE_EQ (follower.getAnalysisRate(), c.analysisRate) << c.rate;
        EXPECT_FLOAT_EQ (follower.getLowpassCutoffHz(), c.cutoff) << c.rate;
        EXPECT_EQ (follower.getMaxLag(), c.maxLag) << c.rate;
        EXPECT_EQ (follower.getMinLag(), c.minLag) << c.rate;
        EXPECT_EQ (follower.getWindowSize(), c.window) << c.rate;
        EXPECT_EQ (follower.getHopSize(), c.hop) << c.rate;
    }
}

TEST (PitchFollower, A440ToneGivesNote69AndSourceValue0_6875)
{
    const auto owned = prepared (44100.0);
    auto& follower = *owned;
    const auto run = feed (follower, sine (440.0, 44100.0, 0.6));

    // One event per hop of 440 input samples; the first detections once the ring holds 828 decimated samples.
    ASSERT_GT (run.events.size(), 50u);
    EXPECT_EQ (run.events[1].first - run.events[0].first, 440);

    int detected = 0;
    for (const auto& [sample, note] : run.events)
    {
        if (sample < 828 * 4)
        {
            EXPECT_EQ (note, -1.0f) << sample;
            continue;
        }

        EXPECT_NEAR (note, 69.0f, 0.05f) << sample;
        ++detected;
    }

    EXPECT_GT (detected, 40);
    EXPECT_NEAR (follower.getDisplayNote(), 69.0f, 0.05f);
    EXPECT_NEAR (run.output.back(), 0.6875f, 2.0e-3f); // (69 - 36) / (84 - 36), after ten time constants
}

TEST (PitchFollower, NoteMapping)
{
    struct Case { float low, high, expected; };
    const Case cases[] = {
        { 36.0f, 84.0f, 0.6875f },
        { 84.0f, 36.0f, 0.3125f }, // reversed: higher notes give lower values
        { 60.0f, 60.0f, 1.0f },    // a switch: on at or above the note
        { 80.0f, 80.0f, 0.0f },
        { 12.0f, 60.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        const auto owned = prepared (44100.0);
        auto& follower = *owned;
        const auto run = feed (follower, sine (440.0, 44100.0, 0.6), true, c.low, c.high, 0.0f);
        EXPECT_NEAR (run.output.back(), c.expected, 2.0e-3f) << c.low << " " << c.high;
    }
}

TEST (PitchFollower, AGlideProducesRisingNoteEvents)
{
    const double sampleRate = 48000.0;
    std::vector<float> glide ((size_t) sampleRate);
    double phase = 0.0;

    for (size_t s = 0; s < glide.size(); ++s)
    {
        const double frequency = 220.0 * std::pow (2.0, (double) s / sampleRate); // one octave per second
        phase += 2.0 * pi * frequency / sampleRate;
        glide[s] = 0.4f * (float) std::sin (phase);
    }

    const auto owned = prepared (sampleRate);
    auto& follower = *owned;
    const auto run = feed (follower, glide);

    std::vector<std::pair<int, float>> found;
    for (const auto& e : run.events)
        if (e.second >= 0.0f)
            found.push_back (e);

    ASSERT_GT (found.size(), 60u);

    for (size_t i = 0; i < found.size(); ++i)
    {
        // The analysis span ends at the event's sample and covers about 75 ms: the note found lies
        // between the pitch at the start of the span and the pitch at its end.
        const double end = found[i].first / sampleRate;
        const double noteAtEnd = 57.0 + 12.0 * end;
        EXPECT_LT (found[i].second, noteAtEnd + 0.1) << end;
        EXPECT_GT (found[i].second, noteAtEnd - 1.2) << end;

        if (i > 0)
        {
            EXPECT_GT (found[i].second, found[i - 1].second);
        }
    }
}

TEST (PitchFollower, QuietChangingOrInactiveInputIsNotDetected)
{
    // Below -55 dB: every event says no pitch, and the source holds where the last note put it.
    {
        const auto owned = prepared (44100.0);
        auto& follower = *owned;
        feed (follower, sine (440.0, 44100.0, 0.3));
        const auto run = feed (follower, sine (440.0, 44100.0, 0.5, 0.001f));
        for (const auto& e : run.events)
        {
            if (e.first >= 828 * 4) // once the loud note has left the analysis span
            {
                ASSERT_EQ (e.second, -1.0f) << e.first;
            }
        }
        EXPECT_NEAR (run.output.back(), 0.6875f, 2.0e-3f); // still the last note's value
        EXPECT_NEAR (follower.getNote(), 69.0f, 0.05f);
    }

    // A note decaying by more than half its energy across the analysis span (about 75 ms).
    {
        const auto owned = prepared (44100.0);
        auto& follower = *owned;
        auto decaying = sine (440.0, 44100.0, 0.5);
        for (size_t s = 0; s < decaying.size(); ++s)
            decaying[s] *= (float) std::exp (-12.0 * (double) s / 44100.0);
        const auto run = feed (follower, decaying);
        EXPECT_FALSE (run.events.empty());
        for (const auto& e : run.events)
            ASSERT_EQ (e.second, -1.0f);
    }

    // Inactive: the follower collects input but makes no analysis and no events.
    {
        const auto owned = prepared (44100.0);
        auto& follower = *owned;
        const auto run = feed (follower, sine (440.0, 44100.0, 0.3), false);
        EXPECT_TRUE (run.events.empty());
        EXPECT_EQ (follower.getDetectionCount(), 0);
    }
}

TEST (PitchFollower, ANonFiniteSampleRestartsTheHistory)
{
    const auto owned = prepared (44100.0);
    auto& follower = *owned;
    auto signal = sine (440.0, 44100.0, 0.3);
    signal[5000] = std::nanf ("");
    feed (follower, signal);

    const int before = follower.getDetectionCount();
    const auto run = feed (follower, sine (440.0, 44100.0, 0.3));
    EXPECT_GT (follower.getDetectionCount(), before + 10);
    EXPECT_NEAR (follower.getNote(), 69.0f, 0.05f);

    for (float v : run.output)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (PitchFollower, UnpreparedFollowerMakesNoAnalysis)
{
    fxmod::PitchFollower follower; // the work arrays are sized by prepare
    const auto run = feed (follower, sine (440.0, 44100.0, 0.3));
    EXPECT_FALSE (run.events.empty());
    for (const auto& e : run.events)
        ASSERT_EQ (e.second, -1.0f);
}

TEST (PitchFollower, EveryBlockSizeGivesTheSameValuesAndEvents)
{
    // A block is filtered a stretch at a time, then decimated, analysed and smoothed; a stretch holding a
    // sample that is not a number is done sample by sample. How the host cuts the input must change nothing:
    // a gliding tone with a rest, a NaN and an overload, in blocks that do and do not line up with the
    // decimation, the hop and the stretches.
    auto signal = sine (220.0, 48000.0, 1.5);
    for (size_t s = 0; s < signal.size(); ++s)
        signal[s] = s >= 20000 && s < 26000 ? 0.0f : 0.5f * (float) std::sin (2.0 * pi * (220.0 + 0.004 * (double) s) * (double) s / 48000.0);
    signal[30001] = std::nanf ("");
    signal[50000] = 1.0e30f;

    for (const bool active : { true, false })
    {
        fxmod::PitchFollower reference;
        reference.prepare (48000.0);
        const auto expected = feed (reference, signal, active, 36.0f, 84.0f, 20.0f, 1);
        EXPECT_EQ (expected.events.empty(), ! active);

        for (const int block : { 3, 32, 63, 64, 65, 512, 4096 })
        {
            fxmod::PitchFollower follower;
            follower.prepare (48000.0);
            const auto run = feed (follower, signal, active, 36.0f, 84.0f, 20.0f, block);
            EXPECT_TRUE (run.output == expected.output) << block << (active ? " active" : " resting");
            EXPECT_TRUE (run.events == expected.events) << block << (active ? " active" : " resting");
            EXPECT_EQ (follower.getDetectionCount(), reference.getDetectionCount()) << block;
        }
    }
}

TEST (PitchFollower, AFollowerActiveAgainFindsWhatOneActiveThroughoutFinds)
{
    // Inactive, the follower keeps its input unfiltered and its low-passes catch up when it is active
    // again: after a short rest from where they stopped, after a long one from rest over what was kept.
    // Every note it finds then must be the one a follower active all along finds at the same sample: a
    // gliding tone in noise, with a rest, a NaN or an overload inside the inactive span in some cases.
    struct Case
    {
        double rate;
        int block;
        double activeUntil, inactiveUntil; // seconds
        int badSample;                     // a sample set to badValue, or -1
        float badValue;
    };

    const Case cases[] = {
        { 48000.0, 512, 0.5, 0.53, -1, 0.0f }, // nothing kept is lost; the first analyses reach back before the rest
        { 48000.0, 512, 0.0, 2.5, -1, 0.0f },  // inactive from the start, much longer than is kept
        { 44100.0, 37, 0.3, 2.3, -1, 0.0f },
        { 96000.0, 4096, 0.2, 1.7, -1, 0.0f },
        { 192000.0, 512, 0.1, 1.2, -1, 0.0f },
        { 48000.0, 64, 0.4, 2.0, 60000, std::nanf ("") },
        { 48000.0, 512, 0.4, 2.0, 60000, 1.0e30f },
        { 48000.0, 100, 0.4, 0.6, 25000, 1.0e30f },
    };

    for (const auto& c : cases)
    {
        const size_t length = (size_t) (3.0 * c.rate);
        std::vector<float> signal (length);
        std::uint32_t noise = 12345;

        for (size_t s = 0; s < length; ++s)
        {
            noise = noise * 1664525u + 1013904223u;
            const double t = (double) s / c.rate;
            signal[s] = 0.4f * (float) std::sin (2.0 * pi * (180.0 + 40.0 * t) * t) + 0.02f * ((float) (noise >> 8) / 16777216.0f - 0.5f);
        }

        if (c.badSample >= 0)
            signal[(size_t) c.badSample] = c.badValue;

        const auto inactiveFrom = (size_t) (c.activeUntil * c.rate), activeFrom = (size_t) (c.inactiveUntil * c.rate);
        std::vector<std::pair<int, float>> expected, found;
        std::vector<float> out ((size_t) c.block);
        fxmod::PitchFollower reference, follower;
        reference.prepare (c.rate);
        follower.prepare (c.rate);
        size_t firstActiveAgain = length;

        for (size_t start = 0; start < length; start += (size_t) c.block)
        {
            const int n = (int) std::min<size_t> ((size_t) c.block, length - start);
            const float* in = signal.data() + start;
            const bool active = start < inactiveFrom || start >= activeFrom;

            if (active && start >= inactiveFrom)
                firstActiveAgain = std::min (firstActiveAgain, start);

            reference.process (in, in, out.data(), n, 36.0f, 84.0f, 20.0f, true);
            follower.process (in, in, out.data(), n, 36.0f, 84.0f, 20.0f, active);

            for (int e = 0; e < reference.getEventCount(); ++e)
                if (start >= firstActiveAgain)
                    expected.push_back ({ (int) start + reference.getEvents()[e].sample, reference.getEvents()[e].note });

            for (int e = 0; e < follower.getEventCount(); ++e)
                if (start >= firstActiveAgain)
                    found.push_back ({ (int) start + follower.getEvents()[e].sample, follower.getEvents()[e].note });
        }

        const auto notes = std::count_if (expected.begin(), expected.end(), [] (const auto& e) { return e.second > 0.0f; });
        EXPECT_GT (notes, 20) << c.rate << " " << c.block;
        EXPECT_TRUE (found == expected) << c.rate << " " << c.block << " " << c.activeUntil << "-" << c.inactiveUntil;
    }
}
