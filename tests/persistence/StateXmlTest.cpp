/*
 * Checks the helpers that work on the state's XML tree: plugin settings written to and taken from
 * root attributes, the tolerant comparison of two trees, and the clean-up of PARAM elements before
 * they reach the parameter tree. Most tests are tables of short XML texts with the expected
 * result. Attributes and children are flattened into one string where order matters, so a single
 * comparison covers content, order and anything left over. The clean-up test needs a real
 * processor, because ranges and defaults come from its parameters.
 */
#include <gtest/gtest.h>

#include "persistence/StateXml.h"
#include "processor/MorvaneFXProcessor.h"

#include <cmath>

namespace
{
// For well-formed literals only; callers dereference the result at once.
std::unique_ptr<juce::XmlElement> xml (const char* text)
{
    auto element = juce::parseXML (juce::String::fromUTF8 (text));
    jassert (element != nullptr);
    return element;
}

// All attributes as "name=value" in the order they are stored, so the order of writing is checked
// too.
juce::String attributesOf (const juce::XmlElement& element)
{
    juce::StringArray pairs;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        pairs.add (element.getAttributeName (i) + "=" + element.getAttributeValue (i));
    return pairs.joinIntoString (" ");
}
} // namespace

TEST (StateXml, WritesTheSettingsInTheirOrderAndClampsTheModes)
{
    juce::XmlElement root ("MorvaneFX");
    root.setAttribute ("presetCategory", "Pads");

    fxstate::StateSettings s;
    s.inputMode = 3;
    s.presetChangeMode = 2;
    s.spillSeconds = 2.5f;
    // 0.7 has no exact float form. Widened to double for the attribute it shows as
    // 0.699999988079071, while 2.5 is exact and stays short.
    s.morphSeconds = 0.7f;
    s.sessionMode = 1;
    s.onStopMode = 1;
    fxstate::writeSettingsAttributes (root, s);
    EXPECT_EQ (attributesOf (root), "presetCategory=Pads inputMode=sum presetChange=morph spillSeconds=2.5 "
                                    "morphSeconds=0.699999988079071 session=follow onStop=release");

    // The modes go to the nearest valid index: 9 becomes 3 (sum), -1 becomes 0 (off), 7 becomes 2
    // (save). The stop mode differs: 5 gives hold, which is index 0, and not the nearer release.
    juce::XmlElement outOfRange ("MorvaneFX");
    s.inputMode = 9;
    s.presetChangeMode = -1;
    s.sessionMode = 7;
    s.onStopMode = 5;
    fxstate::writeSettingsAttributes (outOfRange, s);
    EXPECT_EQ (outOfRange.getStringAttribute ("inputMode"), "sum");
    EXPECT_EQ (outOfRange.getStringAttribute ("presetChange"), "off");
    EXPECT_EQ (outOfRange.getStringAttribute ("session"), "save");
    EXPECT_EQ (outOfRange.getStringAttribute ("onStop"), "hold");
}

TEST (StateXml, ReadsTheSettingsWithTheirFallbacksAndRanges)
{
    struct Case
    {
        const char* attributes;
        int inputMode, presetChange;
        float spill, morph;
        int session, onStop;
    };

    // Mode names are matched with their case, so "Left" and "MORPH" fall back to 0 and 1. Numbers
    // are held in range: 100 seconds of spill becomes 60, and "abc" reads as 0 and is raised to
    // 0.1. NaN gets the default (10 and 2 seconds) because it can't be clamped, whereas an
    // infinity, written out or from an overflow such as 1e999, goes to the end of the range.
    const Case cases[] = {
        { "", 0, 1, 10.0f, 2.0f, 0, 0 },
        { "inputMode=\"right\" presetChange=\"off\" spillSeconds=\"3.5\" morphSeconds=\"1.25\" session=\"save\" onStop=\"release\"",
          2, 0, 3.5f, 1.25f, 2, 1 },
        { "inputMode=\"Left\" presetChange=\"MORPH\" session=\"Save\" onStop=\"Release\"", 0, 1, 10.0f, 2.0f, 0, 0 },
        { "spillSeconds=\"100\" morphSeconds=\"0\"", 0, 1, 60.0f, 0.05f, 0, 0 },
        { "spillSeconds=\"abc\" morphSeconds=\"-3\"", 0, 1, 0.1f, 0.05f, 0, 0 },
        { "spillSeconds=\"nan\" morphSeconds=\"NaN\"", 0, 1, 10.0f, 2.0f, 0, 0 },
        { "spillSeconds=\"inf\" morphSeconds=\"-inf\"", 0, 1, 60.0f, 0.05f, 0, 0 },
        { "spillSeconds=\"1e999\" morphSeconds=\"1e-999\"", 0, 1, 60.0f, 0.05f, 0, 0 },
        { "inputMode=\"sum\" presetChange=\"spillover\" session=\"follow\" onStop=\"hold\"", 3, 1, 10.0f, 2.0f, 1, 0 },
    };

    for (const auto& c : cases)
    {
        // The keep attribute is not a setting and has to be the only one left after the call. The
        // temporary string lives until the end of this statement, long enough for the parser to
        // copy from its pointer.
        auto root = xml ((juce::String ("<MorvaneFX keep=\"1\" ") + c.attributes + "/>").toRawUTF8());
        const auto s = fxstate::takeSettingsAttributes (*root);
        EXPECT_EQ (s.inputMode, c.inputMode) << c.attributes;
        EXPECT_EQ (s.presetChangeMode, c.presetChange) << c.attributes;
        EXPECT_FLOAT_EQ (s.spillSeconds, c.spill) << c.attributes;
        EXPECT_FLOAT_EQ (s.morphSeconds, c.morph) << c.attributes;
        EXPECT_EQ (s.sessionMode, c.session) << c.attributes;
        EXPECT_EQ (s.onStopMode, c.onStop) << c.attributes;
        EXPECT_EQ (attributesOf (*root), "keep=1") << "the settings are taken out: " << c.attributes;
    }
}

TEST (StateXml, EquivalenceIgnoresAttributeOrderAndTinyNumberDifferences)
{
    struct Case { const char* a; const char* b; bool equal; };

    // Numbers are compared with a tolerance that grows with their size: at 100000 a difference of
    // 0.9 passes and 1.1 does not, while at 1 a difference of 0.0001 is already too much. Near 0 a
    // small absolute difference is still allowed. Values that are not numbers must match as text;
    // "-" and "+" would otherwise both read as 0. Attribute order is free, but the order of child
    // elements counts, as does the case of tags and attribute names.
    const Case cases[] = {
        { "<P value=\"0.5\"/>", "<P value=\"0.500004\"/>", true },
        { "<P value=\"0.30000001\"/>", "<P value=\"0.3\"/>", true },
        { "<P value=\"1\"/>", "<P value=\"1.0001\"/>", false },
        { "<P value=\"0\"/>", "<P value=\"0.000001\"/>", true },
        { "<P value=\"100000\"/>", "<P value=\"100000.9\"/>", true },
        { "<P value=\"100000\"/>", "<P value=\"100001.1\"/>", false },
        { "<P name=\"Glass\"/>", "<P name=\"Glass\"/>", true },
        { "<P name=\"Glass\"/>", "<P name=\"Glas\"/>", false },
        { "<P name=\"\"/>", "<P name=\"0\"/>", false },
        { "<P value=\"-\"/>", "<P value=\"+\"/>", false },
        { "<P value=\"1e3\"/>", "<P value=\"1000\"/>", true },
        { "<P a=\"1\" b=\"2\"/>", "<P b=\"2\" a=\"1\"/>", true },
        { "<P a=\"1\"/>", "<P a=\"1\" b=\"2\"/>", false },
        { "<P a=\"1\"/>", "<P A=\"1\"/>", false },
        { "<P/>", "<p/>", false },
        { "<R><A/><B/></R>", "<R><A/><B/></R>", true },
        { "<R><A/><B/></R>", "<R><B/><A/></R>", false },
        { "<R><A/></R>", "<R><A/><A/></R>", false },
        { "<R><A v=\"2\"/></R>", "<R><A v=\"2.000001\"/></R>", true },
        { "<R><A v=\"2\"/></R>", "<R><A v=\"3\"/></R>", false },
        { "<R>text</R>", "<R>text</R>", true },
        { "<R>text</R>", "<R>Text</R>", false },
        { "<R>text</R>", "<R><text/></R>", false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (fxstate::xmlEquivalent (*xml (c.a), *xml (c.b)), c.equal) << c.a << " vs " << c.b;
        // Run both ways round, so that an attribute or child present on one side only is noticed
        // whichever side comes first.
        EXPECT_EQ (fxstate::xmlEquivalent (*xml (c.b), *xml (c.a)), c.equal) << c.b << " vs " << c.a;
    }
}

TEST (StateXml, ParamsBecomeSafeForTheParameterTree)
{
    MorvaneFXProcessor processor;
    // Every element stands for one rule. Children with other tags go, and so does the second
    // level1, as the first of an id wins. Values that are not finite or lie out of range are
    // replaced. An unknown id, a missing value and "12abc" are left as they are.
    auto root = xml (R"(<MorvaneFX>
        <PARAM id="level1" value="-12.5"/>
        <PARAM id="level2" value="nan"/>
        <PARAM id="level3" value="inf"/>
        <PARAM id="level4" value="-1e300"/>
        <PARAM id="reverbDecay" value="0.30000001"/>
        <MidiLearn><Entry/></MidiLearn>
        <PARAM id="filtType1" value="7"/>
        <PARAM id="level1" value="3"/>
        <Modulation/>
        <Extra/>
        <PARAM id="unknownParameter" value="nan"/>
        <PARAM id="delayOn"/>
        <MidiLearn/>
        <PARAM id="space" value="12abc"/>
        </MorvaneFX>)");

    fxstate::sanitiseParams (*root, processor.parameters);

    juce::StringArray seen;
    // Walks all children and not just PARAM, so that a MidiLearn, Modulation or Extra element left
    // behind would show up in the string.
    for (auto* child : root->getChildIterator())
        seen.add (child->getTagName() + ":" + child->getStringAttribute ("id") + "=" + child->getStringAttribute ("value", "(none)"));

    // As the framework writes a double into an attribute.
    const auto text = [] (double value)
    {
        juce::XmlElement e ("x");
        e.setAttribute ("v", value);
        return e.getStringAttribute ("v");
    };

    // The range of level2 also serves for the expected values of level3 and level4, so the three
    // parameters need to share it.
    const auto* level = processor.parameters.getParameter ("level2");
    const auto& range = level->getNormalisableRange();

    // NaN becomes the default, which the parameter holds in 0 to 1 form and which has to be
    // converted to its own units first. Infinity becomes the end of the range and -1e300 its
    // start; filtType1 is cut from 7 to 3. A value within range keeps its text, so 0.30000001 is
    // not rewritten.
    EXPECT_EQ (seen.joinIntoString (" "),
               "PARAM:level1=-12.5 "
               "PARAM:level2=" + text (level->convertFrom0to1 (level->getDefaultValue())) + " "
               "PARAM:level3=" + text (range.end) + " "
               "PARAM:level4=" + text (range.start) + " "
               "PARAM:reverbDecay=0.30000001 "
               "PARAM:filtType1=3.0 "
               "PARAM:unknownParameter=nan "
               "PARAM:delayOn=(none) "
               "PARAM:space=12abc");
}

TEST (StateXml, ParamTagsAreReadInAnyCaseAndChildrenTakenOutByTag)
{
    auto root = xml ("<MorvaneFX><param id=\"a\"/><Param id=\"b\"/><PARAMS id=\"c\"/><midilearn n=\"1\"/><MidiLearn n=\"2\"/></MorvaneFX>");
    fxstate::normaliseParamTags (*root);
    EXPECT_EQ (root->getChildElement (0)->getTagName(), "PARAM");
    EXPECT_EQ (root->getChildElement (1)->getTagName(), "PARAM");
    // The whole name has to match; a tag that merely begins with "param" is left alone.
    EXPECT_EQ (root->getChildElement (2)->getTagName(), "PARAMS");

    auto first = fxstate::takeFirstChild (*root, "MidiLearn");
    ASSERT_NE (first, nullptr);
    // The search ignores case too: the lower-case midilearn comes first in the document and is the
    // one returned.
    EXPECT_EQ (first->getIntAttribute ("n"), 1);
    // Five children less the one taken out; the second MidiLearn stays in the tree.
    EXPECT_EQ (root->getNumChildElements(), 4);
    // A tag that is not there gives null, so callers have to check before using the result.
    EXPECT_EQ (fxstate::takeFirstChild (*root, "Modulation"), nullptr);
}
