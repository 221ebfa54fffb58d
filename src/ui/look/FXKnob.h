#pragma once

#include "ui/look/LearnableSlider.h"
#include "ui/look/ModulationLamps.h"
#include "ui/look/ParameterAttachments.h"

#include <juce_audio_processors/juce_audio_processors.h>

class MidiLearn;
namespace fxmod { class ModulationEngine; }

/** The rotary control of a continuous parameter: a LearnableSlider bound to the parameter and a label strip
    under it with the parameter's name, or its value while the knob is touched. MIDI learn and, for a
    modulation target, the modulation view with its two corner lamps are turned on by the owner. */
class FXKnob : public juce::Component
{
public:
    FXKnob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const juce::String& labelText,
            bool bipolar);
    ~FXKnob() override;

    /** Turns on MIDI learn: brackets and badge on the slider, the learn items in its menu. */
    void enableMidiLearn (MidiLearn& learn);

    /** Brings the learn display up to date with MidiLearn (after its change counter moved). */
    void refreshLearnState();

    /** Gives the knob its lamps, its modulation view and the modulation items of its menu. */
    void enableModulation (fxmod::ModulationEngine& engine, juce::AudioProcessorValueTreeState& tree);

    /** Brings the view and the lamps up to date with the target record; repaints only on a visible change. */
    void refreshModulation();

    /** Opens the knob menu (modulation and learn items). */
    void showLearnMenu();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The text the label strip shows now. */
    juce::String labelStripText();

    /** The knob's position as a proportion 0..1 of its travel, skew included. */
    float travelProportion();

    LearnableSlider slider;
    juce::String label;
    juce::String paramID;
    juce::Rectangle<int> labelArea;
    bool hovered = false;

    MidiLearn* midiLearn = nullptr;
    int learnIndex = -1;

    std::unique_ptr<fx::SliderAttachment> attachment;

    fxmod::ModulationEngine* modEngine = nullptr;
    int targetIndex = -1;
    std::unique_ptr<ModLamp> modLamp;
    std::unique_ptr<fx::SliderAttachment> modLampAttachment;
    std::unique_ptr<RangeLamp> rangeLamp;
    std::unique_ptr<fx::SliderAttachment> rangeStartAttachment, rangeEndAttachment;

    static constexpr int labelStripHeight = 16;

private:
    bool lampEngaged (const juce::Component* lamp) const;
    bool isEngaged() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXKnob)
};
