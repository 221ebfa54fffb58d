/*
 * Turns the control table into live components and answers lookups on them. The constructor passes
 * rows to build(), which makes the component, ties it to its parameter and appends it to one list.
 * The binding step and the lookups then walk that list in order. The list owns the components, so
 * the pointers and references handed out are valid only while this object lives.
 */
#include "ui/editor/EditorControls.h"

#include "params/ModulationEngine.h"
#include "params/ParameterIds.h"
#include "processor/MidiLearn.h"
#include "ui/look/FXToggle.h"

using fxcontrols::Kind;

EditorControls::EditorControls (juce::AudioProcessorValueTreeState& treeToUse) : tree (treeToUse)
{
    // The layer box's rows stand for one control per layer, grouped by layer where the first of them stands.
    bool layerRowsBuilt = false;

    for (int i = 0; i < fxcontrols::numRows; ++i)
    {
        const auto& row = fxcontrols::rows[i];

        if (row.layerIds == nullptr)
        {
            build (row, -1);
            continue;
        }

        if (layerRowsBuilt)
            continue;

        // The first layer row met builds the whole layer box, and the flag makes the later ones
        // pass. With LEVEL, DRIFT and PAN at rows 5 to 7, row 5 yields LEVEL 1, DRIFT 1, PAN 1,
        // LEVEL 2 and so on, and rows 6 and 7 add nothing. List positions and row numbers
        // therefore differ from here on.
        layerRowsBuilt = true;
        for (int layer = 0; layer < params::numLayers; ++layer)
            for (int j = i; j < fxcontrols::numRows; ++j)
                if (fxcontrols::rows[j].layerIds != nullptr)
                    build (fxcontrols::rows[j], layer);
    }
}

EditorControls::~EditorControls() = default;

void EditorControls::build (const fxcontrols::Row& row, int layer)
{
    Control control;
    control.row = &row;
    control.layer = layer;
    // A layer of -1 marks a plain row, whose ID array is null and must not be indexed.
    control.parameterId = layer >= 0 ? row.layerIds[layer] : row.parameterId;
    const auto label = layer >= 0 ? fxcontrols::forLayer (row.label, layer) : juce::String (row.label);
    const auto helpText = layer >= 0 ? fxcontrols::forLayer (row.helpText, layer) : juce::String (row.helpText);

    switch (row.kind)
    {
        case Kind::knob:
        case Kind::bipolarKnob:
        {
            auto knob = std::make_unique<FXKnob> (tree, control.parameterId, label, row.kind == Kind::bipolarKnob);
            knob->slider.setTooltip (helpText);
            // The typed pointer is taken before ownership moves to the component field. It stays
            // valid when the list grows, as the knob itself does not move.
            control.knob = knob.get();
            control.component = std::move (knob);
            break;
        }

        case Kind::headerToggle:
        {
            auto toggle = std::make_unique<FXToggle> (tree, control.parameterId, label);
            toggle->setTooltip (helpText);
            control.component = std::move (toggle);
            break;
        }

        case Kind::choice:
        {
            auto box = std::make_unique<juce::ComboBox>();
            box->setName (label);
            // Item IDs start at 1 because a combo box reserves 0 for "nothing selected".
            if (auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (control.parameterId)))
                box->addItemList (parameter->choices, 1);
            box->setTooltip (helpText);
            // The attachment refers to the box, so it must go first: it is declared after the
            // component in Control and is thus destroyed before it.
            control.choiceAttachment = std::make_unique<fx::ComboBoxAttachment> (tree, control.parameterId, *box);
            box->setMouseCursor (juce::MouseCursor::PointingHandCursor);
            control.component = std::move (box);
            break;
        }
    }

    controls.push_back (std::move (control));
}

// Both lists are appended to without being cleared, so a second call would enter the same knobs
// twice.
void EditorControls::bindLearnAndModulation (MidiLearn& learn, fxmod::ModulationEngine& engine,
                                             std::vector<FXKnob*>& learnKnobs, std::vector<FXKnob*>& modulationKnobs)
{
    for (auto& control : controls)
    {
        if (control.knob == nullptr)
            continue;

        if (learn.indexOf (control.parameterId) >= 0)
        {
            control.knob->enableMidiLearn (learn);
            learnKnobs.push_back (control.knob);
        }

        if (engine.findTarget (control.parameterId) >= 0)
        {
            control.knob->enableModulation (engine, tree);
            modulationKnobs.push_back (control.knob);
        }
    }
}

juce::Component* EditorControls::find (const juce::String& parameterId, int section) const
{
    // The first match wins: "reverbShimmer" without a section gives the knob in REVERB, and the
    // one on the SHIMMER page needs its section named.
    for (const auto& control : controls)
        if (control.parameterId == parameterId && (section == anySection || (int) control.row->section == section))
            return control.component.get();

    return nullptr;
}

FXKnob& EditorControls::knob (const juce::String& parameterId, int section) const
{
    // The cast also gives null for a control of another kind, such as the switch of "reverbOn", so
    // the ID must belong to a knob.
    auto* knob = dynamic_cast<FXKnob*> (find (parameterId, section));
    jassert (knob != nullptr);
    return *knob;
}

FXToggle& EditorControls::toggle (const juce::String& parameterId) const
{
    auto* toggle = dynamic_cast<FXToggle*> (find (parameterId));
    jassert (toggle != nullptr);
    return *toggle;
}

juce::ComboBox& EditorControls::choice (const juce::String& parameterId) const
{
    auto* box = dynamic_cast<juce::ComboBox*> (find (parameterId));
    jassert (box != nullptr);
    return *box;
}

std::vector<juce::Component*> EditorControls::itemsOf (fxcontrols::Section section) const
{
    std::vector<juce::Component*> items;
    for (const auto& control : controls)
        if (control.row->section == section && control.row->kind != Kind::headerToggle)
            items.push_back (control.component.get());
    return items;
}

// Null is a normal answer here, as for the SPECTRAL box, which has a caption instead of a switch.
juce::Component* EditorControls::headerToggleOf (fxcontrols::Section section) const
{
    for (const auto& control : controls)
        if (control.row->section == section && control.row->kind == Kind::headerToggle)
            return control.component.get();
    return nullptr;
}
