#include "persistence/FactoryPresetTable.h"

namespace
{
using fxpresets::FactoryPreset;
using Gesture = FactoryPreset::Gesture;

// Choice indices, named after the texts the editor shows.
constexpr float layerMode = 0, replaceMode = 1;                                        // FREEZE mode
constexpr float roundOrbit = 0, oneShotOrbit = 1, onsetOrbit = 3, newNoteOrbit = 4;    // ORBIT mode
constexpr float everyBar = 2, everyHalf = 4, everyDottedQuarter = 5, everyQuarter = 6; // ORBIT rate
constexpr float octaveDown = 0, octaveUp = 2, octaveAndTwelfthUp = 5;                  // shimmer pitch
constexpr float threeVoices = 1;                                                       // shimmer voices
constexpr float highCut = 2;                                                           // layer filter type
constexpr float sine = 0, triangle = 3, sampleAndHold = 10;                            // LFO shape
constexpr float quarterNotes = 10, eighthNotes = 13;                                   // LFO division

const std::vector<FactoryPreset> table {
    //==============================================================================
    // Still Water: frozen chords that never end, in halls and shimmer.

    // An endless pad: a long fade in, the four layers wandering through what they took, a soft wide room.
    { "Still Water", "Salt Flat", Gesture::freeze,
      { { "fade", 4.0f }, { "tail", -2.0f }, { "dry", -4.0f },
        { "drift", 45.0f }, { "drift2", 45.0f }, { "drift3", 45.0f }, { "drift4", 45.0f },
        { "loopBeats", 0.12f }, { "loopBeatsAmp", 0.5f }, { "filtLow1", 80.0f },
        { "space", 45.0f }, { "reverbDecay", 9.0f }, { "reverbSize", 75.0f }, { "reverbDamping", 55.0f },
        { "reverbPreDelay", 30.0f }, { "reverbShimmer", 12.0f } },
      {} },

    // A shimmer hall: a large, long room whose tail climbs an octave in three voices spread wide.
    { "Still Water", "Lantern Hall", Gesture::freeze,
      { { "fade", 2.5f }, { "tail", -6.0f },
        { "space", 65.0f }, { "dryReverbMix", 45.0f }, { "reverbDecay", 14.0f }, { "reverbSize", 92.0f },
        { "reverbPreDelay", 45.0f }, { "reverbShimmer", 62.0f }, { "shimmerPitch", octaveUp },
        { "shimmerVoices", threeVoices }, { "shimmerStereo", 60.0f }, { "shimmerChorus", 35.0f },
        { "shimmerOut", 20.0f } },
      {} },

    // Partials pulled onto the harmonics of the held note, flickering, over a shimmer of octave and twelfth.
    { "Still Water", "Glass Choir", Gesture::freeze,
      { { "fade", 2.0f }, { "tail", -6.0f }, { "loopSnap", 0.45f }, { "loopSparkle", 0.2f },
        { "space", 50.0f }, { "reverbDecay", 11.0f }, { "reverbShimmer", 55.0f },
        { "shimmerPitch", octaveAndTwelfthUp }, { "shimmerHighCut", 9000.0f }, { "shimmerChorus", 25.0f } },
      {} },

    // Dark and low: the freeze darkens as it holds, squeezed partials, a shimmer an octave down, lows that last.
    { "Still Water", "Under the Ice", Gesture::freeze,
      { { "fade", 3.0f }, { "tail", -5.0f }, { "dry", -6.0f }, { "loopDarken", 0.45f }, { "loopStretch", -0.25f },
        { "filtType1", highCut }, { "filtHigh1", 3500.0f },
        { "space", 50.0f }, { "reverbDecay", 12.0f }, { "reverbDamping", 70.0f }, { "reverbLow", 1.6f },
        { "reverbLowXover", 250.0f }, { "reverbShimmer", 30.0f }, { "shimmerPitch", octaveDown } },
      {} },

    // A freeze that takes eight seconds to open, its partials slowly beating against their twins.
    { "Still Water", "Slow Bloom", Gesture::freeze,
      { { "fade", 8.0f }, { "tail", -1.0f }, { "drift", 60.0f }, { "loopBeats", 0.3f }, { "loopBeatsAmp", 0.7f },
        { "space", 40.0f }, { "reverbDecay", 7.0f }, { "reverbShimmer", 20.0f } },
      {} },

    //==============================================================================
    // Clockwork: ORBIT freezing in time with the host, or with what is played.

    // A new freeze on every quarter note of the host's bar, the four layers placed around the stereo field.
    { "Clockwork", "Quarter Turns", Gesture::orbit,
      { { "orbitMode", roundOrbit }, { "orbitRate", everyQuarter }, { "fade", 0.08f }, { "tail", -2.0f },
        { "drift", 10.0f }, { "drift2", 10.0f }, { "drift3", 10.0f }, { "drift4", 10.0f },
        { "pan1", -70.0f }, { "pan2", 70.0f }, { "pan3", -35.0f }, { "pan4", 35.0f },
        { "space", 25.0f }, { "reverbDecay", 2.5f }, { "reverbShimmer", 10.0f } },
      {} },

    // Freezes on dotted quarters against a DELAY of a dotted eighth at 120 BPM: steps that cross the beat.
    { "Clockwork", "Dotted Steps", Gesture::orbit,
      { { "orbitMode", roundOrbit }, { "orbitRate", everyDottedQuarter }, { "fade", 0.1f }, { "tail", -4.0f },
        { "pan1", -40.0f }, { "pan2", 40.0f }, { "pan3", -20.0f }, { "pan4", 20.0f },
        { "delayOn", 1.0f }, { "delayTime", 375.0f }, { "delayFeedback", 40.0f }, { "delayTone", 55.0f },
        { "delayMix", 25.0f }, { "dryDelayMix", 10.0f }, { "space", 20.0f }, { "reverbDecay", 3.0f } },
      {} },

    // One freeze a bar until all four layers hold: a chord built up over four bars, then left standing.
    { "Clockwork", "Bar by Bar", Gesture::orbit,
      { { "orbitMode", oneShotOrbit }, { "orbitRate", everyBar }, { "fade", 1.2f }, { "tail", -4.0f },
        { "level2", -1.0f }, { "level3", -2.0f }, { "level4", -3.0f },
        { "pan1", -25.0f }, { "pan2", 25.0f }, { "pan3", -50.0f }, { "pan4", 50.0f },
        { "space", 40.0f }, { "reverbDecay", 6.0f }, { "reverbShimmer", 30.0f } },
      {} },

    // Half-bar freezes that take the place of the input (REPLACE) and swell in.
    { "Clockwork", "Half Bar Swell", Gesture::orbit,
      { { "orbitMode", roundOrbit }, { "orbitRate", everyHalf }, { "freezeMode", replaceMode },
        { "fade", 0.6f }, { "tail", -6.0f }, { "dry", -3.0f }, { "space", 45.0f }, { "reverbDecay", 5.0f }, { "reverbShimmer", 25.0f } },
      {} },

    // Each strike played freezes the next layer a moment later: plucks and hits ring on as tuned bells.
    { "Clockwork", "Struck Bells", Gesture::orbit,
      { { "orbitMode", onsetOrbit }, { "orbitSens", 80.0f }, { "orbitDelay", 40.0f }, { "orbitGap", 250.0f },
        { "freezeMode", layerMode }, { "fade", 0.05f }, { "tail", -6.0f }, { "loopSnap", 0.3f },
        { "space", 35.0f }, { "reverbDecay", 5.0f }, { "reverbShimmer", 35.0f } },
      {} },

    // Each new note played is caught as it settles, one layer after the other.
    { "Clockwork", "Note Catcher", Gesture::orbit,
      { { "orbitMode", newNoteOrbit }, { "orbitDelay", 120.0f }, { "orbitGap", 350.0f }, { "fade", 0.4f }, { "tail", -8.0f },
        { "drift", 20.0f }, { "drift2", 20.0f }, { "drift3", 20.0f }, { "drift4", 20.0f },
        { "space", 35.0f }, { "reverbDecay", 6.0f }, { "reverbShimmer", 25.0f } },
      {} },

    //==============================================================================
    // Weather: frozen sound kept moving by the modulators, through DELAY and AQUA.

    // Under water: AQUA rising and falling, the first two layers swaying across the field against each other.
    { "Weather", "Tide Pool", Gesture::freeze,
      { { "tail", -6.0f }, { "aquaOn", 1.0f }, { "aquaDepth", 40.0f }, { "pan1", -60.0f }, { "pan2", -60.0f },
        { "space", 40.0f }, { "reverbDecay", 6.0f },
        { "lfo1Shape", sine }, { "lfo1Rate", 0.07f }, { "lfo2Shape", sine }, { "lfo2Rate", 0.05f } },
      { { "pan1", "LFO1", 60.0f }, { "pan2", "LFO1", 60.0f, true }, { "aquaDepth", "LFO2", 85.0f } } },

    // A dark, feeding-back DELAY through a little AQUA, its tone slowly opening and closing.
    { "Weather", "Fog Echo", Gesture::freeze,
      { { "delayOn", 1.0f }, { "delayTime", 520.0f }, { "delayFeedback", 58.0f }, { "delayTone", 30.0f },
        { "delayMix", 35.0f }, { "dryDelayMix", 30.0f }, { "aquaOn", 1.0f }, { "aquaDepth", 35.0f },
        { "space", 30.0f }, { "reverbDecay", 5.0f }, { "reverbDamping", 60.0f },
        { "lfo1Shape", triangle }, { "lfo1Rate", 0.12f } },
      { { "delayTone", "LFO1", 60.0f } } },

    // The freeze breathes: its level swells and sinks while the shimmer comes and goes more slowly.
    { "Weather", "Breathing Cloud", Gesture::freeze,
      { { "fade", 3.0f }, { "tail", -12.0f }, { "space", 45.0f }, { "reverbDecay", 10.0f }, { "reverbShimmer", 20.0f },
        { "lfo1Shape", sine }, { "lfo1Rate", 0.1f }, { "lfo2Shape", triangle }, { "lfo2Rate", 0.04f } },
      { { "tail", "LFO1", 0.0f }, { "reverbShimmer", "LFO2", 60.0f } } },

    // Flickering, beating partials whose series is stretched anew on every eighth note of the host's tempo,
    // the first layer swinging from side to side once a quarter note.
    { "Weather", "Static Rain", Gesture::freeze,
      { { "tail", -3.0f }, { "loopSparkle", 0.65f }, { "loopBeats", 0.4f }, { "loopBeatsAmp", 0.8f }, { "loopStretch", -0.2f },
        { "pan1", -50.0f }, { "space", 35.0f }, { "reverbDecay", 4.0f }, { "reverbShimmer", 15.0f },
        { "lfo1Shape", sampleAndHold }, { "lfo1Sync", 1.0f }, { "lfo1Division", eighthNotes },
        { "lfo2Shape", sine }, { "lfo2Sync", 1.0f }, { "lfo2Division", quarterNotes } },
      { { "loopStretch", "LFO1", 0.2f }, { "pan1", "LFO2", 50.0f } } },

    // The MACRO opens the storm: more shimmer, a larger room and a DELAY that feeds back harder. The frozen
    // layers duck under the playing (the input's level, inverted, on TAIL).
    { "Weather", "Pressure Front", Gesture::freeze,
      { { "macro", 0.35f }, { "tail", -18.0f }, { "reverbShimmer", 15.0f }, { "reverbSize", 40.0f },
        { "space", 40.0f }, { "reverbDecay", 8.0f }, { "delayOn", 1.0f }, { "delayTime", 600.0f },
        { "delayFeedback", 20.0f }, { "delayMix", 20.0f } },
      { { "reverbShimmer", "MACRO", 80.0f }, { "reverbSize", "MACRO", 95.0f }, { "delayFeedback", "MACRO", 70.0f },
        { "tail", "INPUT VOL", 0.0f, true } } },
};
} // namespace

namespace fxpresets
{
const std::vector<FactoryPreset>& factoryPresets()
{
    return table;
}
} // namespace fxpresets
