#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in's state as XML: the root is the parameter tree's "MorvaneFX" element with its "PARAM" children,
    followed by "MidiLearn" and "Modulation"; the settings that are not host parameters are root attributes. */
namespace fxstate
{
/** The texts of the settings' values, indexed by value. */
namespace stateChoiceNames
{
    inline constexpr const char* inputMode[]    = { "stereo", "left", "right", "sum" };
    inline constexpr const char* presetChange[] = { "off", "spillover", "morph" };
    inline constexpr const char* session[]      = { "off", "follow", "save" };
}

/** The processor's settings that the state stores as root attributes. */
struct StateSettings
{
    int inputMode = 0;         // 0 stereo, 1 left, 2 right, 3 sum
    int presetChangeMode = 1;  // 0 off, 1 spillover, 2 morph
    float spillSeconds = 10.0f;
    float morphSeconds = 2.0f;
    int sessionMode = 2;       // 0 off, 1 follow, 2 save
    int onStopMode = 0;        // 0 hold, 1 release

    static constexpr float minSpillSeconds = 0.1f, maxSpillSeconds = 60.0f;
    static constexpr float minMorphSeconds = 0.05f, maxMorphSeconds = 30.0f;
};

/** Appends "inputMode", "presetChange", "spillSeconds", "morphSeconds", "session" and "onStop" in that order
    (modes clamped into their ranges). */
void writeSettingsAttributes (juce::XmlElement& root, const StateSettings& settings);

/** Reads the six settings attributes and removes them. Unknown or missing texts fall back to stereo,
    spillover, session off and hold; times missing or not a number take 10 s and 2 s, others are clamped
    into 0.1-60 s and 0.05-30 s. */
StateSettings takeSettingsAttributes (juce::XmlElement& root);

/** Compares two elements as the edited tests need: tags, attribute names and child order exactly, attribute
    order not at all, and numbers (texts of digits, ".", "-", "+", "e", "E") within 1e-5 relative. */
bool xmlEquivalent (const juce::XmlElement& a, const juce::XmlElement& b);

/** Takes the first child whose tag matches (ignoring case) out of the element; null when there is none. */
std::unique_ptr<juce::XmlElement> takeFirstChild (juce::XmlElement& root, juce::StringRef tag);

/** Gives every child tagged "PARAM" in any letter case the tag "PARAM", which the parameter tree reads. */
void normaliseParamTags (juce::XmlElement& root);

/** Makes the "PARAM" children safe for the parameter tree: every other child is removed; of two with the
    same id the first stays; the value of a known parameter that is not a number becomes its default and
    one outside its range (infinities included) is clamped to the range. Values that need no change keep
    their text. */
void sanitiseParams (juce::XmlElement& root, const juce::AudioProcessorValueTreeState& parameters);
} // namespace fxstate
