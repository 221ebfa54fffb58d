#pragma once

#include "ui/look/FXKnob.h"
#include "ui/look/FXToggle.h"
#include "ui/look/ParameterAttachments.h"
#include "ui/pages/ModScope.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class MidiLearn;
namespace fxmod { class ModulationEngine; }

namespace fxpanels
{
/** Every control of one LFO (wave, trigger, tempo sync, bipolar depth, rate or tempo division, depth, phase,
    skew, smoothing, fade-in) and a scope of what it has played lately.

    Message thread only; the members are public for the page's tests. */
class LfoPanel : public juce::Component
{
public:
    LfoPanel (juce::AudioProcessorValueTreeState& tree, fxmod::ModulationEngine& engine, MidiLearn& learn, int index);
    ~LfoPanel() override;

    /** The refresh timer's step: RATE or division after the BPM switch, the modulation view of RATE and
        DEPTH, and the scope. */
    void refresh();

    /** Appends the seven knobs that carry MIDI learn. */
    void collectLearnKnobs (std::vector<FXKnob*>& knobs);

    void paint (juce::Graphics&) override;
    void resized() override;

    int index;
    juce::ComboBox shapeCombo, trigCombo;
    std::unique_ptr<fx::ComboBoxAttachment> shapeAttachment, trigAttachment;
    FXToggle bpmToggle, biToggle;
    FXKnob rateKnob, divisionKnob, depthKnob, phaseKnob, skewKnob, smoothKnob, fadeKnob;
    ModScope scope;
    juce::Rectangle<int> captionArea;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoPanel)
};
} // namespace fxpanels
