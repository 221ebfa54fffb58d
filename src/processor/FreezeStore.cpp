#include "processor/FreezeStore.h"

#include "persistence/StateBlock.h"

#include <cmath>

//==============================================================================
bool FreezeStore::isStoredFreezeWaiting (int layer)
{
    const auto& stored = storedFreezes[(size_t) layer];

    if (stored == nullptr)
        return false;

    // The audio thread writes the started id under the engine's store lock.
    const juce::SpinLock::ScopedLockType engineLock (freezeEngine.storeLock);
    return freezeEngine.layers[(size_t) layer].installedId != stored->id;
}

bool FreezeStore::layerHoldsFreeze (int layer)
{
    if (layer < 0 || layer >= params::numLayers)
        return false;

    const juce::ScopedLock scopedLock (lock);
    return isStoredFreezeWaiting (layer) || freezeEngine.playingFreezeId (layer) != 0;
}

std::optional<bool> FreezeStore::tryLayerHoldsFreeze (int layer)
{
    if (layer < 0 || layer >= params::numLayers)
        return false;

    const juce::ScopedTryLock scopedLock (lock);

    if (! scopedLock.isLocked())
        return std::nullopt;

    if (const auto& stored = storedFreezes[(size_t) layer]; stored != nullptr)
    {
        // The audio thread writes the started id under the engine's store lock, which another thread of
        // the message side may hold for a moment while it hands a freeze over.
        const juce::SpinLock::ScopedTryLockType engineLock (freezeEngine.storeLock);

        if (! engineLock.isLocked())
            return std::nullopt;

        if (freezeEngine.layers[(size_t) layer].installedId != stored->id)
            return true;
    }

    return freezeEngine.playingFreezeId (layer) != 0;
}

//==============================================================================
std::vector<fxfreezes::LayerFreeze> FreezeStore::collectLayers (int layerMask)
{
    std::vector<fxfreezes::LayerFreeze> entries;
    const juce::ScopedLock scopedLock (lock);

    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        if ((layerMask & (1 << layer)) == 0)
            continue;

        fxfreezes::LayerFreeze entry;
        entry.layer = layer;

        if (isStoredFreezeWaiting (layer))
            entry.record = *storedFreezes[(size_t) layer];
        else if (! freezeEngine.copyLayerFreeze (layer, entry.record))
            continue;

        if (entry.record.count > 0)
            entries.push_back (std::move (entry));
    }

    return entries;
}

std::array<bool, params::numLayers> FreezeStore::storeLoadedLayers (std::vector<fxfreezes::LayerFreeze>& layers, bool wholeSet,
                                                                    double holdOffSeconds)
{
    std::array<bool, params::numLayers> loaded {};
    const juce::ScopedLock scopedLock (lock);

    for (auto& entry : layers)
    {
        const auto layer = (size_t) entry.layer;
        auto record = std::make_unique<FreezeRecord> (std::move (entry.record));
        loaded[layer] = true;

        if (preparedSampleRate > 0.0)
            freezeEngine.handOverStoredFreeze (entry.layer, resampleFreezeRecord (*record, preparedSampleRate, freezeEngine.voiceCapacity()),
                                               std::max (0, (int) std::ceil (holdOffSeconds * preparedSampleRate)));

        storedFreezes[layer] = std::move (record);
    }

    if (wholeSet)
    {
        for (int layer = 0; layer < params::numLayers; ++layer)
        {
            if (loaded[(size_t) layer])
                continue;

            storedFreezes[(size_t) layer].reset();
            freezeEngine.handOverStoredFreeze (layer, nullptr, 0);
        }
    }

    return loaded;
}

//==============================================================================
void FreezeStore::appendSessionFreezes (juce::MemoryBlock& block)
{
    const juce::ScopedLock scopedLock (lock);
    std::array<std::uint64_t, params::numLayers> ids {};

    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        auto& stored = storedFreezes[(size_t) layer];

        // A stored freeze its layer has started (or dropped) is now the layer's own business.
        if (stored != nullptr && ! isStoredFreezeWaiting (layer))
            stored.reset();

        // A layer whose FREEZE is off holds nothing to keep: after a restore that switched it off, the audio
        // thread plays the old freeze until its next block.
        if (const auto* freeze = freezeParams[(size_t) layer]; freeze != nullptr && freeze->getValue() < 0.5f)
            continue;

        ids[(size_t) layer] = stored != nullptr ? stored->id : freezeEngine.playingFreezeId (layer);
    }

    if (ids == std::array<std::uint64_t, params::numLayers> {})
        return;

    auto& cache = sessionBlobCache;

    if (! cache.valid || cache.ids != ids)
    {
        std::array<FreezeRecord, params::numLayers> live;
        std::array<const FreezeRecord*, params::numLayers> records {};

        for (int layer = 0; layer < params::numLayers; ++layer)
        {
            const auto index = (size_t) layer;

            if (ids[index] == 0)
                continue;

            if (storedFreezes[index] != nullptr)
                records[index] = storedFreezes[index].get();
            else if (freezeEngine.copyLayerFreeze (layer, live[index]) && live[index].id == ids[index])
                records[index] = &live[index];
        }

        // Keyed by what was actually written: a layer left out is tried again by the next save.
        cache.ids = fxstate::compressSessionRecords (records, cache.bytes);
        cache.valid = true;
        ++cache.compressions;
    }

    if (cache.bytes.getSize() > 0)
        fxstate::appendSessionTail (block, cache.bytes);
}

juce::String FreezeStore::restoreSessionFreezes (const void* data, size_t size)
{
    fxstate::SessionRecords records, tooShort;
    juce::String error;

    if (data != nullptr && size >= fxstate::stateHeaderBytes)
        error = fxstate::readSessionTail (data, size, fxstate::stateTextLength (data), records);

    // The records replaced and those refused are freed after the lock is given back.
    const juce::ScopedLock scopedLock (lock);

    // A freeze shorter than a capture can be, at the rate it will play at (its own before the first
    // preparation), would never play: its layer would stay on in silence. It is refused as a capture is.
    for (size_t layer = 0; layer < records.size(); ++layer)
        if (records[layer] != nullptr && resampledLength (*records[layer], preparedSampleRate) < FreezeEngine::minimumFreezeSamples)
            std::swap (records[layer], tooShort[layer]);

    std::swap (records, storedFreezes);
    return error;
}

std::array<bool, params::numLayers> FreezeStore::installRestoredFreezes (double holdOffSeconds)
{
    const juce::ScopedLock scopedLock (lock);
    std::array<bool, params::numLayers> frozen {};

    for (int layer = 0; layer < params::numLayers; ++layer)
        frozen[(size_t) layer] = storedFreezes[(size_t) layer] != nullptr;

    installStoredFreezes (true, (int) std::ceil (holdOffSeconds * preparedSampleRate));
    return frozen;
}

void FreezeStore::installStoredFreezes (bool force, int holdOffSamples)
{
    const juce::ScopedLock scopedLock (lock);

    if (preparedSampleRate <= 0.0)
        return;

    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        auto& stored = storedFreezes[(size_t) layer];

        if (! force && stored != nullptr && ! isStoredFreezeWaiting (layer))
            stored.reset();

        // Converted before the engine's spin lock is entered: the audio thread must never wait for it. Only
        // what a voice can hold is converted; the store keeps the whole freeze.
        if (stored != nullptr)
            freezeEngine.handOverStoredFreeze (layer, resampleFreezeRecord (*stored, preparedSampleRate, freezeEngine.voiceCapacity()),
                                               holdOffSamples);
        else
            freezeEngine.handOverStoredFreeze (layer, nullptr, 0);
    }
}

//==============================================================================
void FreezeStore::keepPlayingFreezes (Records& kept)
{
    if (freezeEngine.maxBlock <= 0)
        return;

    const juce::ScopedLock scopedLock (lock);

    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        auto record = std::make_unique<FreezeRecord>();

        if (freezeEngine.copyLayerFreeze (layer, *record))
            kept[(size_t) layer] = std::move (record);
    }
}

void FreezeStore::reinstallFreezes (Records& kept, double newRate)
{
    const juce::ScopedLock scopedLock (lock);

    // A stored freeze that its layer has not started yet is the newer wish and goes first.
    installStoredFreezes (false);

    for (int layer = 0; layer < params::numLayers; ++layer)
        if (storedFreezes[(size_t) layer] == nullptr && kept[(size_t) layer] != nullptr)
            freezeEngine.handOverStoredFreeze (layer, resampleFreezeRecord (*kept[(size_t) layer], newRate), 0);
}
