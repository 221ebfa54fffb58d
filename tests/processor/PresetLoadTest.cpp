// A preset load as a musician hears it: loaded from its file through the preset manager while the processor
// plays, changing the sound the way the preset-change setting says.

#include <gtest/gtest.h>

#include "../persistence/PresetTestSupport.h"
#include "support/ProcessorInternals.h"
#include "support/Spectrum.h"

#include <cmath>
#include <functional>
#include <memory>

using presettest::PresetRig;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int latency = 239; // the limiter's look-ahead at 48 kHz; it delays even when switched off
constexpr double pi = 3.14159265358979323846;

float tone (int i, float amplitude = 0.5f) { return amplitude * (float) std::sin (2.0 * pi * 1000.0 * i / rate); }

float noiseBurst (int i)
{
    if (i >= 4800)
        return 0.0f;
    const uint32_t h = (uint32_t) i * 2654435761u;
    return 0.5f * ((float) (h >> 8) / 8388608.0f - 1.0f);
}

/** A processor with the given presets on disk, the first of them loaded and the processor prepared afresh,
    so that every rig built the same way plays exactly the same. */
std::unique_ptr<PresetRig> rigWith (std::initializer_list<std::pair<const char*, presettest::Values>> presets,
                                    const std::function<void (MorvaneFXProcessor&)>& setUp = {})
{
    auto rig = std::make_unique<PresetRig>();

    for (const auto& [name, values] : presets)
        presettest::writeText (rig->user().getChildFile (juce::String (name) + ".preset"), presettest::presetText (values));

    if (setUp)
        setUp (*rig->host);

    EXPECT_TRUE (rig->presets().loadPreset (presets.begin()->first));
    rig->host->prepareToPlay (rate, block);
    return rig;
}

/** Plays a signal into a rig block by block and keeps its left output. */
struct Player
{
    PresetRig& rig;
    std::function<float (int)> signal;
    int position = 0;
    std::vector<float> out {};

    void play (double seconds)
    {
        const int n = (int) std::lround (seconds * rate / block) * block;
        const auto output = rig.host.renderFunction (n, [this] (int i) { return signal (position + i); });
        out.insert (out.end(), output[0].begin(), output[0].end());
        position += n;
    }
};
} // namespace

TEST (PresetLoad, WithSpilloverTheOldTailRingsOnWhileTheNewPresetPlays)
{
    const auto hall = presettest::Values { { "reverbOn", 1.0f }, { "reverbDecay", 20.0f }, { "limiterOn", 0.0f } };
    const auto plain = presettest::Values { { "reverbOn", 0.0f }, { "limiterOn", 0.0f } };

    // Three rigs play a noise burst into the long REVERB of "Hall". Then one plays on in silence, one loads
    // "Plain" and plays on in silence, one loads "Plain" and gets a tone.
    const auto render = [&] (bool load, bool toneAfter)
    {
        auto rig = rigWith ({ { "Hall", hall }, { "Plain", plain } });
        // The tone starts after the input's 20 ms hand-over, so that the old chain never hears it.
        const int toneFrom = (int) (0.55 * rate);
        Player player { *rig, [=] (int i) { return i < toneFrom ? noiseBurst (i) : toneAfter ? tone (i) : 0.0f; } };
        player.play (0.5);

        if (load)
        {
            EXPECT_TRUE (rig->presets().loadPreset ("Plain"));
            EXPECT_EQ (rig->host->presetChangeMode, PresetChangeMode::spillover) << "SPILLOVER is the default";
        }

        player.play (1.5);
        EXPECT_EQ (internals (*rig->host).chainSwitch.getRunningSwitch(), load ? ChainSwitch::Kind::spill : ChainSwitch::Kind::none);
        return player.out;
    };

    const auto unchanged = render (false, false);
    const auto tail = render (true, false);
    const auto withTone = render (true, true);
    const int change = (int) (0.5 * rate / block) * block + latency;

    // The old chain's tail is not cut: after the load it sounds exactly as if nothing had been loaded.
    EXPECT_GT (testsupport::peakBetween (unchanged, change + 48000, change + 60000), 1.0e-3f) << "the tail still rings";
    for (int i = change; i < (int) tail.size(); ++i)
        ASSERT_EQ (tail[(size_t) i], unchanged[(size_t) i]) << "sample " << i - change;

    // Meanwhile the tone goes through the new preset alone, which has no REVERB: it comes out as it went in.
    for (int i = (int) (0.55 * rate) + latency; i < (int) withTone.size(); ++i)
        ASSERT_NEAR (withTone[(size_t) i] - tail[(size_t) i], tone (i - latency), 1.0e-5f) << "sample " << i - change;
}

TEST (PresetLoad, WithMorphTheValuesGlideAndOtherwiseTheyJump)
{
    const auto soft = presettest::Values { { "volume", -20.0f }, { "reverbOn", 0.0f }, { "limiterOn", 0.0f } };
    const auto loud = presettest::Values { { "volume", 0.0f }, { "reverbOn", 0.0f }, { "limiterOn", 0.0f } };

    // The output volume is one of the values a MORPH glides: in dB, along a raised cosine over the morph
    // time, -20 + 20 (0.5 - 0.5 cos (pi t)) dB, which the volume's own 50 ms ramp follows a little behind.
    struct Case { int mode; std::array<float, 4> levelDb; float toleranceDb; };
    const Case cases[] = {
        { 2, { -17.07f, -10.0f, -2.93f, 0.0f }, 2.0f }, // MORPH over 1 s, seen at 0.25, 0.5, 0.75 and 1.2 s
        { 1, { 0.0f, 0.0f, 0.0f, 0.0f }, 0.1f },       // SPILLOVER: the values jump at once
        { 0, { 0.0f, 0.0f, 0.0f, 0.0f }, 0.1f },       // OFF: likewise
    };

    for (const auto& c : cases)
    {
        auto rig = rigWith ({ { "Soft", soft }, { "Loud", loud } }, [&c] (MorvaneFXProcessor& p)
        {
            p.presetChangeMode = static_cast<PresetChangeMode> (c.mode);
            p.morphSeconds = 1.0f;
        });

        Player player { *rig, [] (int i) { return tone (i); } };
        player.play (0.25);
        const int change = player.position + latency;
        EXPECT_NEAR (testsupport::decibels (testsupport::amplitudeAt (player.out, change - 2400, change - 480, 1000.0, rate) / 0.5f),
                     -20.0f, 0.1f) << c.mode;

        ASSERT_TRUE (rig->presets().loadPreset ("Loud"));
        player.play (1.5);

        const double at[] = { 0.25, 0.5, 0.75, 1.2 };
        for (size_t k = 0; k < std::size (at); ++k)
        {
            const int centre = change + (int) (at[k] * rate);
            const float level = testsupport::amplitudeAt (player.out, centre - 480, centre + 480, 1000.0, rate) / 0.5f;
            EXPECT_NEAR (testsupport::decibels (level), c.levelDb[k], c.toleranceDb) << "mode " << c.mode << " at " << at[k] << " s";
        }
    }
}
