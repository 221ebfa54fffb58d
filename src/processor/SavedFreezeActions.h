#pragma once

#include "persistence/FreezeFolder.h"
#include "persistence/SavedFreezeInfo.h"
#include "processor/FreezeStore.h"

#include <functional>

/** Saving the frozen layers as a saved-freeze file, and loading one onto the layers with their FREEZE
    switches. Message thread. */
class SavedFreezeActions
{
public:
    /** How a saved freeze names the preset it was made with. */
    struct PresetLabel
    {
        juce::String label;    // the preset's name, marked "*" when edited, or "Init" ("Init*"); empty for none
        juce::String category; // the loaded preset's category; empty for Init
    };

    /** The store the freezes come from and go to, the folder files are written into, the FREEZE 1-4
        parameters a load switches, and what names the preset of the moment (asked only when there is
        something to save). */
    SavedFreezeActions (FreezeStore& store, fxfreezes::FreezeFolder& folder,
                        const std::array<juce::RangedAudioParameter*, params::numLayers>& freezeParameters,
                        std::function<PresetLabel()> labelCurrentPreset)
        : freezeStore (store), freezeFolder (folder), freezeParams (freezeParameters), labelPreset (std::move (labelCurrentPreset))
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
    std::function<PresetLabel()> labelPreset;

    JUCE_DECLARE_NON_COPYABLE (SavedFreezeActions)
};
