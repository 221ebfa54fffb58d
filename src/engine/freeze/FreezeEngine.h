#pragma once

#include "engine/freeze/FreezeCapture.h"
#include "engine/freeze/FreezeLayer.h"
#include "engine/freeze/FreezeRecord.h"
#include "engine/freeze/FreezeVoice.h"
#include "engine/freeze/SpectralFrameWorker.h"
#include "engine/freeze/StoredFreezeHandOver.h"
#include "engine/freeze/SpectralScratch.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>


/** The partial effects every voice reads once per frame, each 0-1 (STRETCH -1..1). */
struct VoiceEffectValues
{
    float beats = 0.0f, beatsAmp = 1.0f, sparkle = 0.0f, snap = 0.0f, darken = 0.0f, stretch = 0.0f;
};

/** The four FREEZE layers: a rolling history of the input, the capture of a moment of it into a layer's
    voice, and the layers played as endless tails into a stereo layer bus. Frames are rendered ahead by
    worker threads; the audio thread renders a frame itself when a voice's output runs short. */
class FreezeEngine
{
public:
    static constexpr int numLayers = 4;
    static constexpr int minimumFreezeSamples = FreezeCapture::minimumFreezeSamples;
    static constexpr double historySeconds = 4.0;
    static constexpr double voiceCapacitySeconds = 3.0;

    FreezeEngine();
    ~FreezeEngine();

    /** Sizes everything for a rate and the largest chunk and forgets every freeze. The chunk (maxBlock) is
        never longer than the input history. Message thread, with no worker running. */
    void prepare (double sampleRate, int maxBlock);

    /** Starts the frame workers: one below three processors, else min(processors, 5) - 2. */
    void startWorkers();

    /** Asks every worker to stop and waits until it has: after this no worker touches a voice. */
    void stopWorkers();

    /** Whether the host renders the coming blocks faster than real time (an offline bounce). Audio thread,
        before a block's chunks. Offline the workers are paused (the first block waits for a frame any of them
        is rendering) and every frame is rendered here exactly when a render without workers renders it, so a
        bounce comes out the same on every run; back in real time they render ahead again. */
    void setOffline (bool renderOffline) noexcept;

    bool isOffline() const noexcept { return offline; }

    /** FOLLOW's clean slate: an empty history, reset IN filters, and layers whose FREEZE is off drop their
        voices within 10 ms onto the fade-out bus. Audio thread. */
    void cleanSlate() noexcept;

    /** Runs one chunk of at most maxBlock samples: history, IN filters, new freezes, then every layer into
        layerBus, activity and (for released voices) fadeOutBus. Returns whether fadeOutBus was written;
        layersSilentThisChunk then tells whether no layer had a voice (layerBus and activity all 0). */
    bool processChunk (const float* inputLeft, const float* inputRight, int numSamples, float fadeSeconds) noexcept;

    /** The block's parameter intake of one layer. A stored freeze pending while FREEZE is off and its
        hold-off has run out is dropped, but only when the store lock is free at once: the message thread
        may be installing a new one, and the drop then waits for a later block. */
    void applyLayerParameters (int layer, const LayerSettings& settings) noexcept;

    /** The intake of a block whose settings are those given last: the layer keeps them (taking them again
        changes nothing until the next preparation), and only the pending stored freeze is looked at. */
    void keepLayerParameters (int layer) noexcept;

    /** Lowers every layer's hold-off by the samples of a block, never below 0 (the message thread may set
        it at the same time). */
    void countDownHoldOffs (int numSamples) noexcept;

    /** Hands the same six effect values to every voice (atomic exchange; the frames read them). */
    void setEffectValues (const VoiceEffectValues& values) noexcept;

    /** Id of the freeze the layer plays, 0 when none. */
    std::uint64_t playingFreezeId (int layer) const noexcept;

    //==============================================================================
    // Capture and stored freezes.

    /** Message thread: replaces the layer's pending stored freeze (or clears it) and sets its hold-off,
        the samples during which it survives while the layer's FREEZE is still off. */
    void handOverStoredFreeze (int layer, std::unique_ptr<FreezeRecord> record, int holdOffSamples);

    /** Message thread: copies the freeze the layer plays into a record; false when nothing plays or no
        consistent copy could be made. */
    bool copyLayerFreeze (int layer, FreezeRecord& record) const;

    /** Samples of the voices' own source buffers. */
    int voiceCapacity() const noexcept { return capacity; }

    //==============================================================================
    bool fadeBusUsed = false;
    bool layersSilentThisChunk = true;
    std::array<FreezeLayer, numLayers> layers;
    SpectralScratch audioScratch;
    std::vector<FreezeVoice*> voices;
    SpectralFrameWorker::RequestSignal frameRequests; // posted when a voice asks for frames ahead
    std::vector<std::unique_ptr<SpectralFrameWorker::Worker>> workers;
    std::atomic<bool> workersRunning { false };
    SpectralFrameWorker::Pause workerPause; // held while offline
    bool useWorkers = true;
    /** How long a worker sleeps unasked before it looks round again: every request wakes one at once, so this
        is only a safety net (tests make it long to show that the requests alone keep the workers going). Each
        look-round costs a wake-up (about 80 us of CPU in a virtual machine): at 100 ms, an instance with nothing
        frozen spent about 2.4 ms of CPU per second on its three workers' look-rounds alone. */
    int workerRestMs = 1000;
    std::int64_t audioThreadFrames = 0; // frames the audio thread rendered itself since preparation
    juce::SpinLock storeLock; // guards each layer's stored freeze (see StoredFreezeHandOver)
    double sampleRate = 44100.0;
    int maxBlock = 0;
    juce::AudioBuffer<float> history;
    int historyWrite = 0;
    int historyFilled = 0;
    juce::AudioBuffer<float> voiceSilence;    // stays zero: what a voice gives past the end of its read
    juce::AudioBuffer<float> layerBus;
    std::vector<float> activity;
    std::vector<float> gainLeft, gainRight;
    std::vector<float> portholeChunk;
    std::vector<float> audibleGain;
    juce::AudioBuffer<float> outScratch;
    juce::AudioBuffer<float> fadeOutBus;

private:
    /** Whether workers render frames for this chunk: they run and the render is in real time. */
    bool workersRender() const noexcept { return ! offline && workersRunning.load (std::memory_order_acquire); }
    void writeHistory (const float* left, const float* right, int n) noexcept;
    void runInFilters (int n) noexcept;
    void startPendingFreezes (int chunk) noexcept;
    /** Returns whether the layer had a voice in use (it may then have written to the buses). */
    bool renderLayer (FreezeLayer& layer, int n, float fadeStep, float fastStep, float blendStep, float smooth) noexcept;
    // The steps of renderLayer: the gains, each voice into its bus, the OUT filter.
    void computeLayerGains (FreezeLayer& layer, int n, bool sounds, float blendStep, float smooth) noexcept;
    /** Where a voice's block lies: up to two stretches of its ring (split where the ring wraps), then
        silence to the end of the block. Stretch k holds samples [end[k - 1], end[k]) of the block. */
    struct VoiceBlock
    {
        const float* left[3] {};
        const float* right[3] {};
        int end[3] {};
        int pieces = 0;
    };
    void mixVoiceIntoFadeBus (FreezeVoice& voice, const VoiceBlock& block, float step) noexcept;
    void mixVoiceIntoLayer (FreezeVoice& voice, const VoiceBlock& block, float step, bool outRuns) noexcept;
    void filterLayerOutput (FreezeLayer& layer, int n) noexcept;
    /** Writes gains held as values (heldGainsSamples > 0) into the per-sample arrays, for a stage that reads
        those; afterwards the arrays hold them. */
    void heldGainsIntoArrays() noexcept;
    int readVoice (FreezeVoice& voice, int n, VoiceBlock& block) noexcept;
    void finishVoiceRead (FreezeVoice& voice, int n, int m) noexcept;
    /** Asks the frame workers to render ahead for the voice, waking one when no request was pending. */
    void requestFrames (FreezeVoice& voice) noexcept;

    bool offline = false;
    bool fadeBusWrittenThisChunk = false;
    // A layer's gains that hold still through the chunk, as values: heldGainsSamples of them, or none (0)
    // when the arrays gainLeft, gainRight and audibleGain hold the chunk's gains.
    int heldGainsSamples = 0;
    float heldGainLeft = 0.0f, heldGainRight = 0.0f, heldAudible = 0.0f;
    int historyLength = 0; // H
    int capacity = 0;      // C
    // After the fields they read.
    FreezeCapture freezeCapture { history, historyWrite, historyFilled, historyLength, capacity, frameRequests };
    StoredFreezeHandOver storedFreezes { storeLock, freezeCapture };
};
