#pragma once

#include <juce_core/juce_core.h>

namespace fxfreezes
{
/** Writes bytes to a file so that it appears whole or not at all: first into a hidden ".<name>.tmp" beside
    it, then moved to the name. An existing file is never replaced, except the one named as replaceable
    (a file being renamed onto its own name). Returns an error text, empty on success. */
void writeFileAtomically (juce::String& error, const juce::MemoryBlock& bytes, const juce::File& target,
                          const juce::File& replaceable = {});
} // namespace fxfreezes
