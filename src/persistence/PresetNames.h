#pragma once

#include <juce_core/juce_core.h>

/** The fixed names of the preset folders and files, and the rule for names that become file names. */
namespace fxpresets
{
inline const juce::String presetExtension { "preset" };

/** The file name of the preset of a name. */
inline juce::String presetFileName (const juce::String& name) { return name + "." + presetExtension; }
inline const juce::String presetNameId { "presetName" };
inline const juce::String userCategoryName { "User presets" };
inline const juce::String userSubcategoryPrefix { "User / " };
inline const juce::String favouritesFileName { "Favourites.xml" };
inline const juce::String presetsFolderName { "Presets" };

/** Longest name, in UTF-8 bytes, that may become a file or folder name: with the extension and the
    temporary name a save writes first, it stays well inside the 255 bytes a Linux file name may have. */
constexpr int maxNameBytes = 200;

/** Whether a preset or folder name may become one file name inside its folder: not empty once trimmed, at
    most maxNameBytes, no '/', no "..", no leading '.' (hidden files, "." and "..") or '~' (a home folder
    in a shell), no control characters. Anything else is refused before it comes near a path. */
bool isUsableName (const juce::String& name);

/** Whether a category name (a display text such as "User / Drones") may be stored and compared: not empty
    once trimmed, at most 2 × maxNameBytes, no control characters. It never becomes a path. */
bool isUsableCategoryName (const juce::String& name);
} // namespace fxpresets
