/*
 * Checks how fxstate::runStateMigrations brings older state documents up to the current layout,
 * working in place on the XML tree. Small documents are built from text, migrated, and then
 * compared through their PARAM elements as strings, so a value that was rewritten ("5.0") can be
 * told from one left alone ("3"). The tests cover single migrations, the removal of an obsolete
 * parameter, the full list and order of defaults added to an empty document, and a current
 * document that must come through with its parameters untouched. The root attribute
 * lfoDivisionTable decides whether LFO divisions are shifted, and a run removes it.
 */
#include <gtest/gtest.h>

#include "params/ParameterTable.h"
#include "persistence/StateMigrations.h"
#include "processor/MorvaneFXProcessor.h"

#include <map>

namespace
{
// Puts the children and attributes, both given as XML source, into a MorvaneFX root. They have to
// be well formed, since the tests dereference the result without a check.
std::unique_ptr<juce::XmlElement> document (const juce::String& children, const juce::String& rootAttributes = {})
{
    auto element = juce::parseXML ("<MorvaneFX " + rootAttributes + ">" + children + "</MorvaneFX>");
    jassert (element != nullptr);
    return element;
}

/** "id=value" of every PARAM in document order ("id=(none)" without a value). */
juce::StringArray paramList (const juce::XmlElement& root)
{
    // Only direct children with the exact tag PARAM are listed; elements with other tags have to
    // be checked through the child count.
    juce::StringArray list;
    for (auto* child : root.getChildWithTagNameIterator ("PARAM"))
        list.add (child->getStringAttribute ("id") + "=" + child->getStringAttribute ("value", "(none)"));
    return list;
}

// The value of the first PARAM with this id. "(none)" means the element is there without a value,
// "(missing)" that there is no such element, which the dry mix cases rely on.
juce::String valueOf (const juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child->getStringAttribute ("value", "(none)");
    return "(missing)";
}
} // namespace

TEST (StateMigrations, OldDocumentsComeUpToTheCurrentLayout)
{
    // Each fixture is a small old document; the map says what some PARAMs must read afterwards.
    struct Case
    {
        const char* what;
        juce::String children, rootAttributes;
        // Only the ids named here are compared; a migration may add others without failing the
        // case.
        std::map<juce::String, juce::String> expected;
    };

    // Without the marker a division becomes value + 2, held within 0 to 20: 3 gives 5, 18 gives
    // 20, 19 gives 21 and is cut to 20, -5 gives -3 and is raised to 0. The env1Division entry
    // shows that envelope divisions are not shifted. Defaults are added one parameter at a time,
    // so a value already in the document survives beside its new neighbours.
    const Case cases[] = {
        { "LFO divisions move up two places without the marker",
          "<PARAM id=\"lfo1Division\" value=\"3\"/><PARAM id=\"lfo2Division\" value=\"18\"/>"
          "<PARAM id=\"lfo3Division\" value=\"19\"/><PARAM id=\"lfo4Division\" value=\"-5\"/><PARAM id=\"env1Division\" value=\"3\"/>",
          {}, { { "lfo1Division", "5.0" }, { "lfo2Division", "20.0" }, { "lfo3Division", "20.0" }, { "lfo4Division", "0.0" },
                { "env1Division", "3" } } },
        { "an LFO division without a value counts as 0",
          "<PARAM id=\"lfo2Division\"/><PARAM id=\"lfo1Division\" value=\"20\"/>", {},
          { { "lfo2Division", "2.0" }, { "lfo1Division", "20.0" } } },
        { "with the marker (any value) the divisions stay",
          "<PARAM id=\"lfo1Division\" value=\"3\"/>", "lfoDivisionTable=\"7\"", { { "lfo1Division", "3" } } },
        { "the dry mixes split from space and delayMix",
          "<PARAM id=\"space\" value=\"45\"/><PARAM id=\"delayMix\" value=\"12.5\"/>", "lfoDivisionTable=\"2\"",
          { { "dryReverbMix", "45.0" }, { "dryDelayMix", "12.5" } } },
        { "a present dry mix is never overwritten",
          "<PARAM id=\"space\" value=\"45\"/><PARAM id=\"dryReverbMix\" value=\"7\"/>", "lfoDivisionTable=\"2\"",
          { { "dryReverbMix", "7" }, { "dryDelayMix", "(missing)" } } },
        { "no source, no dry mix", "", "lfoDivisionTable=\"2\"",
          { { "dryReverbMix", "(missing)" }, { "dryDelayMix", "(missing)" } } },
        { "only the missing half of the reverb low pair is added",
          "<PARAM id=\"reverbLow\" value=\"0\"/>", "lfoDivisionTable=\"2\"",
          { { "reverbLow", "0" }, { "reverbLowXover", "200.0" } } },
        { "shimmer and macro defaults",
          "<PARAM id=\"shimmerTimbre\" value=\"10\"/>", "lfoDivisionTable=\"2\"",
          { { "shimmerPitch", "2.0" }, { "shimmerVoices", "0.0" }, { "shimmerLowCut", "200.0" }, { "shimmerHighCut", "7000.0" },
            { "shimmerTimbre", "10" }, { "shimmerFilter", "60.0" }, { "modEnd_shimmerOut", "1.0" },
            { "modRangeStart_shimmerChorus", "0.0" }, { "macro", "0.0" } } },
        { "modulation companions of every target",
          "<PARAM id=\"modEnd_space\" value=\"0.25\"/>", "lfoDivisionTable=\"2\"",
          { { "modEnd_space", "0.25" }, { "modRangeStart_space", "0.0" }, { "modRangeEnd_space", "1.0" },
            { "modEnd_env4Division", "1.0" }, { "modRangeEnd_volume", "1.0" } } },
    };

    for (const auto& c : cases)
    {
        auto root = document (c.children, c.rootAttributes);
        fxstate::runStateMigrations (*root);
        // The marker goes in every case, whether or not it was there. A second run over the same
        // tree would therefore shift the LFO divisions again.
        EXPECT_FALSE (root->hasAttribute ("lfoDivisionTable")) << c.what;

        for (const auto& [id, value] : c.expected)
            EXPECT_EQ (valueOf (*root, id), value) << c.what << ": " << id;
    }
}

TEST (StateMigrations, OnlyTheFirstObsoleteParamGoes)
{
    auto root = document ("<PARAM id=\"aquaBubbles\" value=\"1\"/><Other id=\"aquaBubbles\"/><PARAM id=\"aquaBubbles\" value=\"2\"/>");
    // Called directly, because a full run would also add the defaults and bury the one element of
    // interest.
    fxstate::dropObsoleteParams (*root);
    EXPECT_EQ (paramList (*root).joinIntoString (" "), "aquaBubbles=2");
    // The list above can't show the Other element. Two children left, Other and the second PARAM,
    // prove that a matching id under another tag is not enough to be dropped.
    EXPECT_EQ (root->getNumChildElements(), 2);
}

TEST (StateMigrations, AnEmptyDocumentGainsEveryAddedParamInOrder)
{
    auto root = document ({});
    fxstate::runStateMigrations (*root);
    const auto list = paramList (*root);

    // The parameters of the layouts whose migrations add a default (the dry mixes need their sources), and
    // every target's companions.
    using params::Since;
    // Counted from the parameter table, so a new row in one of these layouts or a new modulation
    // target raises the expected number by itself. The fixed positions below do not follow and
    // need updating by hand.
    const int added = params::countRows ([] (const params::Parameter& p)
                                         { return p.since == Since::reverbLowDecay || p.since == Since::shimmer || p.since == Since::macro; })
                    + params::numCompanions * params::numModulationTargets;

    // Stops here on a wrong count, as the positions below would then mean little.
    ASSERT_EQ (list.size(), added);
    EXPECT_EQ (list[0], "reverbLow=1.0");
    EXPECT_EQ (list[1], "reverbLowXover=200.0");
    EXPECT_EQ (list[2], "shimmerPitch=2.0");
    EXPECT_EQ (list[10], "shimmerFilter=60.0");
    // Positions 11 to 22 hold the companions of the shimmer targets, which are added with the
    // shimmer defaults and ahead of macro. The order is thus 2 reverb entries, 9 shimmer entries,
    // 12 companions and macro, 24 in all, which puts the companions of space at position 24.
    EXPECT_EQ (list[11], "modEnd_shimmerChorus=1.0");
    EXPECT_EQ (list[22], "modRangeEnd_shimmerOut=1.0");
    EXPECT_EQ (list[23], "macro=0.0");
    EXPECT_EQ (list[24], "modEnd_space=1.0");
    EXPECT_TRUE (list.contains ("modRangeEnd_env4Division=1.0"));
    EXPECT_EQ (list[added - 1], juce::String ("modRangeEnd_") + params::modulationTargetIds[params::numModulationTargets - 1] + "=1.0");
    // The document has neither space nor delayMix, so there is nothing to split a dry mix from.
    EXPECT_FALSE (list.contains ("dryReverbMix=0.0"));

    // Compares ids without their values, since one parameter added twice with different values
    // would otherwise look like two entries.
    juce::StringArray ids;
    for (const auto& entry : list)
        ids.add (entry.upToFirstOccurrenceOf ("=", false, false));
    ids.removeDuplicates (false);
    EXPECT_EQ (ids.size(), added) << "nothing is added twice";
}

TEST (StateMigrations, ACurrentDocumentPassesThroughUnchanged)
{
    MorvaneFXProcessor processor;
    auto root = processor.parameters.copyState().createXml();
    // Without the marker the LFO divisions of this state would be taken for old ones and moved up
    // by two.
    root->setAttribute ("lfoDivisionTable", 2);
    root->createNewChildElement ("Modulation");
    const auto before = paramList (*root);

    fxstate::runStateMigrations (*root);

    EXPECT_EQ (paramList (*root), before);
    // The extra one is the Modulation element, which has to survive although no migration here
    // concerns it.
    EXPECT_EQ (root->getNumChildElements(), before.size() + 1);
    EXPECT_EQ (root->getNumAttributes(), 0);
}
