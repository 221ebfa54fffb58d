#include <gtest/gtest.h>

#include "persistence/StateBlock.h"

#include <cstring>

namespace
{
/** A block by hand: the magic, a length word, the bytes given, then anything after. */
juce::MemoryBlock block (std::uint32_t length, const std::string& text, const std::string& after = std::string (1, '\0'),
                         const char* magic = "VC2!")
{
    juce::MemoryOutputStream out;
    out.write (magic, 4);
    out.writeInt ((int) length);
    out.write (text.data(), text.size());
    out.write (after.data(), after.size());
    return out.getMemoryBlock();
}

juce::MemoryBlock block (const std::string& text)
{
    return block ((std::uint32_t) text.size(), text);
}

std::unique_ptr<juce::XmlElement> read (const juce::MemoryBlock& b, juce::String& error)
{
    return fxstate::readStateBlock (b.getData(), b.getSize(), error);
}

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

    juce::MemoryBlock data ("previous content that must go", 29);
    fxstate::writeStateBlock (root, data);

    const auto* bytes = static_cast<const char*> (data.getData());
    ASSERT_GE (data.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    EXPECT_EQ (fxstate::stateTextLength (bytes), data.getSize() - 9);
    EXPECT_EQ (bytes[data.getSize() - 1], 0);

    const std::string text (bytes + 8, data.getSize() - 9);
    EXPECT_EQ (text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MorvaneFX b=\"2\" a=\"&#233;t&#233;\"><PARAM id=\"x\"/>"
                     "<Modulation><Envelope/></Modulation></MorvaneFX>");

    juce::String error;
    auto back = read (data, error);
    ASSERT_NE (back, nullptr) << error;
    EXPECT_TRUE (back->isEquivalentTo (&root, false));
}

TEST (StateBlock, RefusesDamagedBlocksWithoutReadingPastThem)
{
    const std::string xml = "<MorvaneFX/>";
    struct Case { const char* what; juce::MemoryBlock data; };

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
    };

    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_EQ (read (c.data, error), nullptr) << c.what;
        EXPECT_TRUE (error.isNotEmpty()) << c.what;
    }

    juce::String error;
    EXPECT_EQ (fxstate::readStateBlock (nullptr, 100, error), nullptr);
}

TEST (StateBlock, ReadsWhatItMayRead)
{
    struct Case { const char* what; juce::MemoryBlock data; const char* rootTag; };

    const Case cases[] = {
        { "32 levels deep", block (nested (32)), "a" },
        { "a zero byte ends the text early", block (20, std::string ("<MorvaneFX/>\0garbage", 20)), "MorvaneFX" },
        { "anything may follow the zero byte", block (12, "<MorvaneFX/>", std::string ("\0tail bytes", 11)), "MorvaneFX" },
        { "comments, CDATA and instructions are skipped",
          block ("<?xml version=\"1.0\"?><!-- <a><a> --><r><![CDATA[<a><a>]]><?pi <a> ?></r>"), "r" },
        { "quoted > and < do not end or open a tag", block ("<r a=\"<x>\" b='>'><s c=\"/\"/></r>"), "r" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        auto xml = read (c.data, error);
        ASSERT_NE (xml, nullptr) << c.what << ": " << error;
        EXPECT_EQ (xml->getTagName(), c.rootTag) << c.what;
    }
}
