#include "persistence/AtomicFileWriter.h"

#include "platform/FileOperations.h"

namespace fxfiles
{
namespace
{
    constexpr size_t streamBufferBytes = 8192;

    // Another writer may have taken a name a moment ago; a few fresh draws find a free one.
    constexpr int temporaryNameAttempts = 16;

    // The temporary name repeats the target's name so that a file left by a crash shows what it was for. Our
    // names stay below 210 bytes; a longer one is shortened so that the temporary name fits in 255 bytes.
    constexpr int maxNameBytesRepeated = 200;
    constexpr int shortenedNameCharacters = 48;

    /** Creates a new, empty, hidden file beside the target and returns it; a null file when none could be made. */
    juce::File createTemporaryBeside (const juce::File& target)
    {
        auto name = target.getFileName();

        if ((int) name.getNumBytesAsUTF8() > maxNameBytesRepeated)
            name = name.substring (0, shortenedNameCharacters);

        const auto folder = target.getParentDirectory().getFullPathName();
        juce::Random random;

        for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt)
        {
            // Joined by hand: the name is a plain file name and must stay one, whatever its first character.
            // The ".tmp" ending keeps it out of every list of presets, favourites or saved freezes.
            const juce::File temporary (folder + "/." + name + "."
                                        + juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8) + ".tmp");

            if (platform::createNewFile (temporary))
                return temporary;

            // Only a name already taken is worth another draw; a missing or closed folder stays so.
            if (! temporary.exists())
                break;
        }

        return {};
    }

    bool writeWhole (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        juce::FileOutputStream out (file, streamBufferBytes);

        if (out.failedToOpen() || ! out.setPosition (0) || out.truncate().failed())
            return false;

        const bool written = out.write (bytes.getData(), bytes.getSize());
        out.flush(); // on this platform the framework's flush also syncs the file to the disk
        return written && out.getStatus().wasOk();
    }
} // namespace

juce::String writeFileAtomically (const juce::File& target, const juce::MemoryBlock& bytes, ExistingTarget existing)
{
    if (bytes.isEmpty())
        return "Cannot write " + target.getFullPathName();

    const auto temporary = createTemporaryBeside (target);

    if (temporary == juce::File() || ! writeWhole (temporary, bytes))
    {
        if (temporary != juce::File())
            temporary.deleteFile();

        return "Cannot write to " + target.getParentDirectory().getFullPathName();
    }

    const bool moved = existing == ExistingTarget::replace ? platform::moveReplacing (temporary, target)
                                                           : platform::moveWithoutReplacing (temporary, target);

    if (! moved)
    {
        temporary.deleteFile();
        return "Cannot write " + target.getFullPathName();
    }

    return {};
}

juce::String writeXmlFile (const juce::File& target, const juce::XmlElement& xml)
{
    juce::MemoryOutputStream text;
    xml.writeTo (text, {});
    return writeFileAtomically (target, text.getMemoryBlock(), ExistingTarget::replace);
}
} // namespace fxfiles
