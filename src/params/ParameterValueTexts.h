#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Value-to-text and text-to-value functions of the plug-in's own float parameters. Every text is
// returned whole, whatever maximum length the host asks for.

namespace params
{
/** Decibels: "-inf dB" at or below -59.95 dB, else one decimal and " dB". */
juce::AudioParameterFloatAttributes dbAttributes();

/** Percent with the given decimals (0: the plain number text) and " %". */
juce::AudioParameterFloatAttributes percentAttributes (int decimals);

/** The value with the given decimals, a blank and the unit; the unit is also the label. */
juce::AudioParameterFloatAttributes unitAttributes (const juce::String& unit, int decimals);

/** Times in seconds: whole milliseconds below 1 s, else two decimals and " s". */
juce::AudioParameterFloatAttributes secondsAttributes();

/** Frequencies: whole Hz below 1 kHz, else kHz; typed text with a "k" anywhere is read as kHz. */
juce::AudioParameterFloatAttributes hzAttributes();

/** Pan positions: "C", "L50", "R100"; typed L/R texts read back with their side. */
juce::AudioParameterFloatAttributes panAttributes();

/** Multipliers: "x1.00"; typed text may start with any number of x. */
juce::AudioParameterFloatAttributes multiplierAttributes();

/** The layer filters' Q: two decimals, no label. */
juce::AudioParameterFloatAttributes filterQAttributes();
} // namespace params
