// The framework's XML parser as this project patches it (patches/juce/12-*): every file reader of the plug-in
// parses with it, so damaged text must come back refused, in time proportional to its length, without looping,
// running off the stack or reading past the text.

#include <gtest/gtest.h>

#include "support/Watchdog.h"

namespace
{
juce::String repeated (const char* piece, int times)
{
    return juce::String::repeatedString (piece, times);
}

/** The text nested `depth` elements deep, each open element closed again. */
juce::String nested (int depth, const juce::String& inside = {})
{
    return repeated ("<a>", depth) + inside + repeated ("</a>", depth);
}

struct Outcome
{
    bool finished = false;
    std::shared_ptr<juce::XmlElement> xml;
};

/** Parses on a watched thread (the text is copied into it, so a parse that never ends touches nothing of the
    test's). */
Outcome parse (const juce::String& text, int maximumDepth = -1)
{
    auto result = std::make_shared<std::shared_ptr<juce::XmlElement>>();
    Outcome outcome;
    outcome.finished = testsupport::finishesWithin (testsupport::readLimit, [text, maximumDepth, result]
    {
        juce::XmlDocument document (text);

        if (maximumDepth >= 0)
            document.setMaximumNestingDepth (maximumDepth);

        *result = document.getDocumentElement();
    });

    if (outcome.finished)
        outcome.xml = *result;

    return outcome;
}
} // namespace

TEST (XmlParser, DamagedTextIsRefusedWithoutLoopingOrRunningOffTheStack)
{
    // sound: whether the text parses. Cases that hung or crashed the framework's parser are marked.
    struct Case { const char* what; juce::String text; bool sound; };

    const Case cases[] = {
        // Hung for ever: an instruction followed by text inside an element.
        { "an instruction then text", "<a><?x?>y</a>", true },
        { "instructions among text and elements", "<a> <?x?>y<?z w?> <b/>text<?q?></a>", true },
        { "an unterminated instruction in text", "<a>y<?x </a>", false },
        // Ran off the stack: nesting without end, also behind a tag the parser gave up on.
        { "nested 100000 deep", nested (100000), false },
        { "nesting after a stray character and a quote",
          "<r><p id=\"x\" ?\"" + repeated ("<a>", 100000) + "\"/></r>", false },
        { "nesting after a missing closing quote", "<r><p id=\"x/>" + repeated ("<a>", 100000), false },
        // Came back as a sound document: an error followed by a warning that cleared it.
        { "an illegal character, then an illegal escape", "<a><b ?/>&#xZZ;</a>", false },
        // Read both values: an attribute given twice.
        { "an attribute given twice", "<a value=\"4.0\" value=\"15\"/>", false },
        { "names that differ in case are two attributes", "<a value=\"4.0\" Value=\"15\"/>", true },
        // Read past the end of the text (each length puts the end elsewhere in the string's allocation).
        { "a hexadecimal reference at the very end", "<a b=\"&#x", false },
        { "the same, one character longer", "<ab b=\"&#x", false },
        { "the same, two characters longer", "<abc b=\"&#x", false },
        { "the same, three characters longer", "<abcd b=\"&#x", false },
    };

    for (const auto& c : cases)
    {
        const auto outcome = parse (c.text);
        ASSERT_TRUE (outcome.finished) << c.what << ": the parse did not end";
        EXPECT_EQ (outcome.xml != nullptr, c.sound) << c.what;
    }

    // What the text loop keeps of instructions: nothing.
    const auto text = parse ("<a><?x?>y<?z?>w</a>");
    ASSERT_TRUE (text.finished);
    ASSERT_NE (text.xml, nullptr);
    EXPECT_EQ (text.xml->getAllSubText(), "yw");
}

TEST (XmlParser, NestingStopsAtTheLimitCountingOnlyOpenElements)
{
    struct Case { const char* what; juce::String text; int limit; bool sound; };

    const Case cases[] = {
        { "as deep as the default allows", nested (256), -1, true },
        { "one deeper than the default", nested (257), -1, false },
        { "closed in its own tag, the deepest element opens nothing", nested (256, "<b/>"), -1, true },
        { "as deep as a limit of 3", nested (3), 3, true },
        { "one deeper than a limit of 3", nested (4), 3, false },
        { "siblings do not add up", "<a><b><c/></b><b><c/></b><b></b></a>", 2, true },
    };

    for (const auto& c : cases)
    {
        const auto outcome = parse (c.text, c.limit);
        ASSERT_TRUE (outcome.finished) << c.what;
        EXPECT_EQ (outcome.xml != nullptr, c.sound) << c.what;
    }
}

TEST (XmlParser, AttributeValuesDecodeAsBefore)
{
    const auto outcome = parse (juce::String::fromUTF8 ("<a v=\"x&lt;y&amp;&#65;&#x42;&quot;z&apos;\" w='' u=\"&lt;&lt;\" t=\"\xc3\xa9&#233;\"/>"));
    ASSERT_TRUE (outcome.finished);
    ASSERT_NE (outcome.xml, nullptr);
    EXPECT_EQ (outcome.xml->getStringAttribute ("v"), "x<y&AB\"z'");
    EXPECT_TRUE (outcome.xml->hasAttribute ("w"));
    EXPECT_EQ (outcome.xml->getStringAttribute ("w"), "");
    EXPECT_EQ (outcome.xml->getStringAttribute ("u"), "<<");
    EXPECT_EQ (outcome.xml->getStringAttribute ("t"), juce::String::fromUTF8 ("\xc3\xa9\xc3\xa9"));

    // A value of many entities decodes whole (how long it takes is the benchmark's business).
    const auto many = parse ("<a v=\"" + repeated ("&lt;", 100000) + "\"/>");
    ASSERT_TRUE (many.finished);
    ASSERT_NE (many.xml, nullptr);
    EXPECT_EQ (many.xml->getStringAttribute ("v"), repeated ("<", 100000));
}

TEST (XmlParser, NumbersAtTheIntegerLimitsReadWithoutOverflow)
{
    // Every number of a file or a state is read through these; the most negative value overflowed when it
    // was negated.
    const auto xml = juce::parseXML ("<a i=\"-2147483648\" j=\"2147483647\" k=\"-9223372036854775808\" l=\"9223372036854775807\"/>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("i"), std::numeric_limits<int>::min());
    EXPECT_EQ (xml->getIntAttribute ("j"), std::numeric_limits<int>::max());
    EXPECT_EQ (xml->getStringAttribute ("k").getLargeIntValue(), std::numeric_limits<juce::int64>::min());
    EXPECT_EQ (xml->getStringAttribute ("l").getLargeIntValue(), std::numeric_limits<juce::int64>::max());
}

TEST (XmlParser, NumbersWithExponentsOfAnyLengthReadWithoutOverflow)
{
    // The exponent's digits were gathered in an int, which overflowed beyond ten digits (and wrapped round to
    // a small exponent: 1e4294967297 read as 10).
    const auto inf = std::numeric_limits<double>::infinity();
    struct Case { juce::String text; double value; };

    const Case cases[] = {
        { "1e4294967297", inf },
        { "1e-4294967297", 0.0 },
        { "-1e9999999999", -inf },
        { "1e-9999999999", 0.0 },
        { "1e" + repeated ("9", 40), inf },
        { "0.5e3", 500.0 },
        // Integer digits beyond those kept count in the exponent.
        { "1" + repeated ("0", 400) + "e-399", 10.0 },
    };

    for (const auto& c : cases)
    {
        const auto xml = juce::parseXML ("<a v=\"" + c.text + "\"/>");
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getDoubleAttribute ("v"), c.value) << c.text;
    }
}
