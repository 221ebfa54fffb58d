#include "persistence/XmlFileReader.h"

#include "persistence/XmlNames.h"
#include "persistence/XmlNesting.h"
#include "platform/FileOperations.h"

#include <cstring>
#include <limits>

namespace fxfiles
{
std::unique_ptr<juce::XmlElement> parseXmlText (const char* text, std::size_t size, int maxNesting, juce::String& error)
{
    error.clear();

    // The size fits an int: every caller caps its text far below 2 GiB.
    if (text == nullptr || size == 0 || size > (std::size_t) std::numeric_limits<int>::max())
        error = "there is no text";
    else if (std::memchr (text, 0, size) != nullptr || ! juce::CharPointer_UTF8::isValidString (text, (int) size))
        error = "the text is not UTF-8";
    // The parser would take a text cut off inside its root's opening tag as an empty element.
    else if (fxxml::openElementsAtEnd (text, size, maxNesting) != 0)
        error = "the XML nests too deep, is cut short or holds a document type";
    else if (fxxml::countDistinctNames (text, size, maxDistinctNames) > maxDistinctNames)
        error = "the XML holds more than " + juce::String (maxDistinctNames) + " distinct names";

    if (error.isNotEmpty())
        return {};

    // Parsed from the text, never from a file: the parser then has no way to open any other file.
    juce::XmlDocument document (juce::String::fromUTF8 (text, (int) size));
    document.setMaximumNestingDepth (maxNesting);
    auto xml = document.getDocumentElement();

    if (xml == nullptr)
        error = "the XML does not parse: " + document.getLastParseError();

    return xml;
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::int64 maxBytes, int maxNesting)
{
    // Opening a named pipe would wait for a writer for good (a new instance reads its MIDI map while the host
    // constructs it), and a device may never end.
    if (! platform::isRegularFile (file))
        return {};

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    // Read one byte past the cap, so that a file that has grown since it was looked at is still refused.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1);

    if ((juce::int64) bytes.getSize() > maxBytes)
        return {};

    const auto* text = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    // Text editors may start a UTF-8 file with a byte order mark, which is no part of the XML.
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        size -= 3;
    }

    juce::String error;
    return parseXmlText (text, size, maxNesting, error);
}
} // namespace fxfiles
