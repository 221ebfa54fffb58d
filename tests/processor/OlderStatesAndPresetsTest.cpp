// What a host's state or a preset written before some parameters existed sets: a parameter it lacks takes its
// default (the layout of its time sounded so), not whatever value the instance had. The parameter tree does
// this itself when its state is replaced; a preset still never changes a performance parameter.

#include <gtest/gtest.h>

#include "params/ParameterTable.h"
#include "persistence/StateBlock.h"
#include "processor/MorvaneFXProcessor.h"
#include "support/ProcessorHarness.h"

#include <cmath>
#include <functional>

using testsupport::moveEveryParameter;

namespace
{
float rawValue (MorvaneFXProcessor& p, const juce::String& id) { return p.parameters.getRawParameterValue (id)->load(); }

void setRaw (MorvaneFXProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void removeParam (juce::XmlElement& document, const juce::String& id)
{
    if (auto* child = document.getChildByAttribute ("id", id))
        document.removeChildElement (child, true);
}

void restoreState (MorvaneFXProcessor& p, const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    fxstate::writeStateBlock (xml, block);
    p.setStateInformation (block.getData(), (int) block.getSize());
}

} // namespace

TEST (OlderStatesAndPresets, AParameterTheDocumentLacksTakesItsDefault)
{
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<juce::XmlElement> (MorvaneFXProcessor&)> write;
        std::function<void (MorvaneFXProcessor&, const juce::XmlElement&)> load;
        float mute2; // a performance parameter: a state holds the whole instance, a preset leaves it alone
    };

    const Case cases[] = {
        { "a host's state", [] (MorvaneFXProcessor& p) { return p.createStateXml(); }, restoreState, 0.0f },
        { "a preset", [] (MorvaneFXProcessor& p) { return p.createPresetXml(); },
          [] (MorvaneFXProcessor& p, const juce::XmlElement& xml) { p.applyPresetXml (xml, PresetTarget::presetFromFile); }, 1.0f },
        { "an undo step", [] (MorvaneFXProcessor& p) { return p.createPresetXml(); },
          [] (MorvaneFXProcessor& p, const juce::XmlElement& xml) { p.applyPresetXml (xml, PresetTarget::presetFromSnapshot); }, 1.0f },
    };

    // A float, a switch that is on by default, choices of a layer and of an LFO, a follower control, a target's
    // companion.
    struct Lacking { const char* id; float moved, expected; };
    const Lacking lacking[] = {
        { "tail", -20.0f, 0.0f }, { "reverbOn", 0.0f, 1.0f }, { "filtType2", 3.0f, 1.0f }, { "lfo3Shape", 5.0f, 0.0f },
        { "inPitchHigh", 60.0f, 84.0f }, { "modRangeEnd_delayTone", 0.25f, 1.0f },
    };

    for (const auto& c : cases)
    {
        MorvaneFXProcessor writer;
        auto document = c.write (writer);
        ASSERT_NE (document, nullptr);

        for (const auto& l : lacking)
            removeParam (*document, l.id);

        removeParam (*document, "mute2");

        MorvaneFXProcessor reader;
        setRaw (reader, "level3", -7.0f);
        setRaw (reader, "mute2", 1.0f);

        for (const auto& l : lacking)
            setRaw (reader, l.id, l.moved);

        c.load (reader, *document);

        for (const auto& l : lacking)
            EXPECT_NEAR (rawValue (reader, l.id), l.expected, 1.0e-4f) << c.what << ": " << l.id;

        EXPECT_EQ (rawValue (reader, "mute2"), c.mute2) << c.what;

        EXPECT_NEAR (rawValue (reader, "level3"), 0.0f, 1.0e-4f) << c.what << ": what the document holds is set as ever";
    }
}

TEST (OlderStatesAndPresets, AStateOfTheFirstLayoutLoadsAsItAlwaysHas)
{
    // A state of the first layout: the rows that came in with it, none of the targets' companions.
    MorvaneFXProcessor writer;
    moveEveryParameter (writer, 1);
    auto document = writer.createStateXml();

    for (const auto& place : params::hostOrder)
    {
        const auto& row = params::table[place.row];

        if (place.companion >= 0)
            removeParam (*document, params::companionParameters[place.companion].idPrefix + juce::String (row.id));
        else if (row.since != params::Since::firstLayout)
            removeParam (*document, row.id);
    }

    MorvaneFXProcessor reader;
    moveEveryParameter (reader, 2);
    restoreState (reader, *document);

    for (const auto& place : params::hostOrder)
    {
        const auto& row = params::table[place.row];
        const juce::String id = place.companion >= 0 ? params::companionParameters[place.companion].idPrefix + juce::String (row.id)
                                                     : juce::String (row.id);
        const juce::StringArray ruled { "freeze", "freeze2", "freeze3", "freeze4", "orbit", "orbitPause" };

        if (ruled.contains (id))
            continue;

        if (id == "dryReverbMix" || id == "dryDelayMix")
            EXPECT_FLOAT_EQ (rawValue (reader, id), rawValue (writer, id == "dryReverbMix" ? "space" : "delayMix")) << "split from " << id;
        else if (place.companion >= 0)
            EXPECT_FLOAT_EQ (rawValue (reader, id), params::companionParameters[place.companion].defaultValue) << id;
        else if (row.since != params::Since::firstLayout)
            EXPECT_NEAR (rawValue (reader, id), row.defaultValue, 1.0e-4f * std::max (1.0f, std::abs (row.defaultValue))) << id;
        else
            EXPECT_FLOAT_EQ (rawValue (reader, id), rawValue (writer, id)) << id;
    }
}
