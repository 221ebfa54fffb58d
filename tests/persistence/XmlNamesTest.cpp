#include "persistence/XmlNames.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstring>

TEST (XmlNames, CountsEveryNameTheParserWouldTakeWhereverTheTextHidesIt)
{
    // names: the distinct names counted. Each hiding place is one where a scan that follows the markup could
    // lose step with the parser (which would then pool names the scan never saw).
    struct Case { const char* what; const char* text; int names; };

    const Case cases[] = {
        { "tags and attributes, each name once", "<a x=\"1\" y='2'><b x=\"3\"/><b y=\"4\"></b></a>", 4 },
        { "values, closing tags and references are no names", "<a v=\"b c &lt; 0.5e3\">&amp;</a>", 2 },
        { "white space around '<' and '='", "< a\n\tx =\r\n\"1\"/>", 2 },
        { "a comment or instruction before a tag's name", "<<!-- c -->a><?p q?>\n<b/></a>", 2 },
        { "a comment between a name and its '='", "<a x<!-- c -->=\"1\"/>", 2 },
        { "names beyond a quote the parser takes elsewhere", "<a v=\"&x\" y=\"; \" z=\"1\"/>", 4 },
        { "names inside what looks like a closing tag's value", "<a></a '><b c=\"\"/>'>", 3 },
        { "a word of text after a tag counts too", "<a>word</a>", 2 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fxxml::countDistinctNames (c.text, std::strlen (c.text), 100), c.names) << c.what;
}

TEST (XmlNames, StopsOnceThereAreMoreThanTheLimit)
{
    juce::MemoryOutputStream stream;
    stream << "<r";
    for (int i = 10000; --i >= 0;)
        stream << " n" << i << "=\"\"";
    stream << "/>";
    const auto text = stream.toString();

    EXPECT_EQ (fxxml::countDistinctNames (text.toRawUTF8(), text.getNumBytesAsUTF8(), 1000), 1001);
    EXPECT_EQ (fxxml::countDistinctNames (text.toRawUTF8(), text.getNumBytesAsUTF8(), 20000), 10001);

    // Counted up to the size given, not to a zero byte.
    EXPECT_EQ (fxxml::countDistinctNames ("<a b=\"\"/><c/>", 9, 100), 2);
}
