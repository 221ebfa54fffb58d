#pragma once

#include "ui/look/KnobModulation.h"
#include "ui/look/MenuPressGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A knob's rotary slider that also carries the knob's modulation view and shows its MIDI-learn state:
    brackets while it waits for MIDI, a badge with the learnt controller number. A popup-menu click goes to
    onPopupMenu when that is set, and then neither drags nor releases the slider. */
class LearnableSlider : public MenuPressGuard<juce::Slider>,
                        public fx::KnobModulation
{
public:
    LearnableSlider();
    ~LearnableSlider() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    bool learning = false;    // the knob's learn request is raised
    int learnedCC = -1;       // the learnt controller 0-127; -1 for none or a note

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LearnableSlider)
};
