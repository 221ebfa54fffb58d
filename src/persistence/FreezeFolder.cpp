/*
 * Lists the saved freezes of a folder, newest first, and reads only the files that are new or
 * changed since the previous scan. Each scan builds a new cache, takes over the entries whose time
 * and size still match, and puts it in place of the old one, so entries of files that are gone
 * drop out.
 */
#include "persistence/FreezeFolder.h"

#include "persistence/SavedFreezeReader.h"
#include "platform/FileOperations.h"

#include <algorithm>

namespace fxfreezes
{
void scanSavedFreezes (juce::Array<SavedFreezeInfo>& list, FreezeFolder& folder)
{
    list.clearQuick();
    std::map<juce::String, FreezeFolder::CacheEntry> cache;

    // Without a usable folder the list ends up empty and so does the cache, so a later scan reads
    // every file again.
    if (folder.folder.getFullPathName().isNotEmpty() && folder.folder.isDirectory())
    {
        // Files only, hidden ones (the writer's temporary files among them) left out, no recursion.
        for (const auto& found : juce::RangedDirectoryIterator (folder.folder, false, "*.flac", juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                                juce::File::FollowSymlinks::no))
        {
            const auto file = found.getFile();
            const auto path = file.getFullPathName();
            std::int64_t modified = 0, size = 0;
            platform::fileStamp (file, modified, size);

            auto& entry = cache[path];
            const auto old = folder.cache.find (path);

            if (old != folder.cache.end() && old->second.modified == modified && old->second.size == size)
            {
                // Moving is fine because the old cache is replaced below.
                entry = std::move (old->second);
            }
            else
            {
                entry.modified = modified;
                entry.size = size;
                // A file that cannot be read is cached too, so it is not tried again until its
                // time or size changes.
                entry.readable = readSavedFreezeInfo (file, entry.info);

                if (! entry.readable)
                    entry.info = {};
            }

            if (entry.readable)
                list.add (entry.info);
        }
    }

    folder.cache = std::move (cache);

    std::sort (list.begin(), list.end(), [] (const SavedFreezeInfo& a, const SavedFreezeInfo& b)
    {
        // Freezes with equal saved values are ordered by number, the higher one first: 7 comes
        // before 6.
        return a.saved != b.saved ? a.saved > b.saved : a.number > b.number;
    });
}
} // namespace fxfreezes
