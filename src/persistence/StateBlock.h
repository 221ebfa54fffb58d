#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

/** The binary block a host keeps for the plug-in: "VC2!", the XML text's length L (unsigned 32-bit,
    little-endian), the single-line XML text in UTF-8, one zero byte, then optionally the frozen audio of the
    session (see SessionFreezeTail.h). */
namespace fxstate
{
/** The block's first four bytes, "VC2!" read as a little-endian word. */
constexpr std::uint32_t stateMagic = 0x21324356u;

/** Magic and length word before the text. */
constexpr std::size_t stateHeaderBytes = 8;

/** Deepest element nesting read from a state; the plug-in writes 4 (root, "Modulation", "Envelope", "Node").
    The XML parser descends once per level, so a deeper document could run it off the stack. */
constexpr int maxStateNesting = 32;

/** The longest XML text read from a state: what a preset file may hold (a state is a preset with the MIDI
    assignments and a few settings; the plug-in writes some tens of kilobytes). */
constexpr std::uint32_t maxStateTextBytes = 4 << 20;

/** The largest block read: the header, the longest text and its zero byte, and the largest frozen audio a
    state carries (see maxSessionTailBytes). */
std::uint64_t maxStateBlockBytes() noexcept;

/** Replaces the block's content with the magic, the length, the XML written on a single line after its
    header, and the zero byte. */
void writeStateBlock (const juce::XmlElement& xml, juce::MemoryBlock& block);

/** The XML length word of a block that has passed readStateBlock (the text's bytes before the zero byte). */
std::uint32_t stateTextLength (const void* data) noexcept;

/** Reads the XML of a block. Null, with the reason in `error`, when the block is shorter than its header or
    larger than maxStateBlockBytes, has no magic, a length of 0 or above maxStateTextBytes, a length that runs
    past the block or no zero byte after the text, or when the text is refused by fxfiles::parseXmlText with
    maxStateNesting. A zero byte inside the text ends it early. */
std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, std::size_t size, juce::String& error);
} // namespace fxstate
