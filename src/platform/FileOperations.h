#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace platform
{
/** Whether two files are one: the same inode when both exist, else the same path once the folder that
    holds each is resolved (symbolic links, "." and ".."). Letter case counts, as it does on Linux. */
bool isSameFile (const juce::File& a, const juce::File& b);

/** Moves a file to a new name in the same file system, failing when anything already has that name:
    an existing file is never replaced or deleted. */
bool moveWithoutReplacing (const juce::File& from, const juce::File& to);

/** Moves a file over another in one step (rename(2)): the target is replaced atomically. */
bool moveReplacing (const juce::File& from, const juce::File& to);

/** Whether the name leads, through any symbolic links, to a regular file: not a folder, pipe, socket or device. */
bool isRegularFile (const juce::File& file);

/** The permission bits (read, write and execute for owner, group and others) of the regular file the name
    leads to through any symbolic links; -1 when there is none or it cannot be examined. */
int filePermissions (const juce::File& file);

/** What writeNewFile did. */
enum class NewFile { written, nameTaken, failed };

/** Creates one new file and writes the bytes into it through the descriptor that created it, synced to the
    disk. Its permissions are the given bits, exactly, set before any byte is written (a file system that
    keeps none leaves fewer), or with -1 the usual ones: read and write for its owner, read for others, less
    the umask. Fails with nameTaken when anything already has that name, a symbolic link included: an
    existing file is never taken over. On any other failure the new file is removed again. */
NewFile writeNewFile (const juce::File& file, const void* data, std::size_t size, int permissions = -1);

/** Writes all the bytes to a descriptor, resuming after interruptions; false on the first failure. */
bool writeAll (int fd, const void* data, std::size_t size);

/** Creates one new, empty folder (its parent must exist), failing when anything already has that name:
    an existing folder is never taken over as if it were new. */
bool createNewFolder (const juce::File& folder);

/** Modification time in milliseconds (with the file system's sub-second part) and size in bytes; false,
    leaving both 0, when the file cannot be examined. */
bool fileStamp (const juce::File& file, std::int64_t& modifiedMilliseconds, std::int64_t& sizeBytes);
} // namespace platform
