#pragma once

#include "ui/look/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The colours of a field where a name is typed (a preset's, a saved freeze's): dark glass, the accent's
    outline, warm when focused, a warm caret and selection. Each panel sets its own font. */
inline void styleNameEditor (juce::TextEditor& editor)
{
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    editor.setColour (juce::TextEditor::textColourId, fxcolours::textBright);
    editor.setColour (juce::TextEditor::outlineColourId, fxcolours::accentLine);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, fxcolours::warm);
    editor.setColour (juce::CaretComponent::caretColourId, fxcolours::warm);
    editor.setColour (juce::TextEditor::highlightColourId, fxcolours::warm.withAlpha ((juce::uint8) 0x59));
}
