/*
 * Runs fxxml::openElementsAtEnd over short texts, each with a depth limit, and compares the number
 * of elements left open, or -1 for a refusal.
 */
#include "persistence/XmlNesting.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (XmlNesting, CountsOnlyOpenElementsAndRefusesWhatAParserMustNotSee)
{
    // open: the elements left open at the end, -1 when refused.
    struct Case { const char* text; int depth; int open; };

    // The second and third rows share one text: "<b>" within "<a>" makes two open at once, which a
    // limit of 2 takes and 1 refuses.
    const Case cases[] = {
        { "<a><b/><b/><b/></a>", 1, 0 },
        { "<a><b></b><b></b></a>", 2, 0 },
        { "<a><b></b><b></b></a>", 1, -1 },
        { "<a x='/'>text</a>", 1, 0 },
        { "<a><!-- <b><b> --></a>", 1, 0 },
        { "<?xml version=\"1.0\"?><a><![CDATA[ <b> ]]></a>", 1, 0 },
        { "<a><b>", 2, 2 },
        { "<a><!-- unterminated <b>", 5, -1 },
        { "<a x=\"unterminated>", 5, -1 },
        { "</a>", 5, -1 },
        { "<a><![CDATA[ ]]", 5, -1 },
        { "<!DOCTYPE a [<!ENTITY e \"x\">]><a/>", 5, -1 },
    };

    for (const auto& c : cases)
    {
        const auto size = std::strlen (c.text);
        EXPECT_EQ (fxxml::openElementsAtEnd (c.text, size, c.depth), c.open) << c.text;
    }
}
