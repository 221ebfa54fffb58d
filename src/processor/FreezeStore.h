#pragma once

#include "engine/freeze/FreezeEngine.h"
#include "params/ParameterIds.h"
#include "persistence/SavedFreezeWriter.h"
#include "persistence/SessionFreezeTail.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

/** The freezes handed to the layers from outside (a loaded saved freeze, the frozen layers of a restored state,
    the playing freezes carried over a new preparation) and what a state or a saved freeze takes of the layers.

    Message and host threads only, under its own lock, which the audio thread never takes; the engine's store
    spin lock is entered only for a few pointer writes and reads (the audio thread only tries it and leaves
    the hand-over to a later block). */
class FreezeStore
{
public:
    using Records = std::array<std::unique_ptr<FreezeRecord>, params::numLayers>;

    /** The engine whose layers the freezes go to, and the FREEZE 1-4 parameters whose state a session save
        follows. */
    FreezeStore (FreezeEngine& engine, const std::array<juce::RangedAudioParameter*, params::numLayers>& freezeParameters) noexcept
        : freezeEngine (engine), freezeParams (freezeParameters)
    {
    }

    //==============================================================================
    // What the editor asks.

    /** Whether the layer (0-3) holds a freeze to save: a stored freeze it has not started yet, else the
        freeze it plays. Waits for the store when another thread holds it. */
    bool layerHoldsFreeze (int layer);

    /** The same without waiting: empty when the store is busy at this moment. */
    std::optional<bool> tryLayerHoldsFreeze (int layer);

    //==============================================================================
    // Saved freezes (message thread).

    /** The freezes of the layers in the mask (bits 0-3) that hold one, in layer order: the stored freeze a
        layer has not started yet, else the freeze it plays. */
    std::vector<fxfreezes::LayerFreeze> collectLayers (int layerMask);

    /** Stores each freeze for its layer and hands it over (once prepared), kept pending for the hold-off while
        its FREEZE switches on. With wholeSet, the layers not given lose their stored and pending freezes.
        Returns which layers were given one. */
    std::array<bool, params::numLayers> storeLoadedLayers (std::vector<fxfreezes::LayerFreeze>& layers, bool wholeSet,
                                                           double holdOffSeconds);

    //==============================================================================
    // The frozen layers a state carries (host or message thread).

    /** Appends the frozen layers to a state block: per layer whose FREEZE is on, the stored freeze it has not
        started yet, else the freeze it plays. Compresses only when the set of freezes changed. */
    void appendSessionFreezes (juce::MemoryBlock& block);

    /** Replaces the stored freezes with those of a whole state block's tail (none when data is null or the
        tail is refused, whose reason is returned), leaving out any too short to play at the prepared rate. */
    juce::String restoreSessionFreezes (const void* data, size_t size);

    /** Hands every restored freeze to its layer, kept pending for the hold-off while its FREEZE switches on,
        and says which layers have one. */
    std::array<bool, params::numLayers> installRestoredFreezes (double holdOffSeconds);

    //==============================================================================
    // A new preparation (prepareToPlay, while no block runs).

    /** Copies the freeze each layer plays, to carry it over to the next preparation; nothing before the first. */
    void keepPlayingFreezes (Records& kept);

    /** After the engine's preparation at the new rate: hands over the stored freezes its layers have not
        started yet, and for the other layers the kept ones, converted to that rate. */
    void reinstallFreezes (Records& kept, double newRate);

    /** The rate the layers were last prepared at, to which stored freezes convert. */
    void setPreparedSampleRate (double rate) noexcept { preparedSampleRate = rate; }

private:
    // The tests' and the benchmark's door (see the processor).
    friend struct ProcessorInternals;

    /** Hands every stored freeze, converted to the prepared rate, to its layer (a layer without one has its
        pending freeze cleared); nothing before the first preparation. Without force, a stored freeze that
        its layer has already started is dropped from the store instead. The hold-off keeps a new freeze
        pending for that many samples while its layer's FREEZE is still off. */
    void installStoredFreezes (bool force, int holdOffSamples = 0);

    /** Whether the layer's stored freeze has not been started by the layer yet; with the lock held. */
    bool isStoredFreezeWaiting (int layer);

    FreezeEngine& freezeEngine;
    const std::array<juce::RangedAudioParameter*, params::numLayers>& freezeParams;

    /** Guards the stored freezes; taken on the message and host threads only, never by the audio thread. */
    juce::CriticalSection lock;

    /** Per layer, the last freeze handed in from outside (a loaded saved freeze, or a frozen layer of a
        restored state) at its own sample rate. Until the layer has started it (its id is the layer's
        installedId), it counts as the layer's freeze and each preparation hands it over again. Guarded by
        the lock. */
    Records storedFreezes;

    /** The last frozen-audio tail written, reused while the same freezes are saved again. Guarded by the lock. */
    fxstate::SessionTailCache sessionBlobCache;

    double preparedSampleRate = 0.0; // rate of the last preparation, to which stored freezes convert

    JUCE_DECLARE_NON_COPYABLE (FreezeStore)
};
