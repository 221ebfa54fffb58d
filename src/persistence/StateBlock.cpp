#include "persistence/StateBlock.h"

#include "persistence/XmlNesting.h"

#include <cstring>

namespace fxstate
{
namespace
{
    std::uint32_t readLittleEndian32 (const std::uint8_t* bytes) noexcept
    {
        return (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8) | ((std::uint32_t) bytes[2] << 16)
               | ((std::uint32_t) bytes[3] << 24);
    }
} // namespace

void writeStateBlock (const juce::XmlElement& xml, juce::MemoryBlock& block)
{
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt ((int) stateMagic);
        out.writeInt (0);
        xml.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }

    // The text is far below 4 GiB; the length word holds it exactly.
    const auto textLength = (std::uint32_t) (block.getSize() - stateHeaderBytes - 1);
    auto* bytes = static_cast<std::uint8_t*> (block.getData());

    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (std::uint8_t) (textLength >> (8 * i));
}

std::uint32_t stateTextLength (const void* data) noexcept
{
    return readLittleEndian32 (static_cast<const std::uint8_t*> (data) + 4);
}

bool isNestedNoDeeperThan (const char* text, std::size_t size, int maxDepth) noexcept
{
    return fxxml::openElementsAtEnd (text, size, maxDepth) >= 0;
}

std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, std::size_t size, juce::String& error)
{
    error.clear();
    const auto* bytes = static_cast<const std::uint8_t*> (data);

    if (bytes == nullptr || size < stateHeaderBytes + 1)
    {
        error = "the block is shorter than its header";
        return {};
    }

    if (readLittleEndian32 (bytes) != stateMagic)
    {
        error = "the block does not start with VC2!";
        return {};
    }

    // In 64-bit arithmetic: a length near 2^32 must not wrap around the block's size.
    const std::uint64_t length = stateTextLength (data);

    if (length == 0 || length > (std::uint64_t) std::numeric_limits<std::int32_t>::max())
    {
        error = "the text length " + juce::String ((juce::int64) length) + " is out of range";
        return {};
    }

    if (stateHeaderBytes + length + 1 > (std::uint64_t) size || bytes[stateHeaderBytes + length] != 0)
    {
        error = "the text has no terminating zero byte inside the block";
        return {};
    }

    const auto* text = reinterpret_cast<const char*> (bytes + stateHeaderBytes);
    const auto textLength = (std::size_t) (std::find (text, text + length, '\0') - text);

    if (! juce::CharPointer_UTF8::isValidString (text, (int) textLength))
    {
        error = "the text is not UTF-8";
        return {};
    }

    if (! isNestedNoDeeperThan (text, textLength, maxStateNesting))
    {
        error = "the XML nests too deep or holds a document type";
        return {};
    }

    juce::XmlDocument document (juce::String::fromUTF8 (text, (int) textLength));
    auto xml = document.getDocumentElement();

    if (xml == nullptr)
        error = "the XML does not parse: " + document.getLastParseError();

    return xml;
}
} // namespace fxstate
