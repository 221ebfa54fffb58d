#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A MIDI-learn assignment code as the controls show it: "" for none (below 0), the CC number for 0-127,
    the note name with sharps and octave for 128-255 (note 60 is "C3"). */
juce::String learnCodeText (int code);

/** The yellow pill with a binding's text, centred on a point, of the given height. */
void drawLearnBadge (juce::Graphics&, const juce::String& text, juce::Point<float> centre, float height);

/** The yellow corner marks around a control that waits for MIDI. */
void drawLearnBrackets (juce::Graphics&, juce::Rectangle<float> area);

/** The width of the badge drawLearnBadge draws for a text at a height. */
float learnBadgeWidth (const juce::String& text, float height);
