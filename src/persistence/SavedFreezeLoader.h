#pragma once

#include "persistence/SavedFreezeInfo.h"
#include "persistence/SavedFreezeWriter.h"

#include <vector>

namespace fxfreezes
{
/** The longest saved freeze that is loaded, in seconds of its own rate. */
constexpr double maxLoadSeconds = 10.0;

/** Reads a saved freeze for loading onto the FREEZE layers: every layer it describes as a FreezeRecord at
    its own sample rate (gain restored, hand-over and seed as saved), in the file's order. Returns an error
    text naming the file, empty on success; `info` then holds what its metadata says. The stream's header is
    held to what a saved freeze can be and every layer to the header before any audio is read (a layer
    longer than the stream, or at a rate other than the stream's, is "Damaged metadata"); audio that ends
    before the header says is "Cannot read", a gain the writer could not have written (above 1 with audio
    below full scale) "Damaged metadata". Message thread. */
juce::String readSavedFreezeLayers (const juce::File& file, std::vector<LayerFreeze>& layers, SavedFreezeInfo& info);
} // namespace fxfreezes
