#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace params
{
/** Builds the 485 host-visible parameters in their one fixed order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace params
