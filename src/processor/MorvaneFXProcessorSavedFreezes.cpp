// The processor's side of saved freezes: collecting the frozen layers for the writer, and handing a loaded
// file's layers to the engine.

#include "processor/MorvaneFXProcessor.h"

#include "persistence/SavedFreezeLoader.h"
#include "persistence/SavedFreezeWriter.h"

#include <cmath>

namespace
{
// Half a second in which a loaded freeze survives while its layer's FREEZE is still switching on.
constexpr double loadHoldOffSeconds = 0.5;
} // namespace

// Callers in this class hold freezeStoreLock, which guards storedFreezes; the engine's spin lock
// is then taken inside it, so keep that order. True means a stored record exists whose id is not
// yet the layer's installedId.
bool MorvaneFXProcessor::isStoredFreezeWaiting (int layer)
{
    const auto& stored = storedFreezes[(size_t) layer];

    if (stored == nullptr)
        return false;

    // The audio thread writes the started id under the engine's store lock.
    const juce::SpinLock::ScopedLockType lock (freezeEngine.storeLock);
    return freezeEngine.layers[(size_t) layer].installedId != stored->id;
}

void MorvaneFXProcessor::saveFrozenLayers (juce::String& error, int layerMask, int kind, fxfreezes::SavedFreezeInfo* info)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    error.clear();
    std::vector<fxfreezes::LayerFreeze> entries;

    {
        // Held across the whole loop, so that no load can swap a stored record between the check
        // for it and its copy.
        const juce::ScopedLock lock (freezeStoreLock);

        for (int layer = 0; layer < params::numLayers; ++layer)
        {
            // Bit 0 stands for layer 0: a mask of 5 (binary 101) takes layers 0 and 2.
            if ((layerMask & (1 << layer)) == 0)
                continue;

            fxfreezes::LayerFreeze entry;
            entry.layer = layer;

            // A record still waiting is newer than what the engine holds, so it wins. It is
            // copied, because the store keeps its own.
            if (isStoredFreezeWaiting (layer))
                entry.record = *storedFreezes[(size_t) layer];
            else if (! freezeEngine.copyLayerFreeze (layer, entry.record))
                continue;

            if (entry.record.count > 0)
                entries.push_back (std::move (entry));
        }
    }

    if (entries.empty())
    {
        error = "Nothing is frozen";
        return;
    }

    // The file names the preset it was made with: its name, marked "*" when edited, or "Init".
    juce::String presetLabel, category;

    // Done after freezeStoreLock is released, since isPresetEdited takes presetChangeLock: the two
    // are not nested here. Without a preset manager both strings stay empty.
    if (presetManager != nullptr)
    {
        const auto name = presetManager->getPresetName();

        if (name.isNotEmpty())
        {
            presetLabel = isPresetEdited() ? name + "*" : name;
            category = presetManager->getPresetCategory();
        }
        else
        {
            presetLabel = differsFromInitState() ? "Init*" : "Init";
        }
    }

    fxfreezes::writeSavedFreeze (error, freezeFolder, entries, kind, presetLabel, category, info);
}

void MorvaneFXProcessor::loadSavedFreeze (juce::String& error, const juce::File& file, int target, juce::Array<int>* loadedLayers)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (loadedLayers != nullptr)
        loadedLayers->clearQuick();

    std::vector<fxfreezes::LayerFreeze> layers;
    fxfreezes::SavedFreezeInfo info;
    // The file is read before the lock is taken, so slow storage does not hold up others that need
    // the stored freezes.
    error = fxfreezes::readSavedFreezeLayers (file, layers, info);

    if (error.isNotEmpty())
        return;

    if (target >= 0)
    {
        if (target >= params::numLayers || layers.size() != 1)
            return;

        // Overrides the layer number from the file, so a single freeze can go to whichever layer
        // was asked for.
        layers.front().layer = target;
    }

    // Only a set loaded without a target replaces everything; otherwise layers not in the file
    // keep their freeze and their switch.
    const bool wholeSet = info.set && target < 0;
    std::array<bool, params::numLayers> loaded {};
    juce::Array<int> numbers;

    {
        const juce::ScopedLock lock (freezeStoreLock);

        for (auto& entry : layers)
        {
            const auto layer = (size_t) entry.layer;
            auto record = std::make_unique<FreezeRecord> (std::move (entry.record));
            loaded[layer] = true;
            numbers.add (entry.layer + 1);

            // The engine gets a version at the prepared rate, while the store keeps the file's
            // own. At 48000 Hz the hold-off is 24000 samples; with no rate prepared yet, the
            // record is only stored.
            if (preparedSampleRate > 0.0)
                freezeEngine.handOverStoredFreeze (entry.layer, resampleFreezeRecord (*record, preparedSampleRate, freezeEngine.voiceCapacity()),
                                                   std::max (0, (int) std::ceil (loadHoldOffSeconds * preparedSampleRate)));

            // Comes last because the move empties record, which the resampling above still reads.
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
    }

    // The host hears of the FREEZE switches only after the lock is given back.
    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        auto* parameter = freezeParams[(size_t) layer];

        if (parameter == nullptr || ! (wholeSet || loaded[(size_t) layer]))
            continue;

        // For a set holding layers 0 and 2, those two switch to 1 and the rest to 0.
        const float value = loaded[(size_t) layer] ? 1.0f : 0.0f;

        // A switch already in place sends the host no gesture.
        if (parameter->getValue() != value)
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (value);
            parameter->endChangeGesture();
        }
    }

    if (loadedLayers != nullptr)
        *loadedLayers = numbers;
}
