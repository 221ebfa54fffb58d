#include <gtest/gtest.h>

#include "FreezeVoiceFixture.h"

#include <cmath>

using namespace voicetest;

namespace
{
constexpr double rate = 48000.0;

/** Deterministic white noise in [-0.5, 0.5). */
float noiseAt (int c, int i)
{
    return (float) (((std::uint32_t) i * 2654435761u + (std::uint32_t) c * 40503u) >> 8) / 16777216.0f - 0.5f;
}

/** Renders frames until the tail is `seconds` long (frame by frame, without reading the ring). */
void renderUntil (FreezeVoice& v, double seconds)
{
    while ((double) v.frameIndex * v.hop / v.sampleRate < seconds)
    {
        v.ringRead.store (v.ringWrite.load());
        v.renderFrame (true);
    }
}

double cents (double f, double reference) { return 1200.0 * std::log2 (f / reference); }
} // namespace

TEST (FreezeVoiceEffects, AllOffLeavesEveryFramePlain)
{
    VoiceFixture f (rate);
    f.load ((int) rate, [] (int c, int i) { return noiseAt (c, i); });
    ASSERT_TRUE (f.start());

    for (int frame = 0; frame < 20; ++frame)
    {
        f.voice.ringRead.store (f.voice.ringWrite.load());
        f.voice.renderFrame (true);
        ASSERT_FALSE (f.voice.effectsActive);
    }
}

TEST (FreezeVoiceEffects, StretchMovesPartialsAroundTheFundamental)
{
    // Harmonics of 100 Hz with STRETCH +1: after the first second the partials sit at 100 × h^1.189.
    VoiceFixture f (rate);
    f.load ((int) (2.0 * rate), [] (int, int i)
    {
        float x = 0.0f;
        for (int h = 1; h <= 4; ++h)
            x += (0.3f / (float) h) * (float) std::sin (twoPi * 100.0 * h * i / rate);
        return x;
    });
    f.voice.stretch = 1.0f;
    ASSERT_TRUE (f.start());

    const auto tail = f.render ((int) (3.0 * rate));
    const auto from = (size_t) (2.0 * rate);
    const double exponent = std::exp2 (0.25);

    for (int h = 2; h <= 4; ++h)
    {
        SCOPED_TRACE (h);
        const double expected = 100.0 * std::pow ((double) h, exponent);
        EXPECT_NEAR (strongestFrequency (tail, from, 15, rate, expected - 15.0, expected + 15.0), expected, 1.0);
    }

    // The 400 Hz partial itself is gone: it moved to about 520 Hz.
    const auto power = powerSpectrum (tail, from, 15);
    const double binHz = rate / 32768.0;
    EXPECT_LT (bandPower (power, 395.0, 405.0, binHz), 1.0e-3 * bandPower (power, 515.0, 525.0, binHz));
}

TEST (FreezeVoiceEffects, BeatsTwinsAreDetunedWithinTheirRange)
{
    struct Case { float beats, amp; bool twins; };
    const Case cases[] = { { 1.0f, 1.0f, true }, { 0.5f, 1.0f, true }, { 1.0f, 0.0f, false }, { 0.0f, 1.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "BEATS " << c.beats << " AMP " << c.amp);
        VoiceFixture f (rate);
        f.load ((int) rate, [] (int ch, int i) { return noiseAt (ch, i); });
        f.voice.beats = c.beats;
        f.voice.beatsAmp = c.amp;
        ASSERT_TRUE (f.start());
        renderUntil (f.voice, 1.2);

        const auto& v = f.voice;
        const auto& s = f.scratch;

        if (! c.twins)
        {
            EXPECT_EQ (v.twinSin, 0.0f);
            EXPECT_EQ (v.beatsRate, 0.0f);
            continue;
        }

        // Twin and partial at equal level (cos and sin of π/4 × AMP after the first second).
        EXPECT_NEAR (v.twinSin, std::sin (0.25f * juce::MathConstants<float>::pi * c.amp), 1.0e-6f);
        EXPECT_NEAR (v.twinCos, std::cos (0.25f * juce::MathConstants<float>::pi * c.amp), 1.0e-6f);

        const double binHz = rate / v.fftSize;
        const double fullScaleHz = 6.0 * c.beats;
        int up = 0, down = 0, onWholeBins = 0;
        ASSERT_GT (s.peakCount, 100);

        for (int i = 0; i < s.peakCount; ++i)
        {
            const double detuneHz = s.twinDetunes[(size_t) i] * binHz;
            const float f0 = s.frequencies[(size_t) i];
            ASSERT_LE (std::abs (detuneHz), fullScaleHz + 1.0e-4);
            (detuneHz > 0 ? up : down) += 1;

            // At a whole bin the detune is 0.4-1.0 of full scale.
            if (std::abs (f0 - std::round (f0)) < 0.005f)
            {
                ++onWholeBins;
                EXPECT_GE (std::abs (detuneHz), 0.4 * fullScaleHz * 0.98);
            }
        }

        EXPECT_GT (up, s.peakCount / 4);
        EXPECT_GT (down, s.peakCount / 4);
        EXPECT_GT (onWholeBins, 0);
    }
}

TEST (FreezeVoiceEffects, DarkenDeepensOverTimeAndFallsBack)
{
    // DARKEN 1: 2.88 t nepers per octave in the first second, then 1.73 + 1.15 t up to 5.18 at 3 s;
    // turned off, the 1.73 part goes at once and the rest falls by 3.45 per second.
    VoiceFixture f (rate);
    f.load ((int) rate, [] (int c, int i) { return noiseAt (c, i); });
    f.voice.darken = 1.0f;
    ASSERT_TRUE (f.start());

    auto& v = f.voice;
    const double frameSeconds = v.hop / rate;
    const auto time = [&] { return (double) (v.frameIndex - 1) * frameSeconds; }; // of the frame just rendered

    struct Case { double seconds; double (*expected) (double); };
    const Case rising[] = { { 0.5, [] (double t) { return 2.88 * t; } },
                            { 2.0, [] (double t) { return 1.73 + 1.15 * t; } },
                            { 4.0, [] (double) { return 5.18; } } };

    for (const auto& c : rising)
    {
        renderUntil (v, c.seconds);
        SCOPED_TRACE (time());
        EXPECT_NEAR (v.darkenAmount, c.expected (time()), 1.15 * frameSeconds + 0.02);
    }

    v.darken = 0.0f;
    const double offAt = time();
    renderUntil (v, offAt + 2.0 * frameSeconds);
    EXPECT_NEAR (v.darkenAmount, 3.45 - 3.45 * (time() - offAt - frameSeconds), 0.02);
    renderUntil (v, offAt + 2.0);
    EXPECT_EQ (v.darkenAmount, 0.0f);
}

TEST (FreezeVoiceEffects, DarkenTiltsTheSpectrumUpToTheTopBin)
{
    // A 100 Hz tone over white noise: the tone is the base (the loudest partial), the noise above it is
    // tilted. (A much louder tone would leak through the synthesis window's side lobes above the tilted
    // noise; a much fainter one would lose the base to a noise peak.)
    const auto renderWith = [] (float darken)
    {
        VoiceFixture f (rate);
        f.load ((int) (2.0 * rate), [] (int c, int i) { return 0.1f * (float) std::sin (twoPi * 100.0 * i / rate) + 0.2f * noiseAt (c, i); });
        f.voice.darken = darken;
        EXPECT_TRUE (f.start());
        auto tail = f.render ((int) (6.0 * rate));
        EXPECT_NEAR (f.voice.darkenBase * rate / f.voice.fftSize, 100.0, 0.5);
        return tail;
    };

    const double binHz = rate / 32768.0;
    const auto from = (size_t) (5.0 * rate);

    // DARKEN 0.3 settles at 0.3 × 5.18 nepers per octave: the power falls by 8.69 × 1.554 dB per octave.
    // DARKEN changes only the levels of the partials and the residual, so the same freeze without it is
    // the reference that cancels the frozen noise's own uneven spectrum.
    const auto plain = powerSpectrum (renderWith (0.0f), from, 15);
    const auto tilted = powerSpectrum (renderWith (0.3f), from, 15);
    const auto change = [&] (double hz)
    {
        double sum = 0;
        int bins = 0;
        for (auto k = (size_t) (0.95 * hz / binHz); (double) k * binHz < 1.05 * hz; ++k, ++bins)
            sum += 10.0 * std::log10 (tilted[k] / plain[k]);
        return sum / bins;
    };

    EXPECT_NEAR (change (2000.0) - change (1000.0), -8.686 * 0.3 * 5.18, 1.0);
    EXPECT_NEAR (change (4000.0) - change (2000.0), -8.686 * 0.3 * 5.18, 1.0);

    // The tilt reaches the last bins below the Nyquist frequency too: nothing up there stays as loud as
    // the untilted noise.
    EXPECT_LT (bandPower (tilted, 23975.0, 23999.0, binHz), 1.0e-6 * bandPower (tilted, 900.0, 1100.0, binHz));

    // Full DARKEN leaves nothing near the top of the spectrum, right up to the last bins.
    const auto dark = powerSpectrum (renderWith (1.0f), from, 15);
    const double tone = bandPower (dark, 95.0, 105.0, binHz);
    EXPECT_LT (bandPower (dark, 23900.0, 23995.0, binHz), 1.0e-10 * tone);
    EXPECT_LT (bandPower (dark, 12000.0, 23995.0, binHz), 1.0e-10 * tone);
}

TEST (FreezeVoiceEffects, SnapPullsTowardsHarmonicsWithinItsRange)
{
    VoiceFixture f (rate);
    auto& v = f.voice;
    v.snapBase = 100.0f;
    v.fundamental = 100.0f;

    const double pullAt70 = 0.5 * (0.5 + 0.5 * std::cos (0.4 * juce::MathConstants<double>::pi));

    struct Case { double centsAbove3rd; float snap; double expectedCents; };
    const Case cases[] = {
        { 30.0, 1.0f, 15.0 },                       // full pull: half the distance
        { 30.0, 0.5f, 22.5 },                       // a quarter at half strength
        { -40.0, 1.0f, -20.0 },
        { 50.0, 1.0f, 25.0 },
        { 70.0, 1.0f, 70.0 * (1.0 - pullAt70) },   // fading pull between 50 and 100 cents
        { 120.0, 1.0f, 120.0 },                     // out of range
        { 30.0, 0.0f, 30.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.centsAbove3rd << " cents, SNAP " << c.snap);
        const auto f0 = (float) (300.0 * std::exp2 (c.centsAbove3rd / 1200.0));
        EXPECT_NEAR (cents (v.snapFrequency (f0, 1.0f, c.snap), 300.0), c.expectedCents, 0.5);
    }

    // Below half the base nothing is pulled; STRETCH alone maps h × F0 to F0 × h^k.
    EXPECT_EQ (v.snapFrequency (45.0f, 1.0f, 1.0f), 45.0f);
    EXPECT_NEAR (v.snapFrequency (400.0f, (float) std::exp2 (0.25), 0.0f), 100.0 * std::pow (4.0, std::exp2 (0.25)), 0.01);
}

TEST (FreezeVoiceEffects, SnapAttenuatesPartialsAwayFromHarmonics)
{
    VoiceFixture f (rate);
    auto& v = f.voice;
    auto& s = f.scratch;
    v.scratch = &s;
    v.snapBase = 50.0f;
    v.snapAmount = 1.0f;

    struct Case { double centsAbove3rd; double expectedDb; };
    const Case cases[] = { { 0.0, 0.0 }, { 10.0, 0.0 }, { 30.0, -11.81 }, { 50.0, -30.0 }, { 70.0, -30.0 }, { -70.0, -30.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.centsAbove3rd);
        s.peakCount = 1;
        s.frequencies[0] = (float) (150.0 * std::exp2 (c.centsAbove3rd / 1200.0));
        s.peakBins[0] = (int) std::round (s.frequencies[0]);
        s.amplitudes[0] = 1.0f;
        s.shifts[0] = 0.0f;
        std::vector<std::complex<float>> spectrum ((size_t) v.fftSize / 2 + 1);

        v.addPartials (spectrum.data(), true);
        EXPECT_NEAR (toDb (s.levels[0]), c.expectedDb, 0.05);
    }
}

TEST (FreezeVoiceEffects, SparkleFlickersWithoutChangingMeanPower)
{
    VoiceFixture f (rate);
    f.load ((int) rate, [] (int c, int i) { return noiseAt (c, i); });
    f.voice.sparkle = 1.0f;
    ASSERT_TRUE (f.start());
    renderUntil (f.voice, 1.0);

    const auto& v = f.voice;
    const auto& s = f.scratch;
    double powerSum = 0;
    double lowest = 0, highest = -100;
    long count = 0;

    while ((double) v.frameIndex * v.hop / rate < 12.0)
    {
        renderUntil (f.voice, (double) (v.frameIndex + 1) * v.hop / rate);

        for (int i = 0; i < s.peakCount; ++i)
        {
            if (s.amplitudes[(size_t) i] == 0.0f)
                continue;

            const double db = toDb (s.levels[(size_t) i]) + v.sparkleComp[0];
            lowest = std::min (lowest, db);
            highest = std::max (highest, db);
            powerSum += s.levels[(size_t) i] * s.levels[(size_t) i];
            ++count;
        }
    }

    // Each partial wanders between −24 and +8 dB (before the compensation), the mean power stays.
    EXPECT_GE (lowest, -24.0 - 1.0e-3);
    EXPECT_LT (lowest, -20.0);
    EXPECT_LE (highest, 8.0 + 1.0e-3);
    EXPECT_GT (highest, 6.0);
    EXPECT_NEAR (10.0 * std::log10 (powerSum / (double) count), 0.0, 1.0);
}
