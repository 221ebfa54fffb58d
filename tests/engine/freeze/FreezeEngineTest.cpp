#include <gtest/gtest.h>

#include "engine/dsp/Ramps.h"
#include "engine/dsp/SameBits.h"
#include "engine/freeze/FreezeEngine.h"
#include "engine/freeze/SpectralFrameWorker.h"
#include "platform/ProcessorCount.h"
#include "support/AllocationCounter.h"
#include "support/BusyProcessors.h"
#include "support/Watchdog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int chunk = 512;

/** A freeze engine driven directly, chunk by chunk, with no worker threads unless a test starts them. */
struct Engine
{
    FreezeEngine engine;

    /** The parameters of one layer, handed over before every chunk as the processor does every block.
        The defaults are the plug-in's: IN filter on, LOW CUT at 20 Hz. */
    struct LayerParameters
    {
        float freeze = 0, mute = 0, pan = 0, drift = 30.0f;
    };

    std::array<LayerParameters, 4> parameters;

    explicit Engine (int maxBlock = chunk)
    {
        engine.useWorkers = false;
        engine.prepare (rate, maxBlock);
        applyParameters();
    }

    void applyParameters()
    {
        for (int layer = 0; layer < 4; ++layer)
        {
            const auto& p = parameters[(size_t) layer];
            LayerSettings settings;
            settings.freeze = p.freeze > 0.5f;
            settings.mute = p.mute > 0.5f;
            settings.panPercent = p.pan;
            settings.driftPercent = p.drift;
            engine.applyLayerParameters (layer, settings);
        }
    }

    void setFreeze (int layer, bool on, float driftPercent = 30.0f)
    {
        parameters[(size_t) layer].freeze = on ? 1.0f : 0.0f;
        parameters[(size_t) layer].drift = driftPercent;
        applyParameters();
    }

    /** Runs chunks of a signal and returns the layer bus. */
    std::vector<float> run (int samples, const std::function<float (int)>& signal, int size = chunk)
    {
        std::vector<float> in ((size_t) size), out;
        out.reserve ((size_t) samples);

        for (int start = 0; start < samples; start += size)
        {
            const int n = std::min (size, samples - start);
            for (int i = 0; i < n; ++i)
                in[(size_t) i] = signal (start + i);

            applyParameters();

            engine.processChunk (in.data(), in.data(), n, 0.05f);
            out.insert (out.end(), engine.layerBus.getReadPointer (0), engine.layerBus.getReadPointer (0) + n);
        }

        return out;
    }
};

float rms (const std::vector<float>& x, int begin, int end)
{
    double sum = 0.0;
    for (int i = begin; i < end; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return (float) std::sqrt (sum / std::max (1, end - begin));
}

std::function<float (int)> tone (float hz, float amplitude = 0.5f)
{
    return [=] (int i) { return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate); };
}
} // namespace

TEST (FreezeEngine, ACaptureWaitsFor2560SamplesOfHistory)
{
    Engine e;
    e.setFreeze (0, true);

    e.run (2048, tone (440.0f));
    EXPECT_TRUE (e.engine.layers[0].armed);
    EXPECT_EQ (e.engine.playingFreezeId (0), 0u);

    e.run (512, tone (440.0f));
    EXPECT_FALSE (e.engine.layers[0].armed);
    EXPECT_NE (e.engine.playingFreezeId (0), 0u);
}

TEST (FreezeEngine, AFrozenToneSoundsOnAfterTheInputStopsAndFadesOutWhenReleased)
{
    Engine e;
    e.run (48000, tone (440.0f));
    e.setFreeze (0, true);
    e.run (9600, tone (440.0f));

    const auto tail = e.run (96000, [] (int) { return 0.0f; });
    const float inputRms = 0.5f / std::sqrt (2.0f);
    EXPECT_NEAR (20.0f * std::log10 (rms (tail, 48000, 96000) / inputRms), 0.0f, 3.0f);
    EXPECT_NEAR (e.engine.layers[0].guiLevel.load(), 1.0f, 1.0e-6f);

    e.setFreeze (0, false);
    const auto released = e.run (9600, [] (int) { return 0.0f; });
    EXPECT_LT (rms (released, 2400 + chunk, 9600), 1.0e-6f); // FADE is 50 ms here
    EXPECT_EQ (e.engine.layers[0].guiLevel.load(), 0.0f);
    EXPECT_FALSE (e.engine.layers[0].voices[0].inUse || e.engine.layers[0].voices[1].inUse);
}

TEST (FreezeEngine, PanLawAndMute)
{
    Engine e;
    e.run (24000, tone (440.0f));
    e.setFreeze (0, true);
    e.run (4800, tone (440.0f));

    // Hard left: sqrt 2 on the left, nothing on the right.
    e.parameters[0].pan = -100.0f;
    e.run (4800, [] (int) { return 0.0f; });
    e.run (chunk, [] (int) { return 0.0f; });
    const auto* right = e.engine.layerBus.getReadPointer (1);
    float rightPeak = 0.0f;
    for (int i = 0; i < chunk; ++i)
        rightPeak = std::max (rightPeak, std::abs (right[i]));
    EXPECT_EQ (rightPeak, 0.0f);

    // MUTE ramps the layer to silence and takes its activity with it.
    e.parameters[0].pan = 0.0f;
    e.parameters[0].mute = 1.0f;
    const auto muted = e.run (4800, [] (int) { return 0.0f; });
    EXPECT_EQ (rms (muted, 2400, 4800), 0.0f);
    EXPECT_EQ (e.engine.activity[10], 0.0f);
    EXPECT_TRUE (e.engine.layers[0].voices[0].inUse || e.engine.layers[0].voices[1].inUse);
}

TEST (FreezeEngine, ThePortholeRingHoldsTheNewestOutputOfItsLayer)
{
    // The porthole draws a layer's mono output from a ring of 32768 samples. Chunks of any length land in it
    // in order and across its end; of a chunk longer than the ring only the newest part stays. At the centre
    // and full level the layer bus carries the voice as it is, so the ring holds the mean of its two sides.
    Engine e (48000);
    e.run (24000, tone (440.0f));
    e.setFreeze (0, true);
    e.run (24000, tone (440.0f)); // the fade-in is over

    const auto& layer = e.engine.layers[0];
    constexpr int ringSize = FreezeLayer::portholeSize;
    const auto silence = [] (int) { return 0.0f; };
    std::vector<float> mono;

    for (int size : { 37, 512, 40000, 1000, ringSize, 777 })
    {
        e.run (size, silence, size);
        const auto* left = e.engine.layerBus.getReadPointer (0);
        const auto* right = e.engine.layerBus.getReadPointer (1);
        for (int i = 0; i < size; ++i)
            mono.push_back (0.5f * (left[i] + right[i]));

        const auto write = layer.portholeWrite.load();
        for (int back = 1; back <= std::min (ringSize, (int) mono.size()); ++back)
            ASSERT_NEAR (layer.portholeRing[(size_t) ((write - back) & (ringSize - 1))], mono[mono.size() - (size_t) back], 1.0e-6f)
                << "chunk of " << size << ", " << back << " back";
    }

    EXPECT_GT (rms (mono, (int) mono.size() - 1000, (int) mono.size()), 0.05f);
}

TEST (FreezeEngine, SeedsDependOnTheLayerAndTheSameAudioRendersTheSame)
{
    Engine a, b;
    for (auto* e : { &a, &b })
    {
        e->run (24000, tone (300.0f));
        e->setFreeze (0, true);
        e->setFreeze (1, true);
        e->run (chunk, tone (300.0f));
    }

    const auto seedOf = [] (Engine& e, int layer)
    {
        const auto& l = e.engine.layers[(size_t) layer];
        const int current = l.currentVoice.load();
        return current >= 0 ? l.voices[(size_t) current].capturedSeed : 0u;
    };

    EXPECT_NE (seedOf (a, 0), seedOf (a, 1));
    EXPECT_EQ (seedOf (a, 0), seedOf (b, 0));
    EXPECT_EQ (a.run (9600, [] (int) { return 0.0f; }), b.run (9600, [] (int) { return 0.0f; }));
}

TEST (FreezeEngine, OnsetSearchSkipsLeadingSilenceAtFullDrift)
{
    Engine e;
    // One second of silence, then a note; frozen at DRIFT 100 % (the oldest audio).
    e.run (48000, [] (int) { return 0.0f; });
    e.run (48000, tone (500.0f));
    e.setFreeze (0, true, 100.0f);
    e.run (chunk, tone (500.0f));

    const auto& layer = e.engine.layers[0];
    const auto& voice = layer.voices[(size_t) layer.currentVoice.load()];
    const double silenceInCapture = voice.capturedCount - 48000 - chunk;
    EXPECT_NEAR (voice.capturedHandover, silenceInCapture, 64.0);
}

TEST (FreezeEngine, StoredFreezeHandOverHoldOffAndCopyOut)
{
    Engine source;
    source.run (48000, tone (660.0f));
    source.setFreeze (2, true);
    source.run (chunk, tone (660.0f));

    FreezeRecord copy;
    ASSERT_TRUE (source.engine.copyLayerFreeze (2, copy));
    EXPECT_EQ (copy.id, source.engine.playingFreezeId (2));
    EXPECT_EQ (copy.sampleRate, rate);
    EXPECT_FALSE (source.engine.copyLayerFreeze (0, copy)) << "nothing plays on layer 1";
    EXPECT_FALSE (source.engine.copyLayerFreeze (7, copy));

    // A stored freeze with a hold-off survives blocks while FREEZE is still off, then installs.
    Engine target;
    auto record = std::make_unique<FreezeRecord> (copy);
    const auto id = record->id;
    target.engine.handOverStoredFreeze (1, std::move (record), 1024);

    target.run (chunk, [] (int) { return 0.0f; });
    target.engine.countDownHoldOffs (chunk);
    EXPECT_TRUE (target.engine.layers[1].pendingInstall.load());

    target.setFreeze (1, true);
    target.run (chunk, [] (int) { return 0.0f; });
    EXPECT_EQ (target.engine.playingFreezeId (1), id);
    EXPECT_FALSE (target.engine.layers[1].pendingInstall.load());

    // With no hold-off left it is dropped at the first block with FREEZE off.
    Engine dropper;
    dropper.engine.handOverStoredFreeze (0, std::make_unique<FreezeRecord> (copy), 0);
    dropper.applyParameters();
    EXPECT_FALSE (dropper.engine.layers[0].pendingInstall.load());
    EXPECT_EQ (dropper.engine.layers[0].installedId, id);
}

TEST (FreezeEngine, AShortRecordIsConsumedSilently)
{
    Engine e;
    auto record = std::make_unique<FreezeRecord>();
    record->samples.setSize (2, 2559);
    record->samples.clear();
    record->count = 2559;
    e.engine.handOverStoredFreeze (0, std::move (record), 0);
    e.parameters[0].freeze = 1.0f;
    e.run (chunk, [] (int) { return 0.0f; });

    EXPECT_FALSE (e.engine.layers[0].pendingInstall.load());
    EXPECT_FALSE (e.engine.layers[0].armed);
    EXPECT_EQ (e.engine.playingFreezeId (0), 0u);
}

TEST (FreezeEngine, ResamplingMovesCountAndHandOver)
{
    FreezeRecord record;
    record.samples.setSize (1, 48000);
    for (int i = 0; i < 48000; ++i)
        record.samples.setSample (0, i, std::sin (0.05f * (float) i));
    record.count = 48000;
    record.handover = 1000.0;
    record.seed = 77;
    record.id = 5;
    record.sampleRate = 48000.0;

    const auto converted = resampleFreezeRecord (record, 44100.0);
    EXPECT_EQ (converted->count, 44100);
    EXPECT_NEAR (converted->handover, (1000.0 + 100.0) * 44100.0 / 48000.0, 1.0e-9);
    EXPECT_EQ (converted->seed, 77u);
    EXPECT_EQ (converted->id, 5u);
    EXPECT_EQ (converted->samples.getNumChannels(), 2);
    // Channel 1 of a mono source is its channel 0.
    EXPECT_EQ (converted->samples.getSample (1, 20000), converted->samples.getSample (0, 20000));

    const auto same = resampleFreezeRecord (record, 48000.0);
    EXPECT_EQ (same->count, 48000);
    EXPECT_EQ (same->handover, 1000.0);

    // Cut at what a layer can hold: the same samples as the whole conversion, up to there.
    const auto cut = resampleFreezeRecord (record, 44100.0, 30000);
    EXPECT_EQ (cut->count, 30000);
    EXPECT_EQ (cut->handover, converted->handover);
    for (int i : { 0, 15000, 29999 })
        EXPECT_EQ (cut->samples.getSample (0, i), converted->samples.getSample (0, i)) << i;
}

TEST (FreezeEngine, WorkerCountFollowsTheProcessorCount)
{
    struct Case { int processors; int workers; };
    for (const auto& c : { Case { 1, 1 }, Case { 2, 1 }, Case { 3, 1 }, Case { 4, 2 }, Case { 8, 3 } })
    {
        platform::ScopedProcessorCountOverride processors (c.processors);
        FreezeEngine engine;
        engine.prepare (rate, chunk);
        engine.startWorkers();

        ASSERT_EQ ((int) engine.workers.size(), c.workers) << c.processors;
        for (int i = 0; i < c.workers; ++i)
            EXPECT_EQ (engine.workers[(size_t) i]->getThreadName(), "Loop frames " + juce::String (i + 1));

        EXPECT_TRUE (engine.workersRunning.load());
        engine.stopWorkers();
        EXPECT_TRUE (engine.workers.empty());
        EXPECT_FALSE (engine.workersRunning.load());
    }
}

TEST (FreezeEngine, EachLayersInFilterRingHoldsItsOwnFilteredInput)
{
    // Layers whose IN filters start alike share one filter run; one that is moved away and back (its glide
    // and integrators then differ although its settings match again) or switched off and on must still
    // give exactly what its own filter makes of the input.
    struct Settings { float type, in, lowHz; };
    const auto settingsAt = [] (int layer, int block)
    {
        if (layer == 1 && block >= 10 && block < 20)
            return Settings { 1.0f, 1.0f, 300.0f };
        if (layer == 2 && block >= 5 && block < 15)
            return Settings { 1.0f, 0.0f, 20.0f };
        if (layer == 3 && block >= 25)
            return Settings { 3.0f, 1.0f, 20.0f };
        return Settings { 1.0f, 1.0f, 20.0f };
    };

    FreezeEngine engine;
    engine.useWorkers = false;
    engine.prepare (rate, chunk);

    struct Reference { LayerFilterTiming timing; LayerFilter lowCut, highCut; };
    std::array<Reference, 4> reference;
    for (auto& r : reference)
    {
        r.timing.prepare (rate);
        r.lowCut.prepare (r.timing, true);
        r.highCut.prepare (r.timing, false);
    }

    juce::Random random (7);
    std::vector<float> in ((size_t) chunk);

    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < chunk; ++i)
            in[(size_t) i] = 0.3f * std::sin (0.01f * (float) (block * chunk + i)) + 0.1f * random.nextFloat();

        for (int layer = 0; layer < 4; ++layer)
        {
            const auto s = settingsAt (layer, block);
            LayerSettings settings;
            settings.filterType = juce::roundToInt (s.type);
            settings.filterIn = s.in > 0.5f;
            settings.lowCutHz = s.lowHz;
            settings.highCutHz = 4000.0f;
            engine.applyLayerParameters (layer, settings);
            auto& r = reference[(size_t) layer];
            const bool low = s.type == 1.0f || s.type == 3.0f, high = s.type >= 2.0f;
            r.lowCut.setTargets (s.in > 0.5f && low, s.lowHz, 0.70710677f, rate);
            r.highCut.setTargets (s.in > 0.5f && high, 4000.0f, 0.70710677f, rate);
        }

        engine.processChunk (in.data(), in.data(), chunk, 0.05f);

        const int ringLength = engine.history.getNumSamples();
        const int start = (engine.historyWrite - chunk + ringLength) % ringLength;

        for (int layer = 0; layer < 4; ++layer)
        {
            auto& r = reference[(size_t) layer];
            if (! (r.lowCut.isActive() || r.highCut.isActive()))
                continue;

            std::vector<float> left = in, right = in;
            r.lowCut.process (r.timing, left.data(), right.data(), chunk);
            r.highCut.process (r.timing, left.data(), right.data(), chunk);

            const auto& ring = engine.layers[(size_t) layer].filteredInput;
            for (int i = 0; i < chunk; ++i)
            {
                const int at = (start + i) % ringLength;
                ASSERT_EQ (ring.getSample (0, at), left[(size_t) i]) << "layer " << layer << ", block " << block << ", sample " << i;
                ASSERT_EQ (ring.getSample (1, at), right[(size_t) i]) << "layer " << layer << ", block " << block << ", sample " << i;
            }
        }
    }
}

TEST (FreezeEngine, AChunkNeverOutrunsTheInputHistory)
{
    // The history holds four seconds: at a low rate a host's block can be longer, and a chunk written in one
    // pass would run past its end (or, with the IN filters on, read from before its start once the ring has
    // wrapped a few dozen times). The engine takes chunks no longer than the history, which keeps the newest
    // input however often it wraps.
    struct Case { double rate; int block; int chunk; };
    for (const auto& c : { Case { 8000.0, 65536, 32000 }, Case { 1000.0, 4096, 4000 }, Case { 1.0, 64, 4 },
                           Case { 48000.0, 512, 512 } })
    {
        SCOPED_TRACE (c.rate);
        FreezeEngine engine;
        engine.useWorkers = false;
        engine.prepare (c.rate, c.block);
        EXPECT_EQ (engine.maxBlock, c.chunk);

        // Every layer's IN filter on (LOW CUT at 20 Hz, as by default); left and right count their own ways.
        for (int layer = 0; layer < 4; ++layer)
            engine.applyLayerParameters (layer, LayerSettings {});

        std::vector<float> left ((size_t) engine.maxBlock), right ((size_t) engine.maxBlock);
        int sample = 0;

        for (int pass = 0; pass < 50; ++pass)
        {
            for (int i = 0; i < engine.maxBlock; ++i, ++sample)
            {
                left[(size_t) i] = (float) sample;
                right[(size_t) i] = (float) -sample;
            }

            engine.processChunk (left.data(), right.data(), engine.maxBlock, 0.05f);
        }

        const int length = engine.history.getNumSamples();
        for (int back = 1; back <= std::min (length, engine.maxBlock); ++back)
        {
            const int position = ((engine.historyWrite - back) % length + length) % length;
            ASSERT_EQ (engine.history.getSample (0, position), (float) (sample - back)) << back;
            ASSERT_EQ (engine.history.getSample (1, position), (float) -(sample - back)) << back;
        }
    }
}

TEST (FreezeEngine, ChunksAllocateNothingWithOrWithoutWorkers)
{
    for (bool workers : { false, true })
    {
        FreezeEngine engine;
        engine.useWorkers = workers;
        engine.prepare (rate, 256);
        engine.startWorkers();

        std::vector<float> in (256);
        long allocations = 0;

        for (int block = 0; block < 400; ++block)
        {
            for (int i = 0; i < 256; ++i)
                in[(size_t) i] = 0.3f * std::sin (0.03f * (float) (block * 256 + i));

            for (int layer = 0; layer < 4; ++layer)
            {
                LayerSettings settings;
                settings.freeze = block > 20;
                settings.filterType = 3;
                settings.filterOut = true;
                settings.panPercent = (float) (layer * 30 - 45);
                settings.lowCutHz = 100.0f;
                settings.highCutHz = 8000.0f;
                settings.filterQ = 2.0f;
                engine.applyLayerParameters (layer, settings);
            }

            testsupport::ScopedAllocationCount count;
            engine.processChunk (in.data(), in.data(), 256, 0.1f);
            allocations += count.allocations();
        }

        EXPECT_EQ (allocations, 0) << (workers ? "with workers" : "without workers");
        engine.stopWorkers();
    }
}

// The workers sleep between requests: a request that woke none would leave its frame to the audio thread.
// With their own look-round a minute apart, only the requests' wake-ups can keep the layers going.
TEST (FreezeEngine, EveryRequestForFramesWakesAWorker)
{
    FreezeEngine engine;
    engine.workerRestMs = 60'000;
    engine.prepare (rate, chunk);
    engine.startWorkers();
    ASSERT_FALSE (engine.workers.empty());

    std::vector<float> in ((size_t) chunk);
    const auto signal = tone (220.0f);
    const auto anyRequestPending = [&engine]
    {
        for (auto& layer : engine.layers)
            for (auto& voice : layer.voices)
                if (voice.request.load() != 0)
                    return true;
        return false;
    };

    bool servedInTime = true;
    float loudest = 0.0f;

    for (int block = 0; block < 300; ++block)
    {
        for (int i = 0; i < chunk; ++i)
            in[(size_t) i] = block < 100 ? signal (block * chunk + i) : 0.0f;

        for (int layer = 0; layer < 4; ++layer)
        {
            LayerSettings settings;
            settings.freeze = block >= 100 && layer < 2; // two layers frozen at once, then the input stops
            engine.applyLayerParameters (layer, settings);
        }

        engine.processChunk (in.data(), in.data(), chunk, 0.05f);
        loudest = std::max (loudest, engine.layerBus.getMagnitude (0, 0, chunk));

        // A host's next block comes later: give the workers the time they would have, and no more than that
        // a woken worker needs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (anyRequestPending() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        servedInTime = servedInTime && ! anyRequestPending();
    }

    EXPECT_TRUE (servedInTime) << "a request for frames waited for a worker's own look-round";
    EXPECT_EQ (engine.audioThreadFrames, 0) << "the audio thread rendered frames the workers were asked for";
    EXPECT_GT (loudest, 0.01f) << "the frozen layers sounded";
    engine.stopWorkers();
}

TEST (FreezeEngine, StoredFreezesHandedOverWhileTheAudioThreadRuns)
{
    // The message thread replaces stored freezes while the audio thread installs, drops and plays them:
    // the spin lock hand-over must never lose a record, free one in use or block the audio thread.
    Engine e (256);
    e.run (48000, tone (500.0f), 256);
    e.setFreeze (0, true);
    e.run (2048, tone (500.0f), 256);

    FreezeRecord original;
    ASSERT_TRUE (e.engine.copyLayerFreeze (0, original));

    std::atomic<bool> done { false };
    std::thread messageThread ([&]
    {
        for (int i = 0; i < 200 && ! done.load(); ++i)
        {
            auto record = std::make_unique<FreezeRecord> (original);
            record->id = 1000u + (std::uint64_t) i;
            e.engine.handOverStoredFreeze (1 + i % 3, std::move (record), i % 2 == 0 ? 0 : 4096);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    for (int block = 0; block < 400; ++block)
    {
        for (int layer = 1; layer < 4; ++layer)
            e.parameters[(size_t) layer].freeze = (block / 20 + layer) % 2 == 0 ? 1.0f : 0.0f;

        e.run (256, [] (int) { return 0.0f; }, 256);
        e.engine.countDownHoldOffs (256);
    }

    done = true;
    messageThread.join();

    // Whatever was left pending is either installed on a FREEZE that is on, or still waiting.
    for (int layer = 1; layer < 4; ++layer)
    {
        const auto& l = e.engine.layers[(size_t) layer];
        if (l.freezeOn && ! l.pendingInstall.load() && l.installedId != 0)
        {
            EXPECT_NE (e.engine.playingFreezeId (layer), 0u) << layer;
        }
    }
}

namespace
{
/** A tone with a fixed pseudo-random noise, the same on every run. */
float toneAndNoise (int i)
{
    const auto hash = (std::uint32_t) i * 2654435761u;
    return 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * i / rate)
           + 0.05f * ((float) (hash >> 8) / 16777216.0f - 0.5f);
}

/** Silence, then the tone with noise from 1.3 s: pressed at 2 s with DRIFT 60 %, the onset search walks a
    long quiet stretch, and in 32-sample chunks the run of sound it looks for straddles two chunks' shares. */
constexpr int lateSoundStart = 62464;

float lateSound (int i)
{
    return i < lateSoundStart ? 0.0f : toneAndNoise (i);
}

/** An engine that believes its frame workers run while none does: captures spread over chunks and first
    frames wait for a worker that never comes, until the audio thread renders them itself. */
struct EngineWithAbsentWorkers : Engine
{
    explicit EngineWithAbsentWorkers (int maxBlock) : Engine (maxBlock) { engine.workersRunning.store (true); }
    ~EngineWithAbsentWorkers() { engine.workersRunning.store (false); }
};

int firstSound (const std::vector<float>& x, int from)
{
    for (int i = from; i < (int) x.size(); ++i)
        if (x[(size_t) i] != 0.0f)
            return i;
    return -1;
}
} // namespace

// With workers, a press in small chunks copies its moment over a few chunks while the onset search follows
// the copy, locates the onset (a share of it per chunk), starts the voice and leaves the first frame to a
// worker (in any chunk); the layer's fade-in waits for the sound. The freeze must be the same one, bit for
// bit, only later: the same audio, hand-over and seed, and the same output delayed by whole chunks, by at
// most the spread copy and search, the start and the wait for the first frame (20 ms). The late sound
// makes the search walk a long quiet stretch over several chunks before it finds the onset; the shorter
// history ends 64 samples after a whole number of 32-sample chunks' copies, less than one sub-window of the
// search, so the search's first pass is through before the copy is.
TEST (FreezeEngine, ACaptureLeftToWorkersSoundsTheSameAFewChunksLater)
{
    struct Case
    {
        float (*input) (int);
        int history;
        const char* name;
    };

    for (const auto& c : { Case { toneAndNoise, 96000, "tone and noise" }, Case { lateSound, 96000, "late sound" },
                           Case { toneAndNoise, 4 * 16384 + 64, "tone and noise, odd length" } })
    {
        const auto input = c.input;

        for (const int size : { 32, 128, 512 })
        {
            SCOPED_TRACE (size);
            SCOPED_TRACE (c.name);
            Engine atOnce (size);
            EngineWithAbsentWorkers spread (size);
            const int pressAt = c.history / size * size; // on a chunk boundary

            std::vector<float> outputs[2];
            int index = 0;

            for (Engine* e : { &atOnce, static_cast<Engine*> (&spread) })
            {
                auto& out = outputs[index++];
                out = e->run (pressAt, input, size);
                e->setFreeze (0, true, 60.0f);
                const auto after = e->run (48000, [pressAt, input] (int i) { return input (pressAt + i); }, size);
                out.insert (out.end(), after.begin(), after.end());
            }

            const int soundA = firstSound (outputs[0], pressAt), soundB = firstSound (outputs[1], pressAt);
            ASSERT_EQ (soundA, pressAt);
            ASSERT_GT (soundB, soundA);

            const int delay = soundB - soundA;
            EXPECT_EQ (delay % size, 0);
            // Copy chunks, at most as many for the onset search, and the start.
            const int copyChunks = (int) std::ceil ((double) pressAt / std::max (4096, 512 * size));
            const int spreadChunks = size < 256 ? 2 * copyChunks + 2 : 0;
            EXPECT_LE (delay, spreadChunks * size + (int) std::ceil (0.02 * rate / size) * size + size);

            const int compared = 48000 - delay;
            int differing = 0;
            for (int i = 0; i < compared; ++i)
                differing += outputs[1][(size_t) (soundB + i)] != outputs[0][(size_t) (soundA + i)] ? 1 : 0;
            EXPECT_EQ (differing, 0);

            const auto& voiceA = atOnce.engine.layers[0].voices[(size_t) atOnce.engine.layers[0].currentVoice.load()];
            const auto& voiceB = spread.engine.layers[0].voices[(size_t) spread.engine.layers[0].currentVoice.load()];
            EXPECT_EQ (voiceA.capturedCount, voiceB.capturedCount);
            EXPECT_EQ (voiceA.capturedHandover, voiceB.capturedHandover);
            EXPECT_EQ (voiceA.capturedSeed, voiceB.capturedSeed);

            for (int channel = 0; channel < 2; ++channel)
                EXPECT_TRUE (std::equal (voiceA.sourceBuffer.getReadPointer (channel),
                                         voiceA.sourceBuffer.getReadPointer (channel) + voiceA.capturedCount,
                                         voiceB.sourceBuffer.getReadPointer (channel))) << channel;

            if (input == lateSound)
            {
                EXPECT_GE (voiceA.capturedHandover, lateSoundStart - 1024.0); // the onset, not the drift position
            }
        }
    }
}

// A capture being copied over several chunks gives way: FREEZE switched off drops it (no voice starts, no
// copy stays marked as in progress), and the next press captures its own moment and plays.
TEST (FreezeEngine, ASpreadCaptureIsDroppedWhenFreezeGoesOff)
{
    EngineWithAbsentWorkers e (32);
    e.run (96000, toneAndNoise, 32);

    e.setFreeze (0, true);
    e.run (32, toneAndNoise, 32);
    const auto& layer = e.engine.layers[0];
    ASSERT_GE (layer.capture.voice, 0);
    EXPECT_EQ (layer.voices[(size_t) layer.capture.voice].copySeq.load() % 2, 1);

    e.setFreeze (0, false);
    e.run (64, toneAndNoise, 32);
    EXPECT_LT (layer.capture.voice, 0);
    for (const auto& voice : layer.voices)
    {
        EXPECT_EQ (voice.copySeq.load() % 2, 0);
        EXPECT_FALSE (voice.inUse);
    }
    EXPECT_EQ (e.engine.playingFreezeId (0), 0u);

    e.setFreeze (0, true);
    const auto out = e.run (4800, toneAndNoise, 32);
    EXPECT_NE (e.engine.playingFreezeId (0), 0u);
    EXPECT_GT (firstSound (out, 0), 0);
}

TEST (FreezeEngine, ALevelChangeReachesTheNextChunk)
{
    // The level's gain is kept while the level stands still; every change, back to an earlier value and
    // down to silence, must reach the ramp's target at once.
    FreezeLayer layer;
    LayerSettings settings;
    for (float db : { 0.0f, 0.0f, -6.0f, 0.0f, -6.0f, -200.0f, -6.0f, 6.0f, -0.0f })
    {
        settings.levelDb = db;
        layer.applyParameters (settings);
        EXPECT_EQ (layer.level.getTargetValue(), gainFromDb (db)) << db << " dB";
    }
}

TEST (FreezeEngine, GainsThatHoldStillMixAsPerSampleGainsDo)
{
    // A layer whose level, pan and audibility stand still mixes with its gains kept as values; the same
    // gains arriving sample by sample (as modulation whose every value is the ramp's settled target, which
    // blends in without moving them) go the per-sample way. Both must give the same bits on the bus, in the
    // activity and in the porthole: through the fade-in, faded in, with the OUT filter running and not,
    // for chunks around the vector widths and across the voices' ring ends.
    struct Case
    {
        float panPercent, levelDb;
        bool filterOut;
        int size;
    };

    const Case cases[] = {
        { 0.0f, 0.0f, false, 512 },   { -100.0f, -7.5f, false, 37 }, { 35.0f, 3.0f, false, 8 },
        { 100.0f, 0.0f, false, 9 },   { -60.0f, -1.0f, false, 7 },   { 0.0f, -12.0f, true, 33 },
        { 70.0f, 0.0f, true, 16 },    { -20.0f, 2.0f, true, 1 },
    };

    for (const auto& c : cases)
    {
        FreezeEngine held, perSample;
        std::vector<float> levels ((size_t) chunk), pans ((size_t) chunk), in ((size_t) chunk);

        for (auto* e : { &held, &perSample })
        {
            e->useWorkers = false;
            e->prepare (rate, chunk);
        }

        const auto runChunk = [&] (bool freeze, int n, int start)
        {
            LayerSettings settings;
            settings.freeze = freeze;
            settings.panPercent = c.panPercent;
            settings.levelDb = c.levelDb;
            settings.filterType = 3;
            settings.filterOut = c.filterOut;
            settings.highCutHz = 5000.0f;

            for (auto* e : { &held, &perSample })
                e->applyLayerParameters (0, settings);

            std::fill (levels.begin(), levels.end(), perSample.layers[0].level.getTargetValue());
            std::fill (pans.begin(), pans.end(), perSample.layers[0].pan.getTargetValue());
            // From the freeze on, when the ramps towards the settings have long arrived.
            perSample.layers[0].levelMod = freeze ? levels.data() : nullptr;
            perSample.layers[0].panMod = freeze ? pans.data() : nullptr;

            for (int i = 0; i < n; ++i)
                in[(size_t) i] = 0.4f * (float) std::sin (0.031 * (start + i)) + 0.2f * (float) std::sin (0.0077 * (start + i));

            held.processChunk (in.data(), in.data(), n, 0.05f);
            perSample.processChunk (in.data(), in.data(), n, 0.05f);
        };

        int at = 0;
        for (; at < 6000; at += c.size)
            runChunk (false, c.size, at);

        int compared = 0;
        for (const int end = at + 9000; at < end; at += c.size)
        {
            runChunk (true, c.size, at);

            for (int i = 0; i < c.size; ++i)
            {
                for (int channel = 0; channel < 2; ++channel)
                    ASSERT_EQ (held.layerBus.getSample (channel, i), perSample.layerBus.getSample (channel, i))
                        << "pan " << c.panPercent << " chunk " << c.size << " at " << at + i << " channel " << channel;
                ASSERT_EQ (held.activity[(size_t) i], perSample.activity[(size_t) i]) << "chunk " << c.size << " at " << at + i;
                ASSERT_EQ (held.portholeChunk[(size_t) i], perSample.portholeChunk[(size_t) i]) << "chunk " << c.size << " at " << at + i;
                compared += held.layerBus.getSample (0, i) != 0.0f ? 1 : 0;
            }
        }

        EXPECT_GT (compared, 4000) << "the layer sounded: pan " << c.panPercent << " chunk " << c.size;
    }
}

namespace
{
/** How an offline bounce drives the engine: all four layers pressed, released and pressed again at their
    own moments over three seconds of a tone with noise, the partial effects moving every chunk (a frame
    rendered at another moment would read other values), the layer bus collected. */
struct Bounce
{
    double rate;
    int chunk;

    static constexpr double seconds = 3.0;

    bool freezeAt (int layer, double t) const noexcept
    {
        const double on = 0.15 + 0.3 * layer;                        // 0.15, 0.45, 0.75, 1.05 s
        const double off = layer == 1 ? 1.6 : layer == 3 ? 2.3 : 9.0; // released ...
        const double again = off + 0.2;                              // ... and pressed again
        return (t >= on && t < off) || t >= again;
    }

    std::vector<float> render (FreezeEngine& engine, const std::function<void (FreezeEngine&, int chunkIndex)>& beforeChunk = {}) const
    {
        const int total = (int) (seconds * rate);
        std::vector<float> in ((size_t) chunk), out;
        out.reserve (2 * (size_t) total);

        for (int start = 0, index = 0; start < total; start += chunk, ++index)
        {
            const int n = std::min (chunk, total - start);
            const double t = start / rate;

            for (int i = 0; i < n; ++i)
            {
                const auto hash = (std::uint32_t) (start + i) * 2654435761u;
                in[(size_t) i] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 40.0 * t) * (start + i) / rate)
                                 + 0.05f * ((float) (hash >> 8) / 16777216.0f - 0.5f);
            }

            for (int layer = 0; layer < 4; ++layer)
            {
                LayerSettings settings;
                settings.freeze = freezeAt (layer, t);
                settings.driftPercent = 25.0f * (float) layer;
                settings.panPercent = (float) (layer * 40 - 60);
                engine.applyLayerParameters (layer, settings);
            }

            VoiceEffectValues effects;
            effects.sparkle = (float) (0.5 + 0.5 * std::sin (3.0 * t));
            effects.stretch = (float) (0.3 * std::sin (1.7 * t));
            effects.beats = (float) (t / seconds);
            engine.setEffectValues (effects);

            if (beforeChunk)
                beforeChunk (engine, index);

            engine.processChunk (in.data(), in.data(), n, 0.05f);

            for (int channel = 0; channel < 2; ++channel)
                out.insert (out.end(), engine.layerBus.getReadPointer (channel), engine.layerBus.getReadPointer (channel) + n);
        }

        return out;
    }

    /** The reference: no worker at all, every frame on the calling thread. */
    std::vector<float> withoutWorkers() const
    {
        FreezeEngine engine;
        engine.useWorkers = false;
        engine.prepare (rate, chunk);
        return render (engine);
    }
};

int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;

    for (size_t i = 0; i < a.size(); ++i)
        if (! dsp::sameBits (a[i], b[i]))
            return (int) i;

    return -1;
}
} // namespace

// An offline bounce with frame workers running must come out as the render without workers, on every run:
// the workers' timing (a first frame they render late, a capture spread over small chunks while they run, a
// voice lock one of them holds) may not move a freeze by a sample. Costly frames (96 and 192 kHz) in small
// chunks with every processor kept busy make them fall behind; an engine that believes workers run while
// none does shows the same without any timing at all.
TEST (FreezeEngine, AnOfflineBounceWithWorkersIsTheBounceWithout)
{
    struct Case { double rate; int chunk; int runs; };
    for (const auto& c : { Case { 96000.0, 64, 3 }, Case { 44100.0, 512, 2 }, Case { 192000.0, 200, 2 } })
    {
        SCOPED_TRACE (c.rate);
        const Bounce bounce { c.rate, c.chunk };
        const auto reference = bounce.withoutWorkers();
        ASSERT_GT (*std::max_element (reference.begin(), reference.end()), 0.05f) << "the layers sounded";

        {
            FreezeEngine absent;
            absent.useWorkers = false;
            absent.prepare (c.rate, c.chunk);
            absent.workersRunning.store (true);
            absent.setOffline (true);
            EXPECT_EQ (firstDifference (bounce.render (absent), reference), -1) << "workers believed running";
            absent.workersRunning.store (false);
        }

        const testsupport::BusyProcessors busy;

        for (int run = 0; run < c.runs; ++run)
        {
            FreezeEngine engine;
            engine.prepare (c.rate, c.chunk);
            engine.startWorkers();
            ASSERT_FALSE (engine.workers.empty());
            engine.setOffline (true);

            EXPECT_EQ (firstDifference (bounce.render (engine), reference), -1) << "run " << run;
            engine.stopWorkers();
        }
    }
}

// A host may switch to an offline bounce and back between any two blocks while layers sound and workers
// hold frames and requests. Neither switch may cost a layer its sound (a block read as silence because a
// worker held the voice), stall, or leave the workers idle afterwards; and the engine may be stopped while
// its audio thread switches back and forth.
TEST (FreezeEngine, SwitchingBetweenRealTimeAndOfflineKeepsEveryLayerSounding)
{
    constexpr int size = 256;
    const Bounce bounce { rate, size };
    // Shared with the watchdogs' threads: a render that outlasts its watchdog (a slow sanitizer build under
    // load) goes on with an engine that is still there, and the test fails instead of freeing it beneath them.
    const auto ownedEngine = std::make_shared<FreezeEngine>();
    auto& engine = *ownedEngine;
    engine.prepare (rate, size);
    engine.startWorkers();
    ASSERT_FALSE (engine.workers.empty());

    // Real time (paced, as a host's blocks come) with single offline chunks while the layers are pressed and
    // their first frames rendered, then offline, then real time again, switching at several chunks.
    const auto offlineAt = [] (int index)
    {
        return (index >= 20 && index < 330 && index % 3 == 0) || (index >= 330 && index < 400) || index == 420
               || index == 421 || index == 440 || (index >= 470 && index < 520);
    };

    struct Tally
    {
        int longestSilence = 0, silentChunk = -1;
        int voicesHeldOffline = 0;
    };
    const auto tally = std::make_shared<Tally>();

    const bool finished = testsupport::finishesWithin (std::chrono::seconds (60), [bounce, ownedEngine, tally, offlineAt]
    {
        int& longestSilence = tally->longestSilence;
        int& silentChunk = tally->silentChunk;
        int& voicesHeldOffline = tally->voicesHeldOffline;
        bounce.render (*ownedEngine, [&] (FreezeEngine& e, int index)
        {
            // A switch comes a moment after the last real-time chunk asked for frames: a worker is rendering.
            if (offlineAt (index) && ! e.isOffline())
                std::this_thread::sleep_for (std::chrono::microseconds (200));

            e.setOffline (offlineAt (index));

            if (! e.isOffline())
                std::this_thread::sleep_for (std::chrono::microseconds (2000));

            // Offline, the chunk has every voice to itself: no worker holds one or is asked to render.
            for (auto& layer : e.layers)
                for (auto& voice : layer.voices)
                    if (e.isOffline() && (voice.lock.getHolder() != VoiceLock::Holder::none || voice.request.load() != 0))
                        ++voicesHeldOffline;

            // Layers 0 and 2 sound steadily from 1.2 s until the end (1 and 3 are released and pressed again):
            // a voice that gave nothing for part of a chunk leaves a run of exact zeros in its layer's output.
            if (index > 0 && index * size >= (int) (1.2 * rate))
            {
                for (int layer : { 0, 2 })
                {
                    const auto& l = e.layers[(size_t) layer];
                    const auto write = l.portholeWrite.load();
                    int zeros = 0;
                    for (int back = size; back >= 1; --back)
                    {
                        zeros = l.portholeRing[(size_t) ((write - back) & (FreezeLayer::portholeSize - 1))] == 0.0f ? zeros + 1 : 0;
                        if (zeros > longestSilence)
                        {
                            longestSilence = zeros;
                            silentChunk = index - 1;
                        }
                    }
                }
            }
        });
    });

    ASSERT_TRUE (finished) << "the render stalled";
    EXPECT_LT (tally->longestSilence, 16) << "a layer fell silent in chunk " << tally->silentChunk;
    EXPECT_EQ (tally->voicesHeldOffline, 0);
    EXPECT_FALSE (engine.isOffline());

    // Back in real time the workers serve the requests again: with their own look-round a minute away, only a
    // request's wake-up can bring one.
    engine.stopWorkers();
    engine.workerRestMs = 60'000;
    engine.startWorkers();
    engine.setOffline (true);
    engine.setOffline (false);
    const auto framesBefore = engine.audioThreadFrames;
    bounce.render (engine, [] (FreezeEngine&, int) { std::this_thread::sleep_for (std::chrono::microseconds (5000)); });
    // Workers left paused leave it all, some 60 frames, to the audio thread; a few late ones are the machine's load.
    EXPECT_LT (engine.audioThreadFrames - framesBefore, 30) << "the audio thread rendered what workers should have";

    // Stopped from another thread while the audio thread switches every chunk: neither side waits for ever.
    const auto rendering = std::make_shared<std::atomic<bool>> (true);
    const bool stopped = testsupport::finishesWithin (std::chrono::seconds (60), [bounce, ownedEngine, rendering]
    {
        std::thread audio ([&]
        {
            bounce.render (*ownedEngine, [] (FreezeEngine& e, int index) { e.setOffline (index % 2 == 0); });
            *rendering = false;
        });

        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        ownedEngine->stopWorkers();
        audio.join();
    });

    EXPECT_TRUE (stopped) << "stopping the workers and switching modes waited on each other";
    EXPECT_FALSE (rendering->load());
}

// Every worker sleeps between requests; stopping them wakes each one, however the wake-ups fall among them
// (a worker woken before it was told to stop goes back to sleep and needs another): no stop waits out a
// worker's rest.
TEST (FreezeEngine, StoppingTheWorkersNeverWaitsOutTheirRest)
{
    FreezeEngine engine;
    engine.workerRestMs = 60'000;
    engine.prepare (48000.0, 256);

    for (int round = 0; round < 300; ++round)
    {
        engine.startWorkers();

        // Some rounds stop them at once, some while a request wakes one of them, some once all sleep.
        if (round % 3 == 1)
            engine.frameRequests.post();
        else if (round % 3 == 2)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        const auto start = std::chrono::steady_clock::now();
        engine.stopWorkers();
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_LT (took, std::chrono::seconds (10)) << "round " << round;
    }
}
