#include <gtest/gtest.h>

#include "params/Lfo.h"
#include "params/ModulationParameters.h"

#include <cmath>
#include <vector>

using fxmod::LfoSettings;
using fxmod::LfoState;

namespace
{
constexpr double rate48k = 48000.0;

LfoState preparedLfo (double sampleRate = rate48k, int seed = 0)
{
    LfoState lfo;
    lfo.seed = seed;
    lfo.prepare (sampleRate);
    return lfo;
}

std::vector<float> render (LfoState& lfo, const LfoSettings& settings, int n, int triggerSample = -1,
                           bool resetPhases = false, fxmod::ModulatorTransport transport = {})
{
    std::vector<float> out ((size_t) n);
    lfo.renderBlock (out.data(), n, settings, triggerSample, resetPhases, transport);
    return out;
}

LfoSettings shapeSettings (int shape, float rateHz = 1.0f)
{
    LfoSettings s;
    s.shape = shape;
    s.rateHz = rateHz;
    s.smooth = 0.0f; // the shortest smoothing: 30 samples
    return s;
}

constexpr double pi = 3.141592653589793;
} // namespace

TEST (Lfo, NoiseHashGivesFixedValues)
{
    // The noise must never change between versions: presets rely on S&H and DRIFT sounding the same.
    struct Case { int seed; std::uint32_t cycle; std::uint32_t value24; };
    const Case cases[] = {
        { 0, 0u, 13079085u }, { 0, 1u, 8770946u }, { 1, 0u, 8836065u },
        { 3, 7u, 15141095u }, { 2, 0xFFFFFFFFu, 11982580u }, { 1, 123456789u, 316443u },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fxmod::lfoNoise (c.seed, c.cycle), (float) c.value24 / 16777216.0f) << c.seed << " " << c.cycle;
}

TEST (Lfo, ShapeValuesAtKnownPositions)
{
    const float noise0 = fxmod::lfoNoise (0, 0), noise1 = fxmod::lfoNoise (0, 1);

    struct Case { int shape; float q; float expected; };
    const Case cases[] = {
        { fxmod::shapeSine, 0.0f, 0.0f },         { fxmod::shapeSine, 0.25f, 0.5f },      { fxmod::shapeSine, 0.5f, 1.0f },
        { fxmod::shapeSine, 0.75f, 0.5f },
        { fxmod::shapeSaw, 0.0f, 0.0f },          { fxmod::shapeSaw, 0.25f, 0.25f },      { fxmod::shapeSaw, 0.75f, 0.75f },
        { fxmod::shapeSquare, 0.25f, 0.0f },      { fxmod::shapeSquare, 0.5f, 1.0f },     { fxmod::shapeSquare, 0.9f, 1.0f },
        { fxmod::shapeTriangle, 0.25f, 0.5f },    { fxmod::shapeTriangle, 0.5f, 1.0f },   { fxmod::shapeTriangle, 0.75f, 0.5f },
        { fxmod::shapeDrift, 0.0f, noise0 },      { fxmod::shapeDrift, 0.5f, 0.5f * (noise0 + noise1) },
        { fxmod::shapeBounce, 0.0f, 1.0f },       { fxmod::shapeBounce, 3.0f / 34.0f, 0.75f },
        { fxmod::shapeBounce, 3.0f / 17.0f, 0.0f }, { fxmod::shapeBounce, 0.3f, 0.49f },  { fxmod::shapeBounce, 1.0f, 0.0f },
        { fxmod::shapeStairs, 0.0f, 0.0f },       { fxmod::shapeStairs, 0.25f, 4.0f / 7.0f }, { fxmod::shapeStairs, 0.5f, 1.0f },
        { fxmod::shapeExp, 0.0f, 0.0f },          { fxmod::shapeExp, 0.5f, 0.119203f },   { fxmod::shapeExp, 1.0f, 1.0f },
        { fxmod::shapeLog, 0.0f, 0.0f },          { fxmod::shapeLog, 0.5f, 0.880797f },   { fxmod::shapeLog, 1.0f, 1.0f },
        { fxmod::shapeSampleAndHold, 0.3f, noise0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (fxmod::lfoShapeValue (c.shape, 2.0 * pi * c.q, c.q, 0u, 0), c.expected, 2.0e-5)
            << fxmod::lfoShapeNames[c.shape] << " at " << c.q;
}

TEST (Lfo, SineRunsThroughItsCycleWithTheShortestSmoothing)
{
    auto lfo = preparedLfo();
    const auto out = render (lfo, shapeSettings (fxmod::shapeSine), 48000);

    // The output lags the phase by one sample plus half the 30-sample smoothing ramp.
    EXPECT_NEAR (out[24000], 1.0f, 1.0e-4f);
    EXPECT_NEAR (out[12016], 0.5f, 2.0e-3f);
    EXPECT_NEAR (out[36016], 0.5f, 2.0e-3f);
    EXPECT_NEAR (lfo.phase, 0.0, 1.0e-9);
    EXPECT_EQ (lfo.cycle, 1.0);
}

TEST (Lfo, SkewMovesTheMidpointExceptForChaosAndSampleAndHold)
{
    struct Case { float skew; double crossingSeconds; };
    const Case cases[] = { { 0.25f, 0.25 }, { 0.0f, 0.02 }, { 1.0f, 0.98 } };

    for (const auto& c : cases)
    {
        auto lfo = preparedLfo();
        auto settings = shapeSettings (fxmod::shapeSquare);
        settings.skew = c.skew;
        const auto out = render (lfo, settings, 48000);

        int firstHigh = -1;
        for (int s = 0; s < (int) out.size() && firstHigh < 0; ++s)
            if (out[(size_t) s] > 0.5f)
                firstHigh = s;

        EXPECT_NEAR (firstHigh / rate48k, c.crossingSeconds, 0.001) << "skew " << c.skew;
    }

    for (int shape : { fxmod::shapeSampleAndHold, fxmod::shapeChaos })
    {
        auto plain = preparedLfo(), skewed = preparedLfo();
        auto settings = shapeSettings (shape, 7.0f);
        const auto a = render (plain, settings, 20000);
        settings.skew = 0.2f;
        const auto b = render (skewed, settings, 20000);
        EXPECT_EQ (a, b) << fxmod::lfoShapeNames[shape];
    }
}

TEST (Lfo, SmoothingLengthIsCountedInSamples)
{
    // SQUARE at 1 Hz jumps once at half a cycle; the ramp takes 30 samples at Smooth 0 and 576 at Smooth 1,
    // whatever the sample rate.
    for (double sampleRate : { 48000.0, 96000.0 })
    {
        for (const auto& [smooth, steps] : { std::pair { 0.0f, 30 }, std::pair { 1.0f, 576 } })
        {
            auto lfo = preparedLfo (sampleRate);
            auto settings = shapeSettings (fxmod::shapeSquare);
            settings.smooth = smooth;
            const auto out = render (lfo, settings, (int) sampleRate);

            int rising = 0;
            for (float v : out)
                if (v > 0.0f && v < 1.0f)
                    ++rising;

            EXPECT_EQ (rising, steps - 1) << sampleRate << " Hz, smooth " << smooth;
        }
    }
}

TEST (Lfo, RateGlidesOverATenthOfASecondUnlessATransportStartResetsIt)
{
    auto lfo = preparedLfo();
    auto settings = shapeSettings (fxmod::shapeSine, 1.0f);
    render (lfo, settings, 480);

    settings.rateHz = 10.0f;
    render (lfo, settings, 2400);
    EXPECT_NEAR (lfo.rate, 1.0f + 9.0f * 2400.0f / 4800.0f, 1.0e-3f); // half-way through the glide
    render (lfo, settings, 2400);
    EXPECT_FLOAT_EQ (lfo.rate, 10.0f);

    settings.rateHz = 2.0f;
    render (lfo, settings, 1, -1, true);
    EXPECT_FLOAT_EQ (lfo.rate, 2.0f);
}

TEST (Lfo, SyncedRateAndHostFollowing)
{
    auto lfo = preparedLfo();
    auto settings = shapeSettings (fxmod::shapeSaw);
    settings.sync = true;
    settings.division = 10; // "1/4": 4 cycles per bar
    ASSERT_STREQ (fxmod::lfoDivisionNames[settings.division], "1/4");

    render (lfo, settings, 480, -1, false, { 120.0, 0.0, false });
    EXPECT_FLOAT_EQ (lfo.rate, 2.0f); // 1/4 at 120 BPM: 2 Hz
    EXPECT_NEAR (lfo.phase, 0.02, 1.0e-9);

    // Playing: the phase is the host position's fraction of a cycle at every sample.
    const double position = 13.3;
    render (lfo, settings, 512, -1, false, { 120.0, position, true });
    const double lastPosition = position + 511.0 * 2.0 / rate48k;
    const double c = lastPosition * 4.0 * 0.25;
    EXPECT_NEAR (lfo.phase, c - std::floor (c), 1.0e-9);
    EXPECT_NEAR (lfo.hostPosition, position + 512.0 * 2.0 / rate48k, 1.0e-9);
}

TEST (Lfo, OneShotParksRunsOnceAndHolds)
{
    auto lfo = preparedLfo();
    auto settings = shapeSettings (fxmod::shapeSaw, 10.0f);
    settings.trigger = fxmod::triggerOneShot;

    auto parked = render (lfo, settings, 4800);
    EXPECT_TRUE (lfo.oneShotDone);
    EXPECT_FLOAT_EQ (parked.back(), 0.0f);

    render (lfo, settings, 4800, 0); // one 100 ms cycle, then hold
    EXPECT_TRUE (lfo.oneShotDone);
    EXPECT_DOUBLE_EQ (lfo.phase, 0.999999);
    render (lfo, settings, 480);
    const auto held = render (lfo, settings, 480);
    EXPECT_NEAR (held.front(), 0.999999f, 1.0e-5f);
    EXPECT_NEAR (held.back(), 0.999999f, 1.0e-5f);
    EXPECT_DOUBLE_EQ (lfo.phase, 0.999999);
}

TEST (Lfo, FadeDipsWithinAMillisecondThenGrowsOverFadeSeconds)
{
    auto lfo = preparedLfo();
    auto settings = shapeSettings (fxmod::shapeSquare, 5.0f);
    settings.bipolar = true;
    settings.fadeSeconds = 2.0f;
    settings.trigger = fxmod::triggerRetrig;
    render (lfo, settings, 4800);

    const auto out = render (lfo, settings, 48000, 0);
    EXPECT_FLOAT_EQ (out[48], 0.5f); // silent swing 1 ms after the trigger
    EXPECT_NEAR (lfo.fadeGain, (48000.0f - 48.0f) / 96000.0f, 1.0e-3f);

    float swing = 0.0f;
    for (size_t s = 47000; s < 48000; ++s)
        swing = std::max (swing, std::abs (out[s] - 0.5f));
    EXPECT_NEAR (swing, 0.25f, 0.01f); // half way through the fade, half the swing

    // Fade 0: a trigger leaves the gain alone.
    auto plain = preparedLfo();
    settings.fadeSeconds = 0.0f;
    render (plain, settings, 480);
    render (plain, settings, 480, 0);
    EXPECT_FLOAT_EQ (plain.fadeGain, 1.0f);
    EXPECT_EQ (plain.fadeState, 0);
}

TEST (Lfo, DepthRampsOverAMillisecondAndZeroDepthIsSilent)
{
    for (bool bipolar : { false, true })
    {
        auto lfo = preparedLfo();
        auto settings = shapeSettings (fxmod::shapeSquare, 3.0f);
        settings.bipolar = bipolar;
        render (lfo, settings, 48000);

        settings.depth = 0.0f;
        const auto out = render (lfo, settings, 4800);
        const float rest = bipolar ? 0.5f : 0.0f;
        EXPECT_NE (out[10], rest);
        for (size_t s = 48; s < out.size(); ++s)
            ASSERT_EQ (out[s], rest) << "bipolar " << bipolar << " at " << s;
    }
}

TEST (Lfo, ExtremeConditionsStayBoundedAndFinite)
{
    // CHAOS at a rate far too high for its step size: the integration blows up, restarts on the attractor,
    // and the per-sample work stays capped.
    {
        auto lfo = preparedLfo (1.0);
        const auto out = render (lfo, shapeSettings (fxmod::shapeChaos, 50.0f), 2000);
        for (float v : out)
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f);
        EXPECT_TRUE (std::isfinite (lfo.chaosX) && std::isfinite (lfo.chaosY) && std::isfinite (lfo.chaosZ));
    }

    // A host position far beyond 2^31 cycles: the cycle number for the noise wraps instead of overflowing.
    {
        auto lfo = preparedLfo();
        auto settings = shapeSettings (fxmod::shapeSampleAndHold);
        settings.sync = true;
        settings.division = 20; // "1/64": 64 cycles per bar, 16 per quarter note
        const double position = 1.0e12;
        const auto out = render (lfo, settings, 600, -1, false, { 120.0, position, true });
        const auto cycle = (std::uint32_t) (std::int64_t) (position * 16.0);
        EXPECT_FLOAT_EQ (out.back(), fxmod::lfoNoise (0, cycle));
    }
}

TEST (Lfo, AFreeRunningStretchGivesTheSameValuesAsTheSampleBySamplePath)
{
    // A FREE LFO with Fade 0 ignores FREEZE triggers, but a trigger inside a stretch of samples makes the
    // LFO work through that stretch sample by sample. A trigger in every 64-sample block therefore must not
    // change a single value; phase sums that wrap (a fast rate), a phase offset near a whole cycle and skew
    // are where a quicker path would slip.
    struct Case { int shape; float rateHz, phase, skew; };
    const Case cases[] = {
        { fxmod::shapeSine, 1.0f, 0.0f, 0.5f },          { fxmod::shapeSine, 3000.0f, 0.99f, 0.5f },
        { fxmod::shapeSaw, 21.0f, 0.5f, 0.3f },          { fxmod::shapeSquare, 700.0f, 0.25f, 0.5f },
        { fxmod::shapeTriangle, 13.0f, 0.0f, 0.8f },     { fxmod::shapeDrift, 400.0f, 0.7f, 0.5f },
        { fxmod::shapeBounce, 90.0f, 0.1f, 0.6f },       { fxmod::shapeStairs, 55.0f, 0.0f, 0.5f },
        { fxmod::shapeExp, 5.0f, 1.0f, 0.5f },           { fxmod::shapeSampleAndHold, 997.0f, 0.5f, 0.5f },
        { fxmod::shapeSaw, 12000.0f, 0.75f, 0.5f }, // a quarter cycle per sample: sums land on exactly 1
    };

    for (const auto& c : cases)
    {
        auto quiet = preparedLfo (rate48k, 2), triggered = preparedLfo (rate48k, 2);
        auto settings = shapeSettings (c.shape, c.rateHz);
        settings.phase = c.phase;
        settings.skew = c.skew;
        settings.bipolar = c.shape % 2 == 0;

        for (int block = 0; block < 150; ++block)
        {
            settings.depth = block < 75 ? 0.8f : 0.6f; // a depth ramp at block 75
            const auto a = render (quiet, settings, 64);
            const auto b = render (triggered, settings, 64, block % 64);
            ASSERT_EQ (a, b) << fxmod::lfoShapeNames[c.shape] << " at " << c.rateHz << " Hz, block " << block;
        }

        EXPECT_EQ (quiet.phase, triggered.phase);
        EXPECT_EQ (quiet.cycle, triggered.cycle);
    }
}

TEST (Lfo, SineIsWithinARoundingStepOfTheExactCurve)
{
    // Measured against the sine of the same float angle taken in double precision: a wrong term of the
    // series or a slip in folding the second half of the cycle shows up far above this bound.
    double worst = 0.0;
    for (int i = 0; i <= 20000; ++i)
    {
        const float a = (float) (2.0 * pi * i / 20000.0);
        const double exact = 0.5 * (1.0 + std::sin ((double) (a - 0.5f * 3.14159265f)));
        worst = std::max (worst, std::abs (fxmod::lfoShapeValue (fxmod::shapeSine, a, a / 6.2831855f, 0u, 0) - exact));
    }

    EXPECT_LT (worst, 1.5e-7);
}

TEST (Lfo, LfosRenderedTogetherGiveWhatEachGivesAlone)
{
    // The engine renders its LFOs as a group; each must come out exactly as it would on its own, whatever
    // the others do: different shapes and smoothing, bipolar, ONE SHOT and RETRIG with a trigger, a rate
    // glide, and a fifth LFO that falls outside the group of four.
    constexpr int count = 5;
    LfoSettings settings[count];
    settings[0] = shapeSettings (fxmod::shapeSine, 2.0f);
    settings[1] = shapeSettings (fxmod::shapeSquare, 31.0f);
    settings[1].smooth = 0.7f;
    settings[1].bipolar = true;
    settings[2] = shapeSettings (fxmod::shapeChaos, 9.0f);
    settings[2].trigger = fxmod::triggerRetrig;
    settings[2].fadeSeconds = 0.01f;
    settings[3] = shapeSettings (fxmod::shapeDrift, 300.0f);
    settings[3].trigger = fxmod::triggerOneShot;
    settings[3].skew = 0.2f;
    settings[4] = shapeSettings (fxmod::shapeStairs, 17.0f);

    std::vector<LfoState> alone, together;
    for (int k = 0; k < count; ++k)
    {
        alone.push_back (preparedLfo (rate48k, k));
        together.push_back (preparedLfo (rate48k, k));
    }

    for (int block = 0; block < 60; ++block)
    {
        const int n = block % 3 == 0 ? 200 : 64; // chunks that end inside a block too
        const int trigger = block % 7 == 3 ? 37 : -1;
        settings[0].rateHz = block < 30 ? 2.0f : 40.0f; // a rate glide from block 30
        settings[1].depth = block % 10 < 5 ? 1.0f : 0.4f;

        std::vector<std::vector<float>> expected, actual (count, std::vector<float> ((size_t) n));
        float* out[count];

        for (int k = 0; k < count; ++k)
        {
            expected.push_back (render (alone[(size_t) k], settings[k], n, trigger, block == 20));
            out[k] = actual[(size_t) k].data();
        }

        LfoState::renderBlocks (together.data(), out, count, n, settings, trigger, block == 20, {});

        for (int k = 0; k < count; ++k)
            ASSERT_EQ (expected[(size_t) k], actual[(size_t) k]) << "LFO " << k << ", block " << block;
    }
}
