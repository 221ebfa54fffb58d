#pragma once

#include "params/ParameterIds.h"

// Indices of the parameters the audio thread reads in every block through cached raw-value pointers.
// 0-47 are twelve per-layer groups of four (group g, layer i at 4g + i); 48-92 are single parameters.

namespace rawparams
{
enum LayerGroup
{
    freeze, drift, level, pan, mute, solo, filterType, filterLow, filterHigh, filterQ, filterIn, filterOut,
    numLayerGroups
};

/** The IDs of each per-layer group, in group order. */
inline constexpr const char* const* layerGroupIds[numLayerGroups] = {
    params::layerFreezeIds, params::layerDriftIds, params::layerLevelIds, params::layerPanIds,
    params::layerMuteIds, params::layerSoloIds, params::layerFilterTypeIds, params::layerFilterLowIds,
    params::layerFilterHighIds, params::layerFilterQIds, params::layerFilterInIds, params::layerFilterOutIds
};

constexpr int layerIndex (LayerGroup group, int layer) noexcept { return 4 * (int) group + layer; }

enum Single
{
    freezeMode = 4 * numLayerGroups,
    tail, fade, space, dry, loopBeats, loopBeatsAmp, loopSparkle, loopSnap, loopDarken, loopStretch,
    reverbOn, reverbDecay, reverbSize, reverbDamping, reverbPreDelay, reverbWidth, reverbShimmer,
    delayOn, delayTime, delayFeedback, delayTone, delayMix, aquaOn, aquaDepth,
    volume, limiterOn, limiterThreshold, limiterCeiling,
    orbit, orbitMode, orbitRate, orbitSens, orbitDelay, orbitGap, orbitPause,
    dryReverbMix, dryDelayMix, reverbLow, reverbLowXover,
    shimmerPitch, shimmerVoices, shimmerLowCut, shimmerHighCut, shimmerFilter,
    count
};

/** IDs of the single parameters, from freezeMode on, in index order. */
inline constexpr const char* singleIds[count - freezeMode] = {
    "freezeMode", "tail", "fade", "space", "dry", "loopBeats", "loopBeatsAmp", "loopSparkle", "loopSnap",
    "loopDarken", "loopStretch", "reverbOn", "reverbDecay", "reverbSize", "reverbDamping", "reverbPreDelay",
    "reverbWidth", "reverbShimmer", "delayOn", "delayTime", "delayFeedback", "delayTone", "delayMix", "aquaOn",
    "aquaDepth", "volume", "limiterOn", "limiterThreshold", "limiterCeiling", "orbit", "orbitMode", "orbitRate",
    "orbitSens", "orbitDelay", "orbitGap", "orbitPause", "dryReverbMix", "dryDelayMix", "reverbLow",
    "reverbLowXover", "shimmerPitch", "shimmerVoices", "shimmerLowCut", "shimmerHighCut", "shimmerFilter"
};

static_assert (count == 93, "the audio thread caches 93 raw values");

/** The parameter ID behind a raw index. */
inline const char* idOf (int index) noexcept
{
    return index < freezeMode ? layerGroupIds[index / 4][index % 4] : singleIds[index - freezeMode];
}
} // namespace rawparams
