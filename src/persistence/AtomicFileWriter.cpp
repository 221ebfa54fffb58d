#include "persistence/AtomicFileWriter.h"

#include "platform/FileOperations.h"

namespace fxfiles
{
namespace
{
    // Another writer may have taken a name a moment ago; a few fresh draws find a free one.
    constexpr int temporaryNameAttempts = 16;

    // The temporary name repeats the target's name so that a file left by a crash shows what it was for. Our
    // names stay below 210 bytes; a longer one is shortened so that the temporary name fits in 255 bytes.
    constexpr int maxNameBytesRepeated = 200;
    constexpr int shortenedNameCharacters = 48;

    /** Writes the bytes into a new hidden file beside the target with the given permissions (-1: the usual
        ones) and returns it; a null file when none could be made and written. */
    juce::File writeTemporaryBeside (const juce::File& target, const juce::MemoryBlock& bytes, int permissions)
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

            const auto result = platform::writeNewFile (temporary, bytes.getData(), bytes.getSize(), permissions);

            if (result == platform::NewFile::written)
                return temporary;

            // Only a name already taken is worth another draw; a missing or closed folder stays so.
            if (result != platform::NewFile::nameTaken)
                break;
        }

        return {};
    }
} // namespace

juce::String writeFileAtomically (const juce::File& target, const juce::MemoryBlock& bytes, ExistingTarget existing,
                                  const juce::File& permissionsOf)
{
    if (bytes.isEmpty())
        return "Cannot write " + target.getFullPathName();

    const auto permissions = platform::filePermissions (permissionsOf != juce::File() ? permissionsOf : target);
    const auto temporary = writeTemporaryBeside (target, bytes, permissions);

    if (temporary == juce::File())
        return "Cannot write to " + target.getParentDirectory().getFullPathName();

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
