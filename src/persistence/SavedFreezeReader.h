#pragma once

#include "persistence/SavedFreezeInfo.h"

#include <memory>

namespace fxfreezes
{
/** Reads a saved freeze's description from its FLAC metadata (the audio is never read) and, when asked,
    hands over its parsed "MFXFreeze" element. False for anything that is not a sound saved freeze; the
    outputs are then not to be used. Message thread. */
bool readSavedFreezeInfo (const juce::File& file, SavedFreezeInfo& info, std::unique_ptr<juce::XmlElement>* xml = nullptr);

/** A double stored twice: the 64-bit pattern in hexadecimal under bitsName when that is present and
    finite, else the decimal text under decimalName, else the default. */
double getExactDoubleAttribute (const juce::XmlElement& element, const juce::String& bitsName,
                                const juce::String& decimalName, double defaultValue);

/** The largest "MFX_FREEZE" description read, in bytes: a set of four layers needs about 1.5 kB. */
constexpr int maxDescriptionBytes = 65536;

/** Deepest element nesting accepted in a description ("MFXFreeze" and its "Layer" children need 2). */
constexpr int maxDescriptionDepth = 8;
} // namespace fxfreezes
