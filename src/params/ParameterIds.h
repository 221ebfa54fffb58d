#pragma once

// The constant tables through which the whole plug-in addresses its parameters: the per-layer IDs and the
// choices' texts. Parameter IDs are persistent (host automation, states, presets and MIDI maps refer to them):
// never change one. The parameters themselves, and the tables made from them (modulation targets, performance
// parameters, counts), are in ParameterTable.h.

namespace params
{
constexpr int numLayers = 4;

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
} // namespace params
