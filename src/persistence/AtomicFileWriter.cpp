#include "persistence/AtomicFileWriter.h"

#include "platform/FileOperations.h"

namespace fxfreezes
{
namespace
{
    constexpr size_t streamBufferBytes = 8192;

    bool writeWhole (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        juce::FileOutputStream out (file, streamBufferBytes);

        if (out.failedToOpen() || ! out.setPosition (0) || out.truncate().failed())
            return false;

        const bool written = out.write (bytes.getData(), bytes.getSize());
        out.flush();
        return written && out.getStatus().wasOk();
    }
} // namespace

void writeFileAtomically (juce::String& error, const juce::MemoryBlock& bytes, const juce::File& target,
                          const juce::File& replaceable)
{
    error.clear();
    const auto folder = target.getParentDirectory();

    if (bytes.isEmpty())
    {
        error = "Cannot write " + target.getFullPathName();
        return;
    }

    // Joined by hand: the name is a plain file name and must stay one, whatever its first character.
    const juce::File temporary (folder.getFullPathName() + "/." + target.getFileName() + ".tmp");

    {
        juce::TemporaryFile hidden (temporary, juce::TemporaryFile::useHiddenFile);

        if (! writeWhole (hidden.getFile(), bytes) || ! hidden.overwriteTargetFileWithTemporary())
        {
            temporary.deleteFile();
            error = "Cannot write to " + folder.getFullPathName();
            return;
        }
    }

    const bool replacing = replaceable != juce::File() && target.exists() && platform::isSameFile (target, replaceable);
    const bool moved = replacing ? platform::moveReplacing (temporary, target)
                                 : platform::moveWithoutReplacing (temporary, target);

    if (! moved)
    {
        temporary.deleteFile();
        error = "Cannot write " + target.getFullPathName();
    }
}
} // namespace fxfreezes
