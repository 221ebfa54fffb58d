/*
 * Two checks share one plain-text test: names bound for the file system add path rules to it,
 * while display categories get twice the byte limit and may contain slashes.
 */
#include "persistence/PresetNames.h"

namespace fxpresets
{
namespace
{
    bool hasControlCharacter (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            // 0x7f to 0x9f is refused too; 0xa0 passes.
            if (c < 0x20 || (c >= 0x7f && c < 0xa0))
                return true;
        }

        return false;
    }

    bool isPlainText (const juce::String& text, int maxBytes)
    {
        // Trimming serves only the emptiness test; outer spaces still count towards maxBytes.
        return text.trim().isNotEmpty()
            && (int) text.getNumBytesAsUTF8() <= maxBytes
            && ! hasControlCharacter (text);
    }
} // namespace

bool isUsableName (const juce::String& name)
{
    return isPlainText (name, maxNameBytes)
        && ! name.containsChar ('/')
        && ! name.contains ("..")
        && ! name.startsWithChar ('.')
        && ! name.startsWithChar ('~');
}

bool isUsableCategoryName (const juce::String& name)
{
    return isPlainText (name, 2 * maxNameBytes);
}
} // namespace fxpresets
