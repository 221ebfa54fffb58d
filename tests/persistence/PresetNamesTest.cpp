/*
 * Checks through literal examples which texts are accepted as a preset's file name and which as a
 * category name, the second rule being the looser one.
 */
#include <gtest/gtest.h>

#include "persistence/PresetNames.h"

TEST (PresetNames, OnlyAPlainFileNameInsideItsFolderIsUsable)
{
    struct Case { juce::String name; bool usable; };
    // The length limit counts UTF-8 bytes, not characters: 200 times "a" passes and 201 fails,
    // while 101 times U+00E9 fails because each takes two bytes, 202 in all. Spaces around a name
    // are accepted, but a name of spaces alone is not.
    const Case cases[] = {
        { "Warm Pad", true },
        { "Pad 2 (dark)", true },
        { juce::String (juce::CharPointer_UTF8 ("Ünïcödé ✓")), true },
        { " spaced ", true },
        { "back\\slash", true },              // a plain character in a Linux file name
        { juce::String::repeatedString ("a", 200), true },
        { "", false },
        { "   ", false },
        { "a/b", false },
        { "../evil", false },
        { "..", false },
        { ".", false },
        { "Wait..", false },
        { ".hidden", false },
        { "~", false },
        { "~root", false },
        { "tab\there", false },
        { "line\nbreak", false },
        { juce::String ("nul") + juce::String::charToString (0x7f), false },
        { juce::String::repeatedString ("a", 201), false },
        { juce::String::repeatedString (juce::String::charToString (0x00e9), 101), false }, // 202 bytes
    };

    for (const auto& c : cases)
        EXPECT_EQ (fxpresets::isUsableName (c.name), c.usable) << c.name.quoted();
}

TEST (PresetNames, ACategoryNameIsADisplayTextAndMayHoldASlash)
{
    EXPECT_TRUE (fxpresets::isUsableCategoryName ("User / Drones"));
    EXPECT_TRUE (fxpresets::isUsableCategoryName ("Factory"));
    EXPECT_FALSE (fxpresets::isUsableCategoryName (""));
    EXPECT_FALSE (fxpresets::isUsableCategoryName (" "));
    // The hex escape ends before "z" because that is no hex digit; a letter from a to f there
    // would become part of the escape.
    EXPECT_FALSE (fxpresets::isUsableCategoryName ("a\x01z"));
    EXPECT_FALSE (fxpresets::isUsableCategoryName (juce::String::repeatedString ("c", 401)));
}
