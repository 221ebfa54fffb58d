/*
 * Paints the header's view switch and snowflake button from vector shapes. Both clip to their
 * bounds, let the look and feel draw the background, then lay the icon on top in the colour from
 * headerIconColour, so hover and disabled states match. No drawing state is kept between paints.
 */
#include "ui/look/HeaderButtons.h"

#include "ui/look/Palette.h"

#include <cmath>

juce::Colour headerIconColour (const juce::Button& button, bool highlighted)
{
    // The hover colour is picked before the enabled test, so a disabled button under the pointer
    // shows textOn at half alpha.
    const auto colour = highlighted ? fxcolours::textOn : fxcolours::textOff;
    return button.isEnabled() ? colour : fxcolours::withAlphaTimes (colour, 0.5f);
}

CompactButton::CompactButton()
    : juce::ToggleButton ("COMPACT")
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void CompactButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    g.reduceClipRegion (getLocalBounds()); // the icon has a fixed size
    getLookAndFeel().drawButtonBackground (g, *this, juce::Colours::transparentBlack, highlighted, down);

    // Half a pixel above the true centre; both icons hang on this point, so they stay aligned when
    // the state flips.
    const float cx = (float) getWidth() / 2.0f, cy = (float) getHeight() / 2.0f - 0.5f;
    g.setColour (headerIconColour (*this, highlighted));

    if (getToggleState())
    {
        g.fillRoundedRectangle (cx - 2.5f, cy - 4.5f, 5.0f, 9.0f, 1.2f);   // a narrow panel
        return;
    }

    g.drawRoundedRectangle (cx - 6.5f, cy - 4.5f, 13.0f, 9.0f, 1.5f, 1.1f); // a wide window
    g.fillRoundedRectangle (cx - 6.5f, cy - 4.5f, 5.0f, 9.0f, 1.2f);        // with its left column
}

namespace fxfreezes
{
LibraryButton::LibraryButton()
    : juce::TextButton ("SAVED FREEZES")
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void LibraryButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    g.reduceClipRegion (getLocalBounds());
    getLookAndFeel().drawButtonBackground (g, *this, juce::Colours::transparentBlack, highlighted, down);

    const juce::Point<float> c ((float) getWidth() / 2.0f, (float) getHeight() / 2.0f);
    // Scales with the shorter side: a 30 by 20 button gives r = 6.2.
    const float r = 0.31f * (float) juce::jmin (getWidth(), getHeight());
    constexpr float twigAngle = 0.8f;

    juce::Path flake;
    for (int arm = 0; arm < 6; ++arm)
    {
        // Straight down first, then clockwise on screen in 60-degree steps.
        const float angle = juce::MathConstants<float>::halfPi + (float) arm * juce::MathConstants<float>::pi / 3.0f;
        const juce::Point<float> d (std::cos (angle), std::sin (angle));

        flake.startNewSubPath (c);
        flake.lineTo (c + d * r);

        // Twigs leave at 0.55 r and reach about 0.55 + 0.36 * cos 0.8 = 0.80 r along the arm, so
        // the arm's tip stays outermost.
        const auto fork = c + d * (0.55f * r);
        for (float side : { -1.0f, 1.0f })
        {
            const float twig = angle + side * twigAngle;
            flake.startNewSubPath (fork);
            flake.lineTo (fork + juce::Point<float> (std::cos (twig), std::sin (twig)) * (0.36f * r));
        }
    }

    g.setColour (headerIconColour (*this, highlighted));
    g.strokePath (flake, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace fxfreezes
