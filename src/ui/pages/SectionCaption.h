#pragma once

#include <juce_graphics/juce_graphics.h>

namespace fxpanels
{
/** The caption of a panel section: a small rounded square in the given colour, then the text in the title
    colour, left-aligned and vertically centred beside it. */
void drawSectionCaption (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour);
} // namespace fxpanels
