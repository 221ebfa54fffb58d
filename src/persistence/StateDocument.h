#pragma once

#include "persistence/PresetStateFields.h"
#include "persistence/StateXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace fxstate
{
/** A host's state block read, checked and brought up to date, ready to be applied as a whole. */
struct StateDocument
{
    /** The parameter tree's document: the root (tag exactly the tree's type) with its own remaining
        attributes and only "PARAM" children, migrated, each id once, every known value in its range. */
    std::unique_ptr<juce::XmlElement> params;
    StateSettings settings;
    std::unique_ptr<juce::XmlElement> midiLearn;   // the first "MidiLearn", or null
    std::unique_ptr<juce::XmlElement> modulation;  // the first "Modulation", or null
    /** The preset's name and edited mark as stored ("presetEdited" missing counts as edited); the category
        only counts when hasCategory is set. */
    PresetStateFields::Values preset;
    bool hasCategory = false;
};

/** The type of the parameter tree and the root element of a state. */
inline constexpr const char* stateRootType = "MorvaneFX";

/** Reads a whole state block (the XML part; the frozen audio is read apart). Null, with the reason in
    `error`, when the block is refused (see readStateBlock) or its root is not the parameter tree's type
    (compared ignoring case); nothing of such a block is to be applied. Reads nothing of the parameters' tree
    (only their ranges), so a host may call it while the message thread replaces that tree. */
std::unique_ptr<StateDocument> readStateDocument (const void* data, std::size_t size,
                                                  const juce::AudioProcessorValueTreeState& parameters,
                                                  juce::String& error);
} // namespace fxstate
