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
    constexpr int windowBits = 15;
    constexpr char tailMark[4] = { 'M', 'F', 'X', 'L' };
    constexpr int minZlibStreamBytes = 6;   // a two-byte header and the four-byte Adler-32 check
    constexpr int drainChunkBytes = 65536;

    //==============================================================================
    void writeSamples (juce::OutputStream& out, const float* samples, int count)
    {
        if (! juce::ByteOrder::isBigEndian())
        {
            out.write (samples, (size_t) count * sizeof (float));
            return;
        }

        for (int i = 0; i < count; ++i)
            out.writeFloat (samples[i]);
    }

    bool channelsAreIdentical (const FreezeRecord& record)
    {
        return record.samples.getNumChannels() < 2
               || std::memcmp (record.samples.getReadPointer (0), record.samples.getReadPointer (1),
                               (size_t) record.count * sizeof (float)) == 0;
    }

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
    /** The payload as it decompresses: counts every byte against the cap and runs the Adler-32 check that
        the stream's own trailer must match. */
    class PayloadReader
    {
    public:
        PayloadReader (const void* compressed, std::size_t size)
            : source (compressed, size, false),
              stream (&source, false, juce::GZIPDecompressorInputStream::zlibFormat)
        {
        }

        bool read (void* destination, std::size_t count)
        {
            auto* bytes = static_cast<std::uint8_t*> (destination);

            while (count > 0)
            {
                const int wanted = (int) std::min<std::size_t> (count, (std::size_t) std::numeric_limits<int>::max());
                const int got = stream.read (bytes, wanted);

                if (got <= 0)
                    return false;

                take (bytes, (std::size_t) got);
                bytes += got;
                count -= (std::size_t) got;
            }

            return true;
        }

        template <typename Value>
        bool readValue (Value& value)
        {
            std::uint8_t bytes[sizeof (Value)];

            if (! read (bytes, sizeof (Value)))
                return false;

            typename std::conditional<sizeof (Value) == 8, std::uint64_t, std::uint32_t>::type bits = 0;

            for (size_t i = 0; i < sizeof (Value); ++i)
                bits |= (decltype (bits)) bytes[i] << (8 * i);

            std::memcpy (&value, &bits, sizeof (Value));
            return true;
        }

        /** Reads what is left of the stream; false when it holds more than the cap allows. */
        bool drain()
        {
            juce::HeapBlock<std::uint8_t> chunk (drainChunkBytes);

            for (;;)
            {
                const int got = stream.read (chunk, drainChunkBytes);

                if (got <= 0)
                    return true;

                take (chunk, (std::size_t) got);

                if (total > maxTailPayloadBytes)
                    return false;
            }
        }

        std::uint64_t total = 0;
        uLong adler = adler32 (0L, nullptr, 0);

    private:
        void take (const std::uint8_t* bytes, std::size_t count)
        {
            total += count;
            adler = adler32_z (adler, bytes, count);
        }

        juce::MemoryInputStream source;
        juce::GZIPDecompressorInputStream stream;
    };

    struct RecordHeader
    {
        std::int32_t layer = 0, count = 0, channels = 0;
        std::uint64_t id = 0;
        double sampleRate = 0.0, handover = 0.0;
        std::uint32_t seed = 0;
    };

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

        if (h.count <= 0 || ! ((double) h.count <= maxTailSeconds * h.sampleRate))
            return "a record's length is out of range";

        if (h.channels != 1 && h.channels != 2)
            return "a record has " + juce::String (h.channels) + " channels";

        if (! std::isfinite (h.handover))
            return "a record's hand-over is not a number";

        auto record = std::make_unique<FreezeRecord>();
        record->samples.setSize (2, h.count);

        for (int channel = 0; channel < h.channels; ++channel)
            if (! payload.read (record->samples.getWritePointer (channel), (std::size_t) h.count * sizeof (float)))
                return "a record's audio is cut short";

        for (int channel = 0; channel < h.channels; ++channel)
        {
            auto* samples = record->samples.getWritePointer (channel);

            for (int i = 0; i < h.count; ++i)
            {
                const float sample = juce::ByteOrder::swapIfBigEndian (samples[i]);
                samples[i] = std::isfinite (sample) ? sample : 0.0f;
            }
        }

        if (h.channels == 1)
            record->samples.copyFrom (1, 0, record->samples, 0, 0, h.count);

        record->count = h.count;
        record->handover = juce::jlimit (0.0, (double) h.count, h.handover);
        record->seed = h.seed;
        record->sampleRate = h.sampleRate;
        record->id = h.id != 0 ? h.id : ((std::uint64_t) random.nextInt64() | 1u);
        records[(size_t) h.layer] = std::move (record);
        return {};
    }

    juce::String readPayload (const std::uint8_t* compressed, std::size_t size, SessionRecords& records)
    {
        PayloadReader payload (compressed, size);
        std::int32_t version = 0, count = 0;

        if (! payload.readValue (version) || ! payload.readValue (count))
            return "the frozen audio does not decompress";

        if (version != sessionTailVersion)
            return "the frozen audio has version " + juce::String (version);

        if (count < 1)
            return "the frozen audio holds no record";

        juce::Random random;

        for (int i = 0; i < std::min (count, sessionLayers); ++i)
        {
            const auto error = readRecord (payload, random, records);

            if (error.isNotEmpty())
                return error;
        }

        if (! payload.drain())
            return "the frozen audio decompresses to more than four freezes can hold";

        const auto* check = compressed + size - 4;
        const auto expected = ((uLong) check[0] << 24) | ((uLong) check[1] << 16) | ((uLong) check[2] << 8) | check[3];

        if (payload.adler != expected)
            return "the frozen audio is damaged";

        return {};
    }
} // namespace

//==============================================================================
bool isStorableRecord (const FreezeRecord& record) noexcept
{
    return record.sampleRate >= minTailSampleRate && record.sampleRate <= maxTailSampleRate
           && record.count > 0 && (double) record.count <= maxTailSeconds * record.sampleRate
           && record.samples.getNumChannels() >= 1 && record.samples.getNumSamples() >= record.count
           && std::isfinite (record.handover);
}

std::array<std::uint64_t, sessionLayers> compressSessionRecords (const std::array<const FreezeRecord*, sessionLayers>& records,
                                                                 juce::MemoryBlock& compressed)
{
    std::array<std::uint64_t, sessionLayers> written {};
    std::array<bool, sessionLayers> included {};
    int count = 0;

    for (int layer = 0; layer < sessionLayers; ++layer)
    {
        if (const auto* record = records[(size_t) layer]; record != nullptr && isStorableRecord (*record))
        {
            included[(size_t) layer] = true;
            written[(size_t) layer] = record->id;
            ++count;
        }
    }

    compressed.reset();

    if (count == 0)
        return written;

    juce::MemoryOutputStream out (compressed, false);

    {
        juce::GZIPCompressorOutputStream zip (out, compressionLevel, windowBits);
        zip.writeInt (sessionTailVersion);
        zip.writeInt (count);

        for (int layer = 0; layer < sessionLayers; ++layer)
            if (included[(size_t) layer])
                writeRecord (zip, layer, *records[(size_t) layer]);
    }

    return written;
}

void appendSessionTail (juce::MemoryBlock& block, const juce::MemoryBlock& compressed)
{
    jassert (compressed.getSize() <= std::numeric_limits<std::uint32_t>::max());

    juce::MemoryOutputStream out (block, true);
    out.write (compressed.getData(), compressed.getSize());
    out.writeInt ((int) (std::uint32_t) compressed.getSize());
    out.write (tailMark, sizeof (tailMark));
}

juce::String readSessionTail (const void* data, std::size_t size, std::uint32_t textLength, SessionRecords& records)
{
    for (auto& record : records)
        record.reset();

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    const std::uint64_t xmlBlockBytes = stateHeaderBytes + (std::uint64_t) textLength + 1;

    if (bytes == nullptr || (std::uint64_t) size <= xmlBlockBytes)
        return {};

    const std::uint64_t available = (std::uint64_t) size - xmlBlockBytes;

    if (available < tailTrailerBytes + minZlibStreamBytes || std::memcmp (bytes + size - 4, tailMark, 4) != 0)
        return "the frozen audio has no MFXL mark";

    const auto* lengthBytes = bytes + size - tailTrailerBytes;
    const std::uint64_t streamBytes = (std::uint64_t) lengthBytes[0] | ((std::uint64_t) lengthBytes[1] << 8)
                                      | ((std::uint64_t) lengthBytes[2] << 16) | ((std::uint64_t) lengthBytes[3] << 24);

    if (streamBytes < minZlibStreamBytes || streamBytes > available - tailTrailerBytes)
        return "the frozen audio's length " + juce::String ((juce::int64) streamBytes) + " does not fit the block";

    juce::String error;

    try
    {
        error = readPayload (lengthBytes - streamBytes, (std::size_t) streamBytes, records);
    }
    catch (const std::bad_alloc&)
    {
        error = "there is not enough memory for the frozen audio";
    }

    if (error.isNotEmpty())
        for (auto& record : records)
            record.reset();

    return error;
}
} // namespace fxstate
