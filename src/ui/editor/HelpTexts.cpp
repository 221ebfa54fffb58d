#include "ui/editor/HelpTexts.h"

namespace helptexts
{
const char* const compact =
    "COMPACT: the compact view (presets, FREEZE 1-4, ORBIT and four knobs). Off: the full view with every section "
    "and the tabs.";

juce::String freeze (int n)
{
    return "FREEZE " + juce::String (n)
           + ": hold the last moment of the input as an endless tail, on top of the other channels. Alt-click: MUTE "
             "(the layer kept, not heard), Shift-click: SOLO. Ctrl-click: SAVE the layer (SAVED FREEZES). "
             "Right-click: MIDI Learn (CC or note).";
}

const char* const orbitMode =
    "ORBIT mode. ROUND: FREEZE 1-4 on in turn, round and round, three layers at a time. ONE SHOT: 1, 2, 3, 4 once; "
    "ORBIT off releases them in turn. TRIGGER: the button becomes NEXT - each click is one ROUND step by hand, RATE "
    "unused. ONSET: ORBIT on listens - every strike in the input is a ROUND step. NEW NOTE: every new steady note in "
    "the input is a ROUND step (a melody builds a pad). ONSET / NEW NOTE: SENS, DELAY, GAP in the full view; RATE "
    "paces the release.";
const char* const tail = "TAIL: the volume of all the frozen layers together, -60 to +6 dB.";
const char* const fade = "FADE: how long a layer takes to fade in on FREEZE and out on its release, 0.02-10 s.";
const char* const rate =
    "RATE: the length of an ORBIT step at the host's tempo (120 BPM without one), 4 bars down to a quarter note. "
    "ONSET / NEW NOTE: the pace of the release. TRIGGER: not used.";
const char* const macro =
    "MACRO: a modulator you turn by hand (or with a MIDI CC). Right-click any other knob > Modulator > MACRO - one "
    "move of this knob then drives all of them, each through its own range.";
const char* const savedFreezes =
    "SAVED FREEZES: save the frozen layers, load them back, rename. Ctrl-click on a porthole saves its layer, on "
    "ORBIT all of them.";

const char* const freezeMode =
    "LAYER: the input goes on, the freeze sounds under it.  REPLACE: the freeze takes the input's place.";

juce::String level (int n)
{
    return "LEVEL " + juce::String (n) + ": the volume of FREEZE " + juce::String (n) + "'s layer, -60 to +6 dB.";
}

juce::String drift (int n)
{
    return "DRIFT " + juce::String (n)
           + ": where in the captured seconds the layer starts. 0 = the very last moment; higher starts earlier and the "
             "tail travels forward to the press over about 30 s. Read at FREEZE - it changes the next layer, not the "
             "one playing.";
}

juce::String pan (int n)
{
    return "PAN " + juce::String (n)
           + ": the layer's place, L100 to R100. A mono layer is panned at constant power, a stereo one is balanced "
             "(L100 keeps only its left side).";
}

const char* const beats =
    "BEATS: every frozen partial gets a slightly detuned twin and pulses against it - how fast. AMP sets how deep.";
const char* const amp = "AMP: how deep the BEATS pulsing is. 0 = no beats at all.";
const char* const sparkle = "SPARKLE: every frozen partial flickers up and down in level on its own.";
const char* const snap =
    "SNAP: pulls the sound onto a harmonic series - partials close to it get stronger, the rest fade. Organ-like and "
    "pure at high settings.";
const char* const darken =
    "DARKEN: the high partials slowly die away, as in a ringing bell. Turning it back down brings the brightness back.";
const char* const stretch =
    "STRETCH: right = the partials stretched apart (bell-like), left = squeezed together (soft, strange metal).";
const char* const reverbToggle =
    "REVERB: a shimmer reverb, last of the effects. The frozen layers (MIX) and the dry signal (DRY REVERB MIX) share "
    "it.";
const char* const decay = "DECAY: the reverb time, 0.2-20 s.";
const char* const size = "SIZE: the size of the space.";
const char* const damp = "DAMP: darkens the tail as it decays - the highs die sooner.";
const char* const low =
    "LOW: how long the bass rings against DECAY, x0.1 to x2.0. x1.0 = as the rest; lower tames the long sub (a contact "
    "microphone). XOVER sets where the bass starts.";
const char* const xover = "XOVER: where LOW's bass starts, 50-500 Hz. For the sub alone: about 80-120 Hz.";
const char* const pre = "PRE: pre-delay - the gap before the reverb starts, 0-200 ms.";
const char* const width = "WIDTH: the stereo width of the reverb.";
const char* const reverbShimmer =
    "SHIMMER: how much of the tail climbs round the loop, an octave up by default. Its interval, band and chorus: the "
    "SHIMMER tab.";
const char* const reverbMix =
    "MIX: how much reverb the frozen layers get (the dry signal has its own REVERB MIX in DRY).";
const char* const outVolume =
    "VOL: the output level, -60 to +6 dB, before the limiter. The meter: left and right at the very end of the chain.";
const char* const delayToggle = "DELAY: echoes before the reverb, so the repeats ring in the same space.";
const char* const time =
    "TIME: the time between repeats, 1 ms - 2 s. Moved while it plays, it bends the echoes' pitch, as on a tape delay.";
const char* const feedback = "FEEDBACK: how many repeats.";
const char* const tone = "TONE: the brightness of the repeats.";
const char* const delayMix =
    "MIX: the level of the frozen layers' repeats (the dry signal has its own DELAY MIX in DRY).";
const char* const aquaToggle =
    "AQUA: under water - a wandering murky lowpass and a slow pitch sway. Off = the original sound.";
const char* const depth = "DEPTH: how far under water - the pitch sway and the murky lowpass.";
const char* const limiterToggle =
    "LIMITER: the ceiling of the whole plugin, last in the chain. THRESHOLD: the level peaks are held down to (with as "
    "much makeup, so lower = louder, denser). CEILING: where the output peaks land. Off, it still delays by its "
    "look-ahead, so the latency stays true.";
const char* const threshold =
    "THRESHOLD: the level the peaks are held down to, -24 to 0 dB - with as much makeup, so lower = louder and denser. "
    "The meter: how much the limiter takes off.";
const char* const ceiling = "CEILING: the highest level the output reaches, -12 to 0 dB.";
const char* const sens =
    "SENS (ONSET): how easily a strike is heard, 0-100. The ORBIT porthole flashes on every one it hears, even with "
    "ORBIT off - set it by eye.";
const char* const orbitDelay =
    "DELAY (ONSET / NEW NOTE): how long after the strike or note its layer is frozen, 0-2000 ms. 400 = just after the "
    "attack.";
const char* const gap = "GAP (ONSET / NEW NOTE): the shortest time between two steps, 50-4000 ms.";
const char* const dryVolume =
    "DRY VOL: the level of the input passing through, -60 to +6 dB. At the minimum Morvane FX is a pure freeze (on a "
    "send).";
const char* const dryReverbMix =
    "DRY REVERB MIX: how much of the dry signal goes into the reverb (the layers have REVERB's own MIX). Dimmed while "
    "the reverb is off.";
const char* const dryDelayMix =
    "DRY DELAY MIX: how much of the dry signal goes into the delay (the layers have DELAY's own MIX). Dimmed while the "
    "delay is off.";

const char* const shimmer =
    "SHIMMER: how much of the tail goes round through PITCH - the same knob as in REVERB (MAIN).";
const char* const pitch =
    "PITCH: the interval each trip round the loop adds. -12, +7, +12 (classic), +19, +24, +12 +19 and -12 +12 (two "
    "shifters at once). Level-matched: it changes the colour, not the amount.";
const char* const voices =
    "VOICES: grains overlapping in the shifter. 2 = the classic. 3 / 4 = half the swell and dip on steady tones "
    "(frozen layers), the octave a little further from exact.";
const char* const stereo =
    "STEREO: 0 = one shimmer on the mono sum. Up = the left and right sides climb on their own, with their own grain - "
    "a wide, moving shimmer.";
const char* const shimmerOut =
    "OUT: the transposed tail straight to the output, outside the loop - heard at once, never feeding back; 100 % = "
    "as loud as the tail. Works at SHIMMER 0 too. Modulation here is per sample.";
const char* const lowCut =
    "LOW CUT: the bottom of the shimmer's band - lower lets the octave-down settings sink further.";
const char* const highCut =
    "HIGH CUT: the top of the shimmer's band, where the climb leaves the loop - higher = a longer, brighter climb.";
const char* const chorusAmount =
    "CHORUS AMOUNT: two detuned copies of the shimmer mixed in - a thicker octave. 0 = off.";
const char* const chorusTimbre = "CHORUS TIMBRE: how far the two copies are detuned, up to +-18 cents.";
const char* const chorusFilter = "CHORUS FILTER: a lowpass on the chorus copies only, dark at 0, open at 100.";

const char* const pageTabs[7] = {
    "MAIN: the layers (LEVEL, DRIFT, PAN, M / S), DRY, SPECTRAL, ORBIT and the effects.",
    "LFO: four LFOs - right-click any knob > Modulator to let one move it.",
    "ENV: four drawn envelopes and the input followers (INPUT VOL, INPUT PITCH).",
    "MATRIX: every modulation assignment in one list - change the source, invert, remove.",
    "SETTINGS: audio input, display, preset change, MIDI Learn mappings, DAW session.",
    "FILTERS: a filter for each FREEZE layer, with its response.",
    "SHIMMER: how the reverb's shimmer climbs - interval, voices, band, chorus.",
};
} // namespace helptexts

const char* const pageTabNames[7] = { "MAIN", "LFO", "ENV", "MATRIX", "SETTINGS", "FILTERS", "SHIMMER" };
