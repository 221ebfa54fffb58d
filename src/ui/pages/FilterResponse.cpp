/*
 * Works out the magnitude response of a layer filter and paints it as a graph. A LayerFilterCurve
 * sets up and settles both filter stages once and then answers the gain at a frequency.
 * curvePoints samples it across the width through frequencyAt and yForDb, and paint fills and
 * strokes those points and puts the cutoff markers on the same axes. The setting lives in public
 * fields that are read at paint time, so whoever changes one has to ask for the repaint.
 */
#include "ui/pages/FilterResponse.h"

#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"
#include "ui/pages/PagePainting.h"

#include <cmath>

namespace fxpanels
{
namespace
{
constexpr double lowestHz = 20.0;
// The ratio of the highest to the lowest frequency, not a count: 1000 spans three decades.
constexpr double decades = 1000.0;              // 20 Hz to 20 kHz
constexpr double topDb = 24.0, bottomDb = -48.0;
// Equals 20 * log10 (1e-12), the gain at which db() switches over to it, so the level does not
// jump there and the log of zero is not taken.
constexpr double floorDb = -240.0;

/** A colour with its saturation taken away: every channel becomes the largest of the three. */
juce::Colour grey (juce::Colour c)
{
    const auto v = juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
    return juce::Colour (v, v, v, c.getAlpha());
}

// The inverse of frequencyAt, scaled to pixels; hz must be above zero. At a width of 300, 200 Hz
// gives 300 * log (10) / log (1000) = 100.
float xForHz (double hz, int width) noexcept
{
    return (float) (width * std::log (hz / lowestHz) / std::log (decades));
}
} // namespace

//==============================================================================
LayerFilterCurve::LayerFilterCurve (int type, float lowHz, float highHz, float q, double sampleRate) noexcept
    : useLowCut (type == filterLowCut || type == filterBand), useHighCut (type == filterHighCut || type == filterBand)
{
    // Both stages are set up whatever the type is; the two flags alone decide in db() which of
    // them count. The timing has to be prepared first, because the stages read it, and settling
    // comes after the targets it settles on.
    LayerFilterTiming timing;
    timing.prepare (sampleRate);

    lowCut.prepare (timing, true);
    lowCut.setTargets (true, lowHz, q, timing.sampleRate);
    lowCut.settleOnTargets (timing);

    highCut.prepare (timing, false);
    highCut.setTargets (true, highHz, q, timing.sampleRate);
    highCut.settleOnTargets (timing);
}

double LayerFilterCurve::db (double frequencyHz) const noexcept
{
    // The stages work in series, so their linear gains multiply: 0.5 and 0.5 give 0.25, about -12
    // dB. With neither stage in use the gain stays 1, which is 0 dB.
    double gain = 1.0;

    if (useLowCut)
        gain *= lowCut.magnitudeAt (frequencyHz);

    if (useHighCut)
        gain *= highCut.magnitudeAt (frequencyHz);

    return gain > 1.0e-12 ? 20.0 * std::log10 (gain) : floorDb;
}

double filterResponseDb (int type, float lowHz, float highHz, float q, double sampleRate, double frequencyHz)
{
    // Sets up both stages for a single answer. For many frequencies keep one LayerFilterCurve, as
    // curvePoints does.
    return LayerFilterCurve (type, lowHz, highHz, q, sampleRate).db (frequencyHz);
}

//==============================================================================
FilterResponse::FilterResponse()
{
    setInterceptsMouseClicks (false, false);
}

float FilterResponse::yForDb (double db, int height) noexcept
{
    // The axis leaves 2 pixels free at the top and 16 at the bottom, where the frequency labels
    // stand. At a height of 90, 72 pixels cover 72 dB: +24 dB lies at 2, 0 dB at 26 and -48 dB at
    // 74.
    const double clamped = juce::jlimit (bottomDb, topDb, db);
    return (float) (2.0 + (height - 18) * (topDb - clamped) / (topDb - bottomDb));
}

double FilterResponse::frequencyAt (double proportion) noexcept
{
    return lowestHz * std::pow (decades, proportion);
}

std::vector<juce::Point<float>> FilterResponse::curvePoints (int width, int height) const
{
    // A width of 1 still gives one segment, which keeps the division by segments defined and
    // leaves two points to draw.
    const int segments = juce::jmax (1, width - 1);
    const bool active = isActive();
    const LayerFilterCurve curve (type, lowHz, highHz, q, sampleRate);
    std::vector<juce::Point<float>> points;
    points.reserve ((size_t) segments + 1);

    for (int i = 0; i <= segments; ++i)
    {
        // Runs from 0 to 1 inclusive, so the curve reaches the right edge: a width of 5 gives 4
        // segments and x at 0, 1.25, 2.5, 3.75 and 5.
        const double t = (double) i / segments;
        const double db = active ? curve.db (frequencyAt (t)) : 0.0;
        points.emplace_back ((float) (t * width), yForDb (db, height));
    }

    return points;
}

juce::String FilterResponse::labelText() const
{
    // FULL is named even with IN and OUT both off; OFF is left for a real filter type that is
    // switched off at both places.
    if (! isActive())
        return type == filterFull ? "FULL RANGE" : "OFF";

    juce::String text;

    if (type == filterLowCut || type == filterBand)
        text << formatHz (lowHz);

    if (type == filterBand)
        text << " - ";

    if (type == filterHighCut || type == filterBand)
        text << formatHz (highHz);

    return text + "  Q " + juce::String (q, 2);
}

void FilterResponse::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    // A curve with no room draws nothing.
    if (w <= 0 || h <= 0)
        return;

    const bool active = isActive();
    const auto box = getLocalBounds().toFloat();

    fxpanels::fillGraphBackdrop (g, box);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        fxpanels::clipToGraph (g, box);

        // Frequency lines at 100 Hz, 1 kHz and 10 kHz with their labels.
        const std::pair<double, const char*> lines[] = { { 0.23299, "100" }, { 0.56632334, "1k" }, { 0.89965665, "10k" } };
        g.setFont (fxFont (9.0f, 1.0f));

        for (const auto& [proportion, text] : lines)
        {
            // The proportions are log (hz / 20) / log (1000) worked out beforehand: 100 Hz gives
            // 0.699 / 3 = 0.233. They have to change together with the axis constants.
            const int x = (int) (w * proportion);

            if (h - 1 > 0)
            {
                g.setColour (fxcolours::pointer.withAlpha ((juce::uint8) 0x1a));
                g.fillRect (x, 0, 1, h - 1);
            }

            g.setColour (fxcolours::textDim.withAlpha ((juce::uint8) 0xb2));
            g.drawText (text, x - 18, h - 13, 36, 10, juce::Justification::centred, false);
        }

        // Level lines at +12, -12, -24 and -36 dB, and the 0 dB line with its label.
        for (const double db : { 12.0, -12.0, -24.0, -36.0 })
        {
            g.setColour (fxcolours::pointer.withAlpha ((juce::uint8) 0x14));
            g.fillRect (0, (int) yForDb (db, h), w, 1);
        }

        const int zeroY = (int) yForDb (0.0, h);
        g.setColour (fxcolours::pointer.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (0, zeroY, w, 1);
        g.setColour (fxcolours::textDim.withAlpha ((juce::uint8) 0x8c));
        g.drawText ("0 dB", 4, zeroY - 11, 30, 10, juce::Justification::centredLeft, false);

        // The curve, its fill and its stroke.
        const auto points = curvePoints (w, h);
        juce::Path curve;
        curve.startNewSubPath (points.front());
        for (size_t i = 1; i < points.size(); ++i)
            curve.lineTo (points[i]);

        // The fill is a copy closed through the two bottom corners. The curve itself stays open,
        // so its stroke does not run down the sides.
        auto fill = curve;
        fill.lineTo ((float) w, (float) h);
        fill.lineTo (0.0f, (float) h);
        fill.closeSubPath();

        auto bottom = fxcolours::accent.withAlpha ((juce::uint8) 0x1a);
        auto top = fxcolours::accentBright.withAlpha ((juce::uint8) 0x52);
        if (! active)
        {
            bottom = grey (bottom);
            // grey() keeps the alpha, so it is halved separately: 0x52 is 82 and becomes 41.
            top = grey (top).withAlpha ((juce::uint8) juce::roundToInt (top.getAlpha() / 2.0));
        }

        g.setGradientFill (juce::ColourGradient (bottom, (float) w / 2.0f, (float) h, top, (float) w / 2.0f, 0.0f, false));
        g.fillPath (fill);

        g.setColour (active ? fxcolours::accentBright : grey (fxcolours::textOff).withAlpha ((juce::uint8) 0x80));
        g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        // The cutoff markers.
        if (active)
        {
            const LayerFilterCurve response (type, lowHz, highHz, q, sampleRate);
            const auto marker = [&] (float cutoff)
            {
                // The response is asked at the cutoff itself, which puts the dot on the curve; for
                // a band it includes what the other stage takes away there.
                const float x = xForHz (cutoff, w);
                g.setColour (fxcolours::pointer.withAlpha ((juce::uint8) 0x40));
                g.fillRect ((int) x, 0, 1, h);

                const float y = yForDb (response.db (cutoff), h);
                g.setColour (fxcolours::warm.withAlpha ((juce::uint8) 0x40));
                g.fillEllipse (x - 6.0f, y - 6.0f, 12.0f, 12.0f);
                g.setColour (fxcolours::warm);
                g.fillEllipse (x - 3.0f, y - 3.0f, 6.0f, 6.0f);
            };

            if (type == filterLowCut || type == filterBand)
                marker (lowHz);

            if (type == filterHighCut || type == filterBand)
                marker (highHz);
        }

        // The value label, top right.
        const auto text = labelText();
        const auto font = fxFont (10.0f, 1.0f);
        // The text gets 4 pixels of room on either side, and the pill keeps 4 pixels from both
        // edges of the graph. At a width of 8 or less nothing is left and the label is dropped.
        const int z = juce::jmin ((int) std::ceil (font.getStringWidthFloat (text)) + 8, w - 8);

        if (z > 0)
        {
            const juce::Rectangle<float> pill ((float) (w - z - 4), 4.0f, (float) z, 13.0f);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
            g.fillRoundedRectangle (pill, 3.0f);
            g.setColour (active ? fxcolours::textBright : fxcolours::textDim);
            g.setFont (font);
            g.drawText (text, pill, juce::Justification::centred, false);
        }
    }

    // Drawn after the clip has ended, so the frame is not cut by it. The half pixel inset puts the
    // 1 pixel line on whole pixels.
    g.setColour (fxcolours::accentLine);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f, 6.0f, 1.0f);
}
} // namespace fxpanels
