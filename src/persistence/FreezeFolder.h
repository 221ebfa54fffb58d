#pragma once

#include "persistence/SavedFreezeInfo.h"

#include <cstdint>
#include <map>

namespace fxfreezes
{
/** The saved-freeze folder with its listing cache. Held by the processor; message thread only. */
struct FreezeFolder
{
    /** What the last scan learnt of one file; unchanged files (same time and size) are not read again. */
    struct CacheEntry
    {
        std::int64_t modified = 0;  // milliseconds
        std::int64_t size = 0;      // bytes
        bool readable = false;
        SavedFreezeInfo info;
    };

    FreezeFolder() = default;
    explicit FreezeFolder (juce::File folderToUse) : folder (std::move (folderToUse)) {}

    juce::File folder;              // created only by saving, never by listing
    bool moveToTrash = true;        // deleting moves files to the Trash
    std::map<juce::String, CacheEntry> cache; // by full path
};

/** Lists the folder's saved freezes (".flac" files that read as saved freezes; hidden files and folders
    left out), newest saved first and, for the same time, the higher number first. Files unchanged since
    the last scan come from the cache; the cache then holds exactly the files seen now. */
void scanSavedFreezes (juce::Array<SavedFreezeInfo>& list, FreezeFolder& folder);
} // namespace fxfreezes
