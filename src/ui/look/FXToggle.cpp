/*
 * Ties a toggle button to one parameter through an attachment that is destroyed before the button
 * base it refers to.
 */
#include "ui/look/FXToggle.h"

FXToggle::FXToggle (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const juce::String& label)
    : juce::ToggleButton (label)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    attachment = std::make_unique<fx::ButtonAttachment> (tree, parameterId, *this);
}

FXToggle::~FXToggle() = default;
