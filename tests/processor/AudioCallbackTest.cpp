#include <gtest/gtest.h>

#include "params/ParameterIds.h"
#include "support/BusyProcessors.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorInternals.h"
#include "support/UpperVectorHalves.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using testsupport::ProcessorHarness;

namespace
{
float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

/** These tests follow the plain signal path: REVERB off before a fresh preparation, so that the effect
    chain passes the layer and dry buses exactly from the first block. */
void reverbOffFromTheStart (ProcessorHarness& host)
{
    host.set ("reverbOn", 0.0f);
    host->prepareToPlay (host.sampleRate, host.blockSize);
}

struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        latencyChanges += details.latencyChanged ? 1 : 0;
    }

    int latencyChanges = 0;
};
/** A bounce of 2.5 s at 96 kHz in blocks of 128, the whole chain as it comes (reverb, limiter): the four layers
    pressed one after another from a chirp with noise, the second released and pressed again. */
std::vector<float> bounce (bool workers, bool offline)
{
    constexpr double rate = 96000.0;
    constexpr int block = 128;
    ProcessorHarness host (rate, block);
    internals (*host).freezeEngine.useWorkers = workers;
    host->setNonRealtime (offline);
    host->prepareToPlay (rate, block);

    std::vector<float> out;
    const int total = (int) (2.5 * rate);
    out.reserve (2 * (size_t) total);

    for (int start = 0; start < total; start += block)
    {
        const double t = start / rate;
        for (int layer = 0; layer < params::numLayers; ++layer)
        {
            const bool on = t >= 0.1 + 0.25 * layer && ! (layer == 1 && t >= 1.4 && t < 1.6);
            host.set (params::layerFreezeIds[layer], on ? 1.0f : 0.0f);
        }

        const auto result = host.renderFunction (block, [start] (int i)
        {
            const int at = start + i;
            const auto hash = (std::uint32_t) at * 2654435761u;
            return 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (200.0 + 50.0 * at / rate) * at / rate)
                   + 0.05f * ((float) (hash >> 8) / 16777216.0f - 0.5f);
        });

        for (const auto& channel : result)
            out.insert (out.end(), channel.begin(), channel.end());
    }

    for (int layer = 0; layer < params::numLayers; ++layer)
        EXPECT_NE (internals (*host).freezeEngine.playingFreezeId (layer), 0u) << "layer " << layer << " plays";

    return out;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}
} // namespace

// A host's offline bounce (non-real-time) of the same project must give the same bits every time, and those of
// a render without frame workers, however the workers are scheduled: here every processor is kept busy.
TEST (AudioCallback, AnOfflineBounceIsTheSameOnEveryRun)
{
    const auto reference = bounce (false, true);
    ASSERT_GT (*std::max_element (reference.begin(), reference.end()), 0.05f);
    EXPECT_TRUE (sameBits (bounce (false, false), reference)) << "without workers, real time renders the same";

    const testsupport::BusyProcessors busy;

    for (int run = 0; run < 3; ++run)
        EXPECT_TRUE (sameBits (bounce (true, true), reference)) << "run " << run;
}

// Code built for AVX that returns with its registers' upper halves in use makes every SSE instruction after it
// on the thread slower (the host's next plug-in four times slower, measured): each block leaves them clear,
// whatever ran in it.
TEST (AudioCallback, EveryBlockLeavesTheVectorRegistersUpperHalvesClear)
{
    if (! uppervectors::canTell())
        GTEST_SKIP() << "this processor does not report which register states are in use";

    struct Case { const char* name; int block; std::vector<std::pair<const char*, float>> settings; };
    const std::vector<Case> cases {
        { "defaults", 512, {} },
        { "nothing but the dry path", 64, { { "reverbOn", 0.0f }, { "limiterOn", 0.0f } } },
        { "everything on, stereo shimmer with chorus", 512,
          { { "aquaOn", 1.0f }, { "delayOn", 1.0f }, { "delayFeedback", 50.0f }, { "shimmerStereo", 50.0f },
            { "shimmerChorus", 50.0f }, { "limiterOn", 1.0f }, { "loopSparkle", 0.7f }, { "loopStretch", 0.3f } } },
        { "everything on in odd blocks", 37,
          { { "aquaOn", 1.0f }, { "delayOn", 1.0f }, { "shimmerStereo", 50.0f }, { "shimmerChorus", 50.0f } } },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness host (48000.0, c.block);
        internals (*host).freezeEngine.useWorkers = false;
        for (const auto& [id, value] : c.settings)
            host.set (id, value);
        host->prepareToPlay (host.sampleRate, c.block);

        juce::AudioBuffer<float> buffer (2, c.block);
        juce::MidiBuffer midi;
        int blocksInUse = 0;

        for (int b = 0; b < 400; ++b)
        {
            if (b == 20)
                host.set (params::layerFreezeIds[0], 1.0f);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.block; ++i)
                    buffer.setSample (ch, i, 0.3f * (float) std::sin (0.01 * (b * c.block + i) * (ch + 1)));

            host->processBlock (buffer, midi);
            blocksInUse += uppervectors::inUse() ? 1 : 0;
        }

        EXPECT_EQ (blocksInUse, 0) << c.name;
    }
}

TEST (AudioCallback, ReportsTheLimiterLookAheadAsLatency)
{
    struct Case { double rate; int latency; };
    for (const auto& c : { Case { 44100.0, 219 }, Case { 48000.0, 239 }, Case { 96000.0, 479 }, Case { 0.0, 219 } })
    {
        MorvaneFXProcessor processor;
        LatencyListener listener;
        processor.addListener (&listener);

        processor.prepareToPlay (c.rate, 512);
        processor.prepareToPlay (c.rate, 256);
        EXPECT_EQ (processor.getLatencySamples(), c.latency) << c.rate;
        EXPECT_EQ (listener.latencyChanges, 1) << "reported once: " << c.rate;

        processor.removeListener (&listener);
    }
}

TEST (AudioCallback, AnImpulseThroughTheDryPathArrivesAtTheReportedLatency)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        ProcessorHarness host (rate, 256);
        reverbOffFromTheStart (host);
        const int latency = host->getLatencySamples();
        const auto out = host.render ({ testsupport::impulse (4096, 1000, 0.5f), testsupport::impulse (4096, 1000, 0.5f) });

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_EQ (testsupport::peakIndex (out[(size_t) channel]), 1000 + latency) << rate;
            EXPECT_NEAR (out[(size_t) channel][(size_t) (1000 + latency)], 0.5f, 1.0e-6f) << rate;
        }
    }
}

TEST (AudioCallback, LimiterHoldsTheCeilingOfALoudBurst)
{
    ProcessorHarness host (48000.0, 512);
    const auto out = host.renderFunction (48000, [] (int i) { return dbToGain (12.0f) * std::sin (0.07f * (float) i); });

    const float ceiling = dbToGain (-0.3f);
    for (const auto& channel : out)
        EXPECT_LE (testsupport::peakBetween (channel, 0, (int) channel.size()), ceiling);

    EXPECT_GT (host->getDisplay().gainReductionPeak.exchange (0.0f), 10.0f);
}

TEST (AudioCallback, VolumeFadesToSilenceAtItsFloorHoldsItAndFadesInFromIt)
{
    ProcessorHarness host (48000.0, 480);
    reverbOffFromTheStart (host);
    host.set ("limiterOn", 0.0f);
    const auto tone = [] (int i) { return 0.5f * std::sin (0.05f * (float) i); };

    host.renderFunction (4800, tone);             // settle at 0 dB
    host.set ("volume", -60.0f);
    const auto muted = host.renderFunction (4800, tone);
    const int start = 239;                        // the change reaches the output past the limiter's delay

    // A linear fade over the 50 ms of the ramp: no cut at its start, half the level in its middle, then
    // exact silence held.
    EXPECT_GT (testsupport::peakBetween (muted[0], start, start + 126), 0.45f);
    EXPECT_NEAR (testsupport::peakBetween (muted[0], start + 1137, start + 1263), 0.25f, 0.02f);
    for (int i = start + 2400; i < 4800; ++i)
        ASSERT_EQ (muted[0][(size_t) i], 0.0f) << i;

    host.set ("volume", 0.0f);
    const auto raised = host.renderFunction (9600, tone);

    // Back over the same ramp from exact silence: 1 ms in it is still far below the tone.
    EXPECT_LT (testsupport::peakBetween (raised[0], start, start + 48), 0.5f * 49.0f / 2400.0f);
    EXPECT_NEAR (testsupport::peakBetween (raised[0], start + 2400 + 100, 9600), 0.5f, 0.01f);
}

TEST (AudioCallback, SnapshotRampsHaveTheirLengthsAndShapes)
{
    // DRY glides linearly over 30 ms; VOLUME glides exponentially over 50 ms.
    ProcessorHarness host (48000.0, 64);
    reverbOffFromTheStart (host);
    host.set ("limiterOn", 0.0f);
    const auto dc = [] (int) { return 0.5f; };
    host.renderFunction (4800, dc);

    host.set ("dry", -20.0f);
    const auto dry = host.renderFunction (4800, dc);
    const int start = 239;                        // the first sample of the block that saw the change
    const float target = 0.5f * dbToGain (-20.0f);

    EXPECT_NEAR (dry[0][(size_t) (start + 720)], 0.5f + (target - 0.5f) * 721.0f / 1440.0f, 1.0e-4f);
    EXPECT_NEAR (dry[0][(size_t) (start + 1439)], target, 1.0e-5f);
    EXPECT_NEAR (dry[0][(size_t) (start + 2000)], target, 1.0e-6f);

    host.set ("dry", 0.0f);
    host.renderFunction (4800, dc);
    host.set ("volume", -12.0f);
    const auto volume = host.renderFunction (4800, dc);
    const float g = dbToGain (-12.0f);

    EXPECT_NEAR (volume[0][(size_t) (start + 1199)] / 0.5f, std::sqrt (g), 2.0e-3f); // geometric half way
    EXPECT_NEAR (volume[0][(size_t) (start + 2399)] / 0.5f, g, 1.0e-4f);
}

TEST (AudioCallback, EveryAcceptedBusLayoutGetsTheRightChannels)
{
    const auto tone = [] (int i) { return 0.25f * std::sin (0.01f * (float) i); };
    const int latency = 239;

    {   // mono to stereo: both channels carry the input
        ProcessorHarness host (48000.0, 256, 1, 2);
        reverbOffFromTheStart (host);
        const auto out = host.renderFunction (2048, tone);
        EXPECT_NEAR (out[0][1000], tone (1000 - latency), 1.0e-6f);
        EXPECT_NEAR (out[1][1000], tone (1000 - latency), 1.0e-6f);
    }

    {   // mono to mono: the host receives (L + R) / 2 of the processed signal
        ProcessorHarness host (48000.0, 256, 1, 1);
        reverbOffFromTheStart (host);
        const auto out = host.renderFunction (2048, tone);
        EXPECT_NEAR (out[0][1000], tone (1000 - latency), 1.0e-6f);
    }

    {   // stereo to stereo keeps the channels apart
        ProcessorHarness host (48000.0, 256, 2, 2);
        reverbOffFromTheStart (host);
        std::vector<float> left (2048), right (2048, 0.0f);
        for (int i = 0; i < 2048; ++i)
            left[(size_t) i] = tone (i);
        const auto out = host.render ({ left, right });
        EXPECT_NEAR (out[0][1000], tone (1000 - latency), 1.0e-6f);
        EXPECT_EQ (out[1][1000], 0.0f);
    }

    {   // a host buffer with four outputs: channels 2 and 3 are cleared
        ProcessorHarness host (48000.0, 256, 2, 4);
        reverbOffFromTheStart (host);
        const auto out = host.renderFunction (2048, tone);
        EXPECT_NEAR (out[0][1000], tone (1000 - latency), 1.0e-6f);
        EXPECT_EQ (testsupport::peakBetween (out[2], 0, 2048), 0.0f);
        EXPECT_EQ (testsupport::peakBetween (out[3], 0, 2048), 0.0f);
    }
}

TEST (AudioCallback, NeverLetsNanInfOrSubnormalsOut)
{
    ProcessorHarness host (48000.0, 128);
    for (const char* effect : { "aquaOn", "delayOn" })   // every effect sees the hostile input
        host.set (effect, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min() * 7.0f;

    const auto out = host.renderFunction (9600, [&] (int i)
    {
        switch (i % 7)
        {
            case 0: return nan;
            case 1: return inf;
            case 2: return -inf;
            case 3: return tiny;
            default: return 0.3f * std::sin (0.01f * (float) i);
        }
    });

    for (const auto& channel : out)
        for (float s : channel)
            ASSERT_TRUE (s == 0.0f || std::isnormal (s)) << s;

    // After the bad input stops, the signal comes through unharmed: the tone through its effects, no state
    // stuck at NaN or silence in any effect.
    const auto clean = host.renderFunction (4800, [] (int i) { return 0.3f * std::sin (0.01f * (float) i); });
    EXPECT_GT (testsupport::peakBetween (clean[0], 2000, 4800), 0.15f);
    EXPECT_LT (testsupport::peakBetween (clean[0], 2000, 4800), 0.6f);
}

TEST (AudioCallback, BlocksBeforePreparationPassTheInput)
{
    MorvaneFXProcessor processor;
    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 0.25f), buffer.setSample (1, i, -0.25f);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    EXPECT_FLOAT_EQ (buffer.getSample (0, 10), 0.25f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 10), -0.25f);
}

TEST (AudioCallback, FollowReleaseSwitchesOffWhatTheHostStopLeavesOn)
{
    ProcessorHarness host (48000.0, 256);
    host->sessionMode = SessionMode::follow;
    host->onStopMode = OnStopMode::release;
    host.set ("orbit", 1.0f);
    host.set ("orbitMode", 2.0f); // TRIGGER
    host.set ("freeze2", 1.0f);
    host.set ("orbitPause", 1.0f);

    host.playHead.playing = true;
    host.renderFunction (512, [] (int) { return 0.0f; });
    host.playHead.playing = false;
    host.renderFunction (256, [] (int) { return 0.0f; });

    EXPECT_EQ (host->raw (rawparams::layerIndex (rawparams::freeze, 1)), 0.0f);
    EXPECT_EQ (host->raw (rawparams::orbitPause), 0.0f);
    EXPECT_EQ (host->raw (rawparams::orbit), 1.0f) << "ORBIT in TRIGGER mode stays on";

    // HOLD, and any session mode other than FOLLOW, change nothing.
    for (auto [session, onStop] : { std::pair { 1, 0 }, std::pair { 2, 1 }, std::pair { 0, 1 } })
    {
        host->sessionMode = static_cast<SessionMode> (session);
        host->onStopMode = static_cast<OnStopMode> (onStop);
        host.set ("freeze3", 1.0f);
        host.playHead.playing = true;
        host.renderFunction (256, [] (int) { return 0.0f; });
        host.playHead.playing = false;
        host.renderFunction (256, [] (int) { return 0.0f; });
        EXPECT_EQ (host->raw (rawparams::layerIndex (rawparams::freeze, 2)), 1.0f) << session << " " << onStop;
    }
}

TEST (AudioCallback, MetersHoldPeaksUntilTaken)
{
    ProcessorHarness host (48000.0, 256);
    reverbOffFromTheStart (host);
    host.renderFunction (1024, [] (int i) { return i == 100 ? 0.8f : 0.0f; });

    EXPECT_FLOAT_EQ (host->getDisplay().inputPeak[0].exchange (0.0f), 0.8f);
    EXPECT_FLOAT_EQ (host->getDisplay().inputPeak[0].load(), 0.0f);
    EXPECT_NEAR (host->getDisplay().outputPeak[1].exchange (0.0f), 0.8f, 1.0e-6f);
    EXPECT_EQ (host->getDisplay().inputChannelCount.load(), 2);
}
