/*
 * Paints the learn marks over a rotary slider and hands a popup-menu press to onPopupMenu when one
 * is set, leaving other presses to the slider.
 */
#include "ui/look/LearnableSlider.h"

#include "ui/look/LearnDisplay.h"

namespace
{
constexpr float badgeHeight = 10.0f;
} // namespace

LearnableSlider::LearnableSlider() = default;
LearnableSlider::~LearnableSlider() = default;

void LearnableSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() && onPopupMenu)
        return takePress (onPopupMenu);

    passPress (e);
}

void LearnableSlider::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);

    const auto w = (float) getWidth(), h = (float) getHeight();

    if (learning)
        drawLearnBrackets (g, { 1.5f, 1.5f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f) });

    // Controller 0 is a real binding, so only negative values hide the badge.
    if (learnedCC >= 0)
        drawLearnBadge (g, juce::String (learnedCC), { w / 2.0f, h / 2.0f }, badgeHeight);
}
