#include "persistence/StateBlock.h"

#include <cstring>

namespace fxstate
{
namespace
{
    /** Index of the first occurrence of `pattern` at or after `from`, or `size` when there is none. */
    std::size_t find (const char* text, std::size_t size, std::size_t from, const char* pattern) noexcept
    {
        const auto length = std::strlen (pattern);

        for (std::size_t i = from; i + length <= size; ++i)
            if (std::memcmp (text + i, pattern, length) == 0)
                return i;

        return size;
    }

    bool startsWith (const char* text, std::size_t size, std::size_t at, const char* pattern) noexcept
    {
        const auto length = std::strlen (pattern);
        return at + length <= size && std::memcmp (text + at, pattern, length) == 0;
    }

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
    int depth = 0;

    for (std::size_t i = 0; i < size; ++i)
    {
        if (text[i] != '<')
            continue;

        std::size_t end = size;

        if (startsWith (text, size, i, "<?"))
            end = find (text, size, i + 2, "?>") + 1;
        else if (startsWith (text, size, i, "<!--"))
            end = find (text, size, i + 4, "-->") + 2;
        else if (startsWith (text, size, i, "<![CDATA["))
            end = find (text, size, i + 9, "]]>") + 2;
        else if (startsWith (text, size, i, "<!"))
            return false; // a document type
        else
        {
            // A tag: its end is the first '>' outside quoted attribute values.
            char quote = 0;

            for (end = i + 1; end < size; ++end)
            {
                const char c = text[end];

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }

            if (end >= size)
                return false;

            if (text[i + 1] == '/')
            {
                if (--depth < 0)
                    return false;
            }
            else if (text[end - 1] != '/' && ++depth > maxDepth)
                return false;
        }

        if (end >= size)
            return false; // an unterminated instruction, comment or CDATA section

        i = end;
    }

    return true;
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
