#pragma once

#include "params/ParameterTable.h"

#include <array>
#include <string_view>

// The parameters the audio thread reads in every block: the rows of the parameter table that it reads raw,
// through the modulation engine, or both, and how a preset morph moves them. Everything the engine addresses
// them by is derived from the table at compile time:
//   - the raw index (rawparams): the place of its cached raw-value pointer among the rows read raw;
//   - the modulation slot (targetslot): the place among the rows read modulated;
//   - the modulation target: its index in params::modulationTargetIds (the engine's target order);
//   - the morph field (morphfield): the place among the rows a morph blends.
// In each, the per-layer groups come first (group by group in LayerGroup order, layer 1 first), then the other
// parameters in host order, so that a parameter appended to the table takes the next place in each. None of
// these places is stored anywhere: they may change whenever the table grows.

namespace params::engine
{
using params::Morph;

struct Row
{
    const char* id;
    bool raw;         // its raw value is cached and read every block
    bool modulated;   // the snapshot reads it through the modulation engine (it is a modulation target)
    Morph morph;
};

/** The per-layer groups, in rawparams::LayerGroup order. */
inline constexpr const char* const* layerGroupIds[] = {
    layerFreezeIds, layerDriftIds, layerLevelIds, layerPanIds, layerMuteIds, layerSoloIds,
    layerFilterTypeIds, layerFilterLowIds, layerFilterHighIds, layerFilterQIds, layerFilterInIds, layerFilterOutIds,
};

constexpr int numLayerGroups = (int) std::size (layerGroupIds);

constexpr bool isLayerGroupId (std::string_view id)
{
    for (const auto* ids : layerGroupIds)
        for (int layer = 0; layer < numLayers; ++layer)
            if (id == ids[layer])
                return true;

    return false;
}

constexpr bool isRead (const Parameter& p) { return p.raw || p.modulated; }

constexpr int numRows = numLayerGroups * numLayers
    + params::countRows ([] (const Parameter& p) { return isRead (p) && ! isLayerGroupId (p.id); });

constexpr Row rowFor (const Parameter& p) { return { p.id, p.raw, p.modulated, p.morph }; }

/** Every row: the per-layer groups (group g, layer i at numLayers * g + i), then the others in host order. */
constexpr std::array<Row, numRows> makeRows()
{
    std::array<Row, numRows> all {};
    std::size_t n = 0;

    for (const auto* ids : layerGroupIds)
        for (int layer = 0; layer < numLayers; ++layer)
            all[n++] = rowOf (ids[layer]) >= 0 ? rowFor (table[rowOf (ids[layer])]) : Row { ids[layer], false, false, Morph::none };

    for (const auto& p : table)
        if (isRead (p) && ! isLayerGroupId (p.id))
            all[n++] = rowFor (p);

    return all;
}

inline constexpr auto rows = makeRows();

constexpr int countRows (bool Row::*flag)
{
    int n = 0;

    for (const auto& row : rows)
        n += (row.*flag) ? 1 : 0;

    return n;
}

constexpr int countMorphRows()
{
    int n = 0;

    for (const auto& row : rows)
        n += row.morph != Morph::none ? 1 : 0;

    return n;
}

/** The place of a parameter among the rows that have the flag, in row order; -1 when it has none. */
constexpr int placeOf (std::string_view id, bool Row::*flag)
{
    int place = 0;

    for (const auto& row : rows)
    {
        if (! (row.*flag))
            continue;

        if (id == row.id)
            return place;

        ++place;
    }

    return -1;
}

constexpr int morphPlaceOf (std::string_view id)
{
    int place = 0;

    for (const auto& row : rows)
    {
        if (row.morph == Morph::none)
            continue;

        if (id == row.id)
            return place;

        ++place;
    }

    return -1;
}

/** The row that has the flag at a place (see placeOf). */
constexpr const Row& rowAt (int place, bool Row::*flag)
{
    for (const auto& row : rows)
        if ((row.*flag) && place-- == 0)
            return row;

    return rows[0];
}

/** A parameter's index among the modulation targets, -1 when it is none. */
constexpr int targetIndexOf (std::string_view id)
{
    const int row = rowOf (id);
    return row >= 0 ? table[row].targetIndex : -1;
}

/** The four layers of every group are parameters of the table, read raw, and read and morphed alike. */
constexpr bool layerGroupsAreRawAndAlike()
{
    for (const auto* ids : layerGroupIds)
    {
        for (int layer = 0; layer < numLayers; ++layer)
        {
            const int row = rowOf (ids[layer]), first = rowOf (ids[0]);

            if (row < 0 || ! table[row].raw || table[row].modulated != table[first].modulated
                || table[row].morph != table[first].morph)
                return false;
        }
    }

    return true;
}

static_assert (layerGroupsAreRawAndAlike(), "a raw index of a layer group is numLayers * group + layer");
} // namespace params::engine

//==============================================================================
/** Indices of the parameters whose raw values the audio thread reads in every block through cached pointers. */
namespace rawparams
{
enum LayerGroup
{
    freeze, drift, level, pan, mute, solo, filterType, filterLow, filterHigh, filterQ, filterIn, filterOut,
    numLayerGroups
};

static_assert (numLayerGroups == params::engine::numLayerGroups);

constexpr int layerIndex (LayerGroup group, int layer) noexcept { return params::numLayers * (int) group + layer; }

constexpr int indexOf (std::string_view id) { return params::engine::placeOf (id, &params::engine::Row::raw); }

inline constexpr int count = params::engine::countRows (&params::engine::Row::raw);

enum Single : int
{
    freezeMode = indexOf ("freezeMode"), tail = indexOf ("tail"), fade = indexOf ("fade"), space = indexOf ("space"),
    dry = indexOf ("dry"), loopBeats = indexOf ("loopBeats"), loopBeatsAmp = indexOf ("loopBeatsAmp"),
    loopSparkle = indexOf ("loopSparkle"), loopSnap = indexOf ("loopSnap"), loopDarken = indexOf ("loopDarken"),
    loopStretch = indexOf ("loopStretch"), reverbOn = indexOf ("reverbOn"), reverbDecay = indexOf ("reverbDecay"),
    reverbSize = indexOf ("reverbSize"), reverbDamping = indexOf ("reverbDamping"),
    reverbPreDelay = indexOf ("reverbPreDelay"), reverbWidth = indexOf ("reverbWidth"),
    reverbShimmer = indexOf ("reverbShimmer"), delayOn = indexOf ("delayOn"), delayTime = indexOf ("delayTime"),
    delayFeedback = indexOf ("delayFeedback"), delayTone = indexOf ("delayTone"), delayMix = indexOf ("delayMix"),
    aquaOn = indexOf ("aquaOn"), aquaDepth = indexOf ("aquaDepth"), volume = indexOf ("volume"),
    limiterOn = indexOf ("limiterOn"), limiterThreshold = indexOf ("limiterThreshold"),
    limiterCeiling = indexOf ("limiterCeiling"), orbit = indexOf ("orbit"), orbitMode = indexOf ("orbitMode"),
    orbitRate = indexOf ("orbitRate"), orbitSens = indexOf ("orbitSens"), orbitDelay = indexOf ("orbitDelay"),
    orbitGap = indexOf ("orbitGap"), orbitPause = indexOf ("orbitPause"), dryReverbMix = indexOf ("dryReverbMix"),
    dryDelayMix = indexOf ("dryDelayMix"), reverbLow = indexOf ("reverbLow"),
    reverbLowXover = indexOf ("reverbLowXover"), shimmerPitch = indexOf ("shimmerPitch"),
    shimmerVoices = indexOf ("shimmerVoices"), shimmerLowCut = indexOf ("shimmerLowCut"),
    shimmerHighCut = indexOf ("shimmerHighCut"), shimmerFilter = indexOf ("shimmerFilter")
};

static_assert (freezeMode == params::numLayers * numLayerGroups, "the single parameters follow the layer groups");

/** The parameter ID behind a raw index. */
constexpr const char* idOf (int index) noexcept { return params::engine::rowAt (index, &params::engine::Row::raw).id; }
} // namespace rawparams

//==============================================================================
/** The parameters the snapshot reads modulated, as modulation slots. */
namespace targetslot
{
constexpr int indexOf (std::string_view id) { return params::engine::placeOf (id, &params::engine::Row::modulated); }

enum Slot : int
{
    drift1 = indexOf ("drift"), drift2 = indexOf ("drift2"), drift3 = indexOf ("drift3"), drift4 = indexOf ("drift4"),
    level1 = indexOf ("level1"), level2 = indexOf ("level2"), level3 = indexOf ("level3"), level4 = indexOf ("level4"),
    pan1 = indexOf ("pan1"), pan2 = indexOf ("pan2"), pan3 = indexOf ("pan3"), pan4 = indexOf ("pan4"),
    filtLow1 = indexOf ("filtLow1"), filtLow2 = indexOf ("filtLow2"), filtLow3 = indexOf ("filtLow3"),
    filtLow4 = indexOf ("filtLow4"), filtHigh1 = indexOf ("filtHigh1"), filtHigh2 = indexOf ("filtHigh2"),
    filtHigh3 = indexOf ("filtHigh3"), filtHigh4 = indexOf ("filtHigh4"), filtQ1 = indexOf ("filtQ1"),
    filtQ2 = indexOf ("filtQ2"), filtQ3 = indexOf ("filtQ3"), filtQ4 = indexOf ("filtQ4"),
    tail = indexOf ("tail"), fade = indexOf ("fade"), space = indexOf ("space"), dry = indexOf ("dry"),
    loopBeats = indexOf ("loopBeats"), loopBeatsAmp = indexOf ("loopBeatsAmp"), loopSparkle = indexOf ("loopSparkle"),
    loopSnap = indexOf ("loopSnap"), loopDarken = indexOf ("loopDarken"), loopStretch = indexOf ("loopStretch"),
    reverbDecay = indexOf ("reverbDecay"), reverbSize = indexOf ("reverbSize"),
    reverbDamping = indexOf ("reverbDamping"), reverbPreDelay = indexOf ("reverbPreDelay"),
    reverbWidth = indexOf ("reverbWidth"), reverbShimmer = indexOf ("reverbShimmer"),
    delayTime = indexOf ("delayTime"), delayFeedback = indexOf ("delayFeedback"), delayTone = indexOf ("delayTone"),
    delayMix = indexOf ("delayMix"), aquaDepth = indexOf ("aquaDepth"), volume = indexOf ("volume"),
    limiterThreshold = indexOf ("limiterThreshold"), limiterCeiling = indexOf ("limiterCeiling"),
    orbitRate = indexOf ("orbitRate"), orbitSens = indexOf ("orbitSens"), orbitDelay = indexOf ("orbitDelay"),
    orbitGap = indexOf ("orbitGap"), dryReverbMix = indexOf ("dryReverbMix"), dryDelayMix = indexOf ("dryDelayMix"),
    reverbLow = indexOf ("reverbLow"), reverbLowXover = indexOf ("reverbLowXover"),
    shimmerPitch = indexOf ("shimmerPitch"), shimmerVoices = indexOf ("shimmerVoices"),
    shimmerLowCut = indexOf ("shimmerLowCut"), shimmerHighCut = indexOf ("shimmerHighCut"),
    shimmerFilter = indexOf ("shimmerFilter"), shimmerStereo = indexOf ("shimmerStereo"),
    shimmerOut = indexOf ("shimmerOut"), shimmerChorus = indexOf ("shimmerChorus"),
    shimmerTimbre = indexOf ("shimmerTimbre"),
    count = params::engine::countRows (&params::engine::Row::modulated)
};

static_assert (drift4 == drift1 + 3 && level4 == level1 + 3 && pan4 == pan1 + 3 && filtQ4 == filtQ1 + 3,
               "a layer group's slots follow each other, layer 1 first");

/** The parameter ID of a slot. */
constexpr const char* idOf (int slot) noexcept
{
    return params::engine::rowAt (slot, &params::engine::Row::modulated).id;
}

constexpr std::array<int, count> makeTargets()
{
    std::array<int, count> targets {};

    for (int slot = 0; slot < count; ++slot)
        targets[(size_t) slot] = params::engine::targetIndexOf (idOf (slot));

    return targets;
}

/** Each slot's modulation target (its index in params::modulationTargetIds). */
inline constexpr auto targets = makeTargets();
} // namespace targetslot

//==============================================================================
/** The fields of a preset morph's snapshot, in table order. */
namespace morphfield
{
constexpr int indexOf (std::string_view id) { return params::engine::morphPlaceOf (id); }

inline constexpr int count = params::engine::countMorphRows();
inline constexpr int drift1 = indexOf ("drift"), level1 = indexOf ("level1"), pan1 = indexOf ("pan1");
inline constexpr int filtLow1 = indexOf ("filtLow1"), filtHigh1 = indexOf ("filtHigh1"), filtQ1 = indexOf ("filtQ1");
inline constexpr int tail = indexOf ("tail"), dry = indexOf ("dry"), loopBeats = indexOf ("loopBeats");
inline constexpr int loopBeatsAmp = indexOf ("loopBeatsAmp"), loopSparkle = indexOf ("loopSparkle");
inline constexpr int loopSnap = indexOf ("loopSnap"), loopDarken = indexOf ("loopDarken");
inline constexpr int loopStretch = indexOf ("loopStretch"), volume = indexOf ("volume");
inline constexpr int limiterThreshold = indexOf ("limiterThreshold"), limiterCeiling = indexOf ("limiterCeiling");

constexpr std::array<params::engine::Morph, count> makeRules()
{
    std::array<params::engine::Morph, count> rules {};
    int n = 0;

    for (const auto& row : params::engine::rows)
        if (row.morph != params::engine::Morph::none)
            rules[(size_t) n++] = row.morph;

    return rules;
}

/** How each field glides. */
inline constexpr auto rules = makeRules();

static_assert (level1 == drift1 + params::numLayers && pan1 == level1 + params::numLayers,
               "a layer group's fields follow each other, layer 1 first");
} // namespace morphfield
