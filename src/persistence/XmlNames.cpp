#include "persistence/XmlNames.h"

#include <juce_core/juce_core.h>

#include <string_view>
#include <unordered_set>

namespace fxxml
{
namespace
{
    /** The characters the framework's parser reads as part of a name. */
    bool isNameCharacter (juce::juce_wchar c) noexcept
    {
        if (c < 160)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                || c == ':' || c == '.';

        return juce::CharacterFunctions::isLetterOrDigit (c);
    }
} // namespace

int countDistinctNames (const char* text, std::size_t size, int limit)
{
    std::unordered_set<std::string_view> names;
    const auto* const end = text + size;
    juce::CharPointer_UTF8 p (text);
    juce::juce_wchar before = 0; // the last character other than white space before p

    // Each step reads one character, so that the end is never passed (the text need not end in a zero).
    const auto next = [&p, end] { return p.getAddress() < end ? p.getAndAdvance() : (juce::juce_wchar) 0; };

    while (p.getAddress() < end)
    {
        const auto start = p.getAddress();
        auto c = next();

        if (! isNameCharacter (c))
        {
            if (! juce::CharacterFunctions::isWhitespace (c))
                before = c;

            continue;
        }

        const bool tagName = before == '<' || before == '>';
        auto nameEnd = p.getAddress();

        while (p.getAddress() < end && isNameCharacter (*p))
        {
            next();
            nameEnd = p.getAddress();
        }

        // What follows the name, past white space: read ahead without moving p.
        auto ahead = p;
        juce::juce_wchar after = 0;

        while (ahead.getAddress() < end && juce::CharacterFunctions::isWhitespace (after = ahead.getAndAdvance()))
            after = 0;

        // A comment or instruction may also stand between a name and its "=".
        const bool attributeName = after == '=' || after == '<';
        before = 0; // not '<' or '>': the next run is not a tag's name unless something says so

        if ((tagName || attributeName) && names.emplace (start, (std::size_t) (nameEnd - start)).second
            && (int) names.size() > limit)
            break;
    }

    return (int) names.size();
}
} // namespace fxxml
