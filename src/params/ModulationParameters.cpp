/*
 * Turns parameter values into display text with their units, and builds the IDs of the LFO and
 * envelope parameters. textAttributes hands such a text function to a JUCE float parameter.
 */
#include "params/ModulationParameters.h"

namespace fxmod
{
juce::String percentText (float value)    { return juce::String (juce::roundToInt (value * 100.0f)) + " %"; }
juce::String twoDecimalText (float value) { return juce::String (value, 2); }
juce::String hertzText (float value)      { return juce::String (value, value < 10.0f ? 2 : 1) + " Hz"; }
juce::String decibelText (float value)    { return juce::String (value, 1) + " dB"; }

// The value is in seconds and the unit is chosen before rounding: 0.25 reads 250 ms, 1.5 reads
// 1.50 s.
juce::String secondsText (float value)
{
    if (value < 1.0f)
        return juce::String (juce::roundToInt (value * 1000.0f)) + " ms";

    return juce::String (value, 2) + " s";
}

// The index counts from 0 but the ID from 1: index 0 with "Rate" gives "lfo1Rate".
juce::String lfoParamId (int index, const juce::String& suffix) { return "lfo" + juce::String (index + 1) + suffix; }
juce::String envParamId (int index, const juce::String& suffix) { return "env" + juce::String (index + 1) + suffix; }

juce::AudioParameterFloatAttributes textAttributes (std::function<juce::String (float)> valueToText, const juce::String& label)
{
    // The lambda owns the function because it is called after this returns; it ignores JUCE's
    // maximum length, so long texts stay whole.
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction ([valueToText = std::move (valueToText)] (float value, int) { return valueToText (value); })
        .withLabel (label);
}

// Takes milliseconds, unlike secondsText: 1500 reads 1.50 s.
juce::String millisecondsText (float milliseconds)
{
    if (milliseconds >= 1000.0f)
        return juce::String (milliseconds * 0.001f, 2) + " s";

    return juce::String (milliseconds, milliseconds < 10.0f ? 1 : 0) + " ms";
}

juce::String integerText (float value)
{
    return juce::String (juce::roundToInt (value));
}
} // namespace fxmod
