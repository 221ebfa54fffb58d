#include <gtest/gtest.h>

#include "FreezeVoiceFixture.h"

#include <cmath>
#include <cstring>

using namespace voicetest;

namespace
{
/** A tone with a little noise: many partials, as captured audio has. */
std::function<float (int, int)> toneWithNoise (double sampleRate)
{
    return [sampleRate] (int c, int i)
    {
        const auto noise = (float) (((std::uint32_t) i * 2654435761u + (std::uint32_t) c * 40503u) >> 8) / 16777216.0f - 0.5f;
        return 0.3f * (float) std::sin (twoPi * 220.0 * i / sampleRate) + 0.1f * noise;
    };
}

void setAllEffects (FreezeVoice& v, float value)
{
    v.beats = value;
    v.beatsAmp = value;
    v.sparkle = value;
    v.snap = value;
    v.darken = value;
    v.stretch = value;
}
} // namespace

TEST (FreezeVoiceTail, SteadySinePlaysOnAtItsLevelAndFrequency)
{
    // Left 440 Hz, right 660 Hz, 0.5 peak: over the whole DRIFT travel and after it, each channel keeps
    // its input level and its frequency.
    constexpr double rate = 48000.0;
    VoiceFixture f (rate);
    f.load ((int) (2.5 * rate), [] (int c, int i) { return 0.5f * (float) std::sin (twoPi * (c == 0 ? 440.0 : 660.0) * i / rate); });
    ASSERT_TRUE (f.start (77, 0.0));

    std::vector<float> left, right;
    f.renderStereo ((int) (40.0 * rate), left, right);
    const double inputDb = toDb (0.5 / std::sqrt (2.0));

    for (const double seconds : { 1.0, 10.0, 25.0, 38.0 })
    {
        SCOPED_TRACE (seconds);
        const auto from = (size_t) (seconds * rate);

        EXPECT_NEAR (toDb (rms (left, from, from + 32768)), inputDb, 1.0);
        EXPECT_NEAR (toDb (rms (right, from, from + 32768)), inputDb, 1.0);
        EXPECT_NEAR (strongestFrequency (left, from, 15, rate), 440.0, 0.5);
        EXPECT_NEAR (strongestFrequency (right, from, 15, rate), 660.0, 0.5);
    }

    EXPECT_FALSE (f.voice.travelling);
    EXPECT_EQ (f.voice.position, f.voice.travelEnd);
}

TEST (FreezeVoiceTail, SameSeedSameSoundOtherSeedOtherSound)
{
    constexpr double rate = 44100.0;
    const auto renderWith = [&] (std::uint32_t seed, float effects)
    {
        VoiceFixture f (rate);
        f.load ((int) (1.5 * rate), toneWithNoise (rate));
        setAllEffects (f.voice, effects);
        EXPECT_TRUE (f.start (seed, 2000.0));
        return f.render ((int) (3.0 * rate));
    };

    for (const float effects : { 0.0f, 0.7f })
    {
        SCOPED_TRACE (effects);
        const auto a = renderWith (1234, effects);
        const auto b = renderWith (1234, effects);
        const auto c = renderWith (1235, effects);

        EXPECT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0);
        EXPECT_NE (std::memcmp (a.data(), c.data(), a.size() * sizeof (float)), 0);
    }
}

TEST (FreezeVoiceTail, SilenceInSilenceOut)
{
    for (const float effects : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (effects);
        VoiceFixture f (48000.0);
        f.load (48000, [] (int, int) { return 0.0f; });
        setAllEffects (f.voice, effects);
        ASSERT_TRUE (f.start());

        std::vector<float> left, right;
        f.renderStereo (48000 * 3, left, right);

        for (const auto* channel : { &left, &right })
            for (float x : *channel)
                ASSERT_EQ (x, 0.0f);
    }
}

TEST (FreezeVoiceTail, DcOffsetDoesNotRaiseTheLevel)
{
    // The same tone with and without a large DC offset: the tail's tone must come out equally loud.
    constexpr double rate = 48000.0;
    const auto toneLevel = [&] (float offset)
    {
        VoiceFixture f (rate);
        f.load ((int) (2.0 * rate), [offset, rate] (int, int i) { return offset + 0.3f * (float) std::sin (twoPi * 1000.0 * i / rate); });
        EXPECT_TRUE (f.start());
        const auto tail = f.render ((int) (6.0 * rate));
        const auto power = powerSpectrum (tail, (size_t) (4.0 * rate), 15);
        return bandPower (power, 900.0, 1100.0, rate / 32768.0);
    };

    EXPECT_NEAR (10.0 * std::log10 (toneLevel (0.5f) / toneLevel (0.0f)), 0.0, 0.5);
}

TEST (FreezeVoiceTail, FreezeStartingInSilencePlaysWhatFollows)
{
    // The first window is silent, so the freeze has no reference level; as the position travels into
    // the tone, the tone must be heard at its own level rather than corrected to silence.
    constexpr double rate = 48000.0;
    VoiceFixture f (rate);
    f.load ((int) (2.5 * rate), [] (int, int i) { return i < 24000 ? 0.0f : 0.5f * (float) std::sin (twoPi * 440.0 * i / rate); });
    ASSERT_TRUE (f.start (5, 0.0));
    EXPECT_EQ (f.voice.refLevel[0], 0.0f);

    const auto tail = f.render ((int) (12.0 * rate));
    EXPECT_NEAR (toDb (rms (tail, (size_t) (10.0 * rate), (size_t) (11.0 * rate))), toDb (0.5 / std::sqrt (2.0)), 1.5);
    EXPECT_TRUE (f.voice.travelling);
}

TEST (FreezeVoiceTail, TravelHoldsWhereTheMaterialFadesOut)
{
    // A tone decaying by 40 dB over 2.5 s: the position stops once the level there is more than 18 dB
    // below the start, and the tail stays at the level of the start.
    constexpr double rate = 48000.0;
    const int length = (int) (2.5 * rate);
    VoiceFixture f (rate);
    f.load (length, [&] (int, int i)
    {
        return 0.5f * std::pow (10.0f, -2.0f * (float) i / (float) length) * (float) std::sin (twoPi * 440.0 * i / rate);
    });
    ASSERT_TRUE (f.start (9, 0.0));

    const auto tail = f.render ((int) (32.0 * rate));
    EXPECT_TRUE (f.voice.travelHeld);
    EXPECT_FALSE (f.voice.travelling);
    EXPECT_LT (f.voice.position, f.voice.travelEnd);

    const double positionDb = -40.0 * (f.voice.position + f.voice.fftSize / 2) / length;
    EXPECT_GT (positionDb, -26.0);
    EXPECT_LT (positionDb, -17.0);

    // Corrected back towards the start's level (by at most 18 dB).
    const double startDb = toDb (f.voice.refLevel[0] * std::sqrt (2.0));
    EXPECT_NEAR (toDb (rms (tail, (size_t) (30.0 * rate), (size_t) (31.0 * rate)) * std::sqrt (2.0)), startDb, 3.0);
}
