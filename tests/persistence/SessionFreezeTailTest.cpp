/*
 * Checks the session tail, which carries the frozen audio behind the XML of a state block. The
 * layout is the XML part, a zlib stream, its length as a 32-bit little-endian word and the letters
 * MFXL. compressSessionRecords and appendSessionTail build it, and readSessionTail unpacks it into
 * one record per layer, with an empty error for success and for a block without a tail. A fault
 * refuses the whole tail, so the tests look for null records next to the error. Payload writes the
 * fields by hand to reach values the writer itself would leave out.
 */
#include <gtest/gtest.h>

#include "persistence/SavedFreezeFixtures.h"
#include "persistence/SessionFreezeTail.h"
#include "persistence/StateBlock.h"

#include <cmath>
#include <cstring>

namespace
{
using fxstate::SessionRecords;

/** The XML part of a state block: enough for the tail reader, which only needs its length word. */
juce::MemoryBlock xmlBlock()
{
    juce::MemoryBlock block;
    fxstate::writeStateBlock (juce::XmlElement ("MorvaneFX"), block);
    return block;
}

juce::MemoryBlock compress (const juce::MemoryBlock& payload)
{
    juce::MemoryOutputStream out;
    {
        // The stream is completed when zip is destroyed, so the inner scope must end before out is
        // read. 15 window bits give the zlib format, which carries a check sum.
        juce::GZIPCompressorOutputStream zip (out, 1, 15);
        zip.write (payload.getData(), payload.getSize());
    }
    return out.getMemoryBlock();
}

/** A state block whose tail holds the given payload, compressed. */
juce::MemoryBlock withTail (const juce::MemoryBlock& payload)
{
    auto block = xmlBlock();
    fxstate::appendSessionTail (block, compress (payload));
    return block;
}

juce::String read (const juce::MemoryBlock& block, SessionRecords& records)
{
    return fxstate::readSessionTail (block.getData(), block.getSize(), fxstate::stateTextLength (block.getData()), records);
}

/** A payload written field by field, so that each test can spoil exactly one thing. */
struct Payload
{
    juce::MemoryOutputStream out;

    Payload& header (int version, int count) { out.writeInt (version); out.writeInt (count); return *this; }

    // The fields before the audio take 4 + 8 + 8 + 4 + 8 + 4 + 4 = 40 bytes. With samplesWritten
    // at -1 the audio has channels * n floats; extreme values of n or channels need an explicit
    // count, as that product would overflow or ask for gigabytes.
    Payload& record (int layer, std::uint64_t id, double rate, int n, double handover, std::uint32_t seed, int channels,
                     int samplesWritten = -1, float value = 0.25f)
    {
        out.writeInt (layer);
        out.writeInt64 ((juce::int64) id);
        out.writeDouble (rate);
        out.writeInt (n);
        out.writeDouble (handover);
        out.writeInt ((int) seed);
        out.writeInt (channels);
        const int count = samplesWritten >= 0 ? samplesWritten : channels * n;
        for (int i = 0; i < count; ++i)
            out.writeFloat (value);
        return *this;
    }

    juce::MemoryBlock block() { return withTail (out.getMemoryBlock()); }
};

// Layers that are not named stay null. The pointers lead into records, which must outlive the
// result.
std::array<const FreezeRecord*, 4> pointers (const std::array<FreezeRecord, 4>& records, std::initializer_list<int> layers)
{
    std::array<const FreezeRecord*, 4> result {};
    for (int layer : layers)
        result[(size_t) layer] = &records[(size_t) layer];
    return result;
}
} // namespace

TEST (SessionFreezeTail, RecordsComeBackAsWritten)
{
    std::array<FreezeRecord, 4> records;
    // Layer 0: stereo at 48 kHz; layer 2: identical channels at 44.1 kHz, stored as one.
    records[0] = testsupport::makeRecord (48000.0, 4000, [] (int c, int i) { return c == 0 ? 0.001f * i : -0.5f; }, 1234.5, 99, 0x1234567890abcdefull);
    records[2] = testsupport::makeRecord (44100.0, 3000, testsupport::sine (300.0, 44100.0, 0.5f), 7.0, 5, 77);

    juce::MemoryBlock compressed;
    // One id per layer for what was stored; 0 stands for a layer left out.
    const auto written = fxstate::compressSessionRecords (pointers (records, { 0, 2 }), compressed);
    EXPECT_EQ (written, (std::array<std::uint64_t, 4> { 0x1234567890abcdefull, 0, 77, 0 }));

    // The payload as the format says: the mono layer carries one channel.
    juce::MemoryBlock payload;
    {
        juce::MemoryInputStream in (compressed, false);
        juce::GZIPDecompressorInputStream unzip (&in, false, juce::GZIPDecompressorInputStream::zlibFormat);
        // out trims payload to the bytes written when it is destroyed, so the size is checked
        // after this scope. The false given to unzip keeps it from deleting in, which is a local
        // object.
        juce::MemoryOutputStream out (payload, false);
        out.writeFromInputStream (unzip, -1);
    }
    // Worked out: 8 + 32040 + 12040 = 44088 bytes, the second record having one channel of 3000
    // floats.
    ASSERT_EQ (payload.getSize(), 8u + (40u + 2u * 4000u * 4u) + (40u + 3000u * 4u));
    const auto* p = static_cast<const char*> (payload.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (p), 1u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (p + 4), 2u);
    // The channel count is the last field, 36 bytes into a record's 40.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (p + 8 + 36), 2u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (p + 8 + 40 + 32000), 2u) << "layer index";
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (p + 8 + 40 + 32000 + 36), 1u) << "one channel";

    auto block = xmlBlock();
    const auto xmlSize = block.getSize();
    fxstate::appendSessionTail (block, compressed);
    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (block.getSize(), xmlSize + compressed.getSize() + 8);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + block.getSize() - 8), (juce::uint32) compressed.getSize());
    EXPECT_EQ (std::memcmp (bytes + block.getSize() - 4, "MFXL", 4), 0);

    SessionRecords back;
    ASSERT_EQ (read (block, back), "");
    EXPECT_EQ (back[1], nullptr);
    EXPECT_EQ (back[3], nullptr);

    for (int layer : { 0, 2 })
    {
        const auto& original = records[(size_t) layer];
        ASSERT_NE (back[(size_t) layer], nullptr) << layer;
        const auto& r = *back[(size_t) layer];
        EXPECT_EQ (r.count, original.count);
        EXPECT_EQ (r.handover, original.handover);
        EXPECT_EQ (r.seed, original.seed);
        EXPECT_EQ (r.id, original.id);
        EXPECT_EQ (r.sampleRate, original.sampleRate);
        // A record comes back with two channels even if one was stored, and the loop compares both
        // with the original.
        ASSERT_EQ (r.samples.getNumChannels(), 2);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (r.samples.getReadPointer (c), original.samples.getReadPointer (c), sizeof (float) * (size_t) original.count), 0) << layer;
    }

    // The same records compress to the same bytes.
    juce::MemoryBlock again;
    fxstate::compressSessionRecords (pointers (records, { 0, 2 }), again);
    EXPECT_EQ (again, compressed);
}

TEST (SessionFreezeTail, RecordsThatCannotBeReadBackAreNotWritten)
{
    std::array<FreezeRecord, 4> records;
    // Each of the first three breaks one limit: a rate below 8000 Hz, 80001 frames at 8000 Hz,
    // which is one over ten seconds, and a hand-over that is not a number. The last has exactly
    // 80000 frames and is kept.
    records[0] = testsupport::makeRecord (7999.0, 100, testsupport::sine (100.0, 8000.0, 0.5f), 0.0, 1, 11);
    records[1] = testsupport::makeRecord (8000.0, 80001, testsupport::sine (100.0, 8000.0, 0.5f), 0.0, 1, 12);
    records[2] = testsupport::makeRecord (8000.0, 100, testsupport::sine (100.0, 8000.0, 0.5f), std::nan (""), 1, 13);
    records[3] = testsupport::makeRecord (8000.0, 80000, testsupport::sine (100.0, 8000.0, 0.5f), 0.0, 1, 14);

    juce::MemoryBlock compressed;
    EXPECT_EQ (fxstate::compressSessionRecords (pointers (records, { 0, 1, 2, 3 }), compressed),
               (std::array<std::uint64_t, 4> { 0, 0, 0, 14 }));

    // compressed still holds the stream of the call above; with nothing to store it must be
    // emptied, not left as it was.
    EXPECT_EQ (fxstate::compressSessionRecords (pointers (records, { 0, 1, 2 }), compressed), (std::array<std::uint64_t, 4> {}));
    EXPECT_EQ (compressed.getSize(), 0u);
}

TEST (SessionFreezeTail, ABlockWithoutTailHasNoRecordsAndNoFault)
{
    SessionRecords records;
    EXPECT_EQ (read (xmlBlock(), records), "");
    for (const auto& r : records)
        EXPECT_EQ (r, nullptr);
}

TEST (SessionFreezeTail, AnyFaultRefusesTheWholeTail)
{
    // A valid first record, then the spoilt thing: nothing of the tail may be stored.
    const auto good = [] (Payload& p) -> Payload& { return p.record (0, 5, 48000.0, 100, 0.0, 1, 1); };

    struct Case { const char* what; std::function<juce::MemoryBlock()> make; };
    // Where the fault lies in a record's fields or audio, the header counts 2 and a good record
    // for layer 0 comes first, so the fault is met after something was already read. In "audio cut
    // short" 2 x 100 samples are due and 199 are there.
    const Case cases[] = {
        { "version 2", [&] { Payload p; p.header (2, 1); return good (p).block(); } },
        { "count 0", [&] { Payload p; p.header (1, 0); return good (p).block(); } },
        { "count -1", [&] { Payload p; p.header (1, -1); return good (p).block(); } },
        { "only a version", [&] { Payload p; p.out.writeInt (1); return p.block(); } },
        { "fewer records than counted", [&] { Payload p; p.header (1, 2); return good (p).block(); } },
        { "layer 4", [&] { Payload p; p.header (1, 2); return good (p).record (4, 6, 48000.0, 100, 0.0, 1, 1).block(); } },
        { "layer -1", [&] { Payload p; p.header (1, 2); return good (p).record (-1, 6, 48000.0, 100, 0.0, 1, 1).block(); } },
        { "rate 7999", [&] { Payload p; p.header (1, 2); return good (p).record (1, 6, 7999.0, 100, 0.0, 1, 1).block(); } },
        { "rate 768001", [&] { Payload p; p.header (1, 2); return good (p).record (1, 6, 768001.0, 100, 0.0, 1, 1).block(); } },
        { "rate NaN", [&] { Payload p; p.header (1, 2); return good (p).record (1, 6, std::nan (""), 100, 0.0, 1, 1).block(); } },
        { "n 0", [&] { Payload p; p.header (1, 2); return good (p).record (1, 6, 8000.0, 0, 0.0, 1, 1).block(); } },
        { "n above ten seconds", [&] { Payload p; p.header (1, 2); return good (p).record (1, 6, 8000.0, 80001, 0.0, 1, 1).block(); } },
        { "3 channels", [&] { Payload p; p.header (1, 2); return good (p).record (1, 6, 8000.0, 100, 0.0, 1, 3).block(); } },
        { "hand-over NaN", [&] { Payload p; p.header (1, 2); return good (p).record (1, 6, 8000.0, 100, std::nan (""), 1, 1).block(); } },
        { "hand-over infinite", [&] { Payload p; p.header (1, 2); return good (p).record (1, 6, 8000.0, 100, HUGE_VAL, 1, 1).block(); } },
        { "audio cut short", [&] { Payload p; p.header (1, 2); return good (p).record (1, 6, 8000.0, 100, 0.0, 1, 2, 199).block(); } },
        { "header cut short", [&] { Payload p; p.header (1, 2); good (p).out.writeInt (1); return p.block(); } },
        // Integer limits in each integer field (no audio follows: the fields alone must be refused).
        { "version -2^31", [&] { Payload p; p.header (std::numeric_limits<int>::min(), 1); return good (p).block(); } },
        { "count 2^31 - 1", [&] { Payload p; p.header (1, std::numeric_limits<int>::max()); return good (p).block(); } },
        { "count -2^31", [&] { Payload p; p.header (1, std::numeric_limits<int>::min()); return good (p).block(); } },
        { "layer 2^31 - 1", [&] { Payload p; p.header (1, 2); return good (p).record (std::numeric_limits<int>::max(), 6, 8000.0, 100, 0.0, 1, 1, 0).block(); } },
        { "layer -2^31", [&] { Payload p; p.header (1, 2); return good (p).record (std::numeric_limits<int>::min(), 6, 8000.0, 100, 0.0, 1, 1, 0).block(); } },
        { "n 2^31 - 1", [&] { Payload p; p.header (1, 2); return good (p).record (1, 6, 768000.0, std::numeric_limits<int>::max(), 0.0, 1, 1, 0).block(); } },
        { "n -2^31", [&] { Payload p; p.header (1, 2); return good (p).record (1, 6, 8000.0, std::numeric_limits<int>::min(), 0.0, 1, 1, 0).block(); } },
        { "channels 2^31 - 1", [&] { Payload p; p.header (1, 2); return good (p).record (1, 6, 8000.0, 100, 0.0, 1, std::numeric_limits<int>::max(), 0).block(); } },
        { "channels -2^31", [&] { Payload p; p.header (1, 2); return good (p).record (1, 6, 8000.0, 100, 0.0, 1, std::numeric_limits<int>::min(), 0).block(); } },
        { "rate the largest double", [&] { Payload p; p.header (1, 2); return good (p).record (1, 6, std::numeric_limits<double>::max(), 100, 0.0, 1, 1, 0).block(); } },
    };

    for (const auto& c : cases)
    {
        SessionRecords records;
        EXPECT_NE (read (c.make(), records), "") << c.what;
        // A reader that stored records while it went along would leave layer 0 filled here.
        for (const auto& r : records)
            EXPECT_EQ (r, nullptr) << c.what;
    }
}

TEST (SessionFreezeTail, DamagedFramingOrStreamIsRefused)
{
    // Noise, so that every byte of the stream matters.
    Payload p;
    // The fields alone, with no audio; the loop adds the 2 x 3000 = 6000 samples. The fixed seed
    // makes the same noise on each run.
    p.header (1, 1).record (1, 5, 48000.0, 3000, 0.0, 1, 2, 0);
    juce::Random random (7);
    for (int i = 0; i < 6000; ++i)
        p.out.writeFloat (random.nextFloat() - 0.5f);
    const auto valid = p.block();
    const auto size = valid.getSize();
    // xmlBlock writes the same element at every call, so its size also tells where the stream
    // starts in valid.
    const auto xmlSize = xmlBlock().getSize();
    const auto streamSize = size - xmlSize - 8;

    const auto edit = [&] (std::function<void (juce::MemoryBlock&)> change)
    {
        auto copy = valid;
        change (copy);
        return copy;
    };
    const auto setLength = [] (juce::MemoryBlock& b, juce::uint32 value)
    {
        // The length word starts 8 bytes before the end, lowest byte first: 0xfffffff0 is written
        // as f0 ff ff ff.
        auto* bytes = static_cast<char*> (b.getData()) + b.getSize() - 8;
        for (int i = 0; i < 4; ++i)
            bytes[i] = (char) (value >> (8 * i));
    };

    struct Case { const char* what; juce::MemoryBlock block; };
    // The false lengths lie around the limits: 0, one too many, one too few, and a value near 2^32
    // with which a 32-bit sum could wrap round. The last byte of a zlib stream belongs to its
    // check sum, so a flip there leaves the audio itself intact.
    const Case cases[] = {
        { "no MFXL", edit ([] (juce::MemoryBlock& b) { static_cast<char*> (b.getData())[b.getSize() - 1] = 'X'; }) },
        { "T = 0", edit ([&] (juce::MemoryBlock& b) { setLength (b, 0); }) },
        { "T one more than there is", edit ([&] (juce::MemoryBlock& b) { setLength (b, (juce::uint32) streamSize + 1); }) },
        { "T near 2^32", edit ([&] (juce::MemoryBlock& b) { setLength (b, 0xfffffff0u); }) },
        { "T one less than the stream", edit ([&] (juce::MemoryBlock& b) { setLength (b, (juce::uint32) streamSize - 1); }) },
        { "a byte of the audio flipped", edit ([&] (juce::MemoryBlock& b) { static_cast<char*> (b.getData())[xmlSize + streamSize / 2] ^= 0x10; }) },
        { "the check sum flipped", edit ([&] (juce::MemoryBlock& b) { static_cast<char*> (b.getData())[xmlSize + streamSize - 1] ^= 1; }) },
        { "a tail of only its trailer", [&] { auto b = xmlBlock(); b.append ("\x00\x00\x00\x00MFXL", 8); return b; }() },
        { "a few stray bytes", [&] { auto b = xmlBlock(); b.append ("MFXL", 4); return b; }() },
        { "a stream that is not zlib", [&] { auto b = xmlBlock(); juce::MemoryBlock junk (64, true);
                                             // 64 zero bytes in correct framing, so the unpacking
                                             // has to refuse them.
                                             fxstate::appendSessionTail (b, junk); return b; }() },
    };

    SessionRecords records;
    // Shows that the undamaged block is accepted, so a refusal below is due to the change. It also
    // fills layer 1, and the null checks in the loop then prove that a refused read clears earlier
    // records.
    ASSERT_EQ (read (valid, records), "");
    ASSERT_NE (records[1], nullptr);

    for (const auto& c : cases)
    {
        EXPECT_NE (read (c.block, records), "") << c.what;
        for (const auto& r : records)
            EXPECT_EQ (r, nullptr) << c.what;
    }
}

TEST (SessionFreezeTail, ReadsAtMostFourRecordsAndTheLastOfALayerWins)
{
    Payload p;
    // A count above four is no fault: the first four records are read, with ids 100 to 103, and
    // layers 0 and 1 take turns. Layer 0 gets 100 and then 102, layer 1 gets 101 and then 103.
    p.header (1, 9);
    for (int i = 0; i < 9; ++i)
        p.record (i % 2, (std::uint64_t) (100 + i), 8000.0, 50, 0.0, 1, 1, -1, (float) i);

    SessionRecords records;
    ASSERT_EQ (read (p.block(), records), "");
    ASSERT_NE (records[0], nullptr);
    ASSERT_NE (records[1], nullptr);
    EXPECT_EQ (records[0]->id, 102u) << "records 0 and 2 went to layer 0; 4 and later are not read";
    EXPECT_EQ (records[1]->id, 103u);
    EXPECT_EQ (records[0]->samples.getSample (1, 10), 2.0f);
}

// Unlike the faults above, these values are repaired and the tail is accepted: a hand-over outside
// the record is moved to its nearest end, an id of 0 is replaced, and samples that are not finite
// become 0.
TEST (SessionFreezeTail, ValuesAreMadeSafe)
{
    Payload p;
    p.header (1, 3);
    p.record (0, 0, 8000.0, 50, 80.0, 1, 1);                   // id 0, hand-over past the end
    p.record (1, 0, 8000.0, 50, -5.0, 1, 1, -1, std::nanf ("")); // NaN audio, hand-over below 0
    p.record (2, 9, 8000.0, 50, 3.5, 1, 2, -1, HUGE_VALF);      // infinite audio

    SessionRecords records;
    ASSERT_EQ (read (p.block(), records), "");
    ASSERT_TRUE (records[0] && records[1] && records[2]);

    // 80 is beyond the 50 frames and becomes 50; -5 becomes 0; 3.5 lies inside and stays.
    EXPECT_EQ (records[0]->handover, 50.0);
    EXPECT_EQ (records[1]->handover, 0.0);
    EXPECT_EQ (records[2]->handover, 3.5);
    // The new id has its lowest bit set, so it cannot be 0, which compressSessionRecords returns
    // for a layer it did not store.
    EXPECT_EQ (records[0]->id & 1u, 1u);
    EXPECT_EQ (records[1]->id & 1u, 1u);
    EXPECT_NE (records[0]->id, records[1]->id);
    EXPECT_EQ (records[2]->id, 9u);

    for (int layer = 1; layer <= 2; ++layer)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 50; ++i)
                ASSERT_EQ (records[(size_t) layer]->samples.getSample (c, i), 0.0f) << layer;
}

TEST (SessionFreezeTail, APayloadBeyondFourLongestFreezesIsRefused)
{
    // A valid record, then more zeros than four ten-second stereo freezes at 768 kHz need: the stream
    // is tiny, what it unpacks to is not.
    Payload p;
    // Complete in itself, so nothing but the total size can cause the refusal.
    p.header (1, 1).record (0, 5, 8000.0, 50, 0.0, 1, 1);
    const juce::MemoryBlock zeros (1 << 20, true);

    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zip (out, 1, 15);
        zip.write (p.out.getData(), p.out.getDataSize());
        // The loop goes on until more than maxTailPayloadBytes of zeros are written. The audio of
        // four such freezes alone is 4 x 7680000 frames x 2 channels x 4 bytes = 245760000 bytes.
        for (std::uint64_t written = 0; written <= fxstate::maxTailPayloadBytes; written += zeros.getSize())
            zip.write (zeros.getData(), zeros.getSize());
    }

    auto block = xmlBlock();
    fxstate::appendSessionTail (block, out.getMemoryBlock());

    SessionRecords records;
    EXPECT_NE (read (block, records), "");
    EXPECT_EQ (records[0], nullptr);
}
