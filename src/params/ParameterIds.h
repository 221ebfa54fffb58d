#pragma once

// The constant tables through which the whole plug-in addresses its parameters. Parameter IDs are
// persistent (host automation, states, presets and MIDI maps refer to them): never change one.

namespace params
{
constexpr int numLayers = 4;
constexpr int numModulationTargets = 107;
constexpr int numPerformanceParameters = 14;
constexpr int totalParameterCount = 485;

inline constexpr const char* orbitModeNames[]    = { "ROUND", "ONE SHOT", "TRIGGER", "ONSET", "NEW NOTE" };
inline constexpr const char* orbitRateNames[]    = { "4BAR", "2BAR", "1BAR", "1/2D", "1/2", "1/4D", "1/4" };
inline constexpr const char* filterTypeNames[]   = { "FULL", "LOW CUT", "HIGH CUT", "BAND" };
inline constexpr const char* shimmerVoiceNames[] = { "2", "3", "4" };
inline constexpr const char* shimmerPitchNames[] = { "-12", "+7", "+12", "+19", "+24", "+12 +19", "-12 +12" };
inline constexpr const char* freezeModeNames[]   = { "LAYER", "REPLACE" };

// Per-layer IDs, layer 1 first. Layer 1's freeze and drift keep the bare IDs.
inline constexpr const char* layerFreezeIds[numLayers]     = { "freeze", "freeze2", "freeze3", "freeze4" };
inline constexpr const char* layerLevelIds[numLayers]      = { "level1", "level2", "level3", "level4" };
inline constexpr const char* layerDriftIds[numLayers]      = { "drift", "drift2", "drift3", "drift4" };
inline constexpr const char* layerPanIds[numLayers]        = { "pan1", "pan2", "pan3", "pan4" };
inline constexpr const char* layerMuteIds[numLayers]       = { "mute1", "mute2", "mute3", "mute4" };
inline constexpr const char* layerSoloIds[numLayers]       = { "solo1", "solo2", "solo3", "solo4" };
inline constexpr const char* layerFilterTypeIds[numLayers] = { "filtType1", "filtType2", "filtType3", "filtType4" };
inline constexpr const char* layerFilterLowIds[numLayers]  = { "filtLow1", "filtLow2", "filtLow3", "filtLow4" };
inline constexpr const char* layerFilterHighIds[numLayers] = { "filtHigh1", "filtHigh2", "filtHigh3", "filtHigh4" };
inline constexpr const char* layerFilterQIds[numLayers]    = { "filtQ1", "filtQ2", "filtQ3", "filtQ4" };
inline constexpr const char* layerFilterInIds[numLayers]   = { "filtIn1", "filtIn2", "filtIn3", "filtIn4" };
inline constexpr const char* layerFilterOutIds[numLayers]  = { "filtOut1", "filtOut2", "filtOut3", "filtOut4" };

/** Parameters a preset neither stores nor changes: what the musician is performing with. */
inline constexpr const char* performanceParameterIds[numPerformanceParameters] = {
    "freeze", "freeze2", "freeze3", "freeze4", "orbit",
    "mute1", "mute2", "mute3", "mute4",
    "solo1", "solo2", "solo3", "solo4", "orbitPause"
};

/** The modulatable parameters in target order (not host order); entry i is modulation target i. */
inline constexpr const char* modulationTargetIds[numModulationTargets] = {
    "space", "dry", "level1", "level2", "level3", "level4", "drift", "drift2", "drift3", "drift4",
    "loopSnap", "loopDarken", "loopStretch", "reverbShimmer", "reverbWidth",
    "lfo1Rate", "lfo2Rate", "lfo3Rate", "lfo4Rate", "lfo1Depth", "lfo2Depth", "lfo3Depth", "lfo4Depth",
    "env1Rate", "env2Rate", "env3Rate", "env4Rate",
    "pan1", "pan2", "pan3", "pan4",
    "shimmerChorus", "shimmerTimbre", "shimmerStereo", "shimmerOut",
    "tail", "fade", "loopBeats", "loopBeatsAmp", "loopSparkle",
    "reverbDecay", "reverbSize", "reverbDamping", "reverbPreDelay", "reverbLow", "reverbLowXover",
    "delayTime", "delayFeedback", "delayTone", "delayMix", "aquaDepth", "volume",
    "limiterThreshold", "limiterCeiling", "orbitSens", "orbitDelay", "orbitGap",
    "dryReverbMix", "dryDelayMix", "shimmerLowCut", "shimmerHighCut", "shimmerFilter",
    "lfo1Phase", "lfo1Skew", "lfo1Smooth", "lfo1Fade", "lfo2Phase", "lfo2Skew", "lfo2Smooth", "lfo2Fade",
    "lfo3Phase", "lfo3Skew", "lfo3Smooth", "lfo3Fade", "lfo4Phase", "lfo4Skew", "lfo4Smooth", "lfo4Fade",
    "inVolFloor", "inVolAttack", "inVolRelease", "inPitchLow", "inPitchHigh", "inPitchSmooth",
    "filtLow1", "filtHigh1", "filtQ1", "filtLow2", "filtHigh2", "filtQ2",
    "filtLow3", "filtHigh3", "filtQ3", "filtLow4", "filtHigh4", "filtQ4",
    "shimmerPitch", "shimmerVoices", "orbitRate",
    "lfo1Division", "lfo2Division", "lfo3Division", "lfo4Division",
    "env1Division", "env2Division", "env3Division", "env4Division"
};

/** Display names of the modulation targets, parallel to modulationTargetIds. */
inline constexpr const char* modulationTargetNames[numModulationTargets] = {
    "Reverb Mix", "Dry", "Level 1", "Level 2", "Level 3", "Level 4", "Drift 1", "Drift 2", "Drift 3", "Drift 4",
    "Snap", "Darken", "Stretch", "Reverb Shimmer", "Reverb Width",
    "LFO1 Rate", "LFO2 Rate", "LFO3 Rate", "LFO4 Rate", "LFO1 Depth", "LFO2 Depth", "LFO3 Depth", "LFO4 Depth",
    "ENV1 Rate", "ENV2 Rate", "ENV3 Rate", "ENV4 Rate",
    "Pan 1", "Pan 2", "Pan 3", "Pan 4",
    "Shimmer Chorus", "Shimmer Chorus Timbre", "Shimmer Stereo", "Shimmer Out",
    "Tail", "Fade", "Beats", "Beats Amp", "Sparkle",
    "Reverb Decay", "Reverb Size", "Reverb Damping", "Reverb Pre-Delay", "Reverb Low Decay", "Reverb Low Crossover",
    "Delay Time", "Delay Feedback", "Delay Tone", "Delay Mix", "Aqua Depth", "Volume",
    "Limiter Threshold", "Limiter Ceiling", "Orbit Sens", "Orbit Delay", "Orbit Gap",
    "Dry Reverb Mix", "Dry Delay Mix", "Shimmer Low Cut", "Shimmer High Cut", "Shimmer Chorus Filter",
    "LFO1 Phase", "LFO1 Skew", "LFO1 Smooth", "LFO1 Fade", "LFO2 Phase", "LFO2 Skew", "LFO2 Smooth", "LFO2 Fade",
    "LFO3 Phase", "LFO3 Skew", "LFO3 Smooth", "LFO3 Fade", "LFO4 Phase", "LFO4 Skew", "LFO4 Smooth", "LFO4 Fade",
    "Input Vol Floor", "Input Vol Attack", "Input Vol Release", "Input Pitch Low", "Input Pitch High", "Input Pitch Smooth",
    "Filter 1 Low", "Filter 1 High", "Filter 1 Q", "Filter 2 Low", "Filter 2 High", "Filter 2 Q",
    "Filter 3 Low", "Filter 3 High", "Filter 3 Q", "Filter 4 Low", "Filter 4 High", "Filter 4 Q",
    "Shimmer Pitch", "Shimmer Voices", "Orbit Rate",
    "LFO1 Division", "LFO2 Division", "LFO3 Division", "LFO4 Division",
    "ENV1 Division", "ENV2 Division", "ENV3 Division", "ENV4 Division"
};
} // namespace params
