/*
 * Lays out the editor's controls and boxes as constant data: one table with a row for each kind of
 * control, one with a style for each box, and a small function that puts a layer number into a
 * text. EditorControls walks the rows from the first to the last and makes components from them,
 * so the order of the rows becomes the order of the controls, both in its list and within a box. A
 * row's section links the two tables, since the same number is the index of the box's style.
 * Nothing here changes at run time, and the strings are literals, so pointers to rows and texts
 * stay valid for the whole run.
 */
#include "ui/editor/ControlTable.h"

#include "params/ParameterIds.h"

#include <iterator>

namespace fxcontrols
{
namespace
{
// These short names keep the kind column of the table below narrow. The rows are filled by
// position: section, kind, parameter ID, label, help text and, for the layer box, an array of IDs.
// A row that leaves the array off gets null there, and this null is what EditorControls tests to
// tell a plain row from a layer row. A layer row therefore has to give the array, with null in the
// ID column. A parameter may have two rows: "reverbShimmer" stands in the REVERB box and again in
// the SHIMMER box, and a lookup that names no section finds the REVERB one, which comes first.
constexpr Kind knob = Kind::knob, bipolar = Kind::bipolarKnob, toggle = Kind::headerToggle, choice = Kind::choice;
} // namespace

// The help texts are the ones the tooltip window shows while TIPS is on; a command-key click is written
// "Ctrl-click", the key Linux users press.
const Row rows[] = {
    // Left column: the four knobs under the FREEZE grid, left to right.
    { leftColumn, knob, "tail", "TAIL", "TAIL: the volume of all the frozen layers together, -60 to +6 dB." },
    { leftColumn, knob, "fade", "FADE",
      "FADE: how long a layer takes to fade in on FREEZE and out on its release, 0.02-10 s." },
    { leftColumn, knob, "orbitRate", "RATE",
      "RATE: the length of an ORBIT step at the host's tempo (120 BPM without one), 4 bars down to a quarter note. "
      "ONSET / NEW NOTE: the pace of the release. TRIGGER: not used." },
    { leftColumn, knob, "macro", "MACRO",
      "MACRO: a modulator you turn by hand (or with a MIDI CC). Right-click any other knob > Modulator > MACRO - one "
      "move of this knob then drives all of them, each through its own range." },

    // MAIN page.
    { freezeSection, choice, "freezeMode", "MODE",
      "LAYER: the input goes on, the freeze sounds under it.  REPLACE: the freeze takes the input's place." },

    { layerSection, knob, nullptr, "LEVEL %n",
      "LEVEL %n: the volume of FREEZE %n's layer, -60 to +6 dB.", params::layerLevelIds },
    { layerSection, knob, nullptr, "DRIFT %n",
      "DRIFT %n: where in the captured seconds the layer starts. 0 = the very last moment; higher starts earlier and the "
      "tail travels forward to the press over about 30 s. Read at FREEZE - it changes the next layer, not the one "
      "playing.",
      params::layerDriftIds },
    { layerSection, bipolar, nullptr, "PAN %n",
      "PAN %n: the layer's place, L100 to R100. A mono layer is panned at constant power, a stereo one is balanced "
      "(L100 keeps only its left side).",
      params::layerPanIds },

    { spectralSection, knob, "loopBeats", "BEATS",
      "BEATS: every frozen partial gets a slightly detuned twin and pulses against it - how fast. AMP sets how deep." },
    { spectralSection, knob, "loopBeatsAmp", "AMP", "AMP: how deep the BEATS pulsing is. 0 = no beats at all." },
    { spectralSection, knob, "loopSparkle", "SPARKLE",
      "SPARKLE: every frozen partial flickers up and down in level on its own." },
    { spectralSection, knob, "loopSnap", "SNAP",
      "SNAP: pulls the sound onto a harmonic series - partials close to it get stronger, the rest fade. Organ-like and "
      "pure at high settings." },
    { spectralSection, knob, "loopDarken", "DARKEN",
      "DARKEN: the high partials slowly die away, as in a ringing bell. Turning it back down brings the brightness back." },
    { spectralSection, bipolar, "loopStretch", "STRETCH",
      "STRETCH: right = the partials stretched apart (bell-like), left = squeezed together (soft, strange metal)." },

    { reverbSection, toggle, "reverbOn", "REVERB",
      "REVERB: a shimmer reverb, last of the effects. The frozen layers (MIX) and the dry signal (DRY REVERB MIX) share "
      "it." },
    { reverbSection, knob, "reverbDecay", "DECAY", "DECAY: the reverb time, 0.2-20 s." },
    { reverbSection, knob, "reverbSize", "SIZE", "SIZE: the size of the space." },
    { reverbSection, knob, "reverbDamping", "DAMP", "DAMP: darkens the tail as it decays - the highs die sooner." },
    { reverbSection, knob, "reverbLow", "LOW",
      "LOW: how long the bass rings against DECAY, x0.1 to x2.0. x1.0 = as the rest; lower tames the long sub (a contact "
      "microphone). XOVER sets where the bass starts." },
    { reverbSection, knob, "reverbLowXover", "XOVER",
      "XOVER: where LOW's bass starts, 50-500 Hz. For the sub alone: about 80-120 Hz." },
    { reverbSection, knob, "reverbPreDelay", "PRE", "PRE: pre-delay - the gap before the reverb starts, 0-200 ms." },
    { reverbSection, knob, "reverbWidth", "WIDTH", "WIDTH: the stereo width of the reverb." },
    { reverbSection, knob, "reverbShimmer", "SHIMMER",
      "SHIMMER: how much of the tail climbs round the loop, an octave up by default. Its interval, band and chorus: the "
      "SHIMMER tab." },
    { reverbSection, knob, "space", "MIX",
      "MIX: how much reverb the frozen layers get (the dry signal has its own REVERB MIX in DRY)." },

    { outSection, knob, "volume", "VOL",
      "VOL: the output level, -60 to +6 dB, before the limiter. The meter: left and right at the very end of the chain." },

    { delaySection, toggle, "delayOn", "DELAY",
      "DELAY: echoes before the reverb, so the repeats ring in the same space." },
    { delaySection, knob, "delayTime", "TIME",
      "TIME: the time between repeats, 1 ms - 2 s. Moved while it plays, it bends the echoes' pitch, as on a tape delay." },
    { delaySection, knob, "delayFeedback", "FEEDBACK", "FEEDBACK: how many repeats." },
    { delaySection, knob, "delayTone", "TONE", "TONE: the brightness of the repeats." },
    { delaySection, knob, "delayMix", "MIX",
      "MIX: the level of the frozen layers' repeats (the dry signal has its own DELAY MIX in DRY)." },

    { aquaSection, toggle, "aquaOn", "AQUA",
      "AQUA: under water - a wandering murky lowpass and a slow pitch sway. Off = the original sound." },
    { aquaSection, knob, "aquaDepth", "DEPTH", "DEPTH: how far under water - the pitch sway and the murky lowpass." },

    { limiterSection, toggle, "limiterOn", "LIMITER",
      "LIMITER: the ceiling of the whole plugin, last in the chain. THRESHOLD: the level peaks are held down to (with as "
      "much makeup, so lower = louder, denser). CEILING: where the output peaks land. Off, it still delays by its "
      "look-ahead, so the latency stays true." },
    { limiterSection, knob, "limiterThreshold", "THRESHOLD",
      "THRESHOLD: the level the peaks are held down to, -24 to 0 dB - with as much makeup, so lower = louder and denser. "
      "The meter: how much the limiter takes off." },
    { limiterSection, knob, "limiterCeiling", "CEILING",
      "CEILING: the highest level the output reaches, -12 to 0 dB." },

    { orbitSection, knob, "orbitSens", "SENS",
      "SENS (ONSET): how easily a strike is heard, 0-100. The ORBIT porthole flashes on every one it hears, even with "
      "ORBIT off - set it by eye." },
    { orbitSection, knob, "orbitDelay", "DELAY",
      "DELAY (ONSET / NEW NOTE): how long after the strike or note its layer is frozen, 0-2000 ms. 400 = just after the "
      "attack." },
    { orbitSection, knob, "orbitGap", "GAP",
      "GAP (ONSET / NEW NOTE): the shortest time between two steps, 50-4000 ms." },

    { drySection, knob, "dry", "VOL",
      "DRY VOL: the level of the input passing through, -60 to +6 dB. At the minimum Morvane FX is a pure freeze (on a "
      "send)." },
    { drySection, knob, "dryReverbMix", "REVERB MIX",
      "DRY REVERB MIX: how much of the dry signal goes into the reverb (the layers have REVERB's own MIX). Dimmed while "
      "the reverb is off." },
    { drySection, knob, "dryDelayMix", "DELAY MIX",
      "DRY DELAY MIX: how much of the dry signal goes into the delay (the layers have DELAY's own MIX). Dimmed while the "
      "delay is off." },

    // SHIMMER page.
    { shimmerSection, knob, "reverbShimmer", "SHIMMER",
      "SHIMMER: how much of the tail goes round through PITCH - the same knob as in REVERB (MAIN)." },
    { shimmerSection, knob, "shimmerPitch", "PITCH",
      "PITCH: the interval each trip round the loop adds. -12, +7, +12 (classic), +19, +24, +12 +19 and -12 +12 (two "
      "shifters at once). Level-matched: it changes the colour, not the amount." },
    { shimmerSection, knob, "shimmerVoices", "VOICES",
      "VOICES: grains overlapping in the shifter. 2 = the classic. 3 / 4 = half the swell and dip on steady tones "
      "(frozen layers), the octave a little further from exact." },
    { shimmerSection, knob, "shimmerStereo", "STEREO",
      "STEREO: 0 = one shimmer on the mono sum. Up = the left and right sides climb on their own, with their own grain - "
      "a wide, moving shimmer." },
    { shimmerSection, knob, "shimmerOut", "OUT",
      "OUT: the transposed tail straight to the output, outside the loop - heard at once, never feeding back; 100 % = "
      "as loud as the tail. Works at SHIMMER 0 too. Modulation here is per sample." },

    { bandSection, knob, "shimmerLowCut", "LOW CUT",
      "LOW CUT: the bottom of the shimmer's band - lower lets the octave-down settings sink further." },
    { bandSection, knob, "shimmerHighCut", "HIGH CUT",
      "HIGH CUT: the top of the shimmer's band, where the climb leaves the loop - higher = a longer, brighter climb." },

    { chorusSection, knob, "shimmerChorus", "AMOUNT",
      "CHORUS AMOUNT: two detuned copies of the shimmer mixed in - a thicker octave. 0 = off." },
    { chorusSection, knob, "shimmerTimbre", "TIMBRE",
      "CHORUS TIMBRE: how far the two copies are detuned, up to +-18 cents." },
    { chorusSection, knob, "shimmerFilter", "FILTER",
      "CHORUS FILTER: a lowpass on the chorus copies only, dark at 0, open at 100." },
};

// The count has to be taken here, below the table, because the header declares the array without a
// size and std::size needs the complete type. Other files can't work out the length for
// themselves, so they loop up to this number. It follows the table when a row is added or removed.
// As the size is a compile-time constant, the value is already in place before the constructors of
// static objects in other files run.
const int numRows = (int) std::size (rows);

// The entries are found by position, so they must stand in the order of the Section enum: with
// reverbSection being 3, the fourth entry is the reverb box. Two swapped entries would still
// compile and give each box the other's caption and width, and a forgotten last entry would be
// filled with nulls and zeros. The left column has the value of numSections, one past the end, so
// it must not be used as an index here. The 3 in the layer box matches its three rows (LEVEL,
// DRIFT, PAN) and has to change along with them. The limiter's 0 columns mean no groups; it is
// written out to reach the width after it.
const SectionStyle sectionStyles[numSections] = {
    { "FREEZE", 1.5f, mainPageIndex },
    { "", 8.0f, mainPageIndex, 3, 0, "FREEZE %n" }, // LEVEL, DRIFT, PAN of each layer
    { "SPECTRAL", 6.0f, mainPageIndex },
    { "", 9.0f, mainPageIndex },
    { "OUT", 1.6f, mainPageIndex },
    { "", 4.0f, mainPageIndex },
    { "", 1.6f, mainPageIndex },
    { "", 2.6f, mainPageIndex, 0, 46 },      // where the gain-reduction meter stands
    { "ORBIT", 2.6f, mainPageIndex },
    { "DRY", 3.0f, mainPageIndex },
    { "SHIMMER", 5.0f, shimmerPageIndex },
    { "BAND", 2.0f, shimmerPageIndex },
    { "CHORUS", 3.0f, shimmerPageIndex },
    { "CLIMB", 1.0f, shimmerPageIndex },     // the climb graph fills it
};

// The layer counts from 0, as the ID arrays do, while the user sees numbers from 1. EditorControls
// calls this for the label and the help text of layer rows; plain rows skip it and use their text
// as it stands. The text must be plain ASCII, because juce::String asserts on other bytes when it
// is built from a char pointer. That is why the table writes "+-18 cents" without a special sign.
juce::String forLayer (const char* text, int layer)
{
    // Each "%n" in the text is replaced, not just the first. For layer 2, "LEVEL %n: the volume of
    // FREEZE %n's layer" becomes "LEVEL 3: the volume of FREEZE 3's layer". A text without the
    // mark comes back unchanged, and the match is case-sensitive, so "%N" would be left in.
    return juce::String (text).replace ("%n", juce::String (layer + 1));
}
} // namespace fxcontrols
