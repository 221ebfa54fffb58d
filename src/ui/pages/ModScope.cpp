/*
 * Draws a source's recent values as a line with a dot on the newest one. paint() copies them from
 * the engine into a member buffer through readValues(), and tracePath() fits that buffer to the
 * component's present size, so line and dot come from the same reading. Nothing here asks for a
 * repaint when new values arrive.
 */
#include "ui/pages/ModScope.h"

#include "params/Clamp01.h"
#include "params/ModulationEngine.h"
#include "ui/look/Palette.h"
#include "ui/pages/ScopeReader.h"

namespace fxpanels
{
namespace
{
// The buffer is filled from the engine's ring, so both lengths must change together.
static_assert (ModScope::numValues == fxmod::ModulationEngine::scopeLength);

juce::Colour alpha (juce::Colour colour, int byte) { return colour.withAlpha ((juce::uint8) byte); }
} // namespace

ModScope::ModScope (fxmod::ModulationEngine& engineToShow, int sourceToShow)
    : engine (&engineToShow), source (sourceToShow)
{
    setInterceptsMouseClicks (false, false);
}

void ModScope::readValues (Values& out) const
{
    // A source out of range does not reach the reader; it gives zeros, a flat line at the bottom.
    if (source >= fxmod::sourceLfo1 && source < fxmod::numModSources)
        readNewestScopeValues (*engine, source, out);
    else
        out.fill (0.0f);
}

juce::Path ModScope::tracePath (const Values& v) const
{
    const float iw = (float) juce::jmax (0, getWidth() - 8), ih = (float) juce::jmax (0, getHeight() - 10);
    juce::Path path;

    for (int k = 0; k < numValues; ++k)
    {
        // In a scope of 519 x 110 the points are 1 px apart, and a value of 0.25 lies at y = 5 +
        // 100 - 25 = 80.
        const juce::Point<float> p (4.0f + (float) k * iw / (float) (numValues - 1),
                                    5.0f + ih - fxmod::clamp01 (v[(size_t) k]) * ih);
        if (k == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }

    return path;
}

void ModScope::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int iw = juce::jmax (0, w - 8), ih = juce::jmax (0, h - 10);

    g.setColour (alpha (juce::Colours::black, 0x59));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 5.0f);
    g.setColour (alpha (fxcolours::accentLine, 0x59));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, w - 1), (float) juce::jmax (0, h - 1), 5.0f, 1.0f);

    if (iw > 0)
    {
        g.setColour (alpha (fxcolours::accentLine, 0x40));
        g.fillRect (4, juce::roundToInt (5.0f + (float) ih / 2.0f), iw, 1);
    }

    readValues (values);

    const auto colour = alpha (fxcolours::sourceColour (juce::jlimit (0, 11, source)), 0xE6);
    g.setColour (colour);
    g.strokePath (tracePath (values), juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Uses the same formula as tracePath(), which puts the dot on the line's last point.
    const float newest = fxmod::clamp01 (values[numValues - 1]);
    g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ 4.0f + (float) iw, 5.0f + (float) ih - newest * (float) ih }));
}
} // namespace fxpanels
