#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace fxfreezes
{
/** What renaming a saved freeze did: an error text (empty on success) and the file that now holds the
    freeze with its new title (a null file when nothing was written). */
struct RenameResult
{
    juce::String error;
    juce::File file;
    juce::String title;
};

/** Gives a saved freeze a new title: its bytes are written again, with the TITLE comment changed, under the
    title's file name in the same folder ("Name (2).flac" and "Name (2)" when another file has that name),
    and the old file is removed. Another saved freeze is never overwritten: with every numbered name taken
    the rename fails. When the old file cannot be removed afterwards, the new one stays and the error says
    so. The remover (File::deleteFile when empty) is there for the tests. Message thread. */
RenameResult renameSavedFreeze (const juce::File& file, const juce::String& newName,
                                const std::function<bool (const juce::File&)>& removeFile = {});
} // namespace fxfreezes
