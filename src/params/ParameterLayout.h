#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace params
{
/** Builds every host-visible parameter of the parameter table (ParameterTable.h) in its one fixed order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace params
