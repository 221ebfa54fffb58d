#pragma once

#include "params/ModulationParameters.h"

namespace fxmod
{
/** The modulation engine: four LFOs, four drawn envelopes, the input followers and the macro, which move
    the modulation targets inside their windows. Its parameter builders are static: the plug-in calls them
    while it builds its parameter layout. */
class ModulationEngine
{
public:
    using ParameterLayout = juce::AudioProcessorValueTreeState::ParameterLayout;

    /** Adds the 66 modulator parameters: LFO1-4 (eleven each), ENV1-4 (four each), the six follower controls. */
    static void addParameters (ParameterLayout& layout);

    /** Adds "modEnd_" + ID: the far end of the target's modulation window. */
    static void addTargetParameter (ParameterLayout& layout, const juce::String& targetId, const juce::String& targetName);

    /** Adds "modRangeStart_" + ID, then "modRangeEnd_" + ID: how far a range source may move the window's ends. */
    static void addRangeParameters (ParameterLayout& layout, const juce::String& targetId, const juce::String& targetName);

    /** Adds the hand-turned "macro" control. */
    static void addMacroParameter (ParameterLayout& layout);
};
} // namespace fxmod
