/*
 * Pins down the binary form that fxstate::writeStateBlock produces and fxstate::readStateBlock
 * accepts: four bytes of magic, a length word, the XML text and one zero byte. The helpers
 * assemble blocks by hand, so that magic, length, text and terminator can be made to disagree. One
 * test checks the writer's bytes and reads them back; the other two run tables of blocks through
 * the reader, one of refusals that must come with an error text, one of blocks that must be
 * accepted. The limits on depth, text and block size are tested from both sides, with the last
 * accepted value in one table and the first refused in the other.
 */
#include <gtest/gtest.h>

#include "persistence/StateBlock.h"
#include "support/Watchdog.h"

#include <cstring>

namespace
{
/** A block by hand: the magic, a length word, the bytes given, then anything after. */
juce::MemoryBlock block (std::uint32_t length, const std::string& text, const std::string& after = std::string (1, '\0'),
                         const char* magic = "VC2!")
{
    juce::MemoryOutputStream out;
    out.write (magic, 4);
    // Written as four little-endian bytes. The length is a parameter of its own, not taken from
    // the text, so a case can claim more than the block holds; the cast keeps the bit pattern of
    // values from 2^31 up.
    out.writeInt ((int) length);
    out.write (text.data(), text.size());
    out.write (after.data(), after.size());
    return out.getMemoryBlock();
}

// A block whose length word is true, closed by the default zero byte: "hello" gives 4 + 4 + 5 + 1
// = 14 bytes.
juce::MemoryBlock block (const std::string& text)
{
    return block ((std::uint32_t) text.size(), text);
}

std::unique_ptr<juce::XmlElement> read (const juce::MemoryBlock& b, juce::String& error)
{
    return fxstate::readStateBlock (b.getData(), b.getSize(), error);
}

/** The root's text, then 100 000 elements the tag scan takes for a quoted value and the parser for nesting. */
std::string nestingBehindATag (const std::string& brokenTag)
{
    // The broken tag passed in ends with an opening quote. The quote added after the loop closes
    // it, so a scan that trusts quotes sees one long value and no depth at all.
    std::string text = "<MorvaneFX>" + brokenTag;
    for (int i = 0; i < 100000; ++i)
        text += "<a>";
    return text + "\"/></MorvaneFX>";
}

/** A block of exactly `size` bytes: a sound text of `textLength` bytes (white space after the root), its zero
    byte, and bytes that are no tail after it. */
juce::MemoryBlock blockOfSize (std::uint64_t size, std::uint32_t textLength = 12)
{
    std::string text = "<MorvaneFX/>";
    // The root alone is 12 characters, hence the default; a smaller length would cut into the tag.
    text.resize (textLength, ' ');
    auto data = block (text);
    // Growing fills with zeros. The size has to be at least textLength + 9, or this call would cut
    // off the terminator or the text.
    data.setSize ((size_t) size, true);
    return data;
}

// The outermost element counts as level 1, so nested (32) has 32 open elements at its deepest
// point.
std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}
} // namespace

TEST (StateBlock, WritesMagicLengthSingleLineTextAndOneZeroByte)
{
    juce::XmlElement root ("MorvaneFX");
    root.setAttribute ("b", "2");
    root.setAttribute ("a", juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"));
    root.createNewChildElement ("PARAM")->setAttribute ("id", "x");
    root.createNewChildElement ("Modulation")->createNewChildElement ("Envelope");

    // Starts with 29 bytes of other content, so a writer that appended instead of replacing would
    // fail the magic check.
    juce::MemoryBlock data ("previous content that must go", 29);
    fxstate::writeStateBlock (root, data);

    const auto* bytes = static_cast<const char*> (data.getData());
    // Eight header bytes and the final zero byte are the least a block can have; the subtractions
    // of 9 below would wrap around on anything smaller.
    ASSERT_GE (data.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    EXPECT_EQ (fxstate::stateTextLength (bytes), data.getSize() - 9);
    EXPECT_EQ (bytes[data.getSize() - 1], 0);

    const std::string text (bytes + 8, data.getSize() - 9);
    // The declaration is followed by a space instead of a line break, attributes keep the order in
    // which they were set (b before a), and characters outside ASCII become numeric references.
    EXPECT_EQ (text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MorvaneFX b=\"2\" a=\"&#233;t&#233;\"><PARAM id=\"x\"/>"
                     "<Modulation><Envelope/></Modulation></MorvaneFX>");

    juce::String error;
    auto back = read (data, error);
    ASSERT_NE (back, nullptr) << error;
    // With false the order of the attributes has to match as well.
    EXPECT_TRUE (back->isEquivalentTo (&root, false));
}

TEST (StateBlock, RefusesDamagedBlocksWithoutReadingPastThem)
{
    const std::string xml = "<MorvaneFX/>";
    struct Case { const char* what; juce::MemoryBlock data; };

    // Each entry breaks one rule. For the wrapping case, 0xfffffff8 plus the 8 header bytes is 0
    // in 32 bits, so a bounds check done in that width would pass. For the length past the block,
    // 8 + 13 + 1 = 22 bytes are claimed and 21 are there. The over-long text sits in a block of
    // exactly its size (text + 9), so that only the text limit can refuse it.
    const Case cases[] = {
        { "empty", {} },
        { "shorter than its header", juce::MemoryBlock ("VC2!\x01\x00\x00", 8) },
        { "other magic", block ((std::uint32_t) xml.size(), xml, std::string (1, '\0'), "VC3!") },
        { "length 0", block (0, "", std::string (1, '\0')) },
        { "length above 2^31 - 1", block (0x80000000u, xml) },
        { "length near 2^32 (would wrap a 32-bit sum)", block (0xfffffff8u, xml) },
        { "length past the block", block ((std::uint32_t) xml.size() + 1, xml) },
        { "no terminating zero byte", block ((std::uint32_t) xml.size(), xml, "") },
        { "the byte after the text is not zero", block ((std::uint32_t) xml.size(), xml, "x") },
        { "not UTF-8", block ("<MorvaneFX a=\"\xc3\"/>") },
        { "a cut-off UTF-8 sequence at the end", block ((std::uint32_t) xml.size() + 1, xml + "\xe2") },
        { "not XML", block ("hello") },
        { "cut short", block ("<MorvaneFX><PARAM id=\"x\"") },
        { "starts with a zero byte", block (4, std::string ("\0abc", 4)) },
        { "a document type", block ("<!DOCTYPE MorvaneFX [<!ENTITY a \"b\">]><MorvaneFX/>") },
        { "33 levels deep", block (nested (33)) },
        { "100 000 levels deep", block (nested (100000)) },
        // The parser descended into what the tag scan took for the inside of a quoted value.
        { "nesting after a stray character and a quote", block (nestingBehindATag ("<PARAM id=\"x\" ?\"")) },
        { "nesting after an unquoted value and a quote", block (nestingBehindATag ("<PARAM id=x\"")) },
        { "nesting after a missing '=' and a quote", block (nestingBehindATag ("<PARAM id \"")) },
        { "an attribute given twice", block ("<MorvaneFX><PARAM id=\"reverbDecay\" value=\"4.0\" value=\"15\"/></MorvaneFX>") },
        { "a text longer than any state's", blockOfSize (fxstate::maxStateTextBytes + 10, fxstate::maxStateTextBytes + 1) },
        { "a block larger than any state", blockOfSize (fxstate::maxStateBlockBytes() + 1) },
    };

    for (const auto& c : cases)
    {
        // Fresh for each case, so a message left by an earlier refusal can't hide a missing one.
        juce::String error;
        EXPECT_EQ (read (c.data, error), nullptr) << c.what;
        EXPECT_TRUE (error.isNotEmpty()) << c.what;
    }

    // A null pointer has to be refused whatever size comes with it; 100 is large enough to pass a
    // check on the size alone.
    juce::String error;
    EXPECT_EQ (fxstate::readStateBlock (nullptr, 100, error), nullptr);
}

TEST (StateBlock, ReadsWhatItMayRead)
{
    struct Case { const char* what; juce::MemoryBlock data; const char* rootTag; };

    // The longest text fills its block exactly: 8 header bytes, the text and the zero byte make
    // maxStateTextBytes + 9. In the early zero case the length word says 20, but the XML ends
    // after 12 bytes and the 7 behind the zero byte are ignored.
    const Case cases[] = {
        { "32 levels deep", block (nested (32)), "a" },
        // Looped for ever in the parser.
        { "an instruction then text", block ("<MorvaneFX><?x?>y<PARAM id=\"x\"/>z</MorvaneFX>"), "MorvaneFX" },
        { "the longest text", blockOfSize (fxstate::maxStateTextBytes + 9, fxstate::maxStateTextBytes), "MorvaneFX" },
        { "as large as any state", blockOfSize (fxstate::maxStateBlockBytes()), "MorvaneFX" },
        { "a zero byte ends the text early", block (20, std::string ("<MorvaneFX/>\0garbage", 20)), "MorvaneFX" },
        { "anything may follow the zero byte", block (12, "<MorvaneFX/>", std::string ("\0tail bytes", 11)), "MorvaneFX" },
        { "comments, CDATA and instructions are skipped",
          block ("<?xml version=\"1.0\"?><!-- <a><a> --><r><![CDATA[<a><a>]]><?pi <a> ?></r>"), "r" },
        { "quoted > and < do not end or open a tag", block ("<r a=\"<x>\" b='>'><s c=\"/\"/></r>"), "r" },
    };

    for (const auto& c : cases)
    {
        // Read on a watched thread, from a copy it keeps: a read that never ends fails the case.
        auto tag = std::make_shared<juce::String>();
        // The assertion leaves the test on a timeout, so the tag below is read only after the read
        // has finished. The tag is shared because the thread may still write to it after this
        // scope has gone.
        ASSERT_TRUE (testsupport::finishesWithin (testsupport::readLimit, [data = c.data, tag]
        {
            juce::String error;
            auto xml = read (data, error);
            *tag = xml != nullptr ? xml->getTagName() : "refused: " + error;
        })) << c.what << ": the read did not end";
        EXPECT_EQ (*tag, c.rootTag) << c.what;
    }
}
