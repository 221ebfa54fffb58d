#pragma once

#include "ui/look/MenuPressGuard.h"
#include "ui/look/ParameterAttachments.h"

#include <juce_audio_processors/juce_audio_processors.h>

class MidiLearn;

/** A small latching switch bound to an on/off parameter: the layers' mute ("M") and solo ("S") and the
    filter page's IN and OUT. With MIDI learn on, a right-click opens its learn menu, a yellow dot shows a
    binding and brackets show a pending learn. */
class ChannelSwitch : public MenuPressGuard<juce::Button>
{
public:
    /** The mute or solo switch of a layer (0-3). */
    ChannelSwitch (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, bool solo, int layer);

    /** A switch with its own text, tooltip and lit colour. */
    ChannelSwitch (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const juce::String& buttonText,
                   const juce::String& tooltip, juce::Colour litColour);

    ~ChannelSwitch() override;

    /** Brings the cached learn state, the tooltip and the painting up to date with MidiLearn. */
    void refreshMidiTooltip();

    void mouseDown (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Colour colour;
    juce::String baseTooltip;

private:
    std::unique_ptr<fx::ButtonAttachment> attachment;

public:
    MidiLearn* midiLearn = nullptr;  // set by the owner, with learnIndex, to turn MIDI learn on
    int learnIndex = -1;
    bool learning = false;
    juce::String assignmentText;

private:
    void finishConstruction (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSwitch)
};
