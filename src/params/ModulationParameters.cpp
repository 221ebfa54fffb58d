#include "params/ModulationEngine.h"

namespace fxmod
{
namespace
{
    using Range = juce::NormalisableRange<float>;

    Range centredRange (float start, float end, float interval, float centre)
    {
        Range range (start, end, interval);
        range.setSkewForCentre (centre);
        return range;
    }

    juce::String percentText (float v)     { return juce::String (juce::roundToInt (v * 100.0f)) + " %"; }
    juce::String twoDecimalText (float v)  { return juce::String (v, 2); }
    juce::String hertzText (float v)       { return juce::String (v, v < 10.0f ? 2 : 1) + " Hz"; }
    juce::String decibelText (float v)     { return juce::String (v, 1) + " dB"; }

    juce::String secondsText (float v)
    {
        if (v < 1.0f)
            return juce::String (juce::roundToInt (v * 1000.0f)) + " ms";

        return juce::String (v, 2) + " s";
    }

    juce::StringArray choices (const char* const* names, int count)
    {
        return juce::StringArray (names, count);
    }

    // A normalised 0..1 control with a two-decimal text (LFO phase and skew, the window parameters).
    std::unique_ptr<juce::AudioParameterFloat> unitParameter (const juce::String& id, const juce::String& name, float defaultValue)
    {
        return makeFloatParameter (id, name, Range (0.0f, 1.0f), defaultValue, textAttributes (twoDecimalText, {}));
    }

    void addLfoParameters (ModulationEngine::ParameterLayout& layout, int lfo)
    {
        const auto id = [lfo] (const char* suffix) { return lfoParamId (lfo, suffix); };
        const auto name = [lfo] (const char* part) { return "LFO" + juce::String (lfo + 1) + " " + part; };

        layout.add (makeChoiceParameter (id ("Shape"), name ("Shape"), choices (lfoShapeNames, numLfoShapes), 0));
        layout.add (makeFloatParameter (id ("Rate"), name ("Rate"), centredRange (0.01f, 50.0f, 0.0f, 2.0f), 1.0f,
                                        textAttributes (hertzText, "Hz")));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id ("Sync"), 1 }, name ("BPM"), false));
        layout.add (makeChoiceParameter (id ("Division"), name ("Division"), choices (lfoDivisionNames, numLfoDivisions),
                                         defaultLfoDivision));
        layout.add (makeFloatParameter (id ("Depth"), name ("Depth"), Range (0.0f, 1.0f), 1.0f, textAttributes (percentText, "%")));
        layout.add (unitParameter (id ("Phase"), name ("Phase"), 0.0f));
        layout.add (makeFloatParameter (id ("Smooth"), name ("Smooth"), Range (0.0f, 1.0f), 0.1f, textAttributes (percentText, "%")));
        layout.add (unitParameter (id ("Skew"), name ("Skew"), 0.5f));
        layout.add (makeFloatParameter (id ("Fade"), name ("Fade"), Range (0.0f, 10.0f, 0.0f, 0.4f), 0.0f,
                                        textAttributes (secondsText, "s")));
        layout.add (makeChoiceParameter (id ("Trig"), name ("Trig"), choices (lfoTriggerNames, 3), 0));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id ("Bipolar"), 1 }, name ("Bipolar"), false));
    }

    void addEnvelopeParameters (ModulationEngine::ParameterLayout& layout, int env)
    {
        const auto id = [env] (const char* suffix) { return envParamId (env, suffix); };
        const auto name = [env] (const char* part) { return "ENV" + juce::String (env + 1) + " " + part; };

        layout.add (makeFloatParameter (id ("Rate"), name ("Rate"), centredRange (0.01f, 20.0f, 0.0f, 1.0f), 1.0f,
                                        textAttributes (hertzText, "Hz")));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id ("Sync"), 1 }, name ("BPM"), false));
        layout.add (makeChoiceParameter (id ("Division"), name ("Division"), choices (envDivisionNames, numEnvDivisions),
                                         defaultEnvDivision));
        layout.add (makeChoiceParameter (id ("Trig"), name ("Trig"), choices (lfoTriggerNames, 3), 0));
    }

    void addFollowerParameters (ModulationEngine::ParameterLayout& layout)
    {
        layout.add (makeFloatParameter ("inVolFloor", "Input Vol Floor", Range (-90.0f, -12.0f, 0.1f), -60.0f,
                                        textAttributes (decibelText, "dB")));
        layout.add (makeFloatParameter ("inVolAttack", "Input Vol Attack", centredRange (0.1f, 500.0f, 0.0f, 20.0f), 10.0f,
                                        textAttributes (millisecondsText, "ms")));
        layout.add (makeFloatParameter ("inVolRelease", "Input Vol Release", centredRange (5.0f, 5000.0f, 0.0f, 300.0f), 250.0f,
                                        textAttributes (millisecondsText, "ms")));
        layout.add (makeFloatParameter ("inPitchLow", "Input Pitch Low", Range (12.0f, 108.0f, 1.0f), 36.0f,
                                        textAttributes (integerText, {})));
        layout.add (makeFloatParameter ("inPitchHigh", "Input Pitch High", Range (12.0f, 108.0f, 1.0f), 84.0f,
                                        textAttributes (integerText, {})));
        layout.add (makeFloatParameter ("inPitchSmooth", "Input Pitch Smooth", centredRange (0.0f, 2000.0f, 0.0f, 100.0f), 50.0f,
                                        textAttributes (millisecondsText, "ms")));
    }
} // namespace

juce::String lfoParamId (int index, const juce::String& suffix) { return "lfo" + juce::String (index + 1) + suffix; }
juce::String envParamId (int index, const juce::String& suffix) { return "env" + juce::String (index + 1) + suffix; }

juce::AudioParameterFloatAttributes textAttributes (std::function<juce::String (float)> valueToText, const juce::String& label)
{
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction ([valueToText = std::move (valueToText)] (float value, int) { return valueToText (value); })
        .withLabel (label);
}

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

std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::String& id, const juce::String& name,
                                                                 const juce::StringArray& choiceTexts, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choiceTexts, defaultIndex);
}

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id, const juce::String& name,
                                                               juce::NormalisableRange<float> range, float defaultValue,
                                                               const juce::AudioParameterFloatAttributes& attributes)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue, attributes);
}

void ModulationEngine::addParameters (ParameterLayout& layout)
{
    for (int lfo = 0; lfo < numLfos; ++lfo)
        addLfoParameters (layout, lfo);

    for (int env = 0; env < numEnvelopes; ++env)
        addEnvelopeParameters (layout, env);

    addFollowerParameters (layout);
}

void ModulationEngine::addTargetParameter (ParameterLayout& layout, const juce::String& targetId, const juce::String& targetName)
{
    layout.add (unitParameter ("modEnd_" + targetId, targetName + " Mod Range", 1.0f));
}

void ModulationEngine::addRangeParameters (ParameterLayout& layout, const juce::String& targetId, const juce::String& targetName)
{
    layout.add (unitParameter ("modRangeStart_" + targetId, targetName + " Range Start", 0.0f));
    layout.add (unitParameter ("modRangeEnd_" + targetId, targetName + " Range End", 1.0f));
}

void ModulationEngine::addMacroParameter (ParameterLayout& layout)
{
    layout.add (makeFloatParameter ("macro", "Macro", Range (0.0f, 1.0f), 0.0f, textAttributes (percentText, "%")));
}
} // namespace fxmod
