#pragma once

#include <juce_core/juce_core.h>

namespace fxfiles
{
/** What a write does when something already has the target's name. */
enum class ExistingTarget
{
    replace, // a file is replaced in one step (a folder in its place makes the write fail)
    keep     // the write fails and whatever has the name stays as it is
};

/** Writes bytes to a file so that it appears whole or not at all, and so that a failure leaves the old file as
    it was: the bytes go into a new hidden temporary file beside the target (".<name>.<random>.tmp", created
    exclusively, so that two writers never share one), are flushed to the disk, and the temporary file then
    takes the target's name, replacing an existing file or only when the name is free. The new file has the
    permissions of the file it replaces, or of `permissionsOf` when that is given (a file written again
    under a new name), so that a file the user made private stays private; else the usual ones. On any
    failure the temporary file is removed. Returns an error text, empty on success: "Cannot write to
    <folder>" when the temporary file could not be written, "Cannot write <target>" when it could not take
    the name or when there are no bytes. */
juce::String writeFileAtomically (const juce::File& target, const juce::MemoryBlock& bytes, ExistingTarget existing,
                                  const juce::File& permissionsOf = {});

/** Writes an XML document over the target with writeFileAtomically, in the framework's default text format
    (the XML declaration with UTF-8 encoding, CR LF line ends, long lines wrapped at 60 characters): the bytes
    the framework's own file writer produces. Returns an error text, empty on success. */
juce::String writeXmlFile (const juce::File& target, const juce::XmlElement& xml);
} // namespace fxfiles
