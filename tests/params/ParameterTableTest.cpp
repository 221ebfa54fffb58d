/*
 * Checks a freshly built processor against two references: recorded text lines of what hosts
 * already know, and the parameter table itself. The recorded lists are matched by position and may
 * be outgrown, while the table must match in exact counts. For the first kind of check each live
 * parameter is flattened into one string, so a changed range, default or text shows up as a
 * readable difference. The anonymous-namespace helpers do that flattening, and the table test
 * reuses two of them.
 */
#include <gtest/gtest.h>

#include "params/KnownParameters.h"
#include "params/ParameterTable.h"
#include "processor/MorvaneFXProcessor.h"

#include <cstdio>
#include <iterator>

namespace
{
// Nine significant digits tell any two floats apart, so a bound or default that is off by its last
// bit prints differently: 0.1f gives 0.100000001.
juce::String number (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.9g", (double) value);
    return text;
}

/** The value a fresh parameter holds, in its own units (not snapped to its step). */
float freshValue (juce::RangedAudioParameter& p)
{
    // get() avoids the round trip through 0..1, whose way back would snap the value to the step.
    if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (&p))  return f->get();
    if (auto* b = dynamic_cast<juce::AudioParameterBool*> (&p))   return b->get() ? 1.0f : 0.0f;
    if (auto* c = dynamic_cast<juce::AudioParameterChoice*> (&p)) return (float) c->getIndex();

    // For any other parameter type this is a figure far from any ordinary default, so the
    // comparison fails instead of matching by accident.
    return -1.0e9f;
}

// Whatever is neither bool nor choice counts as float, an int parameter included; freshValue()
// then gives such a parameter away.
juce::String kindOf (juce::RangedAudioParameter& p)
{
    if (dynamic_cast<juce::AudioParameterBool*> (&p) != nullptr)   return "bool";
    if (dynamic_cast<juce::AudioParameterChoice*> (&p) != nullptr) return "choice";

    return "float";
}

/** A fresh parameter as a line of KnownParameters.h. */
juce::String describe (juce::AudioProcessorParameter* parameter)
{
    auto& p = *dynamic_cast<juce::RangedAudioParameter*> (parameter);
    const auto range = p.getNormalisableRange();
    const auto kind = kindOf (p);

    // Lines are compared whole, so separators and field order must match the recorded ones.
    // getText() takes normalised values; the extra sample at 0.25 catches a changed skew or text
    // function that the default alone could miss.
    auto line = p.paramID + " | " + p.getName (1024) + " | " + kind + " " + number (range.start) + ".." + number (range.end)
              + " step " + number (range.interval) + " skew " + number (range.skew) + " | default " + number (freshValue (p))
              + " | " + p.getText (p.getDefaultValue(), 1024) + " | " + p.getLabel() + " | " + p.getText (0.25f, 1024);

    // Joined in index order, so swapping two choices changes the line although range and count
    // stay the same.
    if (kind == "choice")
        line << " | " << p.getAllValueStrings().joinIntoString ("/");

    return line;
}

juce::String idOf (juce::AudioProcessorParameter* p)
{
    return dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID;
}
} // namespace

// A parameter inserted at the third place shifts all later ones and fails from there on; one
// appended at the end passes.
TEST (KnownParameters, EveryKnownParameterKeepsItsPlaceIdNameRangeDefaultAndTexts)
{
    MorvaneFXProcessor processor;
    const auto& all = processor.getParameters();
    const int known = (int) std::size (knownparameters::hostOrder);
    // Fatal, because the loop below indexes up to known.
    ASSERT_GE (all.size(), known) << "a parameter hosts knew is gone";

    for (int i = 0; i < known; ++i)
        EXPECT_EQ (describe (all[i]), juce::String (knownparameters::hostOrder[i])) << "host position " << i + 1;
}

TEST (KnownParameters, ModulationTargetsAndLearnEntriesKeepTheirIndices)
{
    MorvaneFXProcessor processor;

    const int targets = (int) std::size (knownparameters::modulationTargets);
    ASSERT_GE (processor.modulation.getTargetCount(), targets);

    for (int t = 0; t < targets; ++t)
    {
        const auto& record = processor.modulation.targets[(size_t) t];
        ASSERT_NE (record.parameter, nullptr) << t;
        EXPECT_EQ (record.paramId + " | " + record.parameter->getName (1024), juce::String (knownparameters::modulationTargets[t]))
            << "target " << t;
    }

    const int entries = (int) std::size (knownparameters::learnEntries);
    ASSERT_GE (processor.midiLearn.size(), entries);

    for (int e = 0; e < entries; ++e)
    {
        ASSERT_NE (processor.midiLearn.getParameter (e), nullptr) << e;
        // The suffix pins the entry's kind along with its ID: a knob that becomes a switch changes
        // the string.
        const auto entry = processor.midiLearn.getParameter (e)->getParameterID() + (processor.midiLearn.isSwitch (e) ? " switch" : "");
        EXPECT_EQ (entry, juce::String (knownparameters::learnEntries[e])) << "learn entry " << e;
    }
}

TEST (ParameterTable, TheLayoutRegistrationsAndTablesFollowTheTable)
{
    MorvaneFXProcessor processor;
    const auto& all = processor.getParameters();
    ASSERT_EQ (all.size(), params::totalParameterCount);

    // Host order: each row, and each companion of a target with its own ID, name and default.
    for (int position = 0; position < params::totalParameterCount; ++position)
    {
        // A place names a row and, if companion is not negative, the extra parameter derived from
        // that row.
        const auto& place = params::hostOrder[position];
        const auto& row = params::table[place.row];
        auto& parameter = *dynamic_cast<juce::RangedAudioParameter*> (all[position]);
        juce::String id (row.id), name (row.name);
        float defaultValue = row.defaultValue;

        if (place.companion >= 0)
        {
            const auto& companion = params::companionParameters[place.companion];
            id = companion.idPrefix + id;
            name += companion.nameSuffix;
            defaultValue = companion.defaultValue;
        }

        EXPECT_EQ (idOf (all[position]), id) << "host position " << position + 1;
        EXPECT_EQ (parameter.getName (1024), name) << id;
        // Compared exactly: the default has to arrive without any rounding.
        EXPECT_EQ (freshValue (parameter), defaultValue) << id;
    }

    // The modulation engine's records in target order, MIDI learn's entries in entry order.
    ASSERT_EQ (processor.modulation.getTargetCount(), params::numModulationTargets);

    for (int t = 0; t < params::numModulationTargets; ++t)
        EXPECT_EQ (processor.modulation.targets[(size_t) t].paramId, juce::String (params::table[params::targetRows[t]].id)) << t;

    ASSERT_EQ (processor.midiLearn.size(), params::numLearnables);

    for (int e = 0; e < params::numLearnables; ++e)
    {
        const auto& row = params::table[params::learnRows[e]];
        EXPECT_EQ (processor.midiLearn.getParameter (e)->getParameterID(), juce::String (row.id)) << e;
        EXPECT_EQ (processor.midiLearn.isSwitch (e), row.kind == params::Kind::toggle) << row.id;
    }

    // The rows the audio thread reads raw are the ones whose raw values the processor caches.
    int raw = 0;

    for (const auto& row : params::table)
    {
        if (! row.raw)
            continue;

        ++raw;
        EXPECT_GE (rawparams::indexOf (row.id), 0) << row.id;
        EXPECT_STREQ (rawparams::idOf (rawparams::indexOf (row.id)), row.id);
    }

    // Every raw row was found above, so equal counts rule out a cached entry without a raw row, as
    // long as the IDs are distinct.
    EXPECT_EQ (raw, rawparams::count);
}
