#pragma once

#include <juce_core/juce_core.h>

#include <ctime>

namespace platform
{
/** Moves a file to the user's Trash in the freedesktop.org Trash layout, so that the
    desktop lists it and can put it back: the file goes into the trash's files/ folder, and a .trashinfo
    file of the same name in info/ records where it came from and when. A file on the file system of the
    data home goes to $XDG_DATA_HOME/Trash; a file on another file system to the trash at the top of that
    file system ($topdir/.Trash/$uid when an administrator made .Trash, else $topdir/.Trash-$uid).

    False when the file is not there or no trash can take it. The file then stays where it was: it is never
    deleted in place of being trashed. */
bool moveToTrash (const juce::File& file);

namespace trash
{
/** The home trash: data home / "Trash" (not created here). */
juce::File homeTrash();

/** The trash for files of the file system whose top folder this is: $topdir/.Trash/$uid when .Trash is a
    sticky folder and not a symbolic link, else $topdir/.Trash-$uid; made when missing. A null file when
    neither is a folder of this user's that is safe to use (a symbolic link, another owner). */
juce::File topFolderTrash (const juce::File& topFolder);

/** The text of a .trashinfo file: the path (absolute, or relative to the trash's top folder) escaped as a
    URL path, and the deletion time in local time. */
juce::String trashInfoText (const juce::String& path, std::time_t deletedAt);

/** Moves a file into a trash folder (made with its files/ and info/ when missing) under a free name, its
    .trashinfo recording the path given: the .trashinfo is made first, the file moved next, and the
    .trashinfo removed again when the move fails. False when the file could not be moved. */
bool moveInto (const juce::File& file, const juce::File& trashFolder, const juce::String& recordedPath);
} // namespace trash
} // namespace platform
