#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace fxfiles
{
/** Reads an XML document from a file that anyone may have edited or replaced: a regular file of at most
    maxBytes, read whole into memory, valid UTF-8, nesting no deeper than maxNesting and holding no document
    type (so no entity is ever expanded or fetched), parsed from that memory. Null when any of that fails. */
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::int64 maxBytes, int maxNesting);
} // namespace fxfiles
