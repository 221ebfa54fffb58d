#pragma once

#include "params/ModulatorTables.h"

#include <juce_audio_processors/juce_audio_processors.h>

// What addresses the modulation engine's host parameters (the LFO, envelope and follower controls, the
// modulation window of every target), and their value texts. The parameters themselves are rows of the
// parameter table (ParameterTable.h).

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

/** A 0-1 value as a whole percent: "50 %" (ties to even). */
juce::String percentText (float value);

/** Two decimals: "0.25". */
juce::String twoDecimalText (float value);

/** Rates: two decimals below 10 Hz, else one: "1.00 Hz", "12.5 Hz". */
juce::String hertzText (float value);

/** Levels: one decimal: "-60.0 dB". */
juce::String decibelText (float value);

/** LFO fades: whole milliseconds below 1 s, else two decimals: "250 ms", "2.50 s". */
juce::String secondsText (float value);
} // namespace fxmod
