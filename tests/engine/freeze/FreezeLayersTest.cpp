/*
 * Renders known sine tones through a whole processor, freezes them, and measures what the layers
 * then play, by amplitude at chosen frequencies, by RMS or sample by sample. The tests share one
 * script: build a host with plainHost, render a tone so there is audio to freeze, switch a freeze
 * parameter on, and render more. Feeding silence, or a tone of another pitch, after the freeze
 * separates the frozen sound from the dry input. Each render carries on from the state the
 * previous one left in its host, so the order of the set and render calls is part of each test.
 */
#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"
#include "support/ProcessorInternals.h"
#include "support/Spectrum.h"

#include <cmath>

using testsupport::ProcessorHarness;
using testsupport::amplitudeAt;
using testsupport::decibels;

namespace
{
constexpr double rate = 48000.0;

// Captures by value because the returned function outlives hz and amplitude; capturing by
// reference would leave it reading dead parameters.
std::function<float (int)> tone (double hz, float amplitude = 0.5f)
{
    return [=] (int i) { return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate); };
}

const auto silence = [] (int) { return 0.0f; };

/** A processor with the effects and limiter out of the way, so the layers are heard as they are. */
std::unique_ptr<ProcessorHarness> plainHost (int blockSize = 512, bool workers = false)
{
    auto host = std::make_unique<ProcessorHarness> (rate, blockSize);
    // Written before prepareToPlay, so that call already runs with the chosen setting.
    internals (**host).freezeEngine.useWorkers = workers;
    (*host)->prepareToPlay (rate, blockSize);
    host->set ("limiterOn", 0.0f);
    host->set ("reverbOn", 0.0f);
    // The release test depends on this value: 0.1 s is 4800 samples at 48 kHz.
    host->set ("fade", 0.1f);
    return host;
}

// RMS over begin up to but not including end. The range must not be empty: end equal to begin
// divides zero by zero. A full-length sine of amplitude 0.5 gives about 0.354.
float rmsOf (const std::vector<float>& x, int begin, int end)
{
    double sum = 0.0;
    for (int i = begin; i < end; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return (float) std::sqrt (sum / (end - begin));
}
} // namespace

TEST (FreezeLayers, AFrozenToneHoldsForThirtySecondsAndFadesOutWhenReleased)
{
    auto host = plainHost();
    host->renderFunction (24000, tone (440.0));
    host->set ("freeze", 1.0f);
    host->renderFunction (9600, tone (440.0));

    const auto tail = host->renderFunction (30 * 48000, silence);
    const float inputAmplitude = 0.5f;

    // The last window runs from sample 1392000 to 1400192, inside the 1440000 rendered; second 30
    // would read past the end.
    for (int second : { 1, 10, 29 })
    {
        const int begin = second * 48000;
        EXPECT_NEAR (decibels (amplitudeAt (tail[0], begin, begin + 8192, 440.0, rate) / inputAmplitude), 0.0f, 3.0f) << second;
        // 660 Hz was never played, so energy there would mean the hold adds sound of its own.
        EXPECT_LT (amplitudeAt (tail[0], begin, begin + 8192, 660.0, rate), 0.01f) << second;
    }

    host->set ("freeze", 0.0f);
    const auto released = host->renderFunction (24000, silence);
    EXPECT_LT (rmsOf (released[0], 4800 + 512 + 239, 24000), 1.0e-5f); // gone within FADE (0.1 s)
}

TEST (FreezeLayers, FourLayersOnFourTonesWithMuteAndSolo)
{
    auto host = plainHost();
    const double tones[] = { 300.0, 500.0, 700.0, 900.0 };
    const char* freezeIds[] = { "freeze", "freeze2", "freeze3", "freeze4" };

    // DRIFT 0 %: each layer freezes the newest audio, its own tone, not an older one still in the history.
    for (const char* drift : { "drift", "drift2", "drift3", "drift4" })
        host->set (drift, 0.0f);

    for (int layer = 0; layer < 4; ++layer)
    {
        // At 0.25 each, four layers peaking together add up to 1.0 at most.
        host->renderFunction (24000, tone (tones[layer], 0.25f));
        host->set (freezeIds[layer], 1.0f);
        host->renderFunction (2048, tone (tones[layer], 0.25f));
        host->renderFunction (9600, silence);
    }

    // Each call renders another half second and so advances the host. Only the second half is
    // measured, which gives a mute or solo change 12000 samples to settle.
    const auto levels = [&]
    {
        const auto out = host->renderFunction (24000, silence);
        std::array<float, 4> a {};
        for (int layer = 0; layer < 4; ++layer)
            a[(size_t) layer] = amplitudeAt (out[0], 12000, 24000, tones[layer], rate);
        return a;
    };

    const auto all = levels();
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_GT (all[(size_t) layer], 0.1f) << layer;

    host->set ("mute2", 1.0f);
    const auto muted = levels();
    // A factor of 0.001 is 60 dB below the level the same layer had before.
    EXPECT_LT (muted[1], all[1] * 0.001f);
    EXPECT_NEAR (muted[0], all[0], all[0] * 0.2f);

    // Mute is lifted first, so that layer's silence below can only come from the solo.
    host->set ("mute2", 0.0f);
    host->set ("solo3", 1.0f);
    const auto solo = levels();
    EXPECT_GT (solo[2], 0.1f);
    for (int layer : { 0, 1, 3 })
        EXPECT_LT (solo[(size_t) layer], all[(size_t) layer] * 0.001f) << layer;
}

TEST (FreezeLayers, ReplaceDucksTheDrySignalWhileALayerSounds)
{
    for (bool replace : { false, true })
    {
        auto host = plainHost();
        host->set ("freezeMode", replace ? 1.0f : 0.0f);
        host->renderFunction (24000, tone (440.0));
        host->set ("freeze", 1.0f);
        host->renderFunction (9600, tone (440.0));

        // The probe is 1000 Hz while the layer holds 440 Hz, so the dry signal can be measured
        // while both sound. The replace bound of 0.003 is 1 % of the probe's 0.3.
        const auto out = host->renderFunction (24000, tone (1000.0, 0.3f));
        const float dry = amplitudeAt (out[0], 12000, 24000, 1000.0, rate);

        if (replace)
            EXPECT_LT (dry, 0.003f);
        else
            EXPECT_NEAR (dry, 0.3f, 0.01f);
    }
}

TEST (FreezeLayers, PanExtremesPutTheLayerInOneChannel)
{
    auto host = plainHost();
    host->set ("pan1", 100.0f);
    host->renderFunction (24000, tone (440.0));
    host->set ("freeze", 1.0f);
    host->renderFunction (9600, tone (440.0));

    const auto out = host->renderFunction (9600, silence);
    // From past the limiter's delay on, which still holds the last of the input.
    EXPECT_LT (rmsOf (out[0], 1000, 9600), 1.0e-6f);
    EXPECT_GT (rmsOf (out[1], 1000, 9600), 0.45f); // sqrt 2 times the layer's 0.35 RMS
}

TEST (FreezeLayers, ABufferSizeChangeKeepsTheFrozenSound)
{
    auto host = plainHost (512);
    host->renderFunction (24000, tone (440.0));
    host->set ("freeze", 1.0f);
    host->renderFunction (9600, tone (440.0));
    const auto before = host->renderFunction (9600, silence);
    // Read before the second prepareToPlay, for comparison afterwards. Level alone could not tell
    // a carried-over freeze from a new one of similar loudness.
    const auto id = internals (**host).freezeEngine.playingFreezeId (0);

    (*host)->prepareToPlay (rate, 128); // the host changes its buffer size while FREEZE stays on
    const auto after = host->renderFunction (24000, silence, 128);

    EXPECT_EQ (internals (**host).freezeEngine.playingFreezeId (0), id) << "the same freeze, carried over";
    EXPECT_NEAR (decibels (amplitudeAt (after[0], 12000, 24000, 440.0, rate) / amplitudeAt (before[0], 0, 9600, 440.0, rate)),
                 0.0f, 1.5f);
}

TEST (FreezeLayers, WorkersAtSmallBlocksSoundAsTheAudioThreadAlone)
{
    const auto render = [] (bool workers)
    {
        auto host = plainHost (64, workers);
        host->renderFunction (24000, tone (440.0));
        host->set ("freeze", 1.0f);
        host->renderFunction (4800, tone (440.0));
        return host->renderFunction (48000, silence, 64);
    };

    const auto alone = render (false);
    const auto withWorkers = render (true);

    // The 1.0e-6 keeps the logarithm's argument above zero: if both renders have nothing at 880
    // Hz, the difference is 0 dB.
    for (double hz : { 440.0, 880.0 })
        EXPECT_NEAR (decibels (amplitudeAt (withWorkers[0], 24000, 48000, hz, rate) + 1.0e-6f)
                         - decibels (amplitudeAt (alone[0], 24000, 48000, hz, rate) + 1.0e-6f), 0.0f, 1.0f) << hz;

    // Overall RMS also catches differences away from the two frequencies above.
    EXPECT_NEAR (decibels (rmsOf (withWorkers[0], 24000, 48000) / rmsOf (alone[0], 24000, 48000)), 0.0f, 0.5f);
}

TEST (FreezeLayers, OutputWithoutWorkersIsDeterministic)
{
    const auto render = []
    {
        auto host = plainHost (256);
        host->set ("loopBeats", 0.6f);
        host->set ("loopSparkle", 0.5f);
        host->renderFunction (24000, tone (440.0));
        host->set ("freeze", 1.0f);
        host->renderFunction (4800, tone (440.0));
        return host->renderFunction (24000, silence);
    };

    // Each call builds its own host, and the comparison is exact, with no tolerance.
    EXPECT_EQ (render(), render());
}

TEST (FreezeLayers, LevelModulationFollowsEveryChunkOfALongBlock)
{
    // A host block four times the prepared size runs the layers in four chunks: each must read its own
    // part of the block's modulated levels, not the first chunk's again.
    const auto render = [] (int blockSize)
    {
        // Both renders prepare for 256 samples; only the final render's block size differs, so
        // 1024 gives the four chunks and 256 gives one.
        auto host = plainHost (256);
        host->set ("lfo1Rate", 20.0f);
        host->set ("level1", -30.0f);
        (*host)->modulation.assignSource ((*host)->modulation.findTarget ("level1"), fxmod::sourceLfo1, false);
        host->renderFunction (24000, tone (440.0));
        host->set ("freeze", 1.0f);
        host->renderFunction (4096, tone (440.0));
        return host->renderFunction (8192, silence, blockSize);
    };

    const auto chunked = render (1024);
    const auto plain = render (256);

    float largestDifference = 0.0f;
    for (int i = 0; i < 8192; ++i)
        largestDifference = std::max (largestDifference, std::abs (chunked[0][(size_t) i] - plain[0][(size_t) i]));

    EXPECT_LT (largestDifference, 0.01f);
    // Guards the comparison above, which two silent renders would also pass.
    EXPECT_GT (rmsOf (plain[0], 0, 8192), 0.05f);
}
