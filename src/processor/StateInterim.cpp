/*
 * Builds the processor's state as an XML tree, and compares two such trees while forgiving small
 * rounding differences in numbers.
 */
#include "processor/StateInterim.h"

#include "processor/MorvaneFXProcessor.h"

namespace fxstate
{
namespace
{
    bool isNumberText (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789.-+eE") && text.containsAnyOf ("0123456789");
    }
} // namespace

bool xmlEquivalent (const juce::XmlElement& a, const juce::XmlElement& b)
{
    if (a.isTextElement())
        return b.isTextElement() && a.getText() == b.getText();

    if (b.isTextElement() || a.getTagName() != b.getTagName() || a.getNumAttributes() != b.getNumAttributes()
        || a.getNumChildElements() != b.getNumChildElements())
        return false;

    // The counts already match, so finding each of a's names in b proves the same set, in whatever
    // order. Children, further down, must match by position.
    for (int i = 0; i < a.getNumAttributes(); ++i)
    {
        const auto name = a.getAttributeName (i);

        if (! b.hasAttribute (name))
            return false;

        const auto x = a.getAttributeValue (i), y = b.getStringAttribute (name);

        if (x == y)
            continue;

        if (! isNumberText (x) || ! isNumberText (y))
            return false;

        const double dx = x.getDoubleValue(), dy = y.getDoubleValue();

        // The tolerance is relative above 1 and absolute below it: 1000 and 1000.005 match, as
        // 0.005 is under 0.01, while 0.001 and 0.002 differ.
        if (std::abs (dx - dy) > 1.0e-5 * std::max ({ std::abs (dx), std::abs (dy), 1.0 }))
            return false;
    }

    for (int i = 0; i < a.getNumChildElements(); ++i)
        if (! xmlEquivalent (*a.getChildElement (i), *b.getChildElement (i)))
            return false;

    return true;
}
} // namespace fxstate

std::unique_ptr<juce::XmlElement> MorvaneFXProcessor::createStateXml()
{
    auto xml = parameters.copyState().createXml();

    if (xml == nullptr)
        return {};

    // The parent element takes ownership of the child, hence the release.
    xml->addChildElement (midiLearn.createXml().release());
    xml->addChildElement (modulation.createModulationXml().release());
    xml->setAttribute ("lfoDivisionTable", 2);
    return xml;
}
