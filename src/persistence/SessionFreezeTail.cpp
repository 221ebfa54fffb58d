/*
 * Stores the frozen audio of a session as a zlib stream behind the XML text of a state block, and
 * reads it back. compressSessionRecords builds the stream and appendSessionTail adds it with its
 * length and a mark, so it can be found from the block's end. readSessionTail checks that trailer,
 * then readPayload pulls the records through a PayloadReader and accepts them only if the stream
 * ends properly. writeRecord and readRecord must keep the same fields in the same order. Any error
 * leaves all records empty.
 */
#include "persistence/SessionFreezeTail.h"

#include "persistence/StateBlock.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <new>

namespace fxstate
{
namespace
{
    constexpr int compressionLevel = 1;  // fast: saving a project must not keep the host waiting
    // The largest zlib window, with zlib's own header and check rather than gzip's. Writer and
    // reader both use it.
    constexpr int windowBits = 15;
    constexpr char tailMark[4] = { 'M', 'F', 'X', 'L' };
    constexpr int minZlibStreamBytes = 6;   // a two-byte header and the four-byte Adler-32 check
    constexpr int drainChunkBytes = 65536;
    // Samples read per step, and so the smallest amount by which readChannel asks for audio.
    constexpr int readChunkSamples = 1 << 14;

    //==============================================================================
    void writeSamples (juce::OutputStream& out, const float* samples, int count)
    {
        // The format is little-endian, as writeFloat is. Where memory already has that order, the
        // samples go out in one call.
        if (! juce::ByteOrder::isBigEndian())
        {
            out.write (samples, (size_t) count * sizeof (float));
            return;
        }

        for (int i = 0; i < count; ++i)
            out.writeFloat (samples[i]);
    }

    // Compares bits over the first count samples. isStorableRecord has already made sure that the
    // buffer holds that many.
    bool channelsAreIdentical (const FreezeRecord& record)
    {
        return record.samples.getNumChannels() < 2
               || std::memcmp (record.samples.getReadPointer (0), record.samples.getReadPointer (1),
                               (size_t) record.count * sizeof (float)) == 0;
    }

    // Writes a header of 40 bytes, then each stored channel in full, one after the other.
    // Identical channels are stored once: 480000 such samples take 1920000 bytes before
    // compression.
    void writeRecord (juce::OutputStream& out, int layer, const FreezeRecord& record)
    {
        const bool mono = channelsAreIdentical (record);
        out.writeInt (layer);
        out.writeInt64 ((juce::int64) record.id);
        out.writeDouble (record.sampleRate);
        out.writeInt (record.count);
        out.writeDouble (record.handover);
        out.writeInt ((int) record.seed);
        out.writeInt (mono ? 1 : 2);

        for (int channel = 0; channel < (mono ? 1 : 2); ++channel)
            writeSamples (out, record.samples.getReadPointer (channel), record.count);
    }

    //==============================================================================
    /** The payload as it decompresses: counts every byte against the cap, and tells a stream that ends where
        its input does (its Adler-32 check verified by inflate) from one that is damaged, stops short of its
        end or is followed by more bytes. */
    class PayloadReader
    {
    public:
        PayloadReader (const void* compressed, std::size_t size)
        {
            // The size came from a 32-bit length word: it fits the stream's counter.
            stream.next_in = const_cast<Bytef*> (static_cast<const Bytef*> (compressed));
            stream.avail_in = (uInt) size;
            state = inflateInit2 (&stream, windowBits) == Z_OK ? State::reading : State::failed;
            initialised = state == State::reading;
        }

        ~PayloadReader()
        {
            // inflateEnd may only follow a successful inflateInit2, which the state alone no
            // longer tells once reading has moved on.
            if (initialised)
                inflateEnd (&stream);
        }

        // zlib's internal state belongs to this one z_stream and is released once, so a copy would
        // break both.
        PayloadReader (const PayloadReader&) = delete;
        PayloadReader& operator= (const PayloadReader&) = delete;

        // False when fewer bytes arrive than asked for; the destination may then be partly filled.
        bool read (void* destination, std::size_t count)
        {
            return inflateInto (static_cast<Bytef*> (destination), count) == count;
        }

        // Reads a value of four or eight bytes stored in little-endian order, whatever the
        // machine's own order. The value is untouched when the bytes run out.
        template <typename Value>
        bool readValue (Value& value)
        {
            std::uint8_t bytes[sizeof (Value)];

            if (! read (bytes, sizeof (Value)))
                return false;

            typename std::conditional<sizeof (Value) == 8, std::uint64_t, std::uint32_t>::type bits = 0;

            // Each byte is widened before the shift, since shifts go up to 56 bits: E8 03 00 00
            // gives 1000.
            for (size_t i = 0; i < sizeof (Value); ++i)
                bits |= (decltype (bits)) bytes[i] << (8 * i);

            // Copies the pattern, so the same code serves integers and doubles.
            std::memcpy (&value, &bits, sizeof (Value));
            return true;
        }

        /** Reads what is left of the stream: the reason when it holds more than the cap allows, is damaged,
            does not end within its input or does not end with it; empty otherwise. */
        juce::String finish()
        {
            juce::HeapBlock<Bytef> chunk (drainChunkBytes);

            // The records may be complete before inflate has seen the stream's end, so the rest is
            // read and thrown away until the Adler-32 check has run. The cap stops a small stream
            // that expands without limit.
            while (state == State::reading && total <= maxTailPayloadBytes)
                inflateInto (chunk, drainChunkBytes);

            // Tested before the state, because the loop above can stop at the cap while the stream
            // is still being read.
            if (total > maxTailPayloadBytes)
                return "the frozen audio decompresses to more than four freezes can hold";

            if (state == State::failed)
                return "the frozen audio is damaged";

            if (state == State::starved)
                return "the frozen audio's stream does not end";

            // Only a stream that reached its end gets here, so input left over lies behind it.
            if (stream.avail_in != 0)
                return "more bytes follow the frozen audio's stream";

            return {};
        }

    private:
        // Every state but reading is final: inflateInto then returns 0 bytes, and later reads
        // fail.
        enum class State
        {
            reading,
            ended,
            starved,
            failed
        };

        /** Inflates into the destination until it is full, the stream ends, fails or runs out of input;
            returns the bytes written. */
        std::size_t inflateInto (Bytef* destination, std::size_t count)
        {
            std::size_t written = 0;

            while (written < count && state == State::reading)
            {
                // zlib counts in uInt, so a larger request is split over several rounds.
                const auto wanted = (uInt) std::min<std::size_t> (count - written, std::numeric_limits<uInt>::max());
                stream.next_out = destination + written;
                stream.avail_out = wanted;
                const int result = inflate (&stream, Z_NO_FLUSH);
                // Counted before the result is judged, because the call that reports the end can
                // also deliver the last bytes.
                written += wanted - stream.avail_out;

                // Z_BUF_ERROR: no progress, the input is used up before the stream's end.
                if (result == Z_STREAM_END)
                    state = State::ended;
                else if (result != Z_OK)
                    state = result == Z_BUF_ERROR ? State::starved : State::failed;
            }

            total += written;
            return written;
        }

        z_stream stream {};
        // Stays failed unless the constructor succeeds in setting up zlib.
        State state = State::failed;
        bool initialised = false;
        std::uint64_t total = 0;
    };

    // Filled field by field, so padding and the order of members here do not affect the stored
    // format.
    struct RecordHeader
    {
        std::int32_t layer = 0, count = 0, channels = 0;
        std::uint64_t id = 0;
        double sampleRate = 0.0, handover = 0.0;
        std::uint32_t seed = 0;
    };

    /** Reads `count` samples of one channel into a two-channel buffer that grows with the audio as it
        decompresses: a record's header may promise ten seconds at 768 kHz in a stream of a few bytes, and only
        the audio itself shows whether it is there. The buffer ends `count` samples long. */
    bool readChannel (PayloadReader& payload, juce::AudioBuffer<float>& samples, int channel, int count)
    {
        for (int done = 0; done < count;)
        {
            const int chunk = std::min (readChunkSamples, count - done);

            // At least doubles the size, to limit copying, but never beyond count. From an empty
            // buffer, 50000 samples give sizes of 16384, 32768 and 50000. Added space is not
            // cleared; the reads, or the mono copy in readRecord, fill it.
            if (samples.getNumSamples() < done + chunk)
                samples.setSize (2, std::min (count, std::max (done + chunk, 2 * samples.getNumSamples())), true, false, true);

            if (! payload.read (samples.getWritePointer (channel, done), (std::size_t) chunk * sizeof (float)))
                return false;

            done += chunk;
        }

        return true;
    }

    // Reads and checks one header, then its audio. The record is stored only once all its samples
    // have arrived. Returns the reason for a failure, or an empty string.
    juce::String readRecord (PayloadReader& payload, juce::Random& random, SessionRecords& records)
    {
        RecordHeader h;

        if (! (payload.readValue (h.layer) && payload.readValue (h.id) && payload.readValue (h.sampleRate)
               && payload.readValue (h.count) && payload.readValue (h.handover) && payload.readValue (h.seed)
               && payload.readValue (h.channels)))
            return "a record is cut short";

        // Written so that NaN fails each test.
        if (h.layer < 0 || h.layer >= sessionLayers)
            return "a record names layer " + juce::String (h.layer);

        if (! (h.sampleRate >= minTailSampleRate && h.sampleRate <= maxTailSampleRate))
            return "a record's sample rate is out of range";

        // The rate has passed its test, so the product is a finite limit for the count.
        if (h.count <= 0 || ! ((double) h.count <= maxTailSeconds * h.sampleRate))
            return "a record's length is out of range";

        if (h.channels != 1 && h.channels != 2)
            return "a record has " + juce::String (h.channels) + " channels";

        if (! std::isfinite (h.handover))
            return "a record's hand-over is not a number";

        auto record = std::make_unique<FreezeRecord>();

        for (int channel = 0; channel < h.channels; ++channel)
            if (! readChannel (payload, record->samples, channel, h.count))
                return "a record's audio is cut short";

        for (int channel = 0; channel < h.channels; ++channel)
        {
            auto* samples = record->samples.getWritePointer (channel);

            for (int i = 0; i < h.count; ++i)
            {
                // The samples were read as raw little-endian bytes, so they are put into the
                // machine's order before being tested. One that is not finite becomes silence.
                const float sample = juce::ByteOrder::swapIfBigEndian (samples[i]);
                samples[i] = std::isfinite (sample) ? sample : 0.0f;
            }
        }

        // Only one channel was stored; the second is rebuilt, so a record read here has two filled
        // channels.
        if (h.channels == 1)
            record->samples.copyFrom (1, 0, record->samples, 0, 0, h.count);

        record->count = h.count;
        // Kept within the audio: with 48000 samples, 50000.5 becomes 48000 and a negative value 0.
        record->handover = juce::jlimit (0.0, (double) h.count, h.handover);
        record->seed = h.seed;
        record->sampleRate = h.sampleRate;
        // A stored id of 0 is replaced by a random one; setting the lowest bit keeps that from
        // being 0 as well.
        record->id = h.id != 0 ? h.id : ((std::uint64_t) random.nextInt64() | 1u);
        // A later record for the same layer replaces the earlier one.
        records[(size_t) h.layer] = std::move (record);
        return {};
    }

    juce::String readPayload (const std::uint8_t* compressed, std::size_t size, SessionRecords& records)
    {
        PayloadReader payload (compressed, size);
        std::int32_t version = 0, count = 0;

        if (! payload.readValue (version) || ! payload.readValue (count))
            return "the frozen audio does not decompress";

        // Checked before any record is read, since the layout of the records depends on it.
        if (version != sessionTailVersion)
            return "the frozen audio has version " + juce::String (version);

        if (count < 1)
            return "the frozen audio holds no record";

        juce::Random random;

        // A larger count does not lead to more reads. finish() runs through whatever is left and
        // still checks the stream's end.
        for (int i = 0; i < std::min (count, sessionLayers); ++i)
        {
            const auto error = readRecord (payload, random, records);

            if (error.isNotEmpty())
                return error;
        }

        return payload.finish();
    }
} // namespace

//==============================================================================
bool isStorableRecord (const FreezeRecord& record) noexcept
{
    // Applies the same limits as readRecord, so that a stored record is not refused on loading. A
    // rate that is NaN fails the comparisons.
    return record.sampleRate >= minTailSampleRate && record.sampleRate <= maxTailSampleRate
           && record.count > 0 && (double) record.count <= maxTailSeconds * record.sampleRate
           && record.samples.getNumChannels() >= 1 && record.samples.getNumSamples() >= record.count
           && std::isfinite (record.handover);
}

std::array<std::uint64_t, sessionLayers> compressSessionRecords (const std::array<const FreezeRecord*, sessionLayers>& records,
                                                                 juce::MemoryBlock& compressed)
{
    // A layer that is left out keeps the id 0 in the result.
    std::array<std::uint64_t, sessionLayers> written {};
    std::array<bool, sessionLayers> included {};
    int count = 0;

    // Counts first, because the number of records is written ahead of them.
    for (int layer = 0; layer < sessionLayers; ++layer)
    {
        if (const auto* record = records[(size_t) layer]; record != nullptr && isStorableRecord (*record))
        {
            included[(size_t) layer] = true;
            written[(size_t) layer] = record->id;
            ++count;
        }
    }

    // With nothing to store, the block is left empty.
    compressed.reset();

    if (count == 0)
        return written;

    juce::MemoryOutputStream out (compressed, false);

    {
        // Destroying the compressor writes the end of the stream. The inner scope makes that
        // happen while out still exists; out trims the block when the function returns.
        juce::GZIPCompressorOutputStream zip (out, compressionLevel, windowBits);
        zip.writeInt (sessionTailVersion);
        zip.writeInt (count);

        for (int layer = 0; layer < sessionLayers; ++layer)
            if (included[(size_t) layer])
                writeRecord (zip, layer, *records[(size_t) layer]);
    }

    return written;
}

// Adds the stream, its length as four little-endian bytes and the four-byte mark: a stream of 1000
// bytes makes the block 1008 bytes longer.
void appendSessionTail (juce::MemoryBlock& block, const juce::MemoryBlock& compressed)
{
    jassert (compressed.getSize() <= std::numeric_limits<std::uint32_t>::max());

    // Opened for appending, so the XML part already in the block stays.
    juce::MemoryOutputStream out (block, true);
    out.write (compressed.getData(), compressed.getSize());
    out.writeInt ((int) (std::uint32_t) compressed.getSize());
    out.write (tailMark, sizeof (tailMark));
}

juce::String readSessionTail (const void* data, std::size_t size, std::uint32_t textLength, SessionRecords& records)
{
    // Done before any return, so a block without frozen audio leaves no old records behind.
    for (auto& record : records)
        record.reset();

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    // Added in 64 bits, so a text length near the 32-bit limit cannot wrap around.
    const std::uint64_t xmlBlockBytes = stateHeaderBytes + (std::uint64_t) textLength + 1;

    // A block that ends with its XML part has no frozen audio, which is not an error.
    if (bytes == nullptr || (std::uint64_t) size <= xmlBlockBytes)
        return {};

    const std::uint64_t available = (std::uint64_t) size - xmlBlockBytes;

    // The size is tested first, which keeps the mark and length reads below inside the tail.
    if (available < tailTrailerBytes + minZlibStreamBytes || std::memcmp (bytes + size - 4, tailMark, 4) != 0)
        return "the frozen audio has no MFXL mark";

    const auto* lengthBytes = bytes + size - tailTrailerBytes;
    const std::uint64_t streamBytes = (std::uint64_t) lengthBytes[0] | ((std::uint64_t) lengthBytes[1] << 8)
                                      | ((std::uint64_t) lengthBytes[2] << 16) | ((std::uint64_t) lengthBytes[3] << 24);

    // The test above keeps the subtraction from going below zero. The length may be smaller than
    // the space available, as the stream is located back from the trailer.
    if (streamBytes < minZlibStreamBytes || streamBytes > available - tailTrailerBytes)
        return "the frozen audio's length " + juce::String ((juce::int64) streamBytes) + " does not fit the block";

    juce::String error;

    try
    {
        // The stream ends right before its length word, so its start is found by counting back.
        error = readPayload (lengthBytes - streamBytes, (std::size_t) streamBytes, records);
    }
    catch (const std::bad_alloc&)
    {
        error = "there is not enough memory for the frozen audio";
    }

    // All or nothing: records read before the error are dropped too.
    if (error.isNotEmpty())
        for (auto& record : records)
            record.reset();

    return error;
}
} // namespace fxstate
