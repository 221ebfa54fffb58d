#pragma once

#include "persistence/FreezeFolder.h"
#include "persistence/SavedFreezeInfo.h"
#include "processor/FreezeStore.h"
#include "processor/PresetLoader.h"

/** Saving the frozen layers as a saved-freeze file, and loading one onto the layers with their FREEZE
    switches. Message thread. */
class SavedFreezeActions
{
public:
    /** The store the freezes come from and go to, the folder files are written into, the FREEZE 1-4
        parameters a load switches, and the presets, which name the preset of the moment in a saved file. */
    SavedFreezeActions (FreezeStore& store, fxfreezes::FreezeFolder& folder,
                        const std::array<juce::RangedAudioParameter*, params::numLayers>& freezeParameters,
                        PresetLoader& presetLoader)
        : freezeStore (store), freezeFolder (folder), freezeParams (freezeParameters), presets (presetLoader)
    {
    }

    /** Saves the frozen layers of the mask (bits 0-3) as one saved-freeze file: a set (kind 1) or a slot
        (any other kind). A layer gives the freeze waiting to start on it, else the freeze it plays. The
        error text is empty on success; the info, when asked for, describes the new file. */
    void saveFrozenLayers (juce::String& error, int layerMask, int kind, fxfreezes::SavedFreezeInfo* info = nullptr);

    /** Loads a saved freeze onto the layers through the stored-freeze hand-over and switches their FREEZE
        on: onto the layers it was saved from (target -1; a set also switches the other layers off), or,
        for a file of one layer, onto layer target (0-3). The error text names the file; loadedLayers, when
        given, receives the layer numbers 1-4 loaded, in the file's order (none when nothing fitted). */
    void loadSavedFreeze (juce::String& error, const juce::File& file, int target, juce::Array<int>* loadedLayers = nullptr);

private:
    FreezeStore& freezeStore;
    fxfreezes::FreezeFolder& freezeFolder;
    const std::array<juce::RangedAudioParameter*, params::numLayers>& freezeParams;
    PresetLoader& presets;

    JUCE_DECLARE_NON_COPYABLE (SavedFreezeActions)
};
