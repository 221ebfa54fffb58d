#pragma once

#include "engine/freeze/FreezeRecord.h"
#include "engine/freeze/FreezeVoice.h"
#include "engine/freeze/LayerFilter.h"
#include "engine/freeze/PortholeRing.h"
#include "engine/freeze/SpectralFrameWorker.h"
#include "engine/freeze/SpectralScratch.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>


/** One layer's parameters for a block, in their own units. */
struct LayerSettings
{
    bool freeze = false;
    bool mute = false;
    bool solo = false;
    bool anySolo = false;       // some layer is soloed: the others go silent
    int filterType = 1;         // 0 FULL, 1 LOW CUT, 2 HIGH CUT, 3 BAND
    bool filterIn = true;       // the filter works on what a freeze captures
    bool filterOut = false;     // the filter works on what the layer plays
    float levelDb = 0.0f;
    float panPercent = 0.0f;    // -100 (left) .. 100 (right)
    float driftPercent = 30.0f;
    float lowCutHz = 20.0f;
    float highCutHz = 20000.0f;
    float filterQ = 0.70710677f;
};

/** The partial effects every voice reads once per frame, each 0-1 (STRETCH -1..1). */
struct VoiceEffectValues
{
    float beats = 0.0f, beatsAmp = 1.0f, sparkle = 0.0f, snap = 0.0f, darken = 0.0f, stretch = 0.0f;
};

/** One FREEZE layer: two voices (a new freeze always starts on the free one while the other fades out, so
        every change of freeze is a cross-fade), its level, pan and audibility ramps, its IN and OUT filters,
        the porthole ring the editor draws, and the stored freeze waiting to be installed. */
struct FreezeLayer
{
    static constexpr int portholeSize = PortholeRing::size;

    FreezeLayer();

    /** The porthole ring as a view for a reader on another thread. */
    PortholeRing porthole() const noexcept { return { portholeRing.get(), &portholeWrite, &portholeRate }; }

    /** Takes the block's parameter values (FREEZE edge, DRIFT, level, pan, audibility, filters). A pending
        stored freeze is dropped by the engine (under its store lock) before this runs. */
    void applyParameters (const LayerSettings& settings) noexcept;

    /** Both voices fade out; the layer forgets its current freeze. */
    void releaseVoices() noexcept;

    /** Gives up a capture that is being copied over several chunks (its voice's copySeq even again). */
    void abandonCapture() noexcept;

    bool inFilterActive() const noexcept  { return inLowCut.isActive() || inHighCut.isActive(); }
    bool outFilterActive() const noexcept { return outLowCut.isActive() || outHighCut.isActive(); }

    std::array<FreezeVoice, 2> voices;
    bool freezeOn = false;
    bool armed = false;
    float drift = 0.3f;
    juce::SmoothedValue<float> level { 1.0f };
    float levelGainOf = 0.0f, levelGain = 1.0f; // the last level (dB) turned into a gain, and that gain
    bool levelGainValid = false;
    std::atomic<float> guiLevel { 0.0f };     // the display level, published to the editor
    const float* levelModBase = nullptr;      // the block's modulated gains (whole block), or null
    const float* levelMod = nullptr;          // the same from the current chunk's first sample
    float levelModBlend = 0.0f, levelModLast = 1.0f, levelModSmoothed = 1.0f;
    juce::SmoothedValue<float> pan { 0.0f };
    const float* panModBase = nullptr;        // the block's modulated pan (-1..1), or null
    const float* panMod = nullptr;
    float panModBlend = 0.0f, panModLast = 0.0f, panModSmoothed = 0.0f;
    std::unique_ptr<float[]> portholeRing;    // recent mono output, read by the porthole without a lock
    std::atomic<std::int64_t> portholeWrite { 0 };
    std::atomic<double> portholeRate { 0.0 };
    juce::SmoothedValue<float> audible { 1.0f };
    LayerFilterTiming inTiming;
    LayerFilter inLowCut, inHighCut;
    LayerFilterTiming outTiming;
    LayerFilter outLowCut, outHighCut;
    juce::AudioBuffer<float> filteredInput;   // the IN-filtered input ring, at the history's positions
    int filteredCount = 0;
    std::atomic<int> currentVoice { -1 };
    std::unique_ptr<FreezeRecord> storedFreeze; // guarded by the engine's storeLock
    std::atomic<bool> pendingInstall { false };
    std::uint64_t pendingId = 0;
    std::uint64_t installedId = 0;
    std::atomic<std::int32_t> installHoldOff { 0 };

    /** A capture from the input that runs over several chunks (with frame workers running): the moment is
        fixed at the press, its audio is copied a slice per chunk while the onset search's first pass follows
        the copy, then the onset is located (a share of sub-windows per chunk) and the voice started. Audio
        thread. */
    struct Capture
    {
        int voice = -1;          // the voice it fills, -1 when none runs
        int start = 0, length = 0, copied = 0;
        bool filtered = false;   // from the IN-filtered ring rather than the history
        bool measured = false;   // the onset search's first pass is done
        bool pointed = false;    // the voice reads its own copy at the capture's FFT order
        bool located = false;
        double driftPosition = 0.0, loudest = 0.0;
        double handover = 0.0;
        std::uint32_t seed = 0;

        // The onset search, which may stop after any sub-window and go on in the next chunk.
        int fftSize = 0;         // the FFT size the search was placed for
        int searchFrom = 0;      // the first sub-window (the DRIFT position)
        int subWindow = 1;       // samples per sub-window
        bool searches = false;   // the audio is long enough for a search from there
        int scanned = 0;         // where the current pass goes on
        std::array<double, 8> recent {}; // the powers of the last eight sub-windows (first pass)
        double recentSum = 0.0;
        int seen = 0;
        int runStart = 0, runLength = 0; // the sustained run being followed (second pass)
    };
    Capture capture;
};

/** The four FREEZE layers: a rolling history of the input, the capture of a moment of it into a layer's
    voice, and the layers played as endless tails into a stereo layer bus. Frames are rendered ahead by
    worker threads; the audio thread renders a frame itself when a voice's output runs short. */
class FreezeEngine
{
public:
    static constexpr int numLayers = 4;
    static constexpr int minimumFreezeSamples = 2560; // the smallest FFT (2048) and its quarter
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

    /** Captures the newest input into the layer's free voice and starts it; stays armed when it cannot yet.
        With frame workers rendering (in real time), a capture in a chunk of fewer than 256 samples is spread
        over the following chunks (a slice of the copy per chunk, then the onset search's two passes, then the
        start), so that no chunk carries it all; without them (or with `chunk` 0) it is done at once. */
    void startLayerFromInput (int layer, int chunk = 0) noexcept;

    /** Starts the layer from a stored freeze; false when it must be tried again in a later chunk. */
    bool startLayerFromRecord (int layer, const FreezeRecord& record) noexcept;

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
    juce::SpinLock storeLock;
    std::uint64_t idBase = 0;
    std::uint64_t idCounter = 0;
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
    void tryInstallStoredFreeze (int layer) noexcept;
    void settleStoredFreeze (int layer, bool freezeOn) noexcept;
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
    /** Starts a voice on its source; with workers running its first frame is left to them, and one is woken. */
    bool startVoice (FreezeVoice& voice, std::uint32_t seed, double handover);
    /** Asks the frame workers to render ahead for the voice, waking one when no request was pending. */
    void requestFrames (FreezeVoice& voice) noexcept;
    int chooseVoice (FreezeLayer& layer) noexcept;
    bool pointVoiceAt (FreezeVoice& voice, int length) noexcept;
    std::uint32_t seedFor (int layer, const FreezeVoice& voice, double handover, int length) const noexcept;
    void beginPlaying (FreezeLayer& layer, int voiceIndex) noexcept;

    bool offline = false;
    bool fadeBusWrittenThisChunk = false;
    // A layer's gains that hold still through the chunk, as values: heldGainsSamples of them, or none (0)
    // when the arrays gainLeft, gainRight and audibleGain hold the chunk's gains.
    int heldGainsSamples = 0;
    float heldGainLeft = 0.0f, heldGainRight = 0.0f, heldAudible = 0.0f;
    int historyLength = 0; // H
    int capacity = 0;      // C
};
