#pragma once

#include <juce_core/juce_core.h>

/** Steps that bring a state or preset document written by an older version up to the current parameter
    layout, on the document itself before it is applied. A current document passes through unchanged except
    for losing its "lfoDivisionTable" marker. Each step works on the root's "PARAM" children only. */
namespace fxstate
{
/** Without the "lfoDivisionTable" marker, the four LFO divisions move up two places (clamped to 0-20): the
    table gained two entries at its start. The marker is removed in every case. */
void migrateLfoDivisions (juce::XmlElement& root);

/** Removes the first "aquaBubbles", a parameter that no longer exists. */
void dropObsoleteParams (juce::XmlElement& root);

/** Adds dryReverbMix and dryDelayMix, when missing, with the values of space and delayMix (which they
    split from), when those are present. */
void addDryMixParams (juce::XmlElement& root);

/** Adds reverbLow = 1 and reverbLowXover = 200 when missing. */
void addReverbLowParams (juce::XmlElement& root);

/** Adds the shimmer parameters and the modulation companions of the four shimmer targets when missing. */
void addShimmerParams (juce::XmlElement& root);

/** Adds macro = 0 when missing. */
void addMacroParam (juce::XmlElement& root);

/** Adds every missing modulation companion ("modEnd_", "modRangeStart_", "modRangeEnd_") of the targets. */
void addModRangeParams (juce::XmlElement& root);

/** All seven steps in their fixed order. */
void runStateMigrations (juce::XmlElement& root);
} // namespace fxstate
