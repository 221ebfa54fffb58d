#pragma once

#include "engine/freeze/FreezeRecord.h"
#include "engine/freeze/FreezeVoice.h"
#include "engine/freeze/LayerFilter.h"
#include "engine/freeze/PortholeRing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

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

    /** Id of the freeze the layer plays, 0 when none. */
    std::uint64_t playingFreezeId() const noexcept;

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
