#pragma once

#include <juce_graphics/juce_graphics.h>

// Painting shared by the pages: the caption of a panel section and frequencies as the pages write them.

namespace fxpanels
{
/** A section's caption: a small rounded square in the colour, then the text in the title colour, left
    aligned and vertically centred in the rest of the area. */
void drawSectionCaption (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour);

/** A frequency as the pages show it: "89 Hz" below 1 kHz, "4.47 kHz" from there, "12.0 kHz" from 10 kHz. */
juce::String formatHz (double hz);

/** A graph's backdrop: its box darkened, with the rounded corners every graph of the pages has. */
void fillGraphBackdrop (juce::Graphics& g, juce::Rectangle<float> box);

/** Clips what follows to the graph's rounded box (inside a saved graphics state of the caller's). */
void clipToGraph (juce::Graphics& g, juce::Rectangle<float> box);
} // namespace fxpanels
