/*
 * Stateless drawing helpers and a frequency formatter for the pages; the backdrop and the clip
 * share one corner radius, so a clipped graph ends where its darkened box does.
 */
#include "ui/pages/PagePainting.h"

#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"

namespace fxpanels
{
namespace
{
    // The corner radius of every graph on the pages.
    constexpr float graphCornerRadius = 6.0f;
} // namespace

void drawSectionCaption (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour)
{
    constexpr int markSize = 8, textInset = 14;

    g.setColour (colour);
    // Centres the square on the area's height: for y = 8 and height 18 its top is 8 + 9 - 4 = 13.
    g.fillRoundedRectangle ((float) area.getX(), (float) (area.getY() + area.getHeight() / 2 - markSize / 2),
                            (float) markSize, (float) markSize, 2.0f);

    g.setColour (fxcolours::textTitle);
    g.setFont (fxFont (13.0f, 1.2f));
    g.drawText (text, area.getX() + textInset, area.getY(), juce::jmax (0, area.getWidth() - textInset), area.getHeight(),
                juce::Justification::centredLeft, false);
}

juce::String formatHz (double hz)
{
    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz)) + " Hz";

    // One decimal from 10 kHz, two below: 12345 gives "12.3 kHz", 1500 gives "1.50 kHz".
    return juce::String (hz / 1000.0, hz >= 10000.0 ? 1 : 2) + " kHz";
}

void fillGraphBackdrop (juce::Graphics& g, juce::Rectangle<float> box)
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    g.fillRoundedRectangle (box, graphCornerRadius);
}

void clipToGraph (juce::Graphics& g, juce::Rectangle<float> box)
{
    // A path is needed because a plain rectangular clip would let drawing into the rounded
    // corners.
    juce::Path outline;
    outline.addRoundedRectangle (box, graphCornerRadius);
    g.reduceClipRegion (outline);
}
} // namespace fxpanels
