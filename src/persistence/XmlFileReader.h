#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace fxfiles
{
/** The most distinct element and attribute names a document may hold (as fxxml::countDistinctNames counts
    them): the plug-in's own files use a few dozen, and every new name costs the framework's parser time in
    proportion to the names it has already seen. */
constexpr int maxDistinctNames = 1000;

/** Parses XML text that anyone may have written or damaged: valid UTF-8 without a zero byte, one whole
    document (no element left open, nothing cut off inside a tag), no document type (so no entity is ever
    expanded or fetched), no more than maxNesting elements open at once (the parser itself stops there), no
    more than maxDistinctNames names and no attribute given twice in one element. Null, with the reason in
    `error`, when any of that fails. */
std::unique_ptr<juce::XmlElement> parseXmlText (const char* text, std::size_t size, int maxNesting, juce::String& error);

/** Reads an XML document from a file that anyone may have edited or replaced: a regular file of at most
    maxBytes, read whole into memory (a leading UTF-8 byte order mark skipped) and parsed from that memory
    with parseXmlText. Null when any of that fails. */
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::int64 maxBytes, int maxNesting);
} // namespace fxfiles
