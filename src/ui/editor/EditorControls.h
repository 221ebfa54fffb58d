#pragma once

#include "ui/editor/ControlTable.h"
#include "ui/look/FXKnob.h"
#include "ui/look/ParameterAttachments.h"

#include <memory>
#include <vector>

class FXToggle;
class MidiLearn;
namespace fxmod { class ModulationEngine; }

/** The controls of the control table, built once: each bound to its parameter, carrying its help text, and
    on request bound to MIDI learn and the modulation engine. The editor adds them to itself and the page
    boxes take them as their items. Message thread only. */
class EditorControls
{
public:
    /** Builds a control for every row (one per layer for a row of the layer box). */
    explicit EditorControls (juce::AudioProcessorValueTreeState& tree);
    ~EditorControls();

    /** One built control. */
    struct Control
    {
        const fxcontrols::Row* row = nullptr;
        int layer = -1;                       // the layer of a layer-box control, else -1
        juce::String parameterId;
        std::unique_ptr<juce::Component> component;
        FXKnob* knob = nullptr;               // the component, when it is a knob
        std::unique_ptr<fx::ComboBoxAttachment> choiceAttachment;
    };

    /** Turns on MIDI learn for every knob whose parameter MIDI learn can bind, and the modulation view for
        every knob of a modulation target; appends them to the two lists in the order of the controls. */
    void bindLearnAndModulation (MidiLearn& learn, fxmod::ModulationEngine& engine, std::vector<FXKnob*>& learnKnobs,
                                 std::vector<FXKnob*>& modulationKnobs);

    /** The knob of a parameter, in the given place or, without one, the first anywhere; asserts there is one. */
    FXKnob& knob (const juce::String& parameterId, int section = anySection) const;

    /** The header switch of a parameter; asserts there is one. */
    FXToggle& toggle (const juce::String& parameterId) const;

    /** The choice box of a parameter; asserts there is one. */
    juce::ComboBox& choice (const juce::String& parameterId) const;

    /** The control of a parameter, in the given place or, without one, the first anywhere; null for none. */
    juce::Component* find (const juce::String& parameterId, int section = anySection) const;

    /** The controls that stand in cells of a place, left to right (header toggles left out). */
    std::vector<juce::Component*> itemsOf (fxcontrols::Section section) const;

    /** The toggle in a box's header, or null. */
    juce::Component* headerToggleOf (fxcontrols::Section section) const;

    static constexpr int anySection = -1;

    /** In the order of the rows; the layer box's layer by layer (LEVEL 1, DRIFT 1, PAN 1, LEVEL 2, ...). */
    std::vector<Control> controls;

private:
    void build (const fxcontrols::Row& row, int layer);

    juce::AudioProcessorValueTreeState& tree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorControls)
};
