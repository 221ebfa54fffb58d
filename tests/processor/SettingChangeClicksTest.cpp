// A musician's ear on setting changes: a steady sine plays through the processor while one setting jumps
// (or is automated at 100 points per second), and the output's energy above 5 kHz around the change is
// compared with the moments before. A click or a zipper is broadband, a 440 Hz sine and its reverb have
// nothing up there, so the high band's rise is what one hears as a click.
//
// The limit is calibrated on a render of the base settings with nothing changed: its output, ended at the
// moment of the change by a hard cut, reads +77.4 dB over its steady state above 5 kHz; ended by a 10 ms
// linear fade, +23.8 dB (the tank's own faint modulation noise sets the steady state, some 27 dB above a
// bare sine's rounding noise, over which a cut of a bare sine reads +105 dB and the fade +72 dB). A change
// may rise no more than that fade. (MORVANE_PRINT_CLICK_FIGURES=1 prints every case's figure.)

#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"
#include "support/ProcessorInternals.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using testsupport::ProcessorHarness;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480;                // 10 ms: one automation point per block is 100 per second
constexpr int latency = 239;              // the limiter's look-ahead at 48 kHz
constexpr int frame = 240;                // 5 ms frames of high-band energy
constexpr int settleBlocks = 15;          // 150 ms of tone before the steady stretch
constexpr int beforeBlocks = 20;          // the steady stretch (200 ms) the change is compared with
constexpr int afterBlocks = 30;           // 300 ms around and after the change
constexpr int settledBlocks = 10;         // the end of the render, after the change has settled
constexpr double toneHz = 440.0;

using Settings = std::vector<std::pair<const char*, float>>;

/** Four cascaded second-order highpasses at 5 kHz (Butterworth sections, 48 dB per octave): a 440 Hz
    sine leaves them some 160 dB down, below the float noise of the render. */
std::vector<double> highBand (const std::vector<float>& x)
{
    const double w = 2.0 * 3.141592653589793 * 5000.0 / rate;
    const double qs[4] = { 0.50979558, 0.60134489, 0.89997622, 2.5629154 };
    std::vector<double> y (x.begin(), x.end());

    for (double q : qs)
    {
        const double alpha = std::sin (w) / (2.0 * q), c = std::cos (w), a0 = 1.0 + alpha;
        const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, b2 = b0;
        const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

        for (auto& s : y)
        {
            const double in = s;
            s = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1; x1 = in; y2 = y1; y1 = s;
        }
    }

    return y;
}

/** Largest 5 ms high-band energy of both channels between two sample indices. */
double loudestFrame (const std::vector<double>& left, const std::vector<double>& right, int begin, int end)
{
    double loudest = 1.0e-30;

    for (int start = begin; start + frame <= end; start += frame)
    {
        double energy = 0.0;
        for (int i = start; i < start + frame; ++i)
            energy += left[(size_t) i] * left[(size_t) i] + right[(size_t) i] * right[(size_t) i];
        loudest = std::max (loudest, energy);
    }

    return loudest;
}

/** The render of one case: its output and the sample at which the change was made. */
struct Render
{
    std::vector<float> left, right;
    int change = 0;

    /** Rise in dB of the loudest high-band frame around the change over the steady level: the loudest frame
        before the change, or, when the change starts from silence, the loudest one at the end of the render. */
    double rise() const
    {
        const auto hl = highBand (left), hr = highBand (right);
        const int end = (int) left.size();
        double steady = loudestFrame (hl, hr, change - beforeBlocks * block, change);
        if (steady < silentFrame)
            steady = loudestFrame (hl, hr, end - settledBlocks * block, end);
        const double around = loudestFrame (hl, hr, change, change + afterBlocks * block);
        return 10.0 * std::log10 (around / steady);
    }

    /** What was playing, ended at the change (where it leaves the limiter) by a linear fade of the given
        length; 0 is a hard cut. */
    Render fadedOut (double fadeSeconds) const
    {
        auto faded = *this;
        const int start = change + latency, length = (int) (fadeSeconds * rate);

        for (int i = start; i < (int) left.size(); ++i)
        {
            const float gain = i - start >= length ? 0.0f : 1.0f - (float) (i - start + 1) / (float) (length + 1);
            faded.left[(size_t) i] *= gain;
            faded.right[(size_t) i] *= gain;
        }

        return faded;
    }

    static constexpr double silentFrame = 1.0e-20;
};

/** Base settings of every case: a plain, steady path whose high band is quiet (no shimmer climbing into it,
    no ORBIT), with the freeze analysis on the audio thread so that a render is the same every time. */
const Settings baseSettings { { "reverbShimmer", 0.0f }, { "reverbDecay", 2.0f } };

struct Case
{
    const char* name;
    Settings before;         // on top of the base settings, before preparation
    Settings after;          // the change (a jump), or the end of the ramp
    bool ramp = false;       // automated from before to after, one point per block over the change window
    bool frozenLayer = false; // a layer holds a freeze of the tone (LEVEL, PAN, MUTE)
    float amplitude = 0.25f;
};

Render render (const Case& c)
{
    ProcessorHarness host (rate, block);
    internals (*host).freezeEngine.useWorkers = false;

    for (const auto& [id, value] : baseSettings)
        host.set (id, value);
    for (const auto& [id, value] : c.before)
        host.set (id, value);
    host->prepareToPlay (rate, block);

    Render out;
    int position = 0;
    const auto play = [&] (int blocks)
    {
        const int n = blocks * block;
        std::vector<float> tone ((size_t) n);
        for (int i = 0; i < n; ++i, ++position)
        {
            const double fadeIn = std::min (1.0, position / (0.05 * rate)); // no click at the start either
            const double shape = 0.5 - 0.5 * std::cos (3.141592653589793 * fadeIn);
            tone[(size_t) i] = (float) (c.amplitude * shape * std::sin (2.0 * 3.141592653589793 * toneHz * position / rate));
        }
        const auto result = host.render ({ tone, tone });
        out.left.insert (out.left.end(), result[0].begin(), result[0].end());
        out.right.insert (out.right.end(), result[1].begin(), result[1].end());
    };

    if (c.frozenLayer)
    {
        play (settleBlocks);
        host.set ("freeze", 1.0f); // the layer fades in and then holds the tone
        play (40);
    }

    play (settleBlocks + beforeBlocks);
    out.change = (int) out.left.size();

    if (! c.ramp)
    {
        for (const auto& [id, value] : c.after)
            host.set (id, value);
        play (afterBlocks + settledBlocks);
        return out;
    }

    for (int b = 1; b <= afterBlocks; ++b)
    {
        const float k = (float) b / (float) afterBlocks;
        for (size_t s = 0; s < c.after.size(); ++s)
        {
            float from = 0.0f; // each ramped setting names its starting value in `before`
            for (const auto& [id, value] : c.before)
                if (std::string (id) == c.after[s].first)
                    from = value;
            host.set (c.after[s].first, from + (c.after[s].second - from) * k);
        }
        play (1);
    }

    play (settledBlocks);
    return out;
}

bool printFigures() { return std::getenv ("MORVANE_PRINT_CLICK_FIGURES") != nullptr; }

/** The limit: the rise of a 10 ms fade of the steady tone on the base settings, rendered once. */
double fadeLimit()
{
    static const double limit = render ({ "steady", {}, {} }).fadedOut (0.01).rise();
    return limit;
}

void expectNoClick (const Case& c)
{
    const double rise = render (c).rise();
    if (printFigures())
        std::printf ("%-36s %+7.1f dB (limit %+5.1f dB)\n", c.name, rise, fadeLimit());

    EXPECT_LT (rise, fadeLimit()) << c.name << ": louder above 5 kHz than a 10 ms fade of the tone";
}
} // namespace

TEST (SettingChangeClicks, TheMeasureTellsAHardCutFromAShortFade)
{
    const auto steady = render ({ "steady", {}, {} });
    const double cut = steady.fadedOut (0.0).rise(), fade = steady.fadedOut (0.01).rise();

    if (printFigures())
        std::printf ("steady %+.1f dB, 10 ms fade %+.1f dB, hard cut %+.1f dB\n", steady.rise(), fade, cut);

    EXPECT_LT (steady.rise(), 6.0) << "nothing changes: the high band stays where it was";
    EXPECT_GT (fade, 15.0);
    EXPECT_GT (cut, fade + 40.0);
}

TEST (SettingChangeClicks, AJumpOfAnySettingIsNoLouderThanAShortFade)
{
    const Case cases[] = {
        // Settings whose stage glides or cross-fades a jump.
        { "REVERB SIZE +2 %", { { "reverbSize", 50.0f } }, { { "reverbSize", 52.0f } } },
        { "REVERB SIZE 20 -> 90 %", { { "reverbSize", 20.0f } }, { { "reverbSize", 90.0f } } },
        { "REVERB DECAY 2 -> 0.3 s", {}, { { "reverbDecay", 0.3f } } },
        { "REVERB DECAY 2 -> 20 s", {}, { { "reverbDecay", 20.0f } } },
        { "REVERB LOW 1 -> 2", {}, { { "reverbLow", 2.0f } } },
        { "REVERB PRE-DELAY 20 -> 150 ms", {}, { { "reverbPreDelay", 150.0f } } },
        { "REVERB PRE-DELAY 150 -> 0 ms", { { "reverbPreDelay", 150.0f } }, { { "reverbPreDelay", 0.0f } } },
        { "REVERB DAMPING 0 -> 100 %", { { "reverbDamping", 0.0f } }, { { "reverbDamping", 100.0f } } },
        { "VOLUME to its floor", {}, { { "volume", -60.0f } } },
        { "VOLUME from its floor", { { "volume", -60.0f } }, { { "volume", 0.0f } } },
        { "AQUA DEPTH 0 -> 100 %", { { "aquaOn", 1.0f }, { "aquaDepth", 0.0f } }, { { "aquaDepth", 100.0f } }, false, true },
        { "LIMITER THRESHOLD 0 -> -12 dB", {}, { { "limiterThreshold", -12.0f } } },
        { "LIMITER THRESHOLD while limiting", { { "limiterThreshold", -6.0f } }, { { "limiterThreshold", -12.0f } },
          false, false, 0.9f },
        { "LIMITER THRESHOLD up while limiting", { { "limiterThreshold", -12.0f } }, { { "limiterThreshold", 0.0f } },
          false, false, 0.9f },
        // Settings ramped elsewhere, as guards.
        { "DRY 0 -> -30 dB", {}, { { "dry", -30.0f } } },
        { "REVERB MIX 30 -> 90 %", {}, { { "space", 90.0f } } },
        { "REVERB off", {}, { { "reverbOn", 0.0f } } },
        { "AQUA on", {}, { { "aquaOn", 1.0f } }, false, true },
        { "DELAY on", {}, { { "delayOn", 1.0f } }, false, true },
        { "DELAY off", { { "delayOn", 1.0f } }, { { "delayOn", 0.0f } }, false, true },
        { "DELAY MIX 25 -> 80 %", { { "delayOn", 1.0f } }, { { "delayMix", 80.0f } }, false, true },
        { "DELAY FEEDBACK 35 -> 90 %", { { "delayOn", 1.0f } }, { { "delayFeedback", 90.0f } }, false, true },
        { "LIMITER off at 0 dB", {}, { { "limiterOn", 0.0f } } },
        { "FREEZE on", {}, { { "freeze", 1.0f } } },
        { "LEVEL 0 -> -30 dB", {}, { { "level1", -30.0f } }, false, true },
        { "PAN centre -> right", {}, { { "pan1", 100.0f } }, false, true },
        { "MUTE", {}, { { "mute1", 1.0f } }, false, true },
    };

    for (const auto& c : cases)
        expectNoClick (c);
}

TEST (SettingChangeClicks, AutomationAtAHundredPointsASecondMakesNoZipper)
{
    const Case cases[] = {
        { "REVERB SIZE ramp", { { "reverbSize", 20.0f } }, { { "reverbSize", 80.0f } }, true },
        { "REVERB DECAY ramp", { { "reverbDecay", 2.0f } }, { { "reverbDecay", 0.4f } }, true },
        { "REVERB PRE-DELAY ramp", { { "reverbPreDelay", 20.0f } }, { { "reverbPreDelay", 120.0f } }, true },
        { "REVERB DAMPING ramp", { { "reverbDamping", 10.0f } }, { { "reverbDamping", 90.0f } }, true },
        { "VOLUME ramp", { { "volume", 0.0f } }, { { "volume", -40.0f } }, true },
        { "AQUA DEPTH ramp", { { "aquaOn", 1.0f }, { "aquaDepth", 0.0f } }, { { "aquaDepth", 100.0f } }, true, true },
        { "LIMITER THRESHOLD ramp", { { "limiterThreshold", 0.0f } }, { { "limiterThreshold", -12.0f } }, true },
        { "DRY ramp", { { "dry", 0.0f } }, { { "dry", -40.0f } }, true },
        { "LEVEL ramp", { { "level1", 0.0f } }, { { "level1", -40.0f } }, true, true },
        { "PAN ramp", { { "pan1", -100.0f } }, { { "pan1", 100.0f } }, true, true },
    };

    for (const auto& c : cases)
        expectNoClick (c);
}
