/*
 * Checks how parameter values become display text and how typed text becomes a value. The first
 * two tests call the functions held by the attribute builders directly, with no parameter around
 * them, so nothing is clamped there. The third goes through a processor's real parameters, where
 * normalising and the range come into play. The same text can therefore give two results: "500 ms"
 * reads as 500 from the builder but ends as 10 in the fade parameter.
 */
#include <gtest/gtest.h>

#include "params/ParameterValueTexts.h"
#include "processor/MorvaneFXProcessor.h"

namespace
{
// Needs a builder that sets a text function, since calling an empty std::function throws.
juce::String textOf (const juce::AudioParameterFloatAttributes& attributes, float value, int maximumLength = 1024)
{
    return attributes.getStringFromValueFunction() (value, maximumLength);
}

// An empty function tests false and leads to the fallback, which reads the leading number and
// ignores what follows: "-12 dB" gives -12.
float valueOf (const juce::AudioParameterFloatAttributes& attributes, const juce::String& text)
{
    if (auto read = attributes.getValueFromStringFunction())
        return read (text);

    return text.getFloatValue(); // what the framework does when a builder sets none
}
} // namespace

TEST (ParameterValueTexts, ValueToText)
{
    struct Case { juce::AudioParameterFloatAttributes attributes; float value; const char* text; };
    // The rows sit on both sides of each switch of format. Seconds turn to ms below 1, and Hz to
    // kHz from 1000, with one decimal fewer from 10000. The format is picked before rounding, so
    // 9999 Hz shows as 10.00 kHz and not 10.0 kHz. With 0 decimals asked for, whole values print
    // bare but fractions keep their digits, as in 12.5 %. Pan halves go to the even neighbour: 0.5
    // becomes 0, shown as C, and 2.5 becomes R2.
    const Case cases[] = {
        { params::dbAttributes(), -60.0f, "-inf dB" },      { params::dbAttributes(), -59.9f, "-59.9 dB" },
        { params::dbAttributes(), 0.0f, "0.0 dB" },         { params::dbAttributes(), 6.0f, "6.0 dB" },
        { params::percentAttributes (0), 30.0f, "30 %" },   { params::percentAttributes (0), 12.5f, "12.5 %" },
        { params::percentAttributes (0), 100.0f, "100 %" }, { params::percentAttributes (0), 100.0f / 3.0f, "33.3333 %" },
        { params::unitAttributes ("ms", 0), 350.0f, "350 ms" }, { params::unitAttributes ("ms", 0), 20.5f, "20.5 ms" },
        { params::unitAttributes ("s", 2), 4.0f, "4.00 s" },    { params::unitAttributes ("dB", 1), -0.3f, "-0.3 dB" },
        { params::unitAttributes ("dB", 1), 0.0f, "0.0 dB" },
        { params::secondsAttributes(), 0.02f, "20 ms" },    { params::secondsAttributes(), 0.5f, "500 ms" },
        { params::secondsAttributes(), 0.999f, "999 ms" },  { params::secondsAttributes(), 1.0f, "1.00 s" },
        { params::secondsAttributes(), 10.0f, "10.00 s" },
        { params::hzAttributes(), 20.0f, "20 Hz" },         { params::hzAttributes(), 89.44f, "89 Hz" },
        { params::hzAttributes(), 999.0f, "999 Hz" },       { params::hzAttributes(), 1000.0f, "1.00 kHz" },
        { params::hzAttributes(), 4472.14f, "4.47 kHz" },   { params::hzAttributes(), 9999.0f, "10.00 kHz" },
        { params::hzAttributes(), 10000.0f, "10.0 kHz" },   { params::hzAttributes(), 20000.0f, "20.0 kHz" },
        { params::panAttributes(), 0.0f, "C" },             { params::panAttributes(), 0.4f, "C" },
        { params::panAttributes(), -0.6f, "L1" },           { params::panAttributes(), -50.0f, "L50" },
        { params::panAttributes(), 100.0f, "R100" },        { params::panAttributes(), 0.5f, "C" },
        { params::panAttributes(), 2.5f, "R2" },
        { params::multiplierAttributes(), 1.0f, "x1.00" },  { params::multiplierAttributes(), 0.1f, "x0.10" },
        { params::filterQAttributes(), 1.0f / std::sqrt (2.0f), "0.71" }, { params::filterQAttributes(), 10.0f, "10.00" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (textOf (c.attributes, c.value), juce::String (c.text)) << c.text;
        // Cut to two characters, -59.9 dB would read as -5, a different level.
        EXPECT_EQ (textOf (c.attributes, c.value, 2), juce::String (c.text)) << "texts are never cut short: " << c.text;
    }
}

TEST (ParameterValueTexts, TextToValue)
{
    struct Case { juce::AudioParameterFloatAttributes attributes; const char* text; float value; };
    // For Hz, a k in either case multiplies by 1000, and text without a number gives 0. For pan,
    // the letter decides the side and the number's own sign is dropped, so L-30 is -30 and R-30 is
    // 30; without a letter the sign counts. Multipliers skip every leading x.
    const Case cases[] = {
        { params::dbAttributes(), "-12 dB", -12.0f },
        { params::secondsAttributes(), "500 ms", 500.0f }, // read as seconds; the parameter clamps it
        { params::hzAttributes(), "2.5k", 2500.0f },       { params::hzAttributes(), "2.5 KHZ", 2500.0f },
        { params::hzAttributes(), "  2.5 khz  ", 2500.0f }, { params::hzAttributes(), "440", 440.0f },
        { params::hzAttributes(), "abc", 0.0f },
        { params::panAttributes(), "L50", -50.0f },        { params::panAttributes(), "r 20", 20.0f },
        { params::panAttributes(), "L-30", -30.0f },       { params::panAttributes(), "R-30", 30.0f },
        { params::panAttributes(), "C", 0.0f },            { params::panAttributes(), "-30", -30.0f },
        { params::multiplierAttributes(), "x1.5", 1.5f },  { params::multiplierAttributes(), "X1.5", 1.5f },
        { params::multiplierAttributes(), "xx1.5", 1.5f }, { params::multiplierAttributes(), "1.25", 1.25f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (valueOf (c.attributes, c.text), c.value) << c.text;

    // The label is separate from the text and need not agree with it: seconds keep the label s
    // even where the text says 20 ms, and pan has none because its text already carries the side.
    const auto label = [] (const juce::AudioParameterFloatAttributes& a)
    { return a.getAudioProcessorParameterWithIDAttributes().getLabel(); };

    EXPECT_EQ (label (params::dbAttributes()), "dB");
    EXPECT_EQ (label (params::hzAttributes()), "Hz");
    EXPECT_EQ (label (params::panAttributes()), "");
    EXPECT_EQ (label (params::unitAttributes ("ms", 0)), "ms");
    EXPECT_EQ (label (params::multiplierAttributes()), "x");
    EXPECT_EQ (label (params::secondsAttributes()), "s");
}

TEST (ParameterValueTexts, HostSeesTheTextsThroughTheParameters)
{
    MorvaneFXProcessor processor;
    auto& tree = processor.parameters;

    struct Case { const char* id; float value; const char* text; };
    // Values are in each parameter's own units. The macro runs over 0..1 and is scaled for
    // display, so 0.5 shows as 50 %, unlike percentAttributes() above, where 30 shows as 30 %.
    const Case shown[] = {
        { "volume", -60.0f, "-inf dB" }, { "fade", 0.5f, "500 ms" }, { "filtHigh1", 4472.0f, "4.47 kHz" },
        { "pan2", -50.0f, "L50" }, { "reverbLow", 0.1f, "x0.10" }, { "filtQ3", 0.70710677f, "0.71" },
        { "macro", 0.5f, "50 %" }, { "reverbDecay", 4.0f, "4.00 s" },
        { "delayTime", 350.0f, "350 ms" }, { "limiterCeiling", -0.3f, "-0.3 dB" },
    };

    for (const auto& c : shown)
    {
        auto* p = tree.getParameter (c.id);
        // getText() expects a normalised value, so each figure passes through the parameter's
        // range and back before it becomes text. The limit of 3 checks that the full text survives
        // here too.
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.value), 3), juce::String (c.text)) << c.id;
    }

    // The framework's own text, for controls without a text function: as many decimals as the step has.
    auto* beats = tree.getParameter ("loopBeats");
    // The third decimal comes from the step, as 0.25 itself needs only two.
    EXPECT_EQ (beats->getText (beats->convertTo0to1 (0.25f), 1024), "0.250");

    struct Typed { const char* id; const char* text; float value; };
    const Typed typed[] = {
        { "filtHigh2", "2.5k", 2500.0f }, { "pan1", "L50", -50.0f }, { "reverbLow", "x1.5", 1.5f },
        { "fade", "500 ms", 10.0f },      // plain seconds, clamped to the top of the range
        { "macro", "50", 1.0f },          // plain number in 0..1 units, clamped
        { "shimmerLowCut", "abc", 50.0f } // 0, clamped to the bottom
    };

    for (const auto& t : typed)
    {
        auto* p = tree.getParameter (t.id);
        // Text is read, clamped and normalised, then converted back for the comparison. The
        // tolerance absorbs that round trip: near 2500 neighbouring floats lie about 0.00024
        // apart, so it allows some four steps.
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (t.text)), t.value, 1.0e-3f) << t.id << " " << t.text;
    }
}
