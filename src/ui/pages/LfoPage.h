#pragma once

#include "ui/pages/PagePlaceholder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class FXKnob;
class MidiLearn;
namespace fxmod { class ModulationEngine; }

namespace fxpanels
{
/** The LFO page: four LFO panels (LFO1-LFO4) with their parameters and scopes. */
class LfoPage : public PagePlaceholder
{
public:
    LfoPage (juce::AudioProcessorValueTreeState& tree, fxmod::ModulationEngine& engine, MidiLearn& learn);

    /** Appends the knobs that carry MIDI learn, panel 1 to 4, seven per panel, for the editor's learn refresh. */
    void collectLearnKnobs (std::vector<FXKnob*>& knobs);

    /** The refresh timer's step while the page shows: each panel's refresh, panel 1 to 4. */
    void refresh();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoPage)
};
} // namespace fxpanels
