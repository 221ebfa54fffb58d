/*
 * Draws a caption in two steps from the given rectangle alone.
 */
#include "ui/pages/SectionCaption.h"

#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"

namespace fxpanels
{
void drawSectionCaption (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setColour (colour);
    g.fillRoundedRectangle ((float) x, (float) (y + h / 2 - 4), 8.0f, 8.0f, 2.0f);

    g.setColour (fxcolours::textTitle);
    g.setFont (fxFont (13.0f, 1.2f));
    // The text starts 14 px in, past the 8 px square and a 6 px gap; narrower rows get width 0,
    // not a negative one.
    g.drawText (text, juce::Rectangle<int> (x + 14, y, juce::jmax (0, w - 14), h), juce::Justification::centredLeft, false);
}
} // namespace fxpanels
