#include "persistence/XmlFileReader.h"

#include "persistence/XmlNesting.h"

#include <cstring>

namespace fxfiles
{
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::int64 maxBytes, int maxNesting)
{
    if (! file.existsAsFile())
        return {};

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    // Read one byte past the cap, so that a file that has grown since it was looked at is still refused.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1);

    if ((juce::int64) bytes.getSize() > maxBytes || bytes.isEmpty())
        return {};

    const auto* text = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();

    // One whole document within the nesting limit: the parser would also take a file cut off inside its
    // root's opening tag as an empty element.
    if (std::memchr (text, 0, size) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (text, (int) size)
        || fxxml::openElementsAtEnd (text, size, maxNesting) != 0)
        return {};

    // Parsed from the text, not the file: the parser then has no way to open any other file.
    return juce::parseXML (juce::String::fromUTF8 (text, (int) size));
}
} // namespace fxfiles
