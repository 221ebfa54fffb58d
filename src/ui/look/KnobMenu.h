#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MidiLearn;
namespace fxmod { class ModulationEngine; }

namespace fx
{
/** Item ids of the knob menu beyond the learn items (1-3). */
namespace knobmenu
{
constexpr int inverse = 4;
constexpr int modulatorNone = 100;  // + source 1..11
constexpr int rangeBase = 200;      // + 100 k + source (k 0 RANGE START, 1 RANGE END, 2 RANGE); - 1: its INVERT
} // namespace knobmenu

/** The knob menu: "Modulator", "Inverse Modulation" while a source is set, "Range modulation" (with an
    engine and a target index of 0 or more) and the learn items (with a MidiLearn and a learn index of 0 or
    more). */
juce::PopupMenu buildKnobMenu (const MidiLearn* midiLearn, int learnIndex, const fxmod::ModulationEngine* engine,
                               int targetIndex);

/** Carries out a knob-menu result (0 when dismissed); stale indices and unknown results write nothing. */
void applyKnobMenuResult (int result, MidiLearn* midiLearn, int learnIndex, fxmod::ModulationEngine* engine,
                          int targetIndex);

/** Shows the knob menu at a component, asynchronously; with neither part available nothing opens. After
    any choice or a dismissal, onChange runs while the component still exists. */
void showKnobMenu (juce::Component& component, MidiLearn* midiLearn, int learnIndex,
                   fxmod::ModulationEngine* engine, int targetIndex, std::function<void()> onChange);
} // namespace fx
