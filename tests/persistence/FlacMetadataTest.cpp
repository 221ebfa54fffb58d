/*
 * Checks the reading and rewriting of FLAC metadata against bytes built by hand, so that damage
 * can be placed exactly. The tests go from the scan that finds the blocks and the start of the
 * audio, through the rebuild that replaces the comments, to the parser for a single comment body.
 * Tables pair each input with whether it must be accepted, and exact results are then checked on
 * sound input. The builders can state lengths and counts that do not match the data, which is how
 * most of the damaged cases arise.
 */
#include <gtest/gtest.h>

#include "persistence/FlacBytes.h"
#include "persistence/FlacMetadata.h"

using namespace fxfreezes;
using testsupport::FlacBytes;
using testsupport::commentBody;
using testsupport::streamInfo;

namespace
{
bool scan (const juce::MemoryBlock& bytes, std::vector<FlacBlock>& blocks, std::size_t& audioStart)
{
    return scanFlacMetadata (bytes.getData(), bytes.getSize(), blocks, audioStart);
}

// Makes count blocks in all: STREAMINFO, then count - 1 application blocks. Without lastIsLast no
// block carries the 0x80 flag, so the metadata has no end.
FlacBytes manyBlocks (int count, bool lastIsLast)
{
    FlacBytes flac;
    flac.block (0, streamInfo());
    for (int i = 1; i < count; ++i)
        flac.block ((i + 1 == count && lastIsLast ? 0x80 : 0) | 2, "appl");
    return flac;
}
} // namespace

TEST (FlacMetadata, ScanWalksSoundBlocksAndRefusesDamagedOnes)
{
    struct Case { const char* name; juce::MemoryBlock bytes; bool sound; };
    // Most damaged cases are wrong in one respect only. The block past the end states 35 bytes for
    // a body of 34, and the "OggS" input would be an empty last block but for its marker. Literals
    // with zeros inside are given their size, as they would otherwise end at the first zero.
    const Case cases[] = {
        { "stream info, last comment, audio", FlacBytes().block (0, streamInfo()).block (0x84, commentBody ({})).raw ("AUDIO").bytes(), true },
        { "a last block at the 128th", manyBlocks (128, true).bytes(), true },
        { "no last block within 128", manyBlocks (129, true).bytes(), false },
        { "no last block at all", FlacBytes().block (0, streamInfo()).block (4, commentBody ({})).bytes(), false },
        { "a block past the end", FlacBytes().block (0x80, streamInfo(), 35).bytes(), false },
        { "a length near 2^24 past the end", FlacBytes().block (0x80, streamInfo(), 0xFFFFFF).bytes(), false },
        { "a header cut short", FlacBytes().block (0, streamInfo()).raw ("\x84\x00").bytes(), false },
        { "not FLAC", juce::MemoryBlock ("OggS\x80\0\0\0", 8), false },
        { "seven bytes", juce::MemoryBlock ("fLaC\x80\0\0", 7), false },
    };

    for (const auto& c : cases)
    {
        std::vector<FlacBlock> blocks;
        std::size_t audioStart = 0;
        EXPECT_EQ (scan (c.bytes, blocks, audioStart), c.sound) << c.name;
    }

    std::vector<FlacBlock> blocks;
    std::size_t audioStart = 0;
    // Asserted, because the checks below index into the blocks.
    ASSERT_TRUE (scan (cases[0].bytes, blocks, audioStart));
    ASSERT_EQ (blocks.size(), 2u);
    // The position is that of the block's header, right after the four marker bytes, while the
    // length counts the body without its header.
    EXPECT_EQ (blocks[0].position, 4);
    EXPECT_EQ (blocks[0].type, 0);
    EXPECT_EQ (blocks[0].length, 34);
    EXPECT_EQ (blocks[1].type, 4);
    // The first block ends at 4 + 4 + 34 = 42, and the second adds a header of 4 and a body of 12,
    // so the audio starts at 58 of 63 bytes, five before the end.
    EXPECT_EQ (audioStart, cases[0].bytes.getSize() - 5);
}

// The new comments replace both old blocks instead of merging with them, and the padding is
// dropped. The last-block flag has to move to the new block, or a reader would take the audio for
// more metadata.
TEST (FlacMetadata, RebuildKeepsOtherBlocksAndPutsOneCommentBlockLast)
{
    const auto input = FlacBytes().block (0, streamInfo (44100))
                           .block (1, std::string (100, '\0'))            // PADDING
                           .block (4, commentBody ({ "TITLE=old" }))        // a comment block ...
                           .block (2, "APPLdata")                           // an application block
                           .block (0x84, commentBody ({ "X=1" }))           // ... and another, last
                           .raw ("\xff\xf8 audio frames")
                           .bytes();

    juce::StringPairArray comments;
    comments.set ("TITLE", "FREEZE 0001");
    comments.set ("MFX_FREEZE", juce::String::fromUTF8 ("<MFXFreeze preset=\"Gl\xc3\xa4s\"/>"));

    juce::MemoryBlock output;
    ASSERT_TRUE (rebuildFlacComments (input, comments, output));

    // The length counts UTF-8 bytes, not characters: the "ä" in the preset name counts as two.
    const auto entry = [] (const std::string& text) { return testsupport::littleEndian32 ((std::uint32_t) text.size()) + text; };

    // The 18 bytes are a length of 10, the ten-byte vendor name and an entry count of 2. The size
    // is given because of the zeros among them.
    const auto expected = FlacBytes().block (0, streamInfo (44100))
                              .block (2, "APPLdata")
                              .block (0x84, std::string ("\x0a\0\0\0Morvane FX\x02\0\0\0", 18)
                                                + entry ("TITLE=FREEZE 0001")
                                                + entry ("MFX_FREEZE=<MFXFreeze preset=\"Gl\xc3\xa4s\"/>"))
                              .raw ("\xff\xf8 audio frames")
                              .bytes();
    EXPECT_TRUE (output == expected);

    // Refused: no STREAMINFO first, or metadata without an end.
    for (const auto& bad : { FlacBytes().block (0x84, commentBody ({})).bytes(), manyBlocks (129, true).bytes(),
                             juce::MemoryBlock() })
    {
        juce::MemoryBlock out;
        EXPECT_FALSE (rebuildFlacComments (bad, comments, out));
    }
}

namespace
{
/** Entries "<prefix><number>=x", each key its own. */
std::vector<std::string> distinctEntries (int count, const std::string& prefix = "K")
{
    // The keys must differ, since a repeated key replaces its earlier value and would not fill the
    // table.
    std::vector<std::string> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back (prefix + std::to_string (i) + "=x");
    return entries;
}
} // namespace

TEST (FlacMetadata, CommentParsingTakesSoundEntriesAndRefusesDamagedBodies)
{
    using testsupport::littleEndian32;
    struct Case { const char* name; std::string body; bool sound; };
    // The false lengths come in two sizes: just too large, as 4 for the three bytes of "A=1", and
    // 2^32 - 1, which would wrap around if added to a 32-bit position. Entries without a key or
    // without "=" do not make a body damaged.
    const Case cases[] = {
        { "two entries", commentBody ({ "TITLE=a", "comment=b=c" }), true },
        { "no entries", commentBody ({}), true },
        { "an empty value", commentBody ({ "TITLE=" }), true },
        { "an entry with nothing before its '='", commentBody ({ "=x", "TITLE=a" }), true },
        { "an entry without '='", commentBody ({ "TITLE=a", "JUSTTEXT" }), true },
        { "UTF-8 text", commentBody ({ "TITLE=\xe6\x97\xa5\xf0\x9f\x8e\xb5" }), true },
        { "empty body", "", false },
        { "vendor length past the block", commentBody ({}, 5000u), false },
        { "vendor length 2^32 - 1", commentBody ({}, 0xFFFFFFFFu), false },
        { "vendor only", littleEndian32 (4) + "test", false },
        { "more entries than fit", commentBody ({ "A=1" }, {}, 3u), false },
        { "entry count 2^32 - 1", commentBody ({ "A=1" }, {}, 0xFFFFFFFFu), false },
        { "entry length past the block", commentBody ({ "A=1" }, {}, {}, 4u), false },
        { "entry length 2^32 - 1", commentBody ({ "A=1" }, {}, {}, 0xFFFFFFFFu), false },
        { "a byte that is no UTF-8", commentBody ({ "TITLE=\xff" }), false },
        { "a sequence cut at the end", commentBody ({ "TITLE=\xe6\x97" }), false },
        { "an overlong '/'", commentBody ({ "TITLE=\xc0\xaf" }), false },
        { "a NUL inside", commentBody ({ std::string ("TITLE=a\0b", 9) }), false },
        // Each entry searched all the keys before it: a block of keys of their own cost their number squared.
        { "as many entries as a file may hold", commentBody (distinctEntries (maxCommentEntries)), true },
        { "one entry more", commentBody (distinctEntries (maxCommentEntries + 1)), false },
    };

    for (const auto& c : cases)
    {
        // New for each case, as entries left from an earlier one would count towards the limit.
        juce::StringPairArray pairs;
        EXPECT_EQ (parseVorbisComment (c.body.data(), c.body.size(), pairs), c.sound) << c.name;
    }

    // The entries of a file's earlier blocks count too.
    juce::StringPairArray filled;
    // Half the limit plus one passes alone, and the other half would too in an empty table.
    // Together they exceed an even limit by one, and the prefixes keep their keys apart.
    const auto half = commentBody (distinctEntries (maxCommentEntries / 2 + 1, "A"));
    ASSERT_TRUE (parseVorbisComment (half.data(), half.size(), filled));
    const auto otherHalf = commentBody (distinctEntries (maxCommentEntries / 2, "B"));
    EXPECT_FALSE (parseVorbisComment (otherHalf.data(), otherHalf.size(), filled));

    juce::StringPairArray pairs;
    const auto body = commentBody ({ "title=first", "Comment=b=c", "=ignored", "ignored too", "TITLE=second" });
    ASSERT_TRUE (parseVorbisComment (body.data(), body.size(), pairs));
    EXPECT_EQ (pairs.size(), 2);
    // Keys come out in capitals, and "TITLE=second" replaces the value of "title=first" but keeps
    // its place in the order. Only the first "=" splits an entry, so the value of "Comment=b=c" is
    // "b=c".
    EXPECT_EQ (pairs.getAllKeys().joinIntoString (","), "TITLE,COMMENT");
    EXPECT_EQ (pairs["TITLE"], "second");
    EXPECT_EQ (pairs["COMMENT"], "b=c");
}
