/*
 * Holds the XML work shared around a state: settings to and from root attributes, a tolerant
 * comparison of two elements, and the clean-up of a root's children for the parameter tree. The
 * functions keep nothing between calls and change only the element they are given. Reading is
 * forgiving, as unknown texts and values out of range are replaced rather than reported.
 */
#include "persistence/StateXml.h"

#include <cmath>
#include <set>

namespace fxstate
{
namespace
{
    template <size_t count>
    int indexOfName (const char* const (&names)[count], const juce::String& text, int fallback)
    {
        // The match is exact, including letter case. A missing attribute arrives as an empty text,
        // matches no name and takes the fallback.
        for (size_t i = 0; i < count; ++i)
            if (text == names[i])
                return (int) i;

        return fallback;
    }

    template <size_t count>
    const char* nameOf (const char* const (&names)[count], int index)
    {
        // Clamping keeps a bad mode from indexing past the array: with three names, 7 gives the
        // last and -1 the first.
        return names[(size_t) juce::jlimit (0, (int) count - 1, index)];
    }

    /** A time attribute: the fallback when missing or not a number (NaN must not pass the range test),
        else the value clamped into the range (infinities to its ends). */
    float readSeconds (const juce::XmlElement& root, const char* name, float fallback, float low, float high)
    {
        const double value = root.getDoubleAttribute (name, fallback);

        if (std::isnan (value))
            return fallback;

        // Clamped as a double before narrowing, so a huge value never reaches the conversion to
        // float.
        return (float) juce::jlimit ((double) low, (double) high, value);
    }

    bool isNumberText (const juce::String& text)
    {
        // At least one digit is required, so that "-" or "e" is compared as text and not as the
        // number 0.
        return text.isNotEmpty() && text.containsOnly ("0123456789.-+eE") && text.containsAnyOf ("0123456789");
    }

    bool areEquivalentValues (const juce::String& a, const juce::String& b)
    {
        if (a == b)
            return true;

        if (! isNumberText (a) || ! isNumberText (b))
            return false;

        const double x = a.getDoubleValue(), y = b.getDoubleValue();
        // The 1.0 makes the tolerance absolute for small values: 0.5 and 0.50002 differ by more
        // than 1e-5 and are unequal, while 20000 and 20000.1 are within 0.2 and count as equal.
        return std::abs (x - y) <= 1.0e-5 * std::max ({ std::abs (x), std::abs (y), 1.0 });
    }
} // namespace

void writeSettingsAttributes (juce::XmlElement& root, const StateSettings& settings)
{
    root.setAttribute ("inputMode", nameOf (stateChoiceNames::inputMode, settings.inputMode));
    root.setAttribute ("presetChange", nameOf (stateChoiceNames::presetChange, settings.presetChangeMode));
    root.setAttribute ("spillSeconds", (double) settings.spillSeconds);
    root.setAttribute ("morphSeconds", (double) settings.morphSeconds);
    root.setAttribute ("session", nameOf (stateChoiceNames::session, settings.sessionMode));
    root.setAttribute ("onStop", settings.onStopMode == 1 ? "release" : "hold");
}

StateSettings takeSettingsAttributes (juce::XmlElement& root)
{
    StateSettings s;
    // The fallbacks given here decide, not the member defaults of StateSettings: a missing
    // "session" reads as 0, although a fresh StateSettings has 2.
    s.inputMode = indexOfName (stateChoiceNames::inputMode, root.getStringAttribute ("inputMode"), 0);
    s.presetChangeMode = indexOfName (stateChoiceNames::presetChange, root.getStringAttribute ("presetChange"), 1);
    s.spillSeconds = readSeconds (root, "spillSeconds", 10.0f, StateSettings::minSpillSeconds, StateSettings::maxSpillSeconds);
    s.morphSeconds = readSeconds (root, "morphSeconds", 2.0f, StateSettings::minMorphSeconds, StateSettings::maxMorphSeconds);
    s.sessionMode = indexOfName (stateChoiceNames::session, root.getStringAttribute ("session"), 0);
    s.onStopMode = root.getStringAttribute ("onStop") == "release" ? 1 : 0;

    // Removed only after all six are read, so that the root no longer carries them when it goes on
    // as the parameter document.
    for (const char* name : { "inputMode", "presetChange", "spillSeconds", "morphSeconds", "session", "onStop" })
        root.removeAttribute (name);

    return s;
}

bool xmlEquivalent (const juce::XmlElement& a, const juce::XmlElement& b)
{
    if (a.isTextElement())
        return b.isTextElement() && a.getText() == b.getText();

    if (b.isTextElement() || a.getTagName() != b.getTagName() || a.getNumAttributes() != b.getNumAttributes()
        || a.getNumChildElements() != b.getNumChildElements())
        return false;

    // The attribute counts are already equal and names are unique within an element, so finding
    // each of a's names in b proves that both have the same set.
    for (int i = 0; i < a.getNumAttributes(); ++i)
    {
        const auto name = a.getAttributeName (i);

        if (! b.hasAttribute (name) || ! areEquivalentValues (a.getAttributeValue (i), b.getStringAttribute (name)))
            return false;
    }

    // Only childA is tested for the end, since equal child counts guarantee that childB lasts as
    // long.
    for (auto *childA = a.getFirstChildElement(), *childB = b.getFirstChildElement(); childA != nullptr;
         childA = childA->getNextElement(), childB = childB->getNextElement())
        if (! xmlEquivalent (*childA, *childB))
            return false;

    return true;
}

std::unique_ptr<juce::XmlElement> takeFirstChild (juce::XmlElement& root, juce::StringRef tag)
{
    for (auto* child : root.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase (tag))
        {
            // Detached without being deleted, as the returned pointer takes ownership. Returning
            // at once also means the iterator is never advanced from the removed child.
            root.removeChildElement (child, false);
            return std::unique_ptr<juce::XmlElement> (child);
        }
    }

    return {};
}

void normaliseParamTags (juce::XmlElement& root)
{
    for (auto* child : root.getChildIterator())
        if (child->getTagName() != "PARAM" && child->getTagName().equalsIgnoreCase ("PARAM"))
            child->setTagName ("PARAM");
}

void sanitiseParams (juce::XmlElement& root, const juce::AudioProcessorValueTreeState& parameters)
{
    std::set<juce::String> seen;
    // Children to delete are collected first, because removing one inside the loop would
    // invalidate the iterator.
    juce::Array<juce::XmlElement*> unwanted;

    for (auto* child : root.getChildIterator())
    {
        // The id is inserted only for a "PARAM" child, so other elements cannot claim an id.
        // Children without an id share the empty one, and only the first of them stays.
        if (! child->getTagName().equalsIgnoreCase ("PARAM") || ! seen.insert (child->getStringAttribute ("id")).second)
        {
            unwanted.add (child);
            continue;
        }

        auto* parameter = parameters.getParameter (child->getStringAttribute ("id"));

        // An unknown id or a missing value is left as it stands, since there is no range or no
        // number to check.
        if (parameter == nullptr || ! child->hasAttribute ("value"))
            continue;

        const auto& range = parameter->getNormalisableRange();
        const double value = child->getDoubleAttribute ("value");
        double safe = value;

        // NaN is handled apart because it compares false with both limits and would slip through
        // the clamp.
        if (std::isnan (value))
            safe = (double) parameter->convertFrom0to1 (parameter->getDefaultValue());
        else
            safe = juce::jlimit ((double) range.start, (double) range.end, value);

        // Written back only when changed, as rewriting would reformat the stored text. With a
        // range of 0 to 1, 1.5 becomes 1 and 0.25 is not touched.
        if (safe != value || std::isnan (value))
            child->setAttribute ("value", safe);
    }

    for (auto* child : unwanted)
        root.removeChildElement (child, true);
}
} // namespace fxstate
