#pragma once

#include "ui/pages/LfoPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class FXKnob;
class MidiLearn;
namespace fxmod { class ModulationEngine; }

namespace fxpanels
{
/** The LFO page: four LFO panels (LFO1-LFO4) stacked, each with its parameters and scope. */
class LfoPage : public juce::Component
{
public:
    LfoPage (juce::AudioProcessorValueTreeState& tree, fxmod::ModulationEngine& engine, MidiLearn& learn);
    ~LfoPage() override;

    /** Appends the knobs that carry MIDI learn, panel 1 to 4, seven per panel, for the editor's learn refresh. */
    void collectLearnKnobs (std::vector<FXKnob*>& knobs);

    /** The refresh timer's step while the page shows: each panel's refresh, panel 1 to 4. */
    void refresh();

    void resized() override;

    std::array<std::unique_ptr<LfoPanel>, 4> panels;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoPage)
};
} // namespace fxpanels
