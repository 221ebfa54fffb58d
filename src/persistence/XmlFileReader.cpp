#include "persistence/XmlFileReader.h"

#include <cstring>

namespace fxfiles
{
namespace
{
    bool startsWith (const char* text, std::size_t size, std::size_t at, const char* prefix) noexcept
    {
        const auto length = std::strlen (prefix);
        return at + length <= size && std::memcmp (text + at, prefix, length) == 0;
    }

    /** Position of the first occurrence at or after `from`, or size. */
    std::size_t find (const char* text, std::size_t size, std::size_t from, const char* what) noexcept
    {
        const auto length = std::strlen (what);

        for (std::size_t i = from; i + length <= size; ++i)
            if (std::memcmp (text + i, what, length) == 0)
                return i;

        return size;
    }

    /** Whether the text is one whole document nesting its elements no deeper than the limit: the parser
        descends once per level, so a deeper one could run it off the stack, and it accepts a file cut off
        inside its root's opening tag as an empty element. A document type (which can define entities) is
        refused. */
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
                return false;
            else
            {
                // A tag ends at the first '>' outside quoted attribute values.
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
                return false;

            i = end;
        }

        return depth == 0;
    }
} // namespace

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

    if (std::memchr (text, 0, size) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (text, (int) size)
        || ! isNestedNoDeeperThan (text, size, maxNesting))
        return {};

    // Parsed from the text, not the file: the parser then has no way to open any other file.
    return juce::parseXML (juce::String::fromUTF8 (text, (int) size));
}
} // namespace fxfiles
