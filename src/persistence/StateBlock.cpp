/*
 * Packs a state's XML into the host's binary block and unpacks it again. Writing leaves the length
 * word at zero until the text has been streamed, then patches it in. Reading checks size, magic,
 * length and terminator before any text reaches the XML parser, and each check relies on the ones
 * before it.
 */
#include "persistence/StateBlock.h"

#include "persistence/SessionFreezeTail.h"
#include "persistence/XmlFileReader.h"

#include <cstring>

namespace fxstate
{
namespace
{
    std::uint32_t readLittleEndian32 (const std::uint8_t* bytes) noexcept
    {
        // The casts come before the shifts because a plain byte promotes to int, which a byte of
        // 0x80 or more shifted by 24 would overflow. Bytes 2C 01 00 00 give 300.
        return (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8) | ((std::uint32_t) bytes[2] << 16)
               | ((std::uint32_t) bytes[3] << 24);
    }
} // namespace

void writeStateBlock (const juce::XmlElement& xml, juce::MemoryBlock& block)
{
    {
        // The stream trims the block to the bytes written when it is destroyed, so the size and
        // data pointer are taken only after this scope.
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
    // Reads bytes 4 to 7 without a size check, so the caller must have tested the size first.
    return readLittleEndian32 (static_cast<const std::uint8_t*> (data) + 4);
}

std::uint64_t maxStateBlockBytes() noexcept
{
    return stateHeaderBytes + maxStateTextBytes + 1 + maxSessionTailBytes;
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

    if ((std::uint64_t) size > maxStateBlockBytes())
    {
        error = "the block's " + juce::String ((juce::int64) size) + " bytes are more than any state holds";
        return {};
    }

    if (readLittleEndian32 (bytes) != stateMagic)
    {
        error = "the block does not start with VC2!";
        return {};
    }

    // In 64-bit arithmetic: a length near 2^32 must not wrap around the block's size.
    const std::uint64_t length = stateTextLength (data);

    if (length == 0 || length > maxStateTextBytes)
    {
        error = "the text length " + juce::String ((juce::int64) length) + " is out of range";
        return {};
    }

    // The size test comes first to keep the index inside the block: a length of 300 needs at least
    // 309 bytes, with the zero at index 308.
    if (stateHeaderBytes + length + 1 > (std::uint64_t) size || bytes[stateHeaderBytes + length] != 0)
    {
        error = "the text has no terminating zero byte inside the block";
        return {};
    }

    const auto* text = reinterpret_cast<const char*> (bytes + stateHeaderBytes);
    // parseXmlText refuses text that contains a zero byte, so only the part before the first one
    // is passed on.
    const auto textLength = (std::size_t) (std::find (text, text + length, '\0') - text);
    return fxfiles::parseXmlText (text, textLength, maxStateNesting, error);
}
} // namespace fxstate
