#pragma once

#include "engine/freeze/FreezeRecord.h"
#include "persistence/FreezeFolder.h"

#include <vector>

namespace fxfreezes
{
/** One layer to save: its index 0-3 and its freeze. */
struct LayerFreeze
{
    int layer = 0;
    FreezeRecord record;
};

/** Kinds of saved freeze. */
enum SaveKind { slotKind = 0, setKind = 1 };

/** The highest number a saved freeze is given; larger numbers read from files are not counted. */
constexpr int maxFreezeNumber = 9999999;

/** The highest " (n)" suffix tried for a name already taken. */
constexpr int maxNameSuffix = 9999;

/** Writes the layers as a new saved-freeze file in the folder: one 24-bit FLAC stream holding every layer's
    channels side by side, and a comment block describing them. Returns an error text, empty on success;
    the info, when asked for, describes the file as read back from disk. Message thread. */
void writeSavedFreeze (juce::String& error, FreezeFolder& folder, const std::vector<LayerFreeze>& layers, int kind,
                       const juce::String& presetLabel, const juce::String& category, SavedFreezeInfo* info = nullptr);

/** "FREEZE " and the number (0 for none or less) with at least four digits: 7 gives "FREEZE 0007". */
juce::String freezeTitle (int number);

/** The layer numbers 1-4 of the mask's bits 0-3, ascending, joined by single spaces ("1 3 4"). */
juce::String layerListText (int layerMask);

/** Picks the file for a title in the folder: the title as a legal file name plus ".flac", or with " (2)",
    " (3)" and so on when that name is taken by another file than the one being renamed; titleOut gets the
    same suffix. False, with no file, when every suffix up to 9999 is taken. */
bool makeUniqueFreezeFile (juce::File& file, const juce::File& folder, const juce::String& title,
                           const juce::File& beingRenamed, juce::String& titleOut);
} // namespace fxfreezes
