/*
 * Reads and rewrites the metadata at the front of a FLAC stream held in memory, and copies the
 * audio frames through as they are. The block scan checks each header and length against the size,
 * so the rebuild can copy bodies by the recorded positions without testing them again. The comment
 * parser takes a block's body alone, without its header. Two byte orders meet here: block headers
 * hold big-endian 24-bit lengths, comment bodies little-endian 32-bit ones.
 */
#include "persistence/FlacMetadata.h"

#include <algorithm>
#include <cstring>

namespace fxfreezes
{
const char* const commentVendor = "Morvane FX";

namespace
{
    // Spelled out as characters, not as a string literal, so that sizeof gives 4 with no NUL to
    // compare or write.
    constexpr char flacMarker[] = { 'f', 'L', 'a', 'C' };
    constexpr std::size_t markerBytes = sizeof (flacMarker);

    std::uint32_t readLittleEndian32 (const std::uint8_t* p) noexcept
    {
        // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
        // more would run into the sign bit. The bytes 05 01 00 00 give 261.
        return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
    }

    void appendLittleEndian32 (juce::MemoryOutputStream& out, std::uint32_t value)
    {
        const std::uint8_t bytes[] = { (std::uint8_t) value, (std::uint8_t) (value >> 8),
                                       (std::uint8_t) (value >> 16), (std::uint8_t) (value >> 24) };
        out.write (bytes, sizeof (bytes));
    }

    // Only the low 24 bits of the length are written, so callers keep it within maxBodyBytes.
    // Header byte 0x84 with length 300 becomes 84 00 01 2C.
    void appendBlockHeader (juce::MemoryOutputStream& out, int headerByte, std::size_t length)
    {
        const std::uint8_t header[] = { (std::uint8_t) headerByte, (std::uint8_t) (length >> 16),
                                        (std::uint8_t) (length >> 8), (std::uint8_t) length };
        out.write (header, sizeof (header));
    }

    // Strict UTF-8: every sequence complete and inside the bytes, no NUL (the text is handed to strings
    // that stop there, and a truncated sequence must not make a decoder read past the entry).
    bool isCleanUtf8 (const std::uint8_t* p, std::size_t size) noexcept
    {
        for (std::size_t i = 0; i < size;)
        {
            const auto lead = p[i];

            if (lead == 0)
                return false;

            std::size_t extra = 0;
            std::uint32_t code = 0;

            if (lead < 0x80)             { ++i; continue; }
            if ((lead & 0xE0) == 0xC0)   { extra = 1; code = lead & 0x1F; }
            else if ((lead & 0xF0) == 0xE0) { extra = 2; code = lead & 0x0F; }
            else if ((lead & 0xF8) == 0xF0) { extra = 3; code = lead & 0x07; }
            else                         return false;

            // i is below size here, so the subtraction cannot wrap, and the continuation bytes are
            // known to exist before the loop reads them.
            if (extra > size - i - 1)
                return false;

            for (std::size_t k = 1; k <= extra; ++k)
            {
                if ((p[i + k] & 0xC0) != 0x80)
                    return false;

                code = (code << 6) | (p[i + k] & 0x3F);
            }

            // Indexed by the number of continuation bytes: a code below its entry was written
            // longer than needed. C0 AF decodes to 0x2F, below 0x80, and is refused, as are
            // surrogates and codes past 0x10FFFF.
            static constexpr std::uint32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };

            if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return false;

            i += extra + 1;
        }

        return true;
    }
} // namespace

bool scanFlacMetadata (const void* data, std::size_t size, std::vector<FlacBlock>& blocks, std::size_t& audioStart)
{
    blocks.clear();
    audioStart = 0;

    // More than 7 bytes means the marker and one block header are there, so the size test has to
    // come before memcmp.
    if (data == nullptr || size <= 7 || std::memcmp (data, flacMarker, markerBytes) != 0)
        return false;

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    std::uint64_t position = markerBytes;

    for (int count = 0; count < flacblock::maxBlocks; ++count)
    {
        if (position + flacblock::headerBytes > size)
            return false;

        const auto* header = bytes + position;
        // The bytes 00 00 22 give 34, so a first block of that length starting at 4 ends at 42,
        // where the next header is expected.
        const std::uint64_t length = ((std::uint64_t) header[1] << 16) | ((std::uint64_t) header[2] << 8) | header[3];
        const std::uint64_t end = position + flacblock::headerBytes + length;

        if (end > size)
            return false;

        // The type is stored without the last-block flag, which lets the rebuild write the block
        // at another place in the chain.
        blocks.push_back ({ (std::int64_t) position, header[0] & 0x7f, (std::int64_t) length });

        if ((header[0] & flacblock::lastBlockFlag) != 0)
        {
            audioStart = (std::size_t) end;
            return true;
        }

        position = end;
    }

    // On failure, blocks keeps the ones found so far while audioStart stays 0.
    return false;
}

bool rebuildFlacComments (const juce::MemoryBlock& flac, const juce::StringPairArray& comments, juce::MemoryBlock& result)
{
    std::vector<FlacBlock> blocks;
    std::size_t audioStart = 0;

    if (! scanFlacMetadata (flac.getData(), flac.getSize(), blocks, audioStart)
        || blocks.empty() || blocks.front().type != flacblock::streamInfo)
        return false;

    juce::MemoryOutputStream body;
    const auto vendorBytes = std::strlen (commentVendor);
    appendLittleEndian32 (body, (std::uint32_t) vendorBytes);
    body.write (commentVendor, vendorBytes);
    appendLittleEndian32 (body, (std::uint32_t) comments.size());

    for (int i = 0; i < comments.size(); ++i)
    {
        const auto entry = comments.getAllKeys()[i] + "=" + comments.getAllValues()[i];
        const auto entryBytes = entry.getNumBytesAsUTF8();

        // Tested before the length is narrowed to 32 bits; the sum of all entries is tested again
        // after the loop.
        if ((std::int64_t) entryBytes > flacblock::maxBodyBytes)
            return false;

        appendLittleEndian32 (body, (std::uint32_t) entryBytes);
        body.write (entry.toRawUTF8(), entryBytes);
    }

    if ((std::int64_t) body.getDataSize() > flacblock::maxBodyBytes)
        return false;

    const auto* bytes = static_cast<const std::uint8_t*> (flac.getData());
    // Starts result afresh. It must not be the block passed as flac, whose bytes are still read
    // below. The refusals above leave result untouched.
    juce::MemoryOutputStream out (result, false);
    out.write (flacMarker, markerBytes);

    for (const auto& block : blocks)
    {
        // The remaining blocks keep their order, so STREAMINFO stays first.
        if (block.type == flacblock::padding || block.type == flacblock::vorbisComment)
            continue;

        appendBlockHeader (out, block.type, (std::size_t) block.length);
        out.write (bytes + block.position + flacblock::headerBytes, (std::size_t) block.length);
    }

    appendBlockHeader (out, flacblock::lastBlockFlag | flacblock::vorbisComment, body.getDataSize());
    out.write (body.getData(), body.getDataSize());
    out.write (bytes + audioStart, flac.getSize() - audioStart);
    out.flush();
    return true;
}

bool parseVorbisComment (const void* data, std::size_t size, juce::StringPairArray& pairs)
{
    if (data == nullptr && size > 0)
        return false;

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    std::uint64_t position = 0;

    // Every length is an unsigned 32-bit number, checked in 64-bit arithmetic so that none can wrap.
    const auto takeLength = [&] (std::uint64_t& length)
    {
        // position never passes size, so the subtraction cannot wrap.
        if (size - position < 4)
            return false;

        length = readLittleEndian32 (bytes + position);
        position += 4;
        return length <= size - position;
    };

    std::uint64_t vendorLength = 0;

    if (! takeLength (vendorLength))
        return false;

    position += vendorLength;

    if (size - position < 4)
        return false;

    const std::uint64_t entryCount = readLittleEndian32 (bytes + position);
    position += 4;

    // With 12 bytes left, a count above 3 is refused before any entry is read.
    if (entryCount > (size - position) / 4) // every entry needs at least its length
        return false;

    // Keys from earlier blocks count too: with 990 held, 10 more entries may come. The max keeps a
    // negative remainder from turning into a huge unsigned limit.
    if (entryCount > (std::uint64_t) std::max (0, maxCommentEntries - pairs.size()))
        return false;

    for (std::uint64_t i = 0; i < entryCount; ++i)
    {
        std::uint64_t length = 0;

        if (! takeLength (length))
            return false;

        const auto* entry = bytes + position;
        position += length;

        // Comes before the search for "=", so bad text fails the whole body even in an entry that
        // would be ignored. Pairs filed before a failure stay in the list.
        if (! isCleanUtf8 (entry, (std::size_t) length))
            return false;

        // The first "=" splits the entry and later ones belong to the value: "a=b=c" files "b=c"
        // under "A".
        const auto* equals = static_cast<const std::uint8_t*> (std::memchr (entry, '=', (std::size_t) length));

        // No "=" or no key: nothing to file it under (another tool's entry, not damage).
        if (equals == nullptr || equals == entry)
            continue;

        const auto key = juce::String::fromUTF8 (reinterpret_cast<const char*> (entry), (int) (equals - entry));
        const auto valueBytes = (int) (length - (std::uint64_t) (equals - entry) - 1);
        const auto value = valueBytes > 0 ? juce::String::fromUTF8 (reinterpret_cast<const char*> (equals + 1), valueBytes)
                                          : juce::String();
        pairs.set (key.toUpperCase(), value);
    }

    return true;
}
} // namespace fxfreezes
