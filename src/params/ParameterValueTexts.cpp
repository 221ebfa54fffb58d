/*
 * Builds the text side of float parameters, so that a host shows readable values and, for some
 * kinds, can read typed text back. The functions share one path: a formatter goes into withText,
 * which wraps it for the framework, and a label or a parser is chained on where needed. Frequency,
 * pan and multiplier texts bring their own parser because their scale, side letter or prefix would
 * defeat a plain number read. Nothing here clamps a value to a parameter's range.
 */
#include "params/ParameterValueTexts.h"

namespace params
{
namespace
{
    // This is the rounding border at one decimal: -59.94 still prints as -59.9, while anything
    // that would print as -60.0 shows as -inf.
    constexpr float silenceDb = -59.95f; // the level that every dB control shows as -inf

    // A plain number text with d decimals; 0 decimals gives the framework's general form
    // (up to six significant digits, no trailing zeros).
    juce::String number (float value, int decimals)
    {
        return juce::String (value, decimals);
    }

    juce::AudioParameterFloatAttributes withText (std::function<juce::String (float)> text)
    {
        return juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [text = std::move (text)] (float value, int /*maximumLength*/) { return text (value); });
    }
} // namespace

juce::AudioParameterFloatAttributes dbAttributes()
{
    return withText ([] (float v) { return v <= silenceDb ? juce::String ("-inf dB") : number (v, 1) + " dB"; })
        .withLabel ("dB");
}

juce::AudioParameterFloatAttributes percentAttributes (int decimals)
{
    // With decimals at 0 the value isn't rounded to a whole number: 12.5 shows as "12.5 %".
    return withText ([decimals] (float v) { return number (v, decimals) + " %"; })
        .withLabel ("%");
}

juce::AudioParameterFloatAttributes unitAttributes (const juce::String& unit, int decimals)
{
    // The unit is captured by copy, since the parameter calls this function long after the
    // caller's reference may have ended.
    return withText ([unit, decimals] (float v) { return number (v, decimals) + " " + unit; })
        .withLabel (unit);
}

juce::AudioParameterFloatAttributes secondsAttributes()
{
    return withText ([] (float v)
                     {
                         if (v < 1.0f)
                             return juce::String (juce::roundToInt (v * 1000.0f)) + " ms";

                         return number (v, 2) + " s";
                     })
        .withLabel ("s");
}

juce::AudioParameterFloatAttributes hzAttributes()
{
    return withText ([] (float v)
                     {
                         // The step down to one decimal keeps three or more digits in view: 1500
                         // gives "1.50 kHz", 12500 gives "12.5 kHz".
                         if (v >= 1000.0f)
                             return number (v / 1000.0f, v >= 10000.0f ? 1 : 2) + " kHz";

                         return juce::String (juce::roundToInt (v)) + " Hz";
                     })
        .withValueFromStringFunction ([] (const juce::String& text)
                                      {
                                          const auto lowered = text.trim().toLowerCase();
                                          // The number read stops at the first character that
                                          // can't belong to it, so "2.5 kHz" gives 2.5, then 2500
                                          // through the k.
                                          auto value = (float) lowered.getDoubleValue();

                                          if (lowered.containsChar ('k'))
                                              value *= 1000.0f;

                                          return value;
                                      })
        .withLabel ("Hz");
}

juce::AudioParameterFloatAttributes panAttributes()
{
    return withText ([] (float v)
                     {
                         // Rounding comes before the side is chosen, so -0.4 shows as "C" and
                         // never as "L0".
                         const int n = juce::roundToInt (v);

                         if (n == 0)
                             return juce::String ("C");

                         return n < 0 ? "L" + juce::String (-n) : "R" + juce::String (n);
                     })
        .withValueFromStringFunction ([] (const juce::String& text)
                                      {
                                          const auto upper = text.trim().toUpperCase();
                                          // Skips the side letter and blanks after it. The
                                          // absolute value leaves the side to the letter alone: "L
                                          // 50" and "L-50" both give -50.
                                          const auto magnitude = [&upper]
                                          { return std::abs (upper.substring (1).trimStart().getFloatValue()); };

                                          if (upper.startsWithChar ('L'))
                                              return -magnitude();

                                          if (upper.startsWithChar ('R'))
                                              return magnitude();

                                          // Without a side letter a signed number counts as it
                                          // stands, and "C" has no digits, so it gives 0, the
                                          // centre.
                                          return upper.getFloatValue();
                                      });
}

juce::AudioParameterFloatAttributes multiplierAttributes()
{
    return withText ([] (float v) { return "x" + number (v, 2); })
        .withValueFromStringFunction ([] (const juce::String& text)
                                      {
                                          auto lowered = text.trim().toLowerCase();

                                          // A leading x would make the number read give 0. The
                                          // loop also ends on empty text, which then gives 0.
                                          while (lowered.startsWithChar ('x'))
                                              lowered = lowered.substring (1);

                                          return lowered.getFloatValue();
                                      })
        .withLabel ("x");
}

juce::AudioParameterFloatAttributes filterQAttributes()
{
    return withText ([] (float v) { return number (v, 2); });
}
} // namespace params
