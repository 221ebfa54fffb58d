// The host-visible parameters in their one fixed order. Hosts list them in this order and automation
// lanes follow positions in some hosts: never insert, remove or move a parameter.

#include "params/ParameterLayout.h"

#include "params/ModulationEngine.h"
#include "params/ParameterIds.h"
#include "params/ParameterValueTexts.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using Range = juce::NormalisableRange<float>;
using namespace params;

juce::ParameterID pid (const juce::String& id) { return { id, 1 }; }

juce::String layerName (const char* prefix, int layer) { return juce::String (prefix) + " " + juce::String (layer + 1); }

Range skewed (float start, float end, float interval, float skew) { return Range (start, end, interval, skew); }

Range centred (float start, float end, float interval, float centre)
{
    Range range (start, end, interval);
    range.setSkewForCentre (centre);
    return range;
}

// The dB controls (levels, tail, dry, volume) put -12 dB at the middle of their travel.
Range decibelRange() { return centred (-60.0f, 6.0f, 0.1f, -12.0f); }
Range percentRange() { return Range (0.0f, 100.0f, 0.1f); }

void addFloat (Layout& layout, const juce::String& id, const juce::String& name, Range range, float defaultValue,
               const juce::AudioParameterFloatAttributes& attributes = {})
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (pid (id), name, range, defaultValue, attributes));
}

void addBool (Layout& layout, const juce::String& id, const juce::String& name, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (pid (id), name, defaultValue));
}

template <size_t N>
void addChoice (Layout& layout, const juce::String& id, const juce::String& name, const char* const (&texts)[N], int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (pid (id), name, juce::StringArray (texts, (int) N), defaultIndex));
}

void addPercent (Layout& layout, const juce::String& id, const juce::String& name, float defaultValue)
{
    addFloat (layout, id, name, percentRange(), defaultValue, percentAttributes (0));
}

void addTargetParameters (Layout& layout, int firstTarget, int lastTarget)
{
    for (int i = firstTarget; i <= lastTarget; ++i)
        fxmod::ModulationEngine::addTargetParameter (layout, modulationTargetIds[i], modulationTargetNames[i]);
}

void addRangeParameters (Layout& layout, int firstTarget, int lastTarget)
{
    for (int i = firstTarget; i <= lastTarget; ++i)
        fxmod::ModulationEngine::addRangeParameters (layout, modulationTargetIds[i], modulationTargetNames[i]);
}

void addLayerFilter (Layout& layout, int layer)
{
    const auto name = [layer] (const char* part) { return "Filter " + juce::String (layer + 1) + " " + part; };
    // The frequency controls centre on the geometric mean of their bounds.
    const float lowCentre = std::sqrt (20.0f * 400.0f);
    const float highCentre = std::sqrt (1000.0f * 20000.0f);

    addChoice (layout, layerFilterTypeIds[layer], name ("Type"), filterTypeNames, 1);
    addFloat (layout, layerFilterLowIds[layer], name ("Low"), centred (20.0f, 400.0f, 0.1f, lowCentre), 20.0f, hzAttributes());
    addFloat (layout, layerFilterHighIds[layer], name ("High"), centred (1000.0f, 20000.0f, 1.0f, highCentre), 20000.0f, hzAttributes());
    addFloat (layout, layerFilterQIds[layer], name ("Q"), centred (0.5f, 10.0f, 0.01f, 2.0f), 1.0f / std::sqrt (2.0f), filterQAttributes());
    addBool (layout, layerFilterInIds[layer], name ("In"), true);
    addBool (layout, layerFilterOutIds[layer], name ("Out"), false);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout params::createParameterLayout()
{
    Layout layout;

    for (int layer = 0; layer < numLayers; ++layer)
        addBool (layout, layerFreezeIds[layer], layerName ("Freeze", layer), false);

    addChoice (layout, "freezeMode", "Freeze Mode", freezeModeNames, 0);
    addFloat (layout, "tail", "Tail", decibelRange(), 0.0f, dbAttributes());
    addFloat (layout, "fade", "Fade", centred (0.02f, 10.0f, 0.001f, 1.0f), 1.5f, secondsAttributes());
    addFloat (layout, "dry", "Dry", decibelRange(), 0.0f, dbAttributes());

    for (int layer = 0; layer < numLayers; ++layer)
    {
        addFloat (layout, layerDriftIds[layer], layerName ("Drift", layer), percentRange(), 30.0f, percentAttributes (0));
        addFloat (layout, layerLevelIds[layer], layerName ("Level", layer), decibelRange(), 0.0f, dbAttributes());
    }

    const Range unit (0.0f, 1.0f, 0.001f);
    addFloat (layout, "loopBeats", "Beats", unit, 0.0f);
    addFloat (layout, "loopBeatsAmp", "Beats Amp", unit, 1.0f);
    addFloat (layout, "loopSparkle", "Sparkle", unit, 0.0f);
    addFloat (layout, "loopSnap", "Snap", unit, 0.0f);
    addFloat (layout, "loopDarken", "Darken", unit, 0.0f);
    addFloat (layout, "loopStretch", "Stretch", Range (-1.0f, 1.0f, 0.001f), 0.0f);

    addBool (layout, "reverbOn", "Reverb On", true);
    addPercent (layout, "space", "Reverb Mix", 30.0f);
    addFloat (layout, "reverbPreDelay", "Reverb Pre-Delay", Range (0.0f, 200.0f, 0.1f), 20.0f, unitAttributes ("ms", 0));
    addFloat (layout, "reverbDecay", "Reverb Decay", skewed (0.2f, 20.0f, 0.01f, 0.42f), 4.0f, unitAttributes ("s", 2));
    addPercent (layout, "reverbDamping", "Reverb Damping", 40.0f);
    addPercent (layout, "reverbSize", "Reverb Size", 50.0f);
    addPercent (layout, "reverbWidth", "Reverb Width", 100.0f);
    addPercent (layout, "reverbShimmer", "Reverb Shimmer", 35.0f);

    addBool (layout, "delayOn", "Delay On", false);
    addFloat (layout, "delayTime", "Delay Time", skewed (1.0f, 2000.0f, 0.1f, 0.3f), 350.0f, unitAttributes ("ms", 0));
    addPercent (layout, "delayFeedback", "Delay Feedback", 35.0f);
    addPercent (layout, "delayTone", "Delay Tone", 65.0f);
    addPercent (layout, "delayMix", "Delay Mix", 25.0f);

    addBool (layout, "aquaOn", "Aqua On", false);
    addPercent (layout, "aquaDepth", "Aqua Depth", 50.0f);
    addFloat (layout, "volume", "Volume", decibelRange(), 0.0f, dbAttributes());
    addBool (layout, "limiterOn", "Limiter On", true);

    fxmod::ModulationEngine::addParameters (layout);
    addTargetParameters (layout, 0, 26);

    for (int layer = 0; layer < numLayers; ++layer)
        addFloat (layout, layerPanIds[layer], layerName ("Pan", layer), Range (-100.0f, 100.0f, 0.1f), 0.0f, panAttributes());

    addTargetParameters (layout, 27, 30);

    addBool (layout, "orbit", "Orbit", false);
    addChoice (layout, "orbitMode", "Orbit Mode", orbitModeNames, 0);
    addChoice (layout, "orbitRate", "Orbit Rate", orbitRateNames, 2);
    addFloat (layout, "limiterThreshold", "Limiter Threshold", Range (-24.0f, 0.0f, 0.1f), 0.0f, unitAttributes ("dB", 1));
    addFloat (layout, "limiterCeiling", "Limiter Ceiling", Range (-12.0f, 0.0f, 0.1f), -0.3f, unitAttributes ("dB", 1));

    addRangeParameters (layout, 0, 30);

    addPercent (layout, "orbitSens", "Orbit Sens", 70.0f);
    addFloat (layout, "orbitDelay", "Orbit Delay", skewed (0.0f, 2000.0f, 1.0f, 0.5f), 400.0f, unitAttributes ("ms", 0));
    addFloat (layout, "orbitGap", "Orbit Gap", skewed (50.0f, 4000.0f, 1.0f, 0.4f), 200.0f, unitAttributes ("ms", 0));

    for (int layer = 0; layer < numLayers; ++layer)
    {
        addBool (layout, layerMuteIds[layer], layerName ("Mute", layer), false);
        addBool (layout, layerSoloIds[layer], layerName ("Solo", layer), false);
    }

    for (int layer = 0; layer < numLayers; ++layer)
        addLayerFilter (layout, layer);

    addBool (layout, "orbitPause", "Orbit Pause", false);
    addPercent (layout, "dryReverbMix", "Dry Reverb Mix", 30.0f);
    addPercent (layout, "dryDelayMix", "Dry Delay Mix", 25.0f);
    addFloat (layout, "reverbLow", "Reverb Low Decay", centred (0.1f, 2.0f, 0.01f, 1.0f), 1.0f, multiplierAttributes());
    addFloat (layout, "reverbLowXover", "Reverb Low Crossover", centred (50.0f, 500.0f, 1.0f, 158.0f), 200.0f, hzAttributes());
    addChoice (layout, "shimmerPitch", "Shimmer Pitch", shimmerPitchNames, 2);
    addChoice (layout, "shimmerVoices", "Shimmer Voices", shimmerVoiceNames, 0);
    addFloat (layout, "shimmerLowCut", "Shimmer Low Cut", centred (50.0f, 1000.0f, 1.0f, 224.0f), 200.0f, hzAttributes());
    addFloat (layout, "shimmerHighCut", "Shimmer High Cut", centred (2000.0f, 12000.0f, 10.0f, 4900.0f), 7000.0f, hzAttributes());
    addPercent (layout, "shimmerStereo", "Shimmer Stereo", 0.0f);
    addPercent (layout, "shimmerOut", "Shimmer Out", 0.0f);
    addPercent (layout, "shimmerChorus", "Shimmer Chorus", 0.0f);
    addPercent (layout, "shimmerTimbre", "Shimmer Chorus Timbre", 50.0f);
    addPercent (layout, "shimmerFilter", "Shimmer Chorus Filter", 60.0f);

    addTargetParameters (layout, 31, 34);
    addRangeParameters (layout, 31, 34);

    fxmod::ModulationEngine::addMacroParameter (layout);

    addTargetParameters (layout, 35, numModulationTargets - 1);
    addRangeParameters (layout, 35, numModulationTargets - 1);

    return layout;
}
