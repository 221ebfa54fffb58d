#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace fxfreezes
{
/** What a saved-freeze file says about itself, read from its metadata without decoding its audio. */
struct SavedFreezeInfo
{
    juce::File file;
    juce::String title;             // the TITLE comment, else the file name without its extension
    std::int64_t saved = 0;         // milliseconds since 1970 (UTC); the file's modification time when unknown
    juce::String preset;            // the preset label at saving, "*" marking an edited preset
    juce::String category;
    std::int32_t number = 0;        // the number in the title, 0 when unknown
    bool set = false;               // saved as a set of layers rather than one slot
    std::int32_t layerMask = 0;     // bit k: FREEZE k + 1 is in the file
    std::int32_t layerCount = 0;
    double flacSampleRate = 0.0;    // the FLAC stream's rate, 0 when it has none
    double seconds = 0.0;           // the longest layer's length
};
} // namespace fxfreezes
