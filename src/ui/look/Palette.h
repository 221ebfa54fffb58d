#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's colours: dark teal panels, a teal accent, warm orange for what is on, the MIDI-learn yellow.
    Every control paints with these, used as they are or with their alpha byte replaced. */
namespace fxcolours
{
inline const juce::Colour bgTop        { 0xff0b3530 };
inline const juce::Colour bgBottom     { 0xff041815 };
inline const juce::Colour glassDark    { 0xff04160f };
inline const juce::Colour panelDark    { 0xff04160f };
inline const juce::Colour panelLight   { 0xff0f3d36 };
inline const juce::Colour accentClear  { 0x0014a38a };
inline const juce::Colour accentLine   { 0x6614a38a };
inline const juce::Colour accent       { 0xff14a38a };
inline const juce::Colour accentBright { 0xff4fe3c1 };
inline const juce::Colour pointer      { 0xcd3fc9a8 };
inline const juce::Colour textDim      { 0xff279f84 };
inline const juce::Colour textTitle    { 0xff4fbaa0 };
inline const juce::Colour textOn       { 0xff4fe3a8 };
/** 0xff2ad4ae at HSB brightness 0.8, worked out once when the program starts. */
extern const juce::Colour textOff;
inline const juce::Colour textBright   { 0xffbff7ea };
inline const juce::Colour warm         { 0xffff8f6b };
inline const juce::Colour glow         { 0xffbff7ea };
inline const juce::Colour mint         { 0xffd8fff5 };
inline const juce::Colour accentSoft   { 0x5914a38a };
inline const juce::Colour menuText     { 0xffd6d6d6 };
inline const juce::Colour learn        { 0xffedd047 };
inline const juce::Colour learnText    { 0xff220633 };
inline const juce::Colour range        { 0xff9fb0ff };
inline const juce::Colour modulation   { 0xffff8f6b };
inline const juce::Colour menuActive   { 0xffff8f6b };
inline const juce::Colour menuIdle     { 0xffd6d6d6 };

/** The colour of a modulation source (NONE 0, LFO1-4, ENV1-4, INPUT VOL, INPUT PITCH, MACRO 11); the index
    is clamped to 0..11. */
juce::Colour sourceColour (int index);

/** An 8-bit alpha multiplied by a factor, rounded to nearest and limited to 255. */
juce::Colour withAlphaTimes (juce::Colour colour, float factor);
} // namespace fxcolours
