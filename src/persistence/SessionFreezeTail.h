#pragma once

#include "engine/freeze/FreezeRecord.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>

/** The frozen audio of a session, behind the state block's zero byte: a zlib stream (level 1, 15-bit window)
    of the payload, then the stream's length T (unsigned 32-bit, little-endian) and "MFXL".

    Payload, little-endian: version 1 (int32), record count (int32), then per record: layer 0-3 (int32), id
    (uint64), sample rate (float64), n (int32), hand-over in samples (float64), seed (uint32), channels c
    (int32: 1 when both channels are byte for byte the same), then c channels of n float32 samples. */
namespace fxstate
{
constexpr int sessionLayers = 4;
constexpr int sessionTailVersion = 1;
constexpr double minTailSampleRate = 8000.0;
constexpr double maxTailSampleRate = 768000.0;
constexpr double maxTailSeconds = 10.0;
constexpr std::size_t tailTrailerBytes = 8; // T and "MFXL"
constexpr std::size_t tailRecordHeaderBytes = 40;

/** The payload of four stereo records of the given length in samples. */
constexpr std::uint64_t tailPayloadBytes (std::uint64_t samplesPerRecord)
{
    return 8 + sessionLayers * (tailRecordHeaderBytes + 2 * sizeof (float) * samplesPerRecord);
}

/** The most a payload may decompress to: four records of the longest stereo freeze at the highest rate. */
constexpr std::uint64_t maxTailPayloadBytes = tailPayloadBytes ((std::uint64_t) (maxTailSeconds * maxTailSampleRate));

/** The most frozen audio a real state carries: four stereo freezes of ten seconds at 192 kHz (a freeze is
    captured at the host's rate, for at most three seconds; a loaded saved freeze may last ten), compressed,
    with T and "MFXL". Deflate stores what it cannot compress in blocks of its own, adding a few bytes per
    block; an eighth more is far beyond that. */
constexpr double largestSessionSampleRate = 192000.0;
constexpr std::uint64_t maxSessionTailBytes =
    tailPayloadBytes ((std::uint64_t) (maxTailSeconds * largestSessionSampleRate)) * 9 / 8 + tailTrailerBytes;

using SessionRecords = std::array<std::unique_ptr<FreezeRecord>, sessionLayers>;

/** The last tail written, with the ids of the freezes it holds (0 for a layer it left out), so that saving
    again without a change appends the same bytes without compressing again. */
struct SessionTailCache
{
    std::array<std::uint64_t, sessionLayers> ids {};
    juce::MemoryBlock bytes;   // the compressed stream
    bool valid = false;
    int compressions = 0;      // how often the stream was built, for tests and the benchmark
};

/** Whether a record can be stored in a tail and read back: a rate of 8-768 kHz, 1 to 10 seconds' worth of
    samples in its buffer, a finite hand-over. */
bool isStorableRecord (const FreezeRecord& record) noexcept;

/** Compresses the payload of the given records (null entries are left out) into `compressed` and returns
    the ids written per layer (0 where nothing was). Writes nothing and returns all zeros when no record
    is storable. */
std::array<std::uint64_t, sessionLayers> compressSessionRecords (const std::array<const FreezeRecord*, sessionLayers>& records,
                                                                 juce::MemoryBlock& compressed);

/** Appends the compressed stream, its length and "MFXL" to a state block. */
void appendSessionTail (juce::MemoryBlock& block, const juce::MemoryBlock& compressed);

/** Reads the tail of a whole state block whose XML length word is textLength. A block that ends after the
    XML's zero byte has no tail: no records and no error. Otherwise every record or none: any fault (framing,
    a length past the block, a stream that is damaged, fails its check, does not end or does not end where
    its length says, a payload above maxTailPayloadBytes, a wrong version, a record out of range or cut
    short) leaves `records` empty and returns the reason. A later record for the same layer replaces an
    earlier one; at most four are read. A stored id of 0 becomes a new random odd id; samples that are not
    finite become 0. A record's memory grows with the audio the stream holds, not with what its header
    claims. */
juce::String readSessionTail (const void* data, std::size_t size, std::uint32_t textLength, SessionRecords& records);
} // namespace fxstate
