#include "persistence/SavedFreezeRename.h"

#include "persistence/AtomicFileWriter.h"
#include "persistence/FlacMetadata.h"
#include "persistence/SavedFreezeWriter.h"
#include "platform/FileOperations.h"

#include <limits>

namespace fxfreezes
{
namespace
{
    bool readWhole (const juce::File& file, juce::MemoryBlock& bytes)
    {
        // A named pipe or a device is never opened (see readSavedFreezeInfo).
        if (! platform::isRegularFile (file))
            return false;

        juce::FileInputStream in (file);

        if (in.failedToOpen())
            return false;

        const auto size = in.getTotalLength();

        if (size < 0)
            return false;

        bytes.setSize ((size_t) size);
        return size == 0 || in.read (bytes.getData(), (int) size) == (int) size;
    }

    // The pairs of the first comment block; false when the stream or that block is damaged, or it does
    // not describe a saved freeze.
    bool readComments (const juce::MemoryBlock& bytes, juce::StringPairArray& comments)
    {
        std::vector<FlacBlock> blocks;
        std::size_t audioStart = 0;

        if (! scanFlacMetadata (bytes.getData(), bytes.getSize(), blocks, audioStart))
            return false;

        for (const auto& block : blocks)
        {
            if (block.type != flacblock::vorbisComment)
                continue;

            const auto* body = static_cast<const char*> (bytes.getData()) + block.position + flacblock::headerBytes;

            if (! parseVorbisComment (body, (std::size_t) block.length, comments))
                return false;

            return comments.getValue ("MFX_FREEZE", {}).isNotEmpty();
        }

        return false;
    }
} // namespace

RenameResult renameSavedFreeze (const juce::File& file, const juce::String& newName,
                                const std::function<bool (const juce::File&)>& removeFile)
{
    RenameResult result;
    const auto name = newName.trim();
    const auto fileName = file.getFileName();

    if (name.isEmpty())
    {
        result.error = "Empty name";
        return result;
    }

    juce::MemoryBlock bytes;

    // A file larger than a stream read can take at once is no saved freeze of ours either.
    if (file.getSize() > (juce::int64) std::numeric_limits<int>::max() || ! readWhole (file, bytes))
    {
        result.error = "Cannot read " + fileName;
        return result;
    }

    juce::StringPairArray comments;

    if (! readComments (bytes, comments))
    {
        result.error = "Not a saved freeze: " + fileName;
        return result;
    }

    juce::File target;
    juce::String title;

    if (! makeUniqueFreezeFile (target, file.getParentDirectory(), name, file, title))
    {
        result.error = "No free file name for " + name;
        return result;
    }

    comments.set ("TITLE", title);
    juce::MemoryBlock rebuilt;

    if (! rebuildFlacComments (bytes, comments, rebuilt))
    {
        result.error = "FLAC metadata failed";
        return result;
    }

    // The file replaces only itself (a new title that keeps its name); any other file is never replaced. Under
    // a new name it keeps its permissions.
    const bool ownName = target.exists() && platform::isSameFile (target, file);
    result.error = fxfiles::writeFileAtomically (target, rebuilt, ownName ? fxfiles::ExistingTarget::replace : fxfiles::ExistingTarget::keep,
                                                 file);

    if (result.error.isNotEmpty())
        return result;

    result.file = target;
    result.title = title;

    if (! platform::isSameFile (target, file))
    {
        const bool removed = removeFile ? removeFile (file) : file.deleteFile();

        if (! removed)
            result.error = "Renamed to " + target.getFileNameWithoutExtension() + ", but cannot remove " + fileName;
    }

    return result;
}
} // namespace fxfreezes
