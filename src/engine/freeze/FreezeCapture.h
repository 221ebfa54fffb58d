#pragma once

#include "engine/freeze/FreezeLayer.h"
#include "engine/freeze/FreezeRecord.h"
#include "engine/freeze/SpectralFrameWorker.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** How a layer's free voice gets a new freeze, and how a playing one is copied back out. A capture takes the
    newest input (the engine's history, or the layer's IN-filtered ring) when the layer's FREEZE switches on:
    the onset search moves the hand-over from the DRIFT position forward to the first sustained sound, and the
    seed of the voice's random effects is hashed from the audio there. An install takes a stored freeze as it
    is. Both choose the layer's free voice, copy the audio into it (odd copySeq meanwhile, for the copy's
    reader), point it at its length, start it and give the new freeze its id.

    The starts run on the audio thread and give up for the chunk rather than wait; the copy runs on the
    message thread. */
class FreezeCapture
{
public:
    static constexpr int minimumFreezeSamples = 2560; // the smallest FFT (2048) and its quarter

    /** Reads the engine's input history (the ring, where its next sample goes, how many it holds and its
        length) and the capacity of its voices' own buffers, and wakes its frame workers. Draws the upper half
        of the freeze ids at random. */
    FreezeCapture (const juce::AudioBuffer<float>& history, const int& historyWrite, const int& historyFilled,
                   const int& historyLength, const int& voiceCapacity, SpectralFrameWorker::RequestSignal& frameRequests);

    /** Captures the newest input into the layer's free voice and starts it; stays armed when it cannot yet.
        With frame workers rendering, a capture in a chunk of fewer than 256 samples is spread over the
        following chunks (a slice of the copy per chunk, then the onset search's two passes, then the start),
        so that no chunk carries it all; without them (or with `chunk` 0) it is done at once. `index` is the
        layer's number from 0, which the seed hashes. */
    void startLayerFromInput (FreezeLayer& layer, int index, int chunk, bool workersRender) noexcept;

    /** Starts the layer from a stored freeze; false when it must be tried again in a later chunk. */
    bool startLayerFromRecord (FreezeLayer& layer, int index, const FreezeRecord& record, bool workersRender) noexcept;

    /** Message thread: copies the freeze the layer plays into a record taken at `sampleRate`; false when
        nothing plays or no consistent copy could be made. */
    static bool copyLayerFreeze (const FreezeLayer& layer, double sampleRate, FreezeRecord& record);

private:
    /** The layer's free voice, or -1 (the quieter of two busy ones is hurried out for a later chunk). */
    int chooseVoice (FreezeLayer& layer) noexcept;
    /** Points the voice at its own copy of `length` samples at the FFT order that fits; false when a worker
        holds the voice (its copySeq is then made even again). */
    bool pointVoiceAt (FreezeVoice& voice, int length) noexcept;
    std::uint32_t seedFor (int layer, const FreezeVoice& voice, double handover, int length) const noexcept;
    void beginPlaying (FreezeLayer& layer, int voiceIndex) noexcept;
    /** Starts a voice on its source; with workers rendering its first frame is left to them, and one is woken. */
    bool startVoice (FreezeVoice& voice, std::uint32_t seed, double handover, bool workersRender);

    const juce::AudioBuffer<float>& history;
    const int& historyWrite;
    const int& historyFilled;
    const int& historyLength; // H
    const int& capacity;      // C
    SpectralFrameWorker::RequestSignal& frameRequests;
    std::uint64_t idBase = 0;
    std::uint64_t idCounter = 0;

    JUCE_DECLARE_NON_COPYABLE (FreezeCapture)
};
