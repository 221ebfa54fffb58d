#pragma once

#include "ui/pages/PagePlaceholder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class FXKnob;
class MidiLearn;
namespace fxmod { class ModulationEngine; }

namespace fxpanels
{
/** The ENV page: the four drawn envelopes with their editor, and the input followers. */
class EnvPage : public PagePlaceholder
{
public:
    EnvPage (juce::AudioProcessorValueTreeState& tree, fxmod::ModulationEngine& engine, MidiLearn& learn);

    /** Appends the knobs that carry MIDI learn: the rate and division knob of envelope 1 to 4, then the six
        input-follower knobs, for the editor's learn refresh. */
    void collectLearnKnobs (std::vector<FXKnob*>& knobs);

    /** The refresh timer's step while the page shows. */
    void refresh();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvPage)
};
} // namespace fxpanels
