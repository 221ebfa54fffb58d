#pragma once

#include "params/ParameterIds.h"

#include <array>
#include <string_view>

// The parameters the audio thread reads in every block, each described once: how the block reads it (its raw
// value, through the modulation engine, or both) and how a preset morph moves it. Everything the engine
// addresses them by is derived from this table at compile time:
//   - the raw index (rawparams): the place of its cached raw-value pointer, in table order;
//   - the modulation slot (targetslot): the place among the parameters read modulated, in table order;
//   - the modulation target: its index in params::modulationTargetIds (the engine's target order);
//   - the morph field (morphfield): the place among the parameters a morph blends, in table order.
// The host's parameter order and the IDs are the layout's and never change; this table only reads them.

namespace params::engine
{
/** How a preset morph moves a parameter: not at all (it jumps), along a line, or geometrically (frequencies
    and Q, so that equal ratios take equal time). */
enum class Morph { none, linear, geometric };

struct Row
{
    const char* id;
    bool raw;         // its raw value is cached and read every block
    bool modulated;   // the snapshot reads it through the modulation engine (it is a modulation target)
    Morph morph;
};

/** A group of four per-layer parameters: one row for each layer, layer 1 first. */
struct LayerGroupRow
{
    const char* const* ids;
    bool raw;
    bool modulated;
    Morph morph;
};

inline constexpr LayerGroupRow layerGroups[] = {
    { layerFreezeIds,     true, false, Morph::none },
    { layerDriftIds,      true, true,  Morph::linear },
    { layerLevelIds,      true, true,  Morph::linear },
    { layerPanIds,        true, true,  Morph::linear },
    { layerMuteIds,       true, false, Morph::none },
    { layerSoloIds,       true, false, Morph::none },
    { layerFilterTypeIds, true, false, Morph::none },
    { layerFilterLowIds,  true, true,  Morph::geometric },
    { layerFilterHighIds, true, true,  Morph::geometric },
    { layerFilterQIds,    true, true,  Morph::geometric },
    { layerFilterInIds,   true, false, Morph::none },
    { layerFilterOutIds,  true, false, Morph::none },
};

inline constexpr Row singles[] = {
    { "freezeMode",       true,  false, Morph::none },
    { "tail",             true,  true,  Morph::linear },
    { "fade",             true,  true,  Morph::none },
    { "space",            true,  true,  Morph::none },
    { "dry",              true,  true,  Morph::linear },
    { "loopBeats",        true,  true,  Morph::linear },
    { "loopBeatsAmp",     true,  true,  Morph::linear },
    { "loopSparkle",      true,  true,  Morph::linear },
    { "loopSnap",         true,  true,  Morph::linear },
    { "loopDarken",       true,  true,  Morph::linear },
    { "loopStretch",      true,  true,  Morph::linear },
    { "reverbOn",         true,  false, Morph::none },
    { "reverbDecay",      true,  true,  Morph::none },
    { "reverbSize",       true,  true,  Morph::none },
    { "reverbDamping",    true,  true,  Morph::none },
    { "reverbPreDelay",   true,  true,  Morph::none },
    { "reverbWidth",      true,  true,  Morph::none },
    { "reverbShimmer",    true,  true,  Morph::none },
    { "delayOn",          true,  false, Morph::none },
    { "delayTime",        true,  true,  Morph::none },
    { "delayFeedback",    true,  true,  Morph::none },
    { "delayTone",        true,  true,  Morph::none },
    { "delayMix",         true,  true,  Morph::none },
    { "aquaOn",           true,  false, Morph::none },
    { "aquaDepth",        true,  true,  Morph::none },
    { "volume",           true,  true,  Morph::linear },
    { "limiterOn",        true,  false, Morph::none },
    { "limiterThreshold", true,  true,  Morph::linear },
    { "limiterCeiling",   true,  true,  Morph::linear },
    { "orbit",            true,  false, Morph::none },
    { "orbitMode",        true,  false, Morph::none },
    { "orbitRate",        true,  true,  Morph::none },
    { "orbitSens",        true,  true,  Morph::none },
    { "orbitDelay",       true,  true,  Morph::none },
    { "orbitGap",         true,  true,  Morph::none },
    { "orbitPause",       true,  false, Morph::none },
    { "dryReverbMix",     true,  true,  Morph::none },
    { "dryDelayMix",      true,  true,  Morph::none },
    { "reverbLow",        true,  true,  Morph::none },
    { "reverbLowXover",   true,  true,  Morph::none },
    { "shimmerPitch",     true,  true,  Morph::none },
    { "shimmerVoices",    true,  true,  Morph::none },
    { "shimmerLowCut",    true,  true,  Morph::none },
    { "shimmerHighCut",   true,  true,  Morph::none },
    { "shimmerFilter",    true,  true,  Morph::none },
    { "shimmerStereo",    false, true,  Morph::none },
    { "shimmerOut",       false, true,  Morph::none },
    { "shimmerChorus",    false, true,  Morph::none },
    { "shimmerTimbre",    false, true,  Morph::none },
};

constexpr int numLayerGroups = (int) std::size (layerGroups);
constexpr int numRows = numLayerGroups * numLayers + (int) std::size (singles);

/** Every row: the per-layer groups (group g, layer i at numLayers * g + i), then the single parameters. */
constexpr std::array<Row, numRows> makeRows()
{
    std::array<Row, numRows> all {};
    int n = 0;

    for (const auto& group : layerGroups)
        for (int layer = 0; layer < numLayers; ++layer)
            all[(size_t) n++] = { group.ids[layer], group.raw, group.modulated, group.morph };

    for (const auto& row : singles)
        all[(size_t) n++] = row;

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

/** The place of a parameter among the rows that have the flag, in table order; -1 when it has none. */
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
    for (int i = 0; i < numModulationTargets; ++i)
        if (id == modulationTargetIds[i])
            return i;

    return -1;
}

constexpr bool rawRowsComeFirst()
{
    bool seenOther = false;

    for (const auto& row : rows)
    {
        if (row.raw && seenOther)
            return false;

        seenOther = seenOther || ! row.raw;
    }

    return true;
}

constexpr bool everyModulatedRowIsATarget()
{
    for (const auto& row : rows)
        if (row.modulated && targetIndexOf (row.id) < 0)
            return false;

    return true;
}

static_assert (rawRowsComeFirst(), "a raw index is a row's place in the table");
static_assert (everyModulatedRowIsATarget(), "a parameter read modulated must be a modulation target");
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
static_assert (count == 93, "the audio thread caches 93 raw values");

/** The parameter ID behind a raw index. */
constexpr const char* idOf (int index) noexcept { return params::engine::rows[(size_t) index].id; }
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

static_assert (count == 65, "the snapshot reads 65 parameters modulated");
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

static_assert (count == 35, "a preset morph blends 35 values");
static_assert (level1 == drift1 + params::numLayers && pan1 == level1 + params::numLayers,
               "a layer group's fields follow each other, layer 1 first");
} // namespace morphfield
