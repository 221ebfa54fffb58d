#pragma once

#include "params/ModulatorTables.h"
#include "params/ParameterIds.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

// Every host-visible parameter, each described once: its ID, name, range, default and value text, whether MIDI
// learn can bind it, whether it is a modulation target, how the audio thread reads it, whether it belongs to
// the performance, and the layout it came in with. The layout, the modulation targets and their companions,
// MIDI learn's entries, the engine's rows (EngineParameters.h) and the defaults an older state or preset gets
// are all made from this table.
//
// Three orders are persistent and none may change:
//   - the host order, the order of the rows: hosts list the parameters in it and automation follows positions
//     in some hosts. A new parameter is appended at the end, never inserted.
//   - the modulation target index (.target): states and the editor's matrix address targets by it. A new
//     target takes the next free index.
//   - the MIDI learn entry (.learn): the order in which entries that share a controller act. A new learnable
//     parameter takes the next free entry (at most 128 entries).
// Each target has three companions ("modEnd_", "modRangeStart_" and "modRangeEnd_" + its ID). The first
// targets' companions stand where a row places them (.followedBy); those of a target that no row places
// follow right after the target's own row, so that a new target appends its companions with itself.
// The checks at the end of this file refuse, at compile time, a table that breaks any of this.

namespace params
{
enum class Kind { number, toggle, choice };

/** How a range's skew is given: as the factor, as the value at mid travel, or as mid travel at the geometric
    mean of the bounds (taken in single precision). */
enum class Skew { factor, centre, geometricCentre };

struct Range
{
    float start = 0.0f, end = 1.0f, interval = 0.0f;
    Skew skewKind = Skew::factor;
    float skew = 1.0f; // the factor, or with Skew::centre the value at mid travel
};

constexpr Range linear (float start, float end, float interval) { return { start, end, interval, Skew::factor, 1.0f }; }
constexpr Range skewed (float start, float end, float interval, float skew) { return { start, end, interval, Skew::factor, skew }; }
constexpr Range centred (float start, float end, float interval, float centre) { return { start, end, interval, Skew::centre, centre }; }
constexpr Range geometric (float start, float end, float interval) { return { start, end, interval, Skew::geometricCentre, 1.0f }; }

/** A float parameter's value text (the functions are ParameterValueTexts' and ModulationParameters'). */
enum class TextKind
{
    plain,        // the framework's own: the value with the step's decimals
    decibels,     // "-inf dB" at or below -59.95, else "-12.0 dB"
    percent,      // the value with `decimals` and " %"
    unit,         // the value with `decimals`, a blank and `unit`, which is also the label
    seconds,      // "20 ms" below 1 s, else "1.50 s"
    frequency,    // "89 Hz", "4.47 kHz", "20.0 kHz"; typed text with a "k" reads as kHz
    pan,          // "C", "L50", "R100"
    multiplier,   // "x1.00"
    filterQ,      // two decimals, no label
    fraction,     // a 0-1 value as a whole percent: "50 %"
    rate,         // "1.00 Hz", "12.5 Hz"
    fadeTime,     // "250 ms", "2.50 s"
    level,        // "-60.0 dB"
    milliseconds, // "9.5 ms", "250 ms", "1.50 s"
    note,         // a whole MIDI note number
    twoDecimals,  // "0.25", no label
};

struct Text
{
    TextKind kind = TextKind::plain;
    const char* unit = "";
    int decimals = 0;
};

namespace texts
{
    inline constexpr Text plain {}, decibels { TextKind::decibels }, percent { TextKind::percent, "", 0 },
                          seconds { TextKind::seconds }, frequency { TextKind::frequency }, pan { TextKind::pan },
                          multiplier { TextKind::multiplier }, filterQ { TextKind::filterQ },
                          fraction { TextKind::fraction }, rate { TextKind::rate }, fadeTime { TextKind::fadeTime },
                          level { TextKind::level }, milliseconds { TextKind::milliseconds }, note { TextKind::note },
                          twoDecimals { TextKind::twoDecimals };

    constexpr Text unit (const char* unit, int decimals) { return { TextKind::unit, unit, decimals }; }
} // namespace texts

/** How a preset morph moves a parameter the audio thread reads: not at all (it jumps), along a line, or
    geometrically (frequencies and Q, so that equal ratios take equal time). */
enum class Morph { none, linear, geometric };

/** The layout a parameter came in with. A state or preset written before it lacks it; loading one gives the
    parameter its default unless the state migrations of its layout say otherwise (the dry mixes take the
    values they split from). A new layout is appended here. */
enum class Since { firstLayout, dryMixes, reverbLowDecay, shimmer, macro };

/** The three companion parameters of every modulation target, in the order they stand beside each other. */
enum Companion : int { modEnd, rangeStart, rangeEnd, numCompanions };

struct CompanionParameter
{
    const char* idPrefix;
    const char* nameSuffix;
    float defaultValue; // on 0 .. 1, continuous, two-decimal text
};

inline constexpr CompanionParameter companionParameters[numCompanions] = {
    { "modEnd_", " Mod Range", 1.0f },          // the far end of the target's modulation window
    { "modRangeStart_", " Range Start", 0.0f }, // how far a range source may move the window's start
    { "modRangeEnd_", " Range End", 1.0f },     // and its end
};

/** A run of companions that a row places after itself: the "modEnd_" of targets first..last, or their
    "modRangeStart_" and "modRangeEnd_" pairwise. */
struct CompanionRun
{
    enum Kind { none, modEnds, modRanges };

    Kind kind = none;
    int firstTarget = 0, lastTarget = -1;
};

constexpr CompanionRun modEnds (int firstTarget, int lastTarget) { return { CompanionRun::modEnds, firstTarget, lastTarget }; }
constexpr CompanionRun modRanges (int firstTarget, int lastTarget) { return { CompanionRun::modRanges, firstTarget, lastTarget }; }

/** One host-visible parameter. Made by number, toggle or choice and completed by the calls below. */
struct Parameter
{
    const char* id = "";
    const char* name = ""; // also the name of its modulation target
    Kind kind = Kind::number;
    Range range {};
    float defaultValue = 0.0f; // in its own units: a choice's index, 0 or 1 for a switch
    const char* const* choices = nullptr;
    int numChoices = 0;
    Text text {};

    int learnEntry = -1;    // its MIDI learn entry; -1: not learnable (switches learn as switches)
    int targetIndex = -1;   // its modulation target index; -1: no target
    bool raw = false;       // the audio thread caches its raw value and reads it every block
    bool modulated = false; // the block's snapshot reads it through the modulation engine
    Morph morph = Morph::none;
    bool performance = false; // a preset neither stores nor changes it
    Since since = Since::firstLayout;
    std::array<CompanionRun, 2> runs {};

    constexpr Parameter learn (int entry) const       { auto p = *this; p.learnEntry = entry; return p; }
    constexpr Parameter target (int index) const      { auto p = *this; p.targetIndex = index; return p; }
    constexpr Parameter readRaw() const               { auto p = *this; p.raw = true; return p; }
    constexpr Parameter readModulated() const         { auto p = *this; p.modulated = true; return p; }
    constexpr Parameter morphs (Morph how) const      { auto p = *this; p.morph = how; return p; }
    constexpr Parameter forPerformance() const        { auto p = *this; p.performance = true; return p; }
    constexpr Parameter cameIn (Since layout) const   { auto p = *this; p.since = layout; return p; }

    constexpr Parameter followedBy (CompanionRun first, CompanionRun second = {}) const
    {
        auto p = *this;
        p.runs = { first, second };
        return p;
    }
};

constexpr Parameter number (const char* id, const char* name, Range range, float defaultValue, Text text = {})
{
    Parameter p;
    p.id = id;
    p.name = name;
    p.range = range;
    p.defaultValue = defaultValue;
    p.text = text;
    return p;
}

constexpr Parameter toggle (const char* id, const char* name, bool on)
{
    Parameter p;
    p.id = id;
    p.name = name;
    p.kind = Kind::toggle;
    p.range = linear (0.0f, 1.0f, 1.0f);
    p.defaultValue = on ? 1.0f : 0.0f;
    return p;
}

template <std::size_t count>
constexpr Parameter choice (const char* id, const char* name, const char* const (&names)[count], int defaultIndex)
{
    Parameter p;
    p.id = id;
    p.name = name;
    p.kind = Kind::choice;
    p.range = linear (0.0f, (float) count - 1.0f, 1.0f);
    p.defaultValue = (float) defaultIndex;
    p.choices = names;
    p.numChoices = (int) count;
    return p;
}

namespace ranges
{
    // The dB controls (levels, tail, dry, volume) put -12 dB at the middle of their travel.
    inline constexpr Range decibels = centred (-60.0f, 6.0f, 0.1f, -12.0f);
    inline constexpr Range percent = linear (0.0f, 100.0f, 0.1f);
    inline constexpr Range unit = linear (0.0f, 1.0f, 0.001f);
    inline constexpr Range pan = linear (-100.0f, 100.0f, 0.1f);
    inline constexpr Range continuousUnit = linear (0.0f, 1.0f, 0.0f);
    // The layer filters' frequency controls centre on the geometric mean of their bounds.
    inline constexpr Range filterLow = geometric (20.0f, 400.0f, 0.1f);
    inline constexpr Range filterHigh = geometric (1000.0f, 20000.0f, 1.0f);
    inline constexpr Range filterQ = centred (0.5f, 10.0f, 0.01f, 2.0f);
    inline constexpr Range lfoRate = centred (0.01f, 50.0f, 0.0f, 2.0f);
    inline constexpr Range lfoFade = skewed (0.0f, 10.0f, 0.0f, 0.4f);
    inline constexpr Range envRate = centred (0.01f, 20.0f, 0.0f, 1.0f);
    inline constexpr Range midiNote = linear (12.0f, 108.0f, 1.0f);
} // namespace ranges

constexpr float butterworthQ = 0.70710677f; // 1 / sqrt (2) in single precision

//==============================================================================
/** The parameters in host order. Append new rows at the end. */
inline constexpr Parameter table[] = {
    toggle (layerFreezeIds[0], "Freeze 1", false).learn (24).readRaw().forPerformance(),
    toggle (layerFreezeIds[1], "Freeze 2", false).learn (27).readRaw().forPerformance(),
    toggle (layerFreezeIds[2], "Freeze 3", false).learn (30).readRaw().forPerformance(),
    toggle (layerFreezeIds[3], "Freeze 4", false).learn (33).readRaw().forPerformance(),
    choice ("freezeMode", "Freeze Mode", freezeModeNames, 0).readRaw(),
    number ("tail", "Tail", ranges::decibels, 0.0f, texts::decibels).learn (0).target (35).readRaw().readModulated().morphs (Morph::linear),
    number ("fade", "Fade", centred (0.02f, 10.0f, 0.001f, 1.0f), 1.5f, texts::seconds).learn (1).target (36).readRaw().readModulated(),
    number ("dry", "Dry", ranges::decibels, 0.0f, texts::decibels).learn (3).target (1).readRaw().readModulated().morphs (Morph::linear),

    number (layerDriftIds[0], "Drift 1", ranges::percent, 30.0f, texts::percent).learn (22).target (6).readRaw().readModulated().morphs (Morph::linear),
    number (layerLevelIds[0], "Level 1", ranges::decibels, 0.0f, texts::decibels).learn (23).target (2).readRaw().readModulated().morphs (Morph::linear),
    number (layerDriftIds[1], "Drift 2", ranges::percent, 30.0f, texts::percent).learn (25).target (7).readRaw().readModulated().morphs (Morph::linear),
    number (layerLevelIds[1], "Level 2", ranges::decibels, 0.0f, texts::decibels).learn (26).target (3).readRaw().readModulated().morphs (Morph::linear),
    number (layerDriftIds[2], "Drift 3", ranges::percent, 30.0f, texts::percent).learn (28).target (8).readRaw().readModulated().morphs (Morph::linear),
    number (layerLevelIds[2], "Level 3", ranges::decibels, 0.0f, texts::decibels).learn (29).target (4).readRaw().readModulated().morphs (Morph::linear),
    number (layerDriftIds[3], "Drift 4", ranges::percent, 30.0f, texts::percent).learn (31).target (9).readRaw().readModulated().morphs (Morph::linear),
    number (layerLevelIds[3], "Level 4", ranges::decibels, 0.0f, texts::decibels).learn (32).target (5).readRaw().readModulated().morphs (Morph::linear),

    number ("loopBeats", "Beats", ranges::unit, 0.0f).learn (4).target (37).readRaw().readModulated().morphs (Morph::linear),
    number ("loopBeatsAmp", "Beats Amp", ranges::unit, 1.0f).learn (5).target (38).readRaw().readModulated().morphs (Morph::linear),
    number ("loopSparkle", "Sparkle", ranges::unit, 0.0f).learn (6).target (39).readRaw().readModulated().morphs (Morph::linear),
    number ("loopSnap", "Snap", ranges::unit, 0.0f).learn (7).target (10).readRaw().readModulated().morphs (Morph::linear),
    number ("loopDarken", "Darken", ranges::unit, 0.0f).learn (8).target (11).readRaw().readModulated().morphs (Morph::linear),
    number ("loopStretch", "Stretch", linear (-1.0f, 1.0f, 0.001f), 0.0f).learn (9).target (12).readRaw().readModulated().morphs (Morph::linear),

    toggle ("reverbOn", "Reverb On", true).readRaw(),
    number ("space", "Reverb Mix", ranges::percent, 30.0f, texts::percent).learn (2).target (0).readRaw().readModulated(),
    number ("reverbPreDelay", "Reverb Pre-Delay", linear (0.0f, 200.0f, 0.1f), 20.0f, texts::unit ("ms", 0)).learn (13).target (43).readRaw().readModulated(),
    number ("reverbDecay", "Reverb Decay", skewed (0.2f, 20.0f, 0.01f, 0.42f), 4.0f, texts::unit ("s", 2)).learn (10).target (40).readRaw().readModulated(),
    number ("reverbDamping", "Reverb Damping", ranges::percent, 40.0f, texts::percent).learn (12).target (42).readRaw().readModulated(),
    number ("reverbSize", "Reverb Size", ranges::percent, 50.0f, texts::percent).learn (11).target (41).readRaw().readModulated(),
    number ("reverbWidth", "Reverb Width", ranges::percent, 100.0f, texts::percent).learn (14).target (14).readRaw().readModulated(),
    number ("reverbShimmer", "Reverb Shimmer", ranges::percent, 35.0f, texts::percent).learn (15).target (13).readRaw().readModulated(),

    toggle ("delayOn", "Delay On", false).readRaw(),
    number ("delayTime", "Delay Time", skewed (1.0f, 2000.0f, 0.1f, 0.3f), 350.0f, texts::unit ("ms", 0)).learn (16).target (46).readRaw().readModulated(),
    number ("delayFeedback", "Delay Feedback", ranges::percent, 35.0f, texts::percent).learn (17).target (47).readRaw().readModulated(),
    number ("delayTone", "Delay Tone", ranges::percent, 65.0f, texts::percent).learn (18).target (48).readRaw().readModulated(),
    number ("delayMix", "Delay Mix", ranges::percent, 25.0f, texts::percent).learn (19).target (49).readRaw().readModulated(),

    toggle ("aquaOn", "Aqua On", false).readRaw(),
    number ("aquaDepth", "Aqua Depth", ranges::percent, 50.0f, texts::percent).learn (20).target (50).readRaw().readModulated(),
    number ("volume", "Volume", ranges::decibels, 0.0f, texts::decibels).learn (21).target (51).readRaw().readModulated().morphs (Morph::linear),
    toggle ("limiterOn", "Limiter On", true).readRaw(),

    // The modulators: LFO1-4, ENV1-4, the input followers.
    choice ("lfo1Shape", "LFO1 Shape", fxmod::lfoShapeNames, 0),
    number ("lfo1Rate", "LFO1 Rate", ranges::lfoRate, 1.0f, texts::rate).learn (34).target (15),
    toggle ("lfo1Sync", "LFO1 BPM", false),
    choice ("lfo1Division", "LFO1 Division", fxmod::lfoDivisionNames, fxmod::defaultLfoDivision).learn (36).target (99),
    number ("lfo1Depth", "LFO1 Depth", ranges::continuousUnit, 1.0f, texts::fraction).learn (35).target (19),
    number ("lfo1Phase", "LFO1 Phase", ranges::continuousUnit, 0.0f, texts::twoDecimals).learn (65).target (62),
    number ("lfo1Smooth", "LFO1 Smooth", ranges::continuousUnit, 0.1f, texts::fraction).learn (67).target (64),
    number ("lfo1Skew", "LFO1 Skew", ranges::continuousUnit, 0.5f, texts::twoDecimals).learn (66).target (63),
    number ("lfo1Fade", "LFO1 Fade", ranges::lfoFade, 0.0f, texts::fadeTime).learn (68).target (65),
    choice ("lfo1Trig", "LFO1 Trig", fxmod::lfoTriggerNames, 0),
    toggle ("lfo1Bipolar", "LFO1 Bipolar", false),

    choice ("lfo2Shape", "LFO2 Shape", fxmod::lfoShapeNames, 0),
    number ("lfo2Rate", "LFO2 Rate", ranges::lfoRate, 1.0f, texts::rate).learn (37).target (16),
    toggle ("lfo2Sync", "LFO2 BPM", false),
    choice ("lfo2Division", "LFO2 Division", fxmod::lfoDivisionNames, fxmod::defaultLfoDivision).learn (39).target (100),
    number ("lfo2Depth", "LFO2 Depth", ranges::continuousUnit, 1.0f, texts::fraction).learn (38).target (20),
    number ("lfo2Phase", "LFO2 Phase", ranges::continuousUnit, 0.0f, texts::twoDecimals).learn (69).target (66),
    number ("lfo2Smooth", "LFO2 Smooth", ranges::continuousUnit, 0.1f, texts::fraction).learn (71).target (68),
    number ("lfo2Skew", "LFO2 Skew", ranges::continuousUnit, 0.5f, texts::twoDecimals).learn (70).target (67),
    number ("lfo2Fade", "LFO2 Fade", ranges::lfoFade, 0.0f, texts::fadeTime).learn (72).target (69),
    choice ("lfo2Trig", "LFO2 Trig", fxmod::lfoTriggerNames, 0),
    toggle ("lfo2Bipolar", "LFO2 Bipolar", false),

    choice ("lfo3Shape", "LFO3 Shape", fxmod::lfoShapeNames, 0),
    number ("lfo3Rate", "LFO3 Rate", ranges::lfoRate, 1.0f, texts::rate).learn (40).target (17),
    toggle ("lfo3Sync", "LFO3 BPM", false),
    choice ("lfo3Division", "LFO3 Division", fxmod::lfoDivisionNames, fxmod::defaultLfoDivision).learn (42).target (101),
    number ("lfo3Depth", "LFO3 Depth", ranges::continuousUnit, 1.0f, texts::fraction).learn (41).target (21),
    number ("lfo3Phase", "LFO3 Phase", ranges::continuousUnit, 0.0f, texts::twoDecimals).learn (73).target (70),
    number ("lfo3Smooth", "LFO3 Smooth", ranges::continuousUnit, 0.1f, texts::fraction).learn (75).target (72),
    number ("lfo3Skew", "LFO3 Skew", ranges::continuousUnit, 0.5f, texts::twoDecimals).learn (74).target (71),
    number ("lfo3Fade", "LFO3 Fade", ranges::lfoFade, 0.0f, texts::fadeTime).learn (76).target (73),
    choice ("lfo3Trig", "LFO3 Trig", fxmod::lfoTriggerNames, 0),
    toggle ("lfo3Bipolar", "LFO3 Bipolar", false),

    choice ("lfo4Shape", "LFO4 Shape", fxmod::lfoShapeNames, 0),
    number ("lfo4Rate", "LFO4 Rate", ranges::lfoRate, 1.0f, texts::rate).learn (43).target (18),
    toggle ("lfo4Sync", "LFO4 BPM", false),
    choice ("lfo4Division", "LFO4 Division", fxmod::lfoDivisionNames, fxmod::defaultLfoDivision).learn (45).target (102),
    number ("lfo4Depth", "LFO4 Depth", ranges::continuousUnit, 1.0f, texts::fraction).learn (44).target (22),
    number ("lfo4Phase", "LFO4 Phase", ranges::continuousUnit, 0.0f, texts::twoDecimals).learn (77).target (74),
    number ("lfo4Smooth", "LFO4 Smooth", ranges::continuousUnit, 0.1f, texts::fraction).learn (79).target (76),
    number ("lfo4Skew", "LFO4 Skew", ranges::continuousUnit, 0.5f, texts::twoDecimals).learn (78).target (75),
    number ("lfo4Fade", "LFO4 Fade", ranges::lfoFade, 0.0f, texts::fadeTime).learn (80).target (77),
    choice ("lfo4Trig", "LFO4 Trig", fxmod::lfoTriggerNames, 0),
    toggle ("lfo4Bipolar", "LFO4 Bipolar", false),

    number ("env1Rate", "ENV1 Rate", ranges::envRate, 1.0f, texts::rate).learn (46).target (23),
    toggle ("env1Sync", "ENV1 BPM", false),
    choice ("env1Division", "ENV1 Division", fxmod::envDivisionNames, fxmod::defaultEnvDivision).learn (47).target (103),
    choice ("env1Trig", "ENV1 Trig", fxmod::lfoTriggerNames, 0),
    number ("env2Rate", "ENV2 Rate", ranges::envRate, 1.0f, texts::rate).learn (48).target (24),
    toggle ("env2Sync", "ENV2 BPM", false),
    choice ("env2Division", "ENV2 Division", fxmod::envDivisionNames, fxmod::defaultEnvDivision).learn (49).target (104),
    choice ("env2Trig", "ENV2 Trig", fxmod::lfoTriggerNames, 0),
    number ("env3Rate", "ENV3 Rate", ranges::envRate, 1.0f, texts::rate).learn (50).target (25),
    toggle ("env3Sync", "ENV3 BPM", false),
    choice ("env3Division", "ENV3 Division", fxmod::envDivisionNames, fxmod::defaultEnvDivision).learn (51).target (105),
    choice ("env3Trig", "ENV3 Trig", fxmod::lfoTriggerNames, 0),
    number ("env4Rate", "ENV4 Rate", ranges::envRate, 1.0f, texts::rate).learn (52).target (26),
    toggle ("env4Sync", "ENV4 BPM", false),
    choice ("env4Division", "ENV4 Division", fxmod::envDivisionNames, fxmod::defaultEnvDivision).learn (53).target (106),
    choice ("env4Trig", "ENV4 Trig", fxmod::lfoTriggerNames, 0),

    number ("inVolFloor", "Input Vol Floor", linear (-90.0f, -12.0f, 0.1f), -60.0f, texts::level).learn (81).target (78),
    number ("inVolAttack", "Input Vol Attack", centred (0.1f, 500.0f, 0.0f, 20.0f), 10.0f, texts::milliseconds).learn (82).target (79),
    number ("inVolRelease", "Input Vol Release", centred (5.0f, 5000.0f, 0.0f, 300.0f), 250.0f, texts::milliseconds).learn (83).target (80),
    number ("inPitchLow", "Input Pitch Low", ranges::midiNote, 36.0f, texts::note).learn (84).target (81),
    number ("inPitchHigh", "Input Pitch High", ranges::midiNote, 84.0f, texts::note).learn (85).target (82),
    number ("inPitchSmooth", "Input Pitch Smooth", centred (0.0f, 2000.0f, 0.0f, 100.0f), 50.0f, texts::milliseconds).learn (86).target (83)
        .followedBy (modEnds (0, 26)),

    number (layerPanIds[0], "Pan 1", ranges::pan, 0.0f, texts::pan).learn (54).target (27).readRaw().readModulated().morphs (Morph::linear),
    number (layerPanIds[1], "Pan 2", ranges::pan, 0.0f, texts::pan).learn (55).target (28).readRaw().readModulated().morphs (Morph::linear),
    number (layerPanIds[2], "Pan 3", ranges::pan, 0.0f, texts::pan).learn (56).target (29).readRaw().readModulated().morphs (Morph::linear),
    number (layerPanIds[3], "Pan 4", ranges::pan, 0.0f, texts::pan).learn (57).target (30).readRaw().readModulated().morphs (Morph::linear)
        .followedBy (modEnds (27, 30)),

    toggle ("orbit", "Orbit", false).learn (58).readRaw().forPerformance(),
    choice ("orbitMode", "Orbit Mode", orbitModeNames, 0).readRaw(),
    choice ("orbitRate", "Orbit Rate", orbitRateNames, 2).learn (59).target (98).readRaw().readModulated(),
    number ("limiterThreshold", "Limiter Threshold", linear (-24.0f, 0.0f, 0.1f), 0.0f, texts::unit ("dB", 1)).learn (60).target (52).readRaw().readModulated().morphs (Morph::linear),
    number ("limiterCeiling", "Limiter Ceiling", linear (-12.0f, 0.0f, 0.1f), -0.3f, texts::unit ("dB", 1)).learn (61).target (53).readRaw().readModulated().morphs (Morph::linear)
        .followedBy (modRanges (0, 30)),

    number ("orbitSens", "Orbit Sens", ranges::percent, 70.0f, texts::percent).learn (62).target (54).readRaw().readModulated(),
    number ("orbitDelay", "Orbit Delay", skewed (0.0f, 2000.0f, 1.0f, 0.5f), 400.0f, texts::unit ("ms", 0)).learn (63).target (55).readRaw().readModulated(),
    number ("orbitGap", "Orbit Gap", skewed (50.0f, 4000.0f, 1.0f, 0.4f), 200.0f, texts::unit ("ms", 0)).learn (64).target (56).readRaw().readModulated(),

    toggle (layerMuteIds[0], "Mute 1", false).learn (87).readRaw().forPerformance(),
    toggle (layerSoloIds[0], "Solo 1", false).learn (88).readRaw().forPerformance(),
    toggle (layerMuteIds[1], "Mute 2", false).learn (89).readRaw().forPerformance(),
    toggle (layerSoloIds[1], "Solo 2", false).learn (90).readRaw().forPerformance(),
    toggle (layerMuteIds[2], "Mute 3", false).learn (91).readRaw().forPerformance(),
    toggle (layerSoloIds[2], "Solo 3", false).learn (92).readRaw().forPerformance(),
    toggle (layerMuteIds[3], "Mute 4", false).learn (93).readRaw().forPerformance(),
    toggle (layerSoloIds[3], "Solo 4", false).learn (94).readRaw().forPerformance(),

    choice (layerFilterTypeIds[0], "Filter 1 Type", filterTypeNames, 1).readRaw(),
    number (layerFilterLowIds[0], "Filter 1 Low", ranges::filterLow, 20.0f, texts::frequency).learn (95).target (84).readRaw().readModulated().morphs (Morph::geometric),
    number (layerFilterHighIds[0], "Filter 1 High", ranges::filterHigh, 20000.0f, texts::frequency).learn (96).target (85).readRaw().readModulated().morphs (Morph::geometric),
    number (layerFilterQIds[0], "Filter 1 Q", ranges::filterQ, butterworthQ, texts::filterQ).learn (97).target (86).readRaw().readModulated().morphs (Morph::geometric),
    toggle (layerFilterInIds[0], "Filter 1 In", true).learn (98).readRaw(),
    toggle (layerFilterOutIds[0], "Filter 1 Out", false).learn (99).readRaw(),
    choice (layerFilterTypeIds[1], "Filter 2 Type", filterTypeNames, 1).readRaw(),
    number (layerFilterLowIds[1], "Filter 2 Low", ranges::filterLow, 20.0f, texts::frequency).learn (100).target (87).readRaw().readModulated().morphs (Morph::geometric),
    number (layerFilterHighIds[1], "Filter 2 High", ranges::filterHigh, 20000.0f, texts::frequency).learn (101).target (88).readRaw().readModulated().morphs (Morph::geometric),
    number (layerFilterQIds[1], "Filter 2 Q", ranges::filterQ, butterworthQ, texts::filterQ).learn (102).target (89).readRaw().readModulated().morphs (Morph::geometric),
    toggle (layerFilterInIds[1], "Filter 2 In", true).learn (103).readRaw(),
    toggle (layerFilterOutIds[1], "Filter 2 Out", false).learn (104).readRaw(),
    choice (layerFilterTypeIds[2], "Filter 3 Type", filterTypeNames, 1).readRaw(),
    number (layerFilterLowIds[2], "Filter 3 Low", ranges::filterLow, 20.0f, texts::frequency).learn (105).target (90).readRaw().readModulated().morphs (Morph::geometric),
    number (layerFilterHighIds[2], "Filter 3 High", ranges::filterHigh, 20000.0f, texts::frequency).learn (106).target (91).readRaw().readModulated().morphs (Morph::geometric),
    number (layerFilterQIds[2], "Filter 3 Q", ranges::filterQ, butterworthQ, texts::filterQ).learn (107).target (92).readRaw().readModulated().morphs (Morph::geometric),
    toggle (layerFilterInIds[2], "Filter 3 In", true).learn (108).readRaw(),
    toggle (layerFilterOutIds[2], "Filter 3 Out", false).learn (109).readRaw(),
    choice (layerFilterTypeIds[3], "Filter 4 Type", filterTypeNames, 1).readRaw(),
    number (layerFilterLowIds[3], "Filter 4 Low", ranges::filterLow, 20.0f, texts::frequency).learn (110).target (93).readRaw().readModulated().morphs (Morph::geometric),
    number (layerFilterHighIds[3], "Filter 4 High", ranges::filterHigh, 20000.0f, texts::frequency).learn (111).target (94).readRaw().readModulated().morphs (Morph::geometric),
    number (layerFilterQIds[3], "Filter 4 Q", ranges::filterQ, butterworthQ, texts::filterQ).learn (112).target (95).readRaw().readModulated().morphs (Morph::geometric),
    toggle (layerFilterInIds[3], "Filter 4 In", true).learn (113).readRaw(),
    toggle (layerFilterOutIds[3], "Filter 4 Out", false).learn (114).readRaw(),

    toggle ("orbitPause", "Orbit Pause", false).learn (115).readRaw().forPerformance(),
    number ("dryReverbMix", "Dry Reverb Mix", ranges::percent, 30.0f, texts::percent).learn (116).target (57).readRaw().readModulated().cameIn (Since::dryMixes),
    number ("dryDelayMix", "Dry Delay Mix", ranges::percent, 25.0f, texts::percent).learn (117).target (58).readRaw().readModulated().cameIn (Since::dryMixes),
    number ("reverbLow", "Reverb Low Decay", centred (0.1f, 2.0f, 0.01f, 1.0f), 1.0f, texts::multiplier).learn (118).target (44).readRaw().readModulated().cameIn (Since::reverbLowDecay),
    number ("reverbLowXover", "Reverb Low Crossover", centred (50.0f, 500.0f, 1.0f, 158.0f), 200.0f, texts::frequency).learn (119).target (45).readRaw().readModulated().cameIn (Since::reverbLowDecay),
    choice ("shimmerPitch", "Shimmer Pitch", shimmerPitchNames, 2).learn (120).target (96).readRaw().readModulated().cameIn (Since::shimmer),
    choice ("shimmerVoices", "Shimmer Voices", shimmerVoiceNames, 0).target (97).readRaw().readModulated().cameIn (Since::shimmer),
    number ("shimmerLowCut", "Shimmer Low Cut", centred (50.0f, 1000.0f, 1.0f, 224.0f), 200.0f, texts::frequency).target (59).readRaw().readModulated().cameIn (Since::shimmer),
    number ("shimmerHighCut", "Shimmer High Cut", centred (2000.0f, 12000.0f, 10.0f, 4900.0f), 7000.0f, texts::frequency).target (60).readRaw().readModulated().cameIn (Since::shimmer),
    number ("shimmerStereo", "Shimmer Stereo", ranges::percent, 0.0f, texts::percent).learn (124).target (33).readModulated().cameIn (Since::shimmer),
    number ("shimmerOut", "Shimmer Out", ranges::percent, 0.0f, texts::percent).target (34).readModulated().cameIn (Since::shimmer),
    number ("shimmerChorus", "Shimmer Chorus", ranges::percent, 0.0f, texts::percent).learn (121).target (31).readModulated().cameIn (Since::shimmer),
    number ("shimmerTimbre", "Shimmer Chorus Timbre", ranges::percent, 50.0f, texts::percent).learn (122).target (32).readModulated().cameIn (Since::shimmer),
    number ("shimmerFilter", "Shimmer Chorus Filter", ranges::percent, 60.0f, texts::percent).learn (123).target (61).readRaw().readModulated().cameIn (Since::shimmer)
        .followedBy (modEnds (31, 34), modRanges (31, 34)),

    number ("macro", "Macro", ranges::continuousUnit, 0.0f, texts::fraction).learn (125).cameIn (Since::macro)
        .followedBy (modEnds (35, 106), modRanges (35, 106)),
};

//==============================================================================
// What the rest of the plug-in reads of the table, made from it at compile time.

constexpr int numRows = (int) std::size (table);

/** A list made from the table at compile time, indexed by int as a plain array is. */
template <typename Item, std::size_t count>
struct List
{
    std::array<Item, count> items {};

    constexpr const Item& operator[] (int index) const { return items[(std::size_t) index]; }
    constexpr Item& operator[] (int index)             { return items[(std::size_t) index]; }
    constexpr auto begin() const                       { return items.begin(); }
    constexpr auto end() const                         { return items.end(); }
    static constexpr int size()                        { return (int) count; }
};

template <typename Predicate>
constexpr int countRows (Predicate predicate)
{
    int n = 0;

    for (const auto& row : table)
        n += predicate (row) ? 1 : 0;

    return n;
}

/** The row of a parameter ID, or -1 (a companion's ID has no row). */
constexpr int rowOf (std::string_view id)
{
    for (int i = 0; i < numRows; ++i)
        if (id == table[i].id)
            return i;

    return -1;
}

inline constexpr int numModulationTargets = countRows ([] (const Parameter& p) { return p.targetIndex >= 0; });
inline constexpr int numLearnables = countRows ([] (const Parameter& p) { return p.learnEntry >= 0; });
inline constexpr int numPerformanceParameters = countRows ([] (const Parameter& p) { return p.performance; });
inline constexpr int totalParameterCount = numRows + numCompanions * numModulationTargets;

/** For each modulation target index, its row. */
inline constexpr auto targetRows = []
{
    List<int, numModulationTargets> rows {};

    for (int t = 0; t < rows.size(); ++t)
        rows[t] = -1;

    for (int i = 0; i < numRows; ++i)
        if (table[i].targetIndex >= 0 && table[i].targetIndex < numModulationTargets)
            rows[table[i].targetIndex] = i;

    return rows;
}();

/** For each MIDI learn entry, its row. */
inline constexpr auto learnRows = []
{
    List<int, numLearnables> rows {};

    for (int entry = 0; entry < rows.size(); ++entry)
        rows[entry] = -1;

    for (int i = 0; i < numRows; ++i)
        if (table[i].learnEntry >= 0 && table[i].learnEntry < numLearnables)
            rows[table[i].learnEntry] = i;

    return rows;
}();

/** The modulatable parameters in target order (not host order); entry i is modulation target i. */
inline constexpr auto modulationTargetIds = []
{
    List<const char*, numModulationTargets> ids {};

    for (int t = 0; t < ids.size(); ++t)
        ids[t] = targetRows[t] >= 0 ? table[targetRows[t]].id : "";

    return ids;
}();

/** Display names of the modulation targets, parallel to modulationTargetIds. */
inline constexpr auto modulationTargetNames = []
{
    List<const char*, numModulationTargets> names {};

    for (int t = 0; t < names.size(); ++t)
        names[t] = targetRows[t] >= 0 ? table[targetRows[t]].name : "";

    return names;
}();

/** Parameters a preset neither stores nor changes: what the musician is performing with (host order). */
inline constexpr auto performanceParameterIds = []
{
    List<const char*, numPerformanceParameters> ids {};
    int n = 0;

    for (const auto& row : table)
        if (row.performance)
            ids[n++] = row.id;

    return ids;
}();

//==============================================================================
/** One place of the host order: a row's own parameter (companion -1) or one of a target's companions. */
struct HostParameter
{
    int row;
    int companion; // -1, or a Companion
};

constexpr bool runCovers (const CompanionRun& run, CompanionRun::Kind kind, int target)
{
    return run.kind == kind && target >= run.firstTarget && target <= run.lastTarget;
}

/** The number of runs of the kind that place a target's companions. */
constexpr int runsPlacing (int target, CompanionRun::Kind kind)
{
    int n = 0;

    for (const auto& row : table)
        for (const auto& run : row.runs)
            n += runCovers (run, kind, target) ? 1 : 0;

    return n;
}

/** Every host-visible parameter in host order. */
inline constexpr auto hostOrder = []
{
    List<HostParameter, totalParameterCount> order {};
    int n = 0;

    const auto add = [&order, &n] (int row, int companion)
    {
        if (n < order.size())
            order[n] = { row, companion };

        ++n;
    };

    for (int i = 0; i < numRows; ++i)
    {
        const auto& row = table[i];
        add (i, -1);

        const int target = row.targetIndex;

        if (target >= 0 && runsPlacing (target, CompanionRun::modEnds) == 0 && runsPlacing (target, CompanionRun::modRanges) == 0)
            for (int c = 0; c < numCompanions; ++c)
                add (i, c);

        for (const auto& run : row.runs)
        {
            for (int t = run.firstTarget; run.kind != CompanionRun::none && t <= run.lastTarget; ++t)
            {
                const int targetRow = t >= 0 && t < numModulationTargets ? targetRows[t] : -1;

                if (run.kind == CompanionRun::modEnds)
                {
                    add (targetRow, modEnd);
                }
                else
                {
                    add (targetRow, rangeStart);
                    add (targetRow, rangeEnd);
                }
            }
        }
    }

    return order;
}();

//==============================================================================
// The checks: a table that fails one does not compile.
namespace tablechecks
{
    constexpr bool startsWith (std::string_view text, std::string_view prefix)
    {
        return text.substr (0, prefix.size()) == prefix;
    }

    constexpr bool idsAreUnique()
    {
        for (int i = 0; i < numRows; ++i)
        {
            for (const auto& companion : companionParameters)
                if (startsWith (table[i].id, companion.idPrefix))
                    return false;

            for (int j = i + 1; j < numRows; ++j)
                if (std::string_view (table[i].id) == table[j].id)
                    return false;
        }

        return true;
    }

    /** Each index 0..count-1 belongs to exactly one row. */
    template <typename Index>
    constexpr bool isDenseAndUnique (Index indexOf, int count)
    {
        for (int index = 0; index < count; ++index)
        {
            int rows = 0;

            for (const auto& row : table)
                rows += indexOf (row) == index ? 1 : 0;

            if (rows != 1)
                return false;
        }

        for (const auto& row : table)
            if (indexOf (row) >= count)
                return false;

        return true;
    }

    constexpr bool everyTargetsCompanionsStandOnce()
    {
        for (int t = 0; t < numModulationTargets; ++t)
        {
            const int ends = runsPlacing (t, CompanionRun::modEnds);
            const int windows = runsPlacing (t, CompanionRun::modRanges);

            if (ends > 1 || windows > 1 || ends != windows)
                return false;
        }

        // A run places only targets that exist and stands at or after their rows.
        for (int i = 0; i < numRows; ++i)
            for (const auto& run : table[i].runs)
                for (int t = run.firstTarget; run.kind != CompanionRun::none && t <= run.lastTarget; ++t)
                    if (t < 0 || t >= numModulationTargets || targetRows[t] > i)
                        return false;

        return true;
    }

    constexpr bool hostOrderHoldsEveryParameterOnce()
    {
        int rows = 0, companions = 0;

        for (const auto& place : hostOrder)
        {
            if (place.row < 0 || place.row >= numRows)
                return false;

            rows += place.companion < 0 ? 1 : 0;
            companions += place.companion >= 0 ? 1 : 0;
        }

        return rows == numRows && companions == numCompanions * numModulationTargets;
    }

    constexpr bool valuesAreInRange()
    {
        for (const auto& row : table)
        {
            if (row.defaultValue < row.range.start || row.defaultValue > row.range.end)
                return false;

            if (row.kind == Kind::choice && (row.numChoices < 2 || row.defaultValue != (float) (int) row.defaultValue))
                return false;
        }

        return true;
    }

    constexpr bool readsAreConsistent()
    {
        for (const auto& row : table)
        {
            // A target moves along a range: a switch is never one.
            if (row.targetIndex >= 0 && row.kind == Kind::toggle)
                return false;

            // The snapshot reads a parameter modulated only through its target.
            if (row.modulated && row.targetIndex < 0)
                return false;

            // A morph blends only what the audio thread reads.
            if (row.morph != Morph::none && ! (row.raw || row.modulated))
                return false;
        }

        return true;
    }

    static_assert (idsAreUnique(), "every parameter ID is unique, and none looks like a companion's");
    static_assert (isDenseAndUnique ([] (const Parameter& p) { return p.targetIndex; }, numModulationTargets),
                   "the modulation target indices are 0..n-1, each once");
    static_assert (isDenseAndUnique ([] (const Parameter& p) { return p.learnEntry; }, numLearnables),
                   "the MIDI learn entries are 0..n-1, each once");
    static_assert (everyTargetsCompanionsStandOnce(), "each target's companions stand once, after its row");
    static_assert (hostOrderHoldsEveryParameterOnce(), "the host order holds every row and companion once");
    static_assert (valuesAreInRange(), "every default lies in its range");
    static_assert (readsAreConsistent(), "targets are never switches; what the engine reads modulated is a target");
} // namespace tablechecks
} // namespace params
