#pragma once

#include "ui/look/ParameterAttachments.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The on/off switch of section headers and pages, bound to a parameter; FXLookAndFeel draws it. */
class FXToggle : public juce::ToggleButton
{
public:
    FXToggle (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const juce::String& label);
    ~FXToggle() override;

private:
    std::unique_ptr<fx::ButtonAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXToggle)
};
