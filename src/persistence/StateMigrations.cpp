/*
 * Upgrades the parameter children of an older document in place. Apart from the LFO shift and one
 * removal, the steps only append parameters that are absent, so values already stored are kept.
 * The small helpers look parameters up by id and append new ones, and runStateMigrations chains
 * the public steps. No state is kept between calls.
 */
#include "persistence/StateMigrations.h"

#include "params/ParameterTable.h"

#include <set>

namespace fxstate
{
namespace
{
    // A half-open index range into params::modulationTargetIds, so 31 to 34 are visited.
    // Reordering that table, or inserting an entry before these four, means changing both numbers.
    constexpr int shimmerTargetsBegin = 31; // shimmerChorus, shimmerTimbre, shimmerStereo, shimmerOut
    constexpr int shimmerTargetsEnd = 35;
    constexpr double lfoDivisionShift = 2.0;
    constexpr double lfoDivisionMax = 20.0;

    bool isParam (const juce::XmlElement& child)
    {
        return child.getTagName().equalsIgnoreCase ("PARAM");
    }

    // Returns the first match in document order. The tag is compared ignoring case, the id
    // exactly.
    juce::XmlElement* findParam (juce::XmlElement& root, const juce::String& id)
    {
        for (auto* child : root.getChildIterator())
            if (isParam (*child) && child->getStringAttribute ("id") == id)
                return child;

        return nullptr;
    }

    // Appends without looking for an existing entry, so callers must have ruled out a duplicate
    // id.
    void addParam (juce::XmlElement& root, const juce::String& id, double value)
    {
        auto* child = root.createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", value);
    }

    void addIfMissing (juce::XmlElement& root, const juce::String& id, double value)
    {
        if (findParam (root, id) == nullptr)
            addParam (root, id, value);
    }

    /** Adds `id` with the value of `source` when `id` is missing and `source` is present. */
    void addCopyIfMissing (juce::XmlElement& root, const char* id, const char* source)
    {
        if (findParam (root, id) != nullptr)
            return;

        // With neither parameter present nothing is added. A source without a "value" attribute is
        // copied as 0.
        if (auto* from = findParam (root, source))
            addParam (root, id, from->getDoubleAttribute ("value"));
    }
} // namespace

void migrateLfoDivisions (juce::XmlElement& root)
{
    if (! root.hasAttribute ("lfoDivisionTable"))
    {
        const juce::StringArray divisions { "lfo1Division", "lfo2Division", "lfo3Division", "lfo4Division" };

        for (auto* child : root.getChildIterator())
        {
            if (! isParam (*child) || ! divisions.contains (child->getStringAttribute ("id")))
                continue;

            // A stored 5 becomes 7, while 19 would become 21 and is held at 20.
            double value = child->getDoubleAttribute ("value") + lfoDivisionShift;

            if (value < 0.0)
                value = 0.0;
            else if (value > lfoDivisionMax)
                value = lfoDivisionMax;

            child->setAttribute ("value", value);
        }
    }

    // Once the marker is gone a second run would shift the divisions again, so a document must
    // pass through this step only once.
    root.removeAttribute ("lfoDivisionTable");
}

void dropObsoleteParams (juce::XmlElement& root)
{
    if (auto* obsolete = findParam (root, "aquaBubbles"))
        root.removeChildElement (obsolete, true);
}

void addDryMixParams (juce::XmlElement& root)
{
    addCopyIfMissing (root, "dryReverbMix", "space");
    addCopyIfMissing (root, "dryDelayMix", "delayMix");
}

void addReverbLowParams (juce::XmlElement& root)
{
    addIfMissing (root, "reverbLow", 1.0);
    addIfMissing (root, "reverbLowXover", 200.0);
}

void addShimmerParams (juce::XmlElement& root)
{
    const std::pair<const char*, double> shimmer[] = {
        { "shimmerPitch", 2.0 }, { "shimmerVoices", 0.0 }, { "shimmerLowCut", 200.0 }, { "shimmerHighCut", 7000.0 },
        { "shimmerStereo", 0.0 }, { "shimmerOut", 0.0 }, { "shimmerChorus", 0.0 }, { "shimmerTimbre", 50.0 },
        { "shimmerFilter", 60.0 },
    };

    for (const auto& [id, value] : shimmer)
        addIfMissing (root, id, value);

    // Every companion kind is added for each of the four targets, its id being the kind's prefix
    // followed by the target's id.
    for (int target = shimmerTargetsBegin; target < shimmerTargetsEnd; ++target)
        for (const auto& companion : params::companionParameters)
            addIfMissing (root, companion.idPrefix + juce::String (params::modulationTargetIds[target]), companion.defaultValue);
}

void addMacroParam (juce::XmlElement& root)
{
    addIfMissing (root, "macro", 0.0);
}

void addModRangeParams (juce::XmlElement& root)
{
    // The ids are collected once, so that each companion costs a set lookup instead of a findParam
    // scan over all children. The set is not updated while adding, which relies on every prefix
    // and target pair giving a different id.
    std::set<juce::String> present;

    for (auto* child : root.getChildIterator())
        if (isParam (*child))
            present.insert (child->getStringAttribute ("id"));

    for (const char* target : params::modulationTargetIds)
    {
        for (const auto& companion : params::companionParameters)
        {
            const auto id = companion.idPrefix + juce::String (target);

            if (present.count (id) == 0)
                addParam (root, id, companion.defaultValue);
        }
    }
}

void runStateMigrations (juce::XmlElement& root)
{
    migrateLfoDivisions (root);
    dropObsoleteParams (root);
    addDryMixParams (root);
    addReverbLowParams (root);
    addShimmerParams (root);
    addMacroParam (root);
    // Runs after addShimmerParams, so the companions added there are already in the set this step
    // builds and are not added twice.
    addModRangeParams (root);
}
} // namespace fxstate
