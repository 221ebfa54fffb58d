/*
 * Holds the tooltip texts and tab names as string constants with static lifetime, plus one
 * function that builds a FREEZE button's text from its number. The two tab arrays are read with
 * the same page index, so an entry must stand at the same position in both.
 */
#include "ui/editor/HelpTexts.h"

namespace helptexts
{
const char* const compact =
    "COMPACT: the compact view (presets, FREEZE 1-4, ORBIT and four knobs). Off: the full view with every section "
    "and the tabs.";

// The number is the one the user sees, counted from 1: buildLayerControls passes layer + 1, so
// layer 0 reads "FREEZE 1".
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
const char* const savedFreezes =
    "SAVED FREEZES: save the frozen layers, load them back, rename. Ctrl-click on a porthole saves its layer, on "
    "ORBIT all of them.";

// The order is that of the page indices, not of the tabs on screen: SETTINGS is entry 4 here
// although its tab stands last.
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

// Defined outside the namespace to match its declaration; buildTabs uses it for the caption and
// helptexts::pageTabs for the tooltip of the same page.
const char* const pageTabNames[7] = { "MAIN", "LFO", "ENV", "MATRIX", "SETTINGS", "FILTERS", "SHIMMER" };
