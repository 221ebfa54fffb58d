/*
 * Shows a short message in a pill that fades and hides itself. show stores the text and the start
 * time and starts a timer; each tick works out the age and either sets the component's alpha or
 * stops the timer and hides it. paint draws at full strength, because the fade comes from the
 * component's alpha.
 */
#include "ui/look/Toast.h"

#include "ui/look/UiClock.h"
#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"

namespace fxfreezes
{
namespace
{
constexpr int timerHz = 30;
constexpr int textMargin = 10;
} // namespace

Toast::Toast()
{
    setInterceptsMouseClicks (false, false);
}

void Toast::show (const juce::String& text, bool error)
{
    message = text;
    isError = error;
    startMs = fx::nowMs();
    setAlpha (1.0f);
    setVisible (true);
    toFront (false);
    // Needed when a fully shown toast gets a new text, since the calls above then change nothing
    // that would redraw it.
    repaint();
    startTimerHz (timerHz);
}

float Toast::alphaAt (double ageSeconds) noexcept
{
    if (ageSeconds <= holdSeconds)
        return 1.0f;

    // At 1.8 s this is 1 - 0.2 / 0.4 = 0.5.
    return (float) juce::jlimit (0.0, 1.0, 1.0 - (ageSeconds - holdSeconds) / (lifeSeconds - holdSeconds));
}

void Toast::timerCallback()
{
    const double age = (fx::nowMs() - startMs) / 1000.0;

    if (age >= lifeSeconds)
    {
        stopTimer();
        setVisible (false);
        return;
    }

    // Only a change of the 8-bit alpha repaints.
    const int alphaByte = juce::jlimit (0, 255, juce::roundToInt (255.0f * alphaAt (age)));
    if (alphaByte != juce::roundToInt (255.0f * getAlpha()))
        setAlpha ((float) alphaByte / 255.0f);
}

void Toast::paint (juce::Graphics& g)
{
    g.reduceClipRegion (getLocalBounds());
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The half-pixel inset puts the 1-pixel outline on whole pixels.
    const juce::Rectangle<float> pill (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
    const float corner = pill.getHeight() / 2.0f;

    g.setColour (fxcolours::bgBottom);
    g.fillRoundedRectangle (pill, corner);

    g.setColour (isError ? fxcolours::warm : fxcolours::withAlphaTimes (fxcolours::accentLine, 1.6f));
    g.drawRoundedRectangle (pill, corner, 1.0f);

    g.setColour (isError ? fxcolours::warm : fxcolours::textBright);
    g.setFont (fxFont (12.0f, 1.1f));
    g.drawText (message, juce::Rectangle<int> (textMargin, 0, juce::jmax (0, getWidth() - 2 * textMargin), getHeight()),
                juce::Justification::centred, true);
}
} // namespace fxfreezes
