#pragma once

#include "ui/look/ParameterAttachments.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace fxpanels
{
/** Fills a combo box with the choices of a choice parameter (item id = choice index + 1), gives it the
    pointing hand and binds it to the parameter, replacing the attachment the slot held. A parameter that is
    missing or not a choice leaves the box empty, still bound when the parameter exists. */
void attachChoiceCombo (juce::ComboBox& combo, juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                        std::unique_ptr<fx::ComboBoxAttachment>& attachment);
} // namespace fxpanels
