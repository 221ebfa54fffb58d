#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fxfreezes
{
/** FLAC metadata block types this code tells apart. */
namespace flacblock
{
    constexpr int streamInfo = 0;
    constexpr int padding = 1;
    constexpr int vorbisComment = 4;

    constexpr int lastBlockFlag = 0x80;
    constexpr int headerBytes = 4;
    constexpr int maxBlocks = 128;          // more than this is a damaged or hostile file
    constexpr int streamInfoBytes = 34;     // the format's fixed STREAMINFO size
    constexpr std::int64_t maxBodyBytes = 0xFFFFFF; // a 24-bit length
} // namespace flacblock

/** The most comments read from one file: a saved freeze has five and a tagging tool adds a few. Each one is
    filed by a search through the keys before it, so that a comment block packed with keys of their own would
    cost the square of their number. */
constexpr int maxCommentEntries = 1000;

/** One metadata block: where its 4-byte header starts, its type and the length of its body. */
struct FlacBlock
{
    std::int64_t position = 0;
    int type = 0;
    std::int64_t length = 0;
};

/** Walks the metadata blocks of FLAC bytes after "fLaC", up to 128 of them; false when the bytes do not
    start a FLAC stream, a block runs past the end, or no last block comes within 128 blocks. The audio
    frames start at audioStart. */
bool scanFlacMetadata (const void* data, std::size_t size, std::vector<FlacBlock>& blocks, std::size_t& audioStart);

/** Copies a FLAC stream with every PADDING and VORBIS_COMMENT block replaced by one VORBIS_COMMENT block
    (vendor "Morvane FX") that holds the key/value pairs in their order, as the last metadata block. False
    when the input is not sound FLAC with STREAMINFO first, or the comments do not fit a block. */
bool rebuildFlacComments (const juce::MemoryBlock& flac, const juce::StringPairArray& comments, juce::MemoryBlock& result);

/** Parses a VORBIS_COMMENT body into upper-case keys and their values; a later value of a key replaces an
    earlier one, also one from an earlier block. False for a damaged body: a length past the end, more
    entries than could fit or than maxCommentEntries less the keys the list already holds, or text that is
    not UTF-8. An entry without "=" or with nothing before its "=" is ignored. */
bool parseVorbisComment (const void* data, std::size_t size, juce::StringPairArray& pairs);

/** The vendor string of the comment blocks this plug-in writes. */
extern const char* const commentVendor;
} // namespace fxfreezes
