/*
 * Turns a MIDI-learn code into text and paints the two marks of learning: a badge for a binding
 * and corner brackets for a waiting control. The functions keep no state. Measuring and drawing
 * share learnBadgeWidth, so a caller that reserves room gets the width that is drawn.
 */
#include "ui/look/LearnDisplay.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"

#include <cmath>

namespace
{
constexpr int firstNoteCode = 128;
constexpr int middleCOctave = 3;
} // namespace

juce::String learnCodeText (int code)
{
    // Keeps the note number below within 0-127.
    if (code < 0 || code > 255)
        return {};

    if (code < firstNoteCode)
        return juce::String (code);

    return juce::MidiMessage::getMidiNoteName (code - firstNoteCode, true, true, middleCOctave);
}

float learnBadgeWidth (const juce::String& text, float height)
{
    const auto font = fxFont (0.85f * height, 1.0f);
    // Padding totals 0.4 of the height, with a floor of 1.5 heights: at height 10, a text 5 wide
    // gives 4 + 5 = 9, so the pill is 15 wide.
    return juce::jmax (0.4f * height + std::ceil (font.getStringWidthFloat (text)), 1.5f * height);
}

void drawLearnBadge (juce::Graphics& g, const juce::String& text, juce::Point<float> centre, float height)
{
    // Must stay the font that learnBadgeWidth measures with, or the text no longer matches the
    // pill.
    const auto font = fxFont (0.85f * height, 1.0f);
    const float width = learnBadgeWidth (text, height);
    const juce::Rectangle<float> pill (centre.x - width / 2.0f, centre.y - height / 2.0f, width, height);

    g.setGradientFill (juce::ColourGradient (fxcolours::learn, pill.getTopLeft(),
                                             fxcolours::learn.withAlpha ((juce::uint8) 0xde), pill.getTopRight(), false));
    g.fillRoundedRectangle (pill, 0.3f * height);

    g.setColour (fxcolours::learnText);
    g.setFont (font);
    g.drawText (text,
                juce::Rectangle<int> (juce::roundToInt (pill.getX()), juce::roundToInt (pill.getY()),
                                      juce::roundToInt (width), juce::roundToInt (height)),
                juce::Justification::centred, true);
}

void drawLearnBrackets (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float arm = w / 6.0f;
    const float thickness = juce::jlimit (2.0f, 4.0f, w / 20.0f);

    g.setColour (fxcolours::learn);
    g.drawLine (x, y, x + arm, y, thickness);
    g.drawLine (x, y, x, y + arm, thickness);
    g.drawLine (x + w, y, x + w - arm, y, thickness);
    g.drawLine (x + w, y, x + w, y + arm, thickness);
    g.drawLine (x, y + h, x + arm, y + h, thickness);
    g.drawLine (x, y + h, x, y + h - arm, thickness);
    g.drawLine (x + w, y + h, x + w - arm, y + h, thickness);
    g.drawLine (x + w, y + h, x + w, y + h - arm, thickness);
}
