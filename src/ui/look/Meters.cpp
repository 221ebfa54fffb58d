/*
 * Draws two LED-style meters: a two-channel level meter that fills from the bottom up, with clip
 * lamps on top, and a gain-reduction meter that fills from the top down, with a text readout
 * below. In both, shownState turns the current values into a count of lit segments and the index
 * of a hold segment, and paint draws from that. Each paint works out the segment count again by
 * the same formula as shownState, so the two must change together. Both share fillBody for the
 * clipped background and drawLedSegment for the segments.
 */
#include "ui/look/Meters.h"

#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"

#include <cmath>

namespace fxmeters
{
namespace
{
constexpr float segmentPitch = 3.0f;
constexpr float bodyCorner = 3.0f;
const juce::Colour clipColour (0xffff3b30);

/** A value the timer wrote, made safe to scale and round: NaN reads as 0, the rest limited to 0..1. */
float unitValue (float value) noexcept
{
    // Infinity also reads as 0, not as full scale.
    return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
}

/** Saves the state, clips to the rounded body and fills it; the caller restores the state. */
void fillBody (juce::Graphics& g, juce::Rectangle<float> body)
{
    juce::Path outline;
    outline.addRoundedRectangle (body, bodyCorner);
    g.reduceClipRegion (outline);
    g.setColour (fxcolours::bgBottom.darker (0.6f));
    g.fillPath (outline);
}
} // namespace

void drawLedSegment (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour, bool lit, bool clipLamp)
{
    if (! lit)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x17));
        g.fillRect (box);
        return;
    }

    // Segments are 2 high at a pitch of 3, so a glow of 0.5 on each side just meets its
    // neighbour's across the gap; a clip lamp's glow of 1 covers the whole gap.
    const float grow = clipLamp ? 1.0f : 0.5f;
    const auto glow = box.expanded (grow);
    g.setColour (colour.withAlpha ((juce::uint8) (clipLamp ? 0x73 : 0x38)));
    g.fillRect (glow.withSize (juce::jmax (0.0f, glow.getWidth()), juce::jmax (0.0f, glow.getHeight())));

    // Drawn over the glow, so that only the rim of the glow remains visible; the highlight line
    // follows on top.
    g.setColour (colour);
    g.fillRect (box);

    g.setColour (colour.brighter (0.7f).withAlpha ((juce::uint8) 0xd9));
    g.fillRect (juce::Rectangle<float> (box.getX() + 1.0f, box.getY() + 0.5f, juce::jmax (0.0f, box.getWidth() - 2.0f), 1.0f));
}

//==============================================================================
VuMeter::VuMeter()
{
    // Clicks pass through to whatever lies behind the meter.
    setInterceptsMouseClicks (false, false);
}

int VuMeter::segmentCount (int height) noexcept
{
    const int usable = juce::jmax (0, height - 4);
    // The + 1 is there because the last segment needs no gap after it: height 100 leaves 96, and
    // 97 / 3 gives 32 segments, which take 95. There is at least one segment, even at height 0.
    return juce::jmax (1, (usable + 1) / 3);
}

VuMeter::Shown VuMeter::shownState() const noexcept
{
    const int N = segmentCount (getHeight());
    // The top two segments are clip lamps, so level and hold scale over the rest: 30 of 32 at
    // height 100.
    const int M = juce::jmax (1, N - 2);
    Shown shown;

    for (int channel = 0; channel < 2; ++channel)
    {
        shown.lit[(size_t) channel] = juce::roundToInt (unitValue (channels[(size_t) channel].level) * (float) M);
        // The hold is an index, not a count: with M = 30, a hold of 0.5 gives 15 - 1 = 14, the
        // topmost segment that a level of 0.5 lights. A hold of 0 gives -1, which matches no
        // segment.
        shown.held[(size_t) channel] = juce::jmin (juce::roundToInt (unitValue (channels[(size_t) channel].hold) * (float) M) - 1, M - 1);
    }

    shown.clip = clipCountdown > 0;
    return shown;
}

void VuMeter::paint (juce::Graphics& g)
{
    const int width = getWidth(), height = getHeight();
    const float usable = (float) juce::jmax (0, height - 4);
    const int n = (juce::jmax (0, height - 4) + 1) / 3;
    const int N = juce::jmax (1, n);
    // Leaves 1 at each side and 1 between the columns: width 20 gives columns of 8.5, at x 1 and
    // 10.5. At width 3 or less nothing is left and only the body is drawn.
    const float columnWidth = ((float) juce::jmax (0, width - 2) - 1.0f) / 2.0f;
    const auto shown = shownState();

    juce::Graphics::ScopedSaveState state (g);
    fillBody (g, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height));

    if (columnWidth <= 0.0f)
        return;

    for (int channel = 0; channel < 2; ++channel)
    {
        const float x = channel == 0 ? 1.0f : columnWidth + 2.0f;
        const int lit = shown.lit[(size_t) channel];
        const int holdIndex = shown.held[(size_t) channel];

        for (int i = 0; i < N; ++i)
        {
            const juce::Rectangle<float> box (x, usable - segmentPitch * (float) i, columnWidth, 2.0f);

            // Both lamps in both columns follow the one clip state, whichever channel caused it.
            if (i >= N - 2)
            {
                drawLedSegment (g, box, clipColour, shown.clip, true);
                continue;
            }

            // Accent up to 62 % of the column, warm from 74 %.
            const float t = n >= 4 ? juce::jlimit (0.0f, 1.0f, ((float) i / (float) (N - 3) - 0.62f) / 0.12f) : 0.0f;
            // With 32 segments, index 20 is at 20 / 29 = 0.69, so t is about 0.58. Below four
            // segments t stays 0, because N - 3 would be 0 or less.
            const auto colour = fxcolours::accentBright.interpolatedWith (fxcolours::modulation, t);
            drawLedSegment (g, box, colour, i < lit || i == holdIndex, false);
        }
    }
}

//==============================================================================
GainReductionMeter::GainReductionMeter()
{
    setInterceptsMouseClicks (false, false);
}

juce::String GainReductionMeter::readoutText (float holdDb)
{
    // The minus goes with every reduction that reads as one: 0.05 dB reads "-0.1 dB", not "0.1 dB".
    const float shown = std::isfinite (holdDb) ? holdDb : 0.0f;
    // The sign is decided on the rounded text, so 0.04 reads "0.0 dB" without a minus.
    const juce::String number (shown, 1);
    return (shown > 0.0f && number != "0.0" ? "-" : "") + number + " dB";
}

GainReductionMeter::Shown GainReductionMeter::shownState() const
{
    const float barArea = (float) getHeight() - juce::jmin ((float) getHeight(), 16.0f);
    // The readout takes up to 16, the body's margins 8 and its inner padding 4: height 100 leaves
    // 72, which gives 73 / 3 = 24 segments.
    const int N = juce::jmax (1, ((int) juce::jmax (0.0f, barArea - 8.0f - 4.0f) + 1) / 3);
    const float reduction = std::isfinite (value) ? value : 0.0f;
    const float held = std::isfinite (hold) ? hold : 0.0f;

    Shown shown;
    shown.lit = juce::roundToInt (juce::jlimit (0.0f, 1.0f, reduction / fullScaleDb) * (float) N);
    // As in the level meter, no held reduction gives -1 and so no hold segment.
    shown.held = juce::roundToInt (juce::jlimit (0.0f, 1.0f, held / fullScaleDb) * (float) N) - 1;
    shown.readout = readoutText (hold);
    return shown;
}

void GainReductionMeter::paint (juce::Graphics& g)
{
    g.reduceClipRegion (getLocalBounds()); // the readout's font does not shrink with a short meter
    const float W = (float) getWidth(), H = (float) getHeight();
    const float readoutHeight = juce::jmin (H, 16.0f);
    const float barArea = H - readoutHeight;
    const int n = ((int) juce::jmax (0.0f, barArea - 8.0f - 4.0f) + 1) / 3;
    const int N = juce::jmax (1, n);

    {
        // This scope ends the clip to the body before the readout is drawn, which would otherwise
        // be cut away.
        juce::Graphics::ScopedSaveState state (g);
        // The body never gets a negative height when the meter is shorter than its frame.
        fillBody (g, juce::Rectangle<float> (W / 2.0f - 6.0f, 4.0f, 12.0f, juce::jmax (0.0f, barArea - 8.0f)));

        const auto shown = shownState();
        const int lit = shown.lit;
        const int holdIndex = shown.held;

        // N is at least 1, so without this test a meter 24 high or less would still draw a segment
        // for an empty body.
        if (barArea - 8.0f > 0.0f)
        {
            for (int i = 0; i < N; ++i)
            {
                // The first segment has the accent colour and the last the modulation colour; a
                // single segment skips the division by N - 1 = 0.
                const float t = n >= 2 ? (float) i / (float) (N - 1) : 0.0f;
                const auto colour = fxcolours::accentBright.interpolatedWith (fxcolours::modulation, t);
                drawLedSegment (g, { W / 2.0f - 5.0f, 6.0f + segmentPitch * (float) i, 10.0f, 2.0f }, colour,
                                i < lit || i == holdIndex, false);
            }
        }
    }

    g.setColour (fxcolours::textBright);
    g.setFont (fxFont (11.0f, 1.0f));
    // The text shows the held reduction, not the momentary value that lights the bar.
    g.drawText (readoutText (hold),
                juce::Rectangle<int> (0, juce::roundToInt (barArea), juce::roundToInt (W), juce::roundToInt (readoutHeight)),
                juce::Justification::centredTop, false);
}
} // namespace fxmeters
