/*
 * Checks how the modulation parameters present themselves to a host: ids, display names, unit
 * labels, value texts, choice lists and typed input. The fixture builds a fresh processor for each
 * test, and parameters are looked up by id in its parameter tree, so the tests exercise the
 * registered parameters together with the builders, text functions and division tables in fxmod.
 */
#include <gtest/gtest.h>

#include "params/ModulationEngine.h"
#include "processor/MorvaneFXProcessor.h"

namespace
{
struct ModulationParameters : testing::Test
{
    MorvaneFXProcessor processor;

    juce::RangedAudioParameter& p (const juce::String& id)
    {
        auto* parameter = processor.parameters.getParameter (id);
        EXPECT_NE (parameter, nullptr) << id;
        return *parameter;
    }

    // getText expects a normalised position, so the plain value is converted first. It passes
    // through the parameter's own range and step on the way, which means a case has to lie inside
    // that range.
    juce::String textAt (const juce::String& id, float plainValue)
    {
        auto& parameter = p (id);
        return parameter.getText (parameter.convertTo0to1 (plainValue), 1024);
    }
};
} // namespace

TEST_F (ModulationParameters, IdBuilders)
{
    // Builder indices count from 0 while the ids count from 1, so index 3 gives lfo4.
    EXPECT_EQ (fxmod::lfoParamId (0, "Rate"), "lfo1Rate");
    EXPECT_EQ (fxmod::lfoParamId (3, "Bipolar"), "lfo4Bipolar");
    EXPECT_EQ (fxmod::envParamId (1, "Division"), "env2Division");
    EXPECT_EQ (p ("lfo2Sync").getName (100), "LFO2 BPM");
    EXPECT_EQ (p ("env3Sync").getName (100), "ENV3 BPM");
}

TEST_F (ModulationParameters, ValueTexts)
{
    struct Case { const char* id; float value; const char* text; };
    // The stored unit differs between rows: inVolRelease holds milliseconds, so 1500 reads 1.50 s,
    // whereas lfo1Fade holds seconds, so 0.25 reads 250 ms.
    const Case cases[] = {
        { "inVolAttack", 9.5f, "9.5 ms" },   { "inVolAttack", 250.0f, "250 ms" }, { "inVolRelease", 1500.0f, "1.50 s" },
        { "lfo1Fade", 0.25f, "250 ms" },     { "lfo1Fade", 2.5f, "2.50 s" },
        { "lfo1Rate", 1.0f, "1.00 Hz" },     { "lfo1Rate", 12.5f, "12.5 Hz" },    { "env2Rate", 0.5f, "0.50 Hz" },
        { "inPitchLow", 36.4f, "36" },       { "inVolFloor", -60.0f, "-60.0 dB" },
        { "lfo1Depth", 0.5f, "50 %" },       { "lfo3Smooth", 0.1f, "10 %" },
        { "lfo1Phase", 0.25f, "0.25" },      { "modEnd_pan3", 1.0f, "1.00" },     { "modRangeStart_dry", 0.3f, "0.30" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (textAt (c.id, c.value), juce::String (c.text)) << c.id << " " << c.value;

    EXPECT_EQ (p ("lfo1Rate").getLabel(), "Hz");
    EXPECT_EQ (p ("inVolRelease").getLabel(), "ms");
    EXPECT_EQ (p ("inPitchHigh").getLabel(), "");

    // The framework's own millisecond text at 0 decimals: no rounding to an integer.
    EXPECT_EQ (fxmod::millisecondsText (12.5f), "12.5 ms");
    EXPECT_EQ (fxmod::millisecondsText (999.0f), "999 ms");
    EXPECT_EQ (fxmod::integerText (36.5f), "36"); // ties to even
}

TEST_F (ModulationParameters, DivisionsShowTheirNames)
{
    EXPECT_EQ (p ("lfo3Division").getCurrentValueAsText(), "1/8");
    EXPECT_EQ (p ("env3Division").getCurrentValueAsText(), "1/8");
    EXPECT_EQ (p ("lfo1Division").getAllValueStrings().size(), 21);
    EXPECT_EQ (p ("env1Division").getAllValueStrings().size(), 13);
    EXPECT_EQ (p ("lfo1Shape").getAllValueStrings()[10], "S&H");
    EXPECT_EQ (p ("env1Trig").getAllValueStrings()[2], "ONE SHOT");
    // The tables hold cycles, so a larger number means a shorter note, and the 1/8 default pairs
    // with 8. A dotted note lasts 1.5 times as long and fits 1 / 1.5 as many cycles.
    EXPECT_FLOAT_EQ (fxmod::lfoDivisionCycles[fxmod::defaultLfoDivision], 8.0f);
    EXPECT_FLOAT_EQ (fxmod::envDivisionCycles[fxmod::defaultEnvDivision], 8.0f);

    // Dotted divisions are two thirds of the plain ones, triplets three halves.
    EXPECT_NEAR (fxmod::lfoDivisionCycles[8], fxmod::lfoDivisionCycles[10] * 2.0f / 3.0f, 1.0e-6f);
    EXPECT_NEAR (fxmod::lfoDivisionCycles[9], fxmod::lfoDivisionCycles[10] * 1.5f, 1.0e-6f);
}

TEST_F (ModulationParameters, TypedNumbersArePlainValues)
{
    auto& depth = p ("lfo1Depth");
    // A depth of 0.5 is shown as 50 %, but a typed 50 is not divided by 100. It counts as a plain
    // 50 and ends at the top of the range, 1.0.
    EXPECT_FLOAT_EQ (depth.convertFrom0to1 (depth.getValueForText ("50")), 1.0f);

    auto& macro = p ("macro");
    EXPECT_FLOAT_EQ (macro.convertFrom0to1 (macro.getValueForText ("0.25")), 0.25f);
    EXPECT_EQ (macro.getLabel(), "%");
}

TEST_F (ModulationParameters, CompanionsOfATarget)
{
    EXPECT_EQ (p ("modEnd_pan3").getName (100), "Pan 3 Mod Range");
    EXPECT_EQ (p ("modRangeStart_pan3").getName (100), "Pan 3 Range Start");
    EXPECT_EQ (p ("modRangeEnd_pan3").getName (100), "Pan 3 Range End");

    for (const char* id : { "modEnd_pan3", "modRangeStart_pan3", "modRangeEnd_pan3" })
    {
        const auto range = p (id).getNormalisableRange();
        EXPECT_EQ (range.start, 0.0f);
        EXPECT_EQ (range.end, 1.0f);
        // An interval of 0 means no step, so these values are never snapped.
        EXPECT_EQ (range.interval, 0.0f);
    }
}
