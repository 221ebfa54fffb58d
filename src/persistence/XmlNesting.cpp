/*
 * Walks the text once from one '<' to the next with a running count of open elements, passing over
 * each piece of markup whole, so that a '<' inside a comment, CDATA section or quoted value is not
 * counted. Names are not compared: a closing tag lowers the count whatever it names. The first
 * failure ends the scan with -1.
 */
#include "persistence/XmlNesting.h"

#include <cstring>

namespace fxxml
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
} // namespace

int openElementsAtEnd (const char* text, std::size_t size, int maxDepth) noexcept
{
    int depth = 0;

    for (std::size_t i = 0; i < size; ++i)
    {
        if (text[i] != '<')
            continue;

        std::size_t end = size;

        // Each branch leaves `end` on the closing '>': in "<?x?>" the pattern is found at 3, so
        // `end` is 4. Not found gives at least `size`, which the check below turns into -1.
        if (startsWith (text, size, i, "<?"))
            end = find (text, size, i + 2, "?>") + 1;
        else if (startsWith (text, size, i, "<!--"))
            end = find (text, size, i + 4, "-->") + 2;
        else if (startsWith (text, size, i, "<![CDATA["))
            end = find (text, size, i + 9, "]]>") + 2;
        else if (startsWith (text, size, i, "<!"))
            return -1; // a document type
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
                return -1;

            // Reading i + 1 stays inside the text, as `end` lies beyond i and below `size`. For
            // "<a><b/></a>" the depth goes 1, 1, 0.
            if (text[i + 1] == '/')
            {
                if (--depth < 0)
                    return -1;
            }
            else if (text[end - 1] != '/' && ++depth > maxDepth)
                return -1;
        }

        if (end >= size)
            return -1; // an unterminated instruction, comment or CDATA section

        i = end;
    }

    return depth;
}
} // namespace fxxml
