/*
 * Paints a centred caption over an optional rounded frame and lets mouse clicks through.
 */
#include "ui/pages/PagePlaceholder.h"

#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"

namespace fxpanels
{
// The caption is stored as the component's name, and paint() reads it from there.
PagePlaceholder::PagePlaceholder (const juce::String& caption, bool drawFrame)
    : juce::Component (caption), framed (drawFrame)
{
    setInterceptsMouseClicks (false, false);
}

void PagePlaceholder::paint (juce::Graphics& g)
{
    if (framed)
    {
        const auto box = getLocalBounds().toFloat();
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x33));
        g.fillRoundedRectangle (box, 8.0f);
        g.setColour (fxcolours::accentLine.withAlpha ((juce::uint8) 0x73));
        // Half a pixel inwards keeps the 1 px outline inside the bounds.
        g.drawRoundedRectangle (box.reduced (0.5f), 8.0f, 1.0f);
    }

    g.setColour (fxcolours::textDim);
    g.setFont (fxFont (13.0f, 1.2f));
    g.drawText (getName(), getLocalBounds(), juce::Justification::centred, false);
}
} // namespace fxpanels
