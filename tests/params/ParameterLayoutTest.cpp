/*
 * Pins the parameter layout a host sees: position, id, display name, class, default, skew and
 * step. Each test builds a fresh processor and compares its flat parameter list with literal
 * expectations and with the counts and id tables in params. Access by position checks the order,
 * and lookup by id checks single parameters. An intended change to the layout needs the matching
 * literals here changed too, and an unexpected failure can mean that saved sessions or automation
 * would be read differently.
 */
#include <gtest/gtest.h>

#include "params/ParameterTable.h"
#include "processor/MorvaneFXProcessor.h"

#include <set>

namespace
{
struct LayoutFixture : testing::Test
{
    MorvaneFXProcessor processor;
    // Refers to the processor's own list, so processor has to be declared first: members are
    // initialised in declaration order.
    const juce::Array<juce::AudioProcessorParameter*>& all = processor.getParameters();

    juce::RangedAudioParameter& at (int position) // 1-based host position
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (all[position - 1]);
    }

    juce::RangedAudioParameter& byId (const juce::String& id)
    {
        auto* parameter = processor.parameters.getParameter (id);
        EXPECT_NE (parameter, nullptr) << id;
        return *parameter;
    }

    // The value a fresh parameter holds, in its own units (not snapped to its step).
    float plainDefault (const juce::String& id)
    {
        auto& p = byId (id);

        // get() returns the stored plain value. A trip through the normalised value and back would
        // snap it, so a default such as 1 / sqrt (2) for filtQ2 could come back as the nearest
        // step.
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (&p))  return f->get();
        if (auto* b = dynamic_cast<juce::AudioParameterBool*> (&p))   return b->get() ? 1.0f : 0.0f;
        if (auto* c = dynamic_cast<juce::AudioParameterChoice*> (&p)) return (float) c->getIndex();

        // Far away from the expected defaults, so a parameter of another class fails the
        // comparison instead of passing as 0.
        return -1.0e9f;
    }
};

juce::String idOf (juce::AudioProcessorParameter* p)
{
    return dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID;
}
} // namespace

TEST_F (LayoutFixture, HoldsEveryParameterOnceAllWithVersionHintOne)
{
    ASSERT_EQ (all.size(), params::totalParameterCount);

    std::set<juce::String> ids;
    for (auto* p : all)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        ASSERT_NE (withId, nullptr);
        // JUCE uses the version hint to order parameters for Audio Units, so a differing hint
        // could move a parameter there even though its place in this list stays the same.
        EXPECT_EQ (withId->getVersionHint(), 1) << withId->paramID;
        ids.insert (withId->paramID);
    }

    // A set drops duplicates. The list size is already confirmed above, so an equal size here
    // proves that no id occurs twice.
    EXPECT_EQ (ids.size(), (size_t) params::totalParameterCount);
}

// Hosts that address parameters by index depend on this order. A row inserted in the middle shifts
// everything behind it, and the next anchor then fails.
TEST_F (LayoutFixture, PositionsInHostOrder)
{
    struct Anchor { int position; const char* id; const char* name; };
    // Many anchors mark the edge of a block, so block sizes follow by subtraction. LFO1 starts at
    // 40 and LFO2 at 51, which gives 11 parameters per LFO; four LFOs fill 40 to 83, and ENV1
    // starts at 84. Companions come in batches, first the modEnd entries and then a start and end
    // pair per target: 270 to 341 covers 72 targets, and 342 to 485 holds their 144 range
    // parameters.
    const Anchor anchors[] = {
        { 1, "freeze", "Freeze 1" },              { 4, "freeze4", "Freeze 4" },
        { 5, "freezeMode", "Freeze Mode" },        { 8, "dry", "Dry" },
        { 9, "drift", "Drift 1" },                 { 10, "level1", "Level 1" },
        { 15, "drift4", "Drift 4" },               { 16, "level4", "Level 4" },
        { 17, "loopBeats", "Beats" },              { 24, "space", "Reverb Mix" },
        { 39, "limiterOn", "Limiter On" },         { 40, "lfo1Shape", "LFO1 Shape" },
        { 42, "lfo1Sync", "LFO1 BPM" },            { 50, "lfo1Bipolar", "LFO1 Bipolar" },
        { 51, "lfo2Shape", "LFO2 Shape" },         { 84, "env1Rate", "ENV1 Rate" },
        { 99, "env4Trig", "ENV4 Trig" },           { 100, "inVolFloor", "Input Vol Floor" },
        { 105, "inPitchSmooth", "Input Pitch Smooth" },
        { 106, "modEnd_space", "Reverb Mix Mod Range" },
        { 132, "modEnd_env4Rate", "ENV4 Rate Mod Range" },
        { 133, "pan1", "Pan 1" },                  { 136, "pan4", "Pan 4" },
        { 137, "modEnd_pan1", "Pan 1 Mod Range" }, { 140, "modEnd_pan4", "Pan 4 Mod Range" },
        { 141, "orbit", "Orbit" },                 { 145, "limiterCeiling", "Limiter Ceiling" },
        { 146, "modRangeStart_space", "Reverb Mix Range Start" },
        { 147, "modRangeEnd_space", "Reverb Mix Range End" },
        { 207, "modRangeEnd_pan4", "Pan 4 Range End" },
        { 208, "orbitSens", "Orbit Sens" },        { 210, "orbitGap", "Orbit Gap" },
        { 211, "mute1", "Mute 1" },                { 212, "solo1", "Solo 1" },
        { 218, "solo4", "Solo 4" },                { 219, "filtType1", "Filter 1 Type" },
        { 222, "filtQ1", "Filter 1 Q" },           { 242, "filtOut4", "Filter 4 Out" },
        { 243, "orbitPause", "Orbit Pause" },      { 256, "shimmerFilter", "Shimmer Chorus Filter" },
        { 257, "modEnd_shimmerChorus", "Shimmer Chorus Mod Range" },
        { 261, "modRangeStart_shimmerChorus", "Shimmer Chorus Range Start" },
        { 268, "modRangeEnd_shimmerOut", "Shimmer Out Range End" },
        { 269, "macro", "Macro" },
        { 270, "modEnd_tail", "Tail Mod Range" },
        { 341, "modEnd_env4Division", "ENV4 Division Mod Range" },
        { 342, "modRangeStart_tail", "Tail Range Start" },
        { 485, "modRangeEnd_env4Division", "ENV4 Division Range End" },
    };

    for (const auto& a : anchors)
    {
        EXPECT_EQ (idOf (all[a.position - 1]), juce::String (a.id)) << "position " << a.position;
        EXPECT_EQ (all[a.position - 1]->getName (100), juce::String (a.name)) << "position " << a.position;
    }
}

TEST_F (LayoutFixture, CountsPerKind)
{
    int bools = 0, choices = 0, floats = 0;

    for (auto* p : all)
    {
        if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)        ++bools;
        else if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr) ++choices;
        else if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr)  ++floats;
    }

    // Counts the table rows of one kind, so the expected numbers follow the table and need no edit
    // here when a row is added.
    const auto rowsOf = [] (params::Kind kind) { return params::countRows ([kind] (const params::Parameter& p) { return p.kind == kind; }); };
    EXPECT_EQ (bools, rowsOf (params::Kind::toggle));
    EXPECT_EQ (choices, rowsOf (params::Kind::choice));
    // Companions are floats without a number row of their own, so they are added separately,
    // numCompanions for each target.
    EXPECT_EQ (floats, rowsOf (params::Kind::number) + params::numCompanions * params::numModulationTargets);

    int modEnds = 0, windows = 0;
    for (auto* p : all)
    {
        const auto id = idOf (p);
        modEnds += id.startsWith ("modEnd_") ? 1 : 0;
        // Start and end are counted together, hence the factor of two in the expectation below.
        windows += (id.startsWith ("modRangeStart_") || id.startsWith ("modRangeEnd_")) ? 1 : 0;
    }

    EXPECT_EQ (modEnds, params::numModulationTargets);
    EXPECT_EQ (windows, 2 * params::numModulationTargets);
}

TEST_F (LayoutFixture, FreshTreeDefaults)
{
    struct Default { const char* id; float value; };
    // Toggles are given as 0 or 1 and choices as a zero-based index: shimmerPitch 2 selects "+12"
    // and orbitRate 2 selects "1BAR" in the lists checked by the last test. Other values are in
    // the parameter's own units.
    const Default defaults[] = {
        { "reverbOn", 1 }, { "limiterOn", 1 }, { "filtIn1", 1 }, { "filtIn4", 1 },
        { "freeze", 0 }, { "freeze4", 0 }, { "mute2", 0 }, { "solo3", 0 }, { "delayOn", 0 }, { "aquaOn", 0 },
        { "filtOut1", 0 }, { "filtOut3", 0 }, { "orbit", 0 }, { "orbitPause", 0 },
        { "filtType1", 1 }, { "filtType4", 1 }, { "orbitRate", 2 }, { "orbitMode", 0 },
        { "shimmerPitch", 2 }, { "shimmerVoices", 0 }, { "freezeMode", 0 },
        { "tail", 0 }, { "fade", 1.5f }, { "dry", 0 }, { "drift3", 30 }, { "level2", 0 },
        { "loopBeatsAmp", 1 }, { "loopStretch", 0 }, { "space", 30 }, { "reverbPreDelay", 20 },
        { "reverbDecay", 4 }, { "reverbDamping", 40 }, { "reverbSize", 50 }, { "reverbWidth", 100 },
        { "reverbShimmer", 35 }, { "delayTime", 350 }, { "delayFeedback", 35 }, { "delayTone", 65 },
        { "delayMix", 25 }, { "aquaDepth", 50 }, { "volume", 0 }, { "limiterThreshold", 0 },
        { "limiterCeiling", -0.3f }, { "orbitSens", 70 }, { "orbitDelay", 400 }, { "orbitGap", 200 },
        { "filtLow2", 20 }, { "filtHigh2", 20000 }, { "filtQ2", 1.0f / std::sqrt (2.0f) },
        { "dryReverbMix", 30 }, { "dryDelayMix", 25 }, { "reverbLow", 1 }, { "reverbLowXover", 200 },
        { "shimmerLowCut", 200 }, { "shimmerHighCut", 7000 }, { "shimmerTimbre", 50 }, { "shimmerFilter", 60 },
        { "macro", 0 }, { "lfo2Rate", 1 }, { "lfo2Division", 13 }, { "lfo2Depth", 1 }, { "lfo2Smooth", 0.1f },
        { "lfo2Skew", 0.5f }, { "env3Division", 10 }, { "env3Rate", 1 }, { "inVolFloor", -60 },
        { "inVolAttack", 10 }, { "inVolRelease", 250 }, { "inPitchLow", 36 }, { "inPitchHigh", 84 },
        { "inPitchSmooth", 50 }, { "modEnd_pan3", 1 }, { "modRangeStart_pan3", 0 }, { "modRangeEnd_pan3", 1 },
    };

    for (const auto& d : defaults)
        EXPECT_FLOAT_EQ (plainDefault (d.id), d.value) << d.id;

    // The raw values the audio thread reads start at the defaults too.
    EXPECT_NEAR (processor.raw (rawparams::fade), 1.5f, 1.0e-6f);
    EXPECT_NEAR (processor.raw (rawparams::limiterCeiling), -0.3f, 1.0e-6f);
    // Raw values are floats, so a toggle that is on reads as 1.0.
    EXPECT_FLOAT_EQ (processor.raw (rawparams::layerIndex (rawparams::filterIn, 3)), 1.0f);
}

TEST_F (LayoutFixture, SkewedControlsPutTheirCentreAtMidTravel)
{
    struct Centre { const char* id; float centre; };
    // Centres are plain values that have to sit at half travel. The skew that achieves this
    // depends on both range ends, so moving an end without deriving the skew again makes the row
    // fail.
    const Centre centres[] = {
        { "tail", -12 }, { "dry", -12 }, { "level3", -12 }, { "volume", -12 }, { "fade", 1 },
        { "filtLow1", 89.44272f }, { "filtHigh4", 4472.136f }, { "filtQ2", 2 },
        { "reverbLow", 1 }, { "reverbLowXover", 158 }, { "shimmerLowCut", 224 }, { "shimmerHighCut", 4900 },
        { "lfo1Rate", 2 }, { "env2Rate", 1 }, { "inVolAttack", 20 }, { "inVolRelease", 300 }, { "inPitchSmooth", 100 },
    };

    for (const auto& c : centres)
    {
        const auto range = byId (c.id).getNormalisableRange();
        // Compare through the unsnapped mapping: the step would move the centre by up to half a step.
        const float position = std::pow ((c.centre - range.start) / (range.end - range.start), range.skew);
        EXPECT_NEAR (position, 0.5f, 1.0e-4f) << c.id;
    }

    // Checks the exponent itself. For lfo1Rate, 0.5 to the power of 1 / 0.215 is about 0.04, so
    // its centre of 2 lies only some 4 % up the linear range yet at mid travel. A skew of 1 is
    // linear. Changing a skew also changes which plain value a recorded normalised position stands
    // for.
    struct Skew { const char* id; float skew; };
    const Skew skews[] = {
        { "reverbDecay", 0.42f }, { "delayTime", 0.3f }, { "orbitDelay", 0.5f }, { "orbitGap", 0.4f },
        { "lfo4Fade", 0.4f }, { "lfo1Rate", 0.21501681f }, { "env1Rate", 0.23064294f },
        { "inVolAttack", 0.21501681f }, { "inVolRelease", 0.24499609f }, { "inPitchSmooth", 0.23137821f },
        { "drift", 1.0f }, { "pan2", 1.0f }, { "macro", 1.0f },
    };

    for (const auto& s : skews)
        EXPECT_NEAR (byId (s.id).getNormalisableRange().skew, s.skew, 1.0e-6f) << s.id;
}

TEST_F (LayoutFixture, OnlyTheMacroIsContinuousAmongOwnFloats)
{
    int continuous = 0;

    for (int position = 1; position <= all.size(); ++position)
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (all[position - 1]);
        const auto id = idOf (all[position - 1]);
        // Positions 40 to 105 are the LFO, ENV and input blocks, and the "mod" prefix covers the
        // companions, whose ranges can have no step. The prefix is broad: a new parameter whose id
        // starts with "mod" would be skipped here as well.
        const bool engineParameter = (position >= 40 && position <= 105) || id.startsWith ("mod");

        if (p == nullptr || engineParameter)
            continue;

        if (p->range.interval == 0.0f)
        {
            ++continuous;
            EXPECT_EQ (id, "macro");
        }
    }

    // Catches the opposite case, a macro that has gained a step, which the id check inside the
    // loop would not notice.
    EXPECT_EQ (continuous, 1);
    EXPECT_FLOAT_EQ (byId ("fade").getNormalisableRange().interval, 0.001f);
    EXPECT_FLOAT_EQ (byId ("shimmerHighCut").getNormalisableRange().interval, 10.0f);
}

TEST_F (LayoutFixture, TablesNameRealParameters)
{
    // Ids and names are parallel arrays, so index i has to mean the same target in both. An entry
    // added to only one of them, or in a different place, shows up as a wrong name.
    for (int i = 0; i < params::numModulationTargets; ++i)
    {
        auto& target = byId (params::modulationTargetIds[i]);
        EXPECT_EQ (target.getName (100), juce::String (params::modulationTargetNames[i])) << i;
        // Choices may be targets, env4Division being one, but toggles may not.
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (&target), nullptr) << "targets are never switches: " << i;
        EXPECT_EQ (byId (juce::String ("modEnd_") + params::modulationTargetIds[i]).getName (100),
                   juce::String (params::modulationTargetNames[i]) + " Mod Range");
    }

    for (const char* id : { "shimmerPitch", "shimmerVoices", "orbitRate", "lfo1Division", "env4Division" })
        EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (&byId (id)), nullptr) << id;

    for (const char* id : params::performanceParameterIds)
        EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&byId (id)), nullptr) << id;

    // Each table is read for numLayers entries in layer order. The display name carries the layer
    // number even where the id lacks it, as "freeze" is shown as Freeze 1, so comparing names
    // rather than ids reveals swapped entries.
    const char* const* layerTables[] = { params::layerFreezeIds, params::layerLevelIds, params::layerDriftIds,
                                         params::layerPanIds, params::layerMuteIds, params::layerSoloIds,
                                         params::layerFilterTypeIds, params::layerFilterLowIds, params::layerFilterHighIds,
                                         params::layerFilterQIds, params::layerFilterInIds, params::layerFilterOutIds };
    for (auto* table : layerTables)
        for (int layer = 0; layer < params::numLayers; ++layer)
            EXPECT_TRUE (byId (table[layer]).getName (100).containsWholeWord (juce::String (layer + 1))) << table[layer];

    // A choice is held as an index, so the order matters as much as the texts. With 7 entries,
    // "+12" at index 2 has the normalised value 2 / 6, and inserting or reordering entries would
    // make the same stored value select another text.
    EXPECT_EQ (byId ("shimmerPitch").getAllValueStrings(),
               juce::StringArray ({ "-12", "+7", "+12", "+19", "+24", "+12 +19", "-12 +12" }));
    EXPECT_EQ (byId ("orbitRate").getAllValueStrings(),
               juce::StringArray ({ "4BAR", "2BAR", "1BAR", "1/2D", "1/2", "1/4D", "1/4" }));
}
