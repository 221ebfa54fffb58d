// Which layers hold a freeze that could be saved, as the editor asks it for its save buttons and menus.

#include "processor/MorvaneFXProcessor.h"

bool MorvaneFXProcessor::layerHoldsFreeze (int layer)
{
    if (layer < 0 || layer >= params::numLayers)
        return false;

    const juce::ScopedLock lock (freezeStoreLock);
    return isStoredFreezeWaiting (layer) || freezeEngine.playingFreezeId (layer) != 0;
}

std::optional<bool> MorvaneFXProcessor::tryLayerHoldsFreeze (int layer)
{
    if (layer < 0 || layer >= params::numLayers)
        return false;

    const juce::ScopedTryLock lock (freezeStoreLock);

    if (! lock.isLocked())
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
