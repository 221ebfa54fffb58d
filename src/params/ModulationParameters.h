#pragma once

#include "params/ModulatorTables.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The modulation engine's host parameters: the LFO, envelope and follower controls, the modulation
// window of every target, and the builders that address them.

namespace fxmod
{
/** "lfo" + (index + 1) + suffix, e.g. lfoParamId (0, "Rate") is "lfo1Rate". */
juce::String lfoParamId (int index, const juce::String& suffix);

/** "env" + (index + 1) + suffix, e.g. envParamId (1, "Division") is "env2Division". */
juce::String envParamId (int index, const juce::String& suffix);

/** Float attributes whose text comes from the given function and whose label is the given text. */
juce::AudioParameterFloatAttributes textAttributes (std::function<juce::String (float)> valueToText,
                                                    const juce::String& label);

/** Follower times: "9.5 ms", "250 ms", "1.50 s". */
juce::String millisecondsText (float milliseconds);

/** A MIDI note number as a whole number (ties to even). */
juce::String integerText (float value);

/** A choice parameter with default attributes. */
std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::String& id, const juce::String& name,
                                                                 const juce::StringArray& choices, int defaultIndex);

/** A float parameter with the given range and attributes. */
std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id, const juce::String& name,
                                                               juce::NormalisableRange<float> range, float defaultValue,
                                                               const juce::AudioParameterFloatAttributes& attributes);

} // namespace fxmod
