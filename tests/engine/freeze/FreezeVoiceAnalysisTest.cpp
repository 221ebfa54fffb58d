#include <gtest/gtest.h>

#include "FreezeVoiceFixture.h"
#include "engine/freeze/UnitHash.h"

#include <cmath>
#include <limits>

using namespace voicetest;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

float wrap (float phase)
{
    return phase - 2.0f * pi * std::round (phase / (2.0f * pi));
}

/** Index of the partial with the largest magnitude among those the last analysis found. */
int loudestPartial (const SpectralScratch& s)
{
    int best = 0;
    for (int i = 1; i < s.peakCount; ++i)
        if (s.powers[(size_t) s.peakBins[(size_t) i]] > s.powers[(size_t) s.peakBins[(size_t) best]])
            best = i;
    return best;
}
} // namespace

TEST (FreezeVoiceAnalysis, LargestOrderFollowsTheSampleRate)
{
    struct Case { double rate; int order; };
    const Case cases[] = { { 22050.0, 13 }, { 44100.0, 14 }, { 48000.0, 14 }, { 96000.0, 15 },
                           { 0.0, 14 }, { 8000.0, 11 }, { 192000.0, 15 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        VoiceFixture f (c.rate, 1000);
        const int n = 1 << c.order;

        EXPECT_EQ (f.voice.maxOrder, c.order);
        EXPECT_EQ (f.voice.fftSize, n);
        EXPECT_EQ (f.voice.hop, n / 2);
        EXPECT_EQ (f.voice.quarter, n / 4);
        EXPECT_EQ (f.scratch.getOrder(), c.order);
        EXPECT_NE (f.scratch.getFft (c.order), nullptr);
        EXPECT_EQ (f.voice.ringMask + 1, juce::nextPowerOfTwo (1000 + n));
        EXPECT_EQ (f.voice.sampleRate, c.rate > 0 ? c.rate : 44100.0);
    }
}

TEST (FreezeVoiceAnalysis, FindsTheTrueFrequencyOfASineAndAdvancesItsPhase)
{
    // 1 kHz at 44.1 kHz with N = 16384 lies at 371.52 bins: the peak bin is 372.
    VoiceFixture f (44100.0);
    f.load (44100, sine (1000.0, 44100.0));
    ASSERT_TRUE (f.start());

    const auto& s = f.scratch;
    const float expected = 1000.0f * 16384.0f / 44100.0f;
    const int first = loudestPartial (s);

    EXPECT_EQ (s.peakBins[(size_t) first], 372);
    EXPECT_NEAR (s.frequencies[(size_t) first], expected, 0.01f);
    EXPECT_NEAR (f.voice.fundamental, expected, 0.01f);
    const float firstPhase = s.phases[(size_t) first];

    // The next frame continues the partial's phase by ω × hop = π × f (plus at most 0.08 π of jitter).
    f.voice.renderFrame (true);
    const int next = loudestPartial (s);
    ASSERT_EQ (s.peakBins[(size_t) next], 372);
    EXPECT_GE (s.matches[(size_t) next], 0);

    const float drift = wrap (s.phases[(size_t) next] - firstPhase - pi * s.frequencies[(size_t) next]);
    EXPECT_LE (std::abs (drift), 0.08f * pi + 1.0e-3f);
}

TEST (FreezeVoiceAnalysis, TracksPartialsThatMoveUpToTwoBins)
{
    // One partial in the previous frame at bin 100 (phase 0.5); the new frame has one peak elsewhere.
    struct Case { std::vector<int> previous; int now; int expectedMatch; };
    const Case cases[] = { { { 100 }, 102, 0 }, { { 100 }, 98, 0 }, { { 100 }, 103, -1 }, { { 100 }, 97, -1 },
                           { { 100, 103 }, 102, 1 }, { { 99, 103 }, 101, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.now);
        VoiceFixture f (48000.0);
        auto& v = f.voice;
        v.scratch = &f.scratch;
        v.frameIndex = 5;
        v.prevPeakCount[0] = (int) c.previous.size();

        for (size_t i = 0; i < c.previous.size(); ++i)
        {
            v.prevPeakBins[0][i] = c.previous[i];
            v.prevPhases[0][i] = 0.5f + (float) i;
        }

        // A peak whose true frequency is its bin: the later window is advanced by exactly π/2 × k.
        const int n = v.fftSize / 2;
        std::vector<std::complex<float>> x ((size_t) n + 1), y ((size_t) n + 1);
        const std::complex<float> analysed = std::polar (1.0f, -1.0f);
        x[(size_t) c.now] = analysed;
        x[(size_t) c.now - 1] = x[(size_t) c.now + 1] = 0.3f * analysed;
        for (size_t k = 0; k < x.size(); ++k)
            y[k] = x[k] * std::polar (1.0f, 0.5f * pi * (float) (k % 4));

        v.analyseSpectrum (0, x.data(), y.data());

        const auto& s = f.scratch;
        ASSERT_EQ (s.peakCount, 1);
        EXPECT_EQ (s.matches[0], c.expectedMatch);
        EXPECT_NEAR (s.frequencies[0], (float) c.now, 1.0e-3f);

        // A tracked partial continues its own phase, a new one starts from the analysed phase.
        const float advance = (c.now & 1) != 0 ? pi : 0.0f;
        const float start = c.expectedMatch >= 0 ? 0.5f + (float) c.expectedMatch : -1.0f;
        EXPECT_LE (std::abs (wrap (s.phases[0] - start - advance)), 0.08f * pi + 1.0e-3f);
    }
}

TEST (FreezeVoiceAnalysis, RefusesToStartWithoutWhatItNeeds)
{
    struct Case { const char* what; std::function<void (FreezeVoice&)> spoil; };
    const Case cases[] = {
        { "too short", [] (FreezeVoice& v) { v.sourceLength = v.fftSize + v.quarter - 1; } },
        { "no source", [] (FreezeVoice& v) { v.source = nullptr; } },
        { "order below 11", [] (FreezeVoice& v) { v.setOrder (10); } },
        { "order above the voice's", [] (FreezeVoice& v) { v.setOrder (v.maxOrder + 1); } },
        { "length beyond the buffer", [] (FreezeVoice& v) { v.sourceOffset = 100; } },
        { "no scratch", [] (FreezeVoice& v) { v.audioScratch = nullptr; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VoiceFixture f (48000.0);
        f.load (48000, sine (440.0, 48000.0));
        c.spoil (f.voice);

        EXPECT_FALSE (f.start());
        EXPECT_FALSE (f.voice.active.load());
        EXPECT_EQ (f.voice.lock.getHolder(), VoiceLock::Holder::none);
        EXPECT_EQ (f.voice.givenSeed, 0u);
    }
}

TEST (FreezeVoiceAnalysis, FlattenWindowLevelsASwell)
{
    // A 1 kHz tone whose level moves linearly in dB across one window, flattened towards the level at
    // the reference sample; the gain is limited to 0.001-16.
    struct Case { float startDb, endDb; int reference; };
    const Case cases[] = { { -40.0f, 0.0f, 0 }, { -40.0f, 0.0f, 8192 }, { -60.0f, 0.0f, 8192 }, { 0.0f, -30.0f, 8192 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.startDb << " to " << c.endDb << " dB, reference " << c.reference);
        VoiceFixture f (48000.0);
        const int n = f.voice.fftSize;
        f.load (n + n / 4, [&] (int, int i)
        {
            const float db = c.startDb + (c.endDb - c.startDb) * (float) std::min (i, n) / (float) n;
            return std::pow (10.0f, db / 20.0f) * (float) std::sin (twoPi * 1000.0 * i / 48000.0);
        });
        f.voice.scratch = &f.scratch;

        std::vector<float> out ((size_t) n);
        const float reference = f.voice.flattenWindow (0, 0, out.data(), c.reference);
        const float referenceDb = (float) toDb (reference * std::sqrt (2.0f));
        // The level at the first sample is the first block's; elsewhere levels are interpolated.
        const float at = c.reference == 0 ? 512.0f : (float) c.reference;
        EXPECT_NEAR (referenceDb, c.startDb + (c.endDb - c.startDb) * at / (float) n, 0.5);

        for (int block = 1; block < 15; ++block)
        {
            const double level = rms (out, (size_t) block * 1024, (size_t) (block + 1) * 1024);
            const double inputDb = c.startDb + (c.endDb - c.startDb) * (block + 0.5) / 16.0;
            const double reachable = std::clamp (toDb (reference * std::sqrt (2.0)) - inputDb, -60.0, toDb (16.0));
            EXPECT_NEAR (toDb (level * std::sqrt (2.0)), inputDb + reachable, 1.0) << "block " << block;
        }
    }
}

TEST (FreezeVoiceAnalysis, FirstFrameIsTheInputItself)
{
    // The first hop of the tail continues the captured audio at the hand-over without a seam.
    VoiceFixture f (48000.0);
    f.load (48000, sine (440.0, 48000.0));
    ASSERT_TRUE (f.start (1, 1000.0));

    const auto tail = f.render (f.voice.hop);
    float worst = 0.0f;

    for (int j = 0; j < f.voice.hop; ++j)
        worst = std::max (worst, std::abs (tail[(size_t) j] - f.voice.sourceBuffer.getSample (0, 1000 + j)));

    EXPECT_LT (worst, 0.01f);
}

TEST (FreezeVoiceAnalysis, NonFiniteCapturedSamplesCountAsSilence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    VoiceFixture f (48000.0);
    f.load (96000, [&] (int c, int i)
    {
        if (i % 997 == 0) return nan;
        if (i % 1499 == 0) return c == 0 ? inf : -inf;
        return 0.5f * (float) std::sin (twoPi * 440.0 * i / 48000.0);
    });
    ASSERT_TRUE (f.start());

    std::vector<float> left, right;
    f.renderStereo (48000 * 4, left, right);

    for (const auto* channel : { &left, &right })
    {
        for (float x : *channel)
            ASSERT_TRUE (std::isfinite (x));

        EXPECT_NEAR (toDb (rms (*channel, 48000 * 3, 48000 * 4)), toDb (0.5 / std::sqrt (2.0)), 1.0);
    }
}

TEST (FreezeVoiceAnalysis, HugeFiniteSourcesGiveAFiniteTail)
{
    // A stored freeze is not the processor's input and may hold any finite value: squared and summed over a
    // window, such samples overflow to infinity unless the analysis holds them first. With every partial
    // effect on, each path from a partial's frequency to a bin runs.
    struct Case { const char* name; float (*sample) (int channel, int index); };
    const Case cases[] = {
        { "1e19 noise", [] (int c, int i) { return 1.0e19f * (float) (((i * 7919 + c * 104729) % 2001) - 1000) / 1000.0f; } },
        { "1e30 square", [] (int, int i) { return (i / 50) % 2 == 0 ? 1.0e30f : -1.0e30f; } },
        { "largest floats", [] (int c, int i) { return (i + c) % 2 == 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoiceFixture f (48000.0);
        f.load (96000, c.sample);
        for (auto* effect : { &f.voice.beats, &f.voice.sparkle, &f.voice.snap, &f.voice.darken, &f.voice.stretch })
            effect->store (0.7f);
        ASSERT_TRUE (f.start());

        std::vector<float> left, right;
        f.renderStereo (48000, left, right);

        for (const auto* channel : { &left, &right })
        {
            for (float x : *channel)
                ASSERT_TRUE (std::isfinite (x));

            EXPECT_GT (rms (*channel), 1.0) << "the freeze still sounds";
        }
    }
}

TEST (FreezeVoiceAnalysis, PartialsOfAnOverflowedSpectrumAreLeftOut)
{
    // A spectrum with infinite and NaN bins (whatever got into it) must never make a bin index from a
    // frequency that is not a number: such partials are left out, at their peak bins, not rebuilt. (An
    // infinite loudest bin lifts the peak threshold beyond every ordinary partial.)
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    VoiceFixture f (48000.0);
    auto& v = f.voice;
    v.scratch = &f.scratch;
    v.frameIndex = 5; // past the first frame: the partials' regions are cleared and rebuilt

    const int n = v.fftSize / 2;
    std::vector<std::complex<float>> x ((size_t) n + 1), y ((size_t) n + 1);
    x[200] = { inf, 0.0f };
    x[400] = { nan, 1.0f };
    x[299] = x[301] = 0.3f;
    x[300] = 1.0f;
    x[600] = { inf, -inf };
    for (size_t k = 0; k < x.size(); ++k)
        y[k] = x[k] * std::polar (1.0f, 0.5f * pi * (float) (k % 4));

    v.analyseSpectrum (0, x.data(), y.data());

    const auto& s = f.scratch;
    ASSERT_GE (s.peakCount, 1);

    for (int i = 0; i < s.peakCount; ++i)
    {
        const auto index = (size_t) i;
        const int bin = s.peakBins[index];
        ASSERT_TRUE (std::isfinite (s.frequencies[index])) << bin;
        EXPECT_NEAR (s.frequencies[index], (float) bin, 2.0f);

        EXPECT_EQ (s.amplitudes[index], 0.0f) << bin;
    }
}

TEST (FreezeVoiceAnalysis, UnitHashNeverChanges)
{
    // Saved freezes keep their seeds: a different hash would change how every one of them sounds.
    EXPECT_EQ (unitHash (1u), 0.5373649597167969f);
    EXPECT_EQ (unitHash (0x12345678u), 0.9027799367904663f);
    EXPECT_EQ (unitHash (0xFFFFFFFFu), 0.4082380533218384f);

    double sum = 0;
    for (std::uint32_t i = 0; i < 100000; ++i)
    {
        const float u = unitHash (i);
        ASSERT_GE (u, 0.0f);
        ASSERT_LT (u, 1.0f);
        sum += u;
    }

    EXPECT_NEAR (sum / 100000.0, 0.5, 0.01);
}
