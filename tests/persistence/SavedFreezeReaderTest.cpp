/*
 * Tests the reader that takes the details of a saved freeze from the metadata of a FLAC file. The
 * files are put together block by block in memory, without audio, and written to a temporary
 * folder before each read. One test goes through damaged files that must all be refused, and
 * another reads valid ones and checks the fields they fill. The last test works on XML elements
 * alone and checks how an exact number is chosen from its two attributes.
 */
#include <gtest/gtest.h>

#include "persistence/FlacBytes.h"
#include "persistence/SavedFreezeReader.h"
#include "support/TemporaryHome.h"
#include "support/Watchdog.h"

#include <cstring>

using namespace fxfreezes;
using testsupport::FlacBytes;
using testsupport::commentBody;
using testsupport::description;
using testsupport::streamInfo;

namespace
{
/** A saved freeze reduced to its metadata: STREAMINFO, then a last comment block with the entries. */
FlacBytes freezeBytes (const std::vector<std::string>& entries)
{
    // The first byte of a FLAC block holds its type, with 0x80 added on the last block: 0 is
    // STREAMINFO, and 0x84 is a comment block (4) that ends the metadata.
    return FlacBytes().block (0, streamInfo (48000)).block (0x84, commentBody (entries));
}

// The title entry is valid, so with a bad description the refusal comes from the XML and not from
// a missing comment.
FlacBytes freezeWithXml (const std::string& xml) { return freezeBytes (std::vector<std::string> { "TITLE=Glass", "MFX_FREEZE=" + xml }); }

std::string repeated (const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

/** A description whose layers nest this deep below the root, each with the extra attributes. */
std::string nested (int depth, const std::string& attributes = {})
{
    std::string open, close;
    // Each round adds one opening and one closing tag, so the result is always balanced. The root
    // is a level of its own: depth maxDescriptionDepth is one level too many, and
    // maxDescriptionDepth - 1 just reaches the cap.
    for (int i = 0; i < depth; ++i)
        open += "<Layer freeze=\"1\"" + attributes + ">", close += "</Layer>";
    return description ("version=\"1\"", open + close);
}
} // namespace

TEST (SavedFreezeReader, RefusesEveryDamagedFileWithoutHarm)
{
    // The spaces alone use up the whole size limit, so the markup around them takes the
    // description past it.
    std::string longText (maxDescriptionBytes, ' ');

    struct Case { const char* name; FlacBytes bytes; };
    // Many cases carry a valid description beside the damage, so that only the damage can explain
    // the refusal. A third argument to block() states a length other than the real one, such as 40
    // for a STREAMINFO of 34 bytes. In the case with '/>' inside values, a scan that took those
    // for ends of tags would count the depth too low.
    const Case cases[] = {
        { "an empty file", FlacBytes ("") },
        { "the marker alone", FlacBytes() },
        { "an Ogg file", FlacBytes ("OggS").block (0, streamInfo()).block (0x84, commentBody ({ "MFX_FREEZE=" + description() })) },
        { "a header cut short", FlacBytes().block (0, streamInfo()).raw ("\x84") },
        { "a block length past the end", FlacBytes().block (0, streamInfo()).block (0x84, commentBody ({ "MFX_FREEZE=" + description() }), 0xFFFFFF) },
        { "STREAMINFO past the end", FlacBytes().block (0x80, streamInfo(), 40) },
        { "more than 128 blocks", [&] { FlacBytes f; f.block (0, streamInfo()); for (int i = 0; i < 128; ++i) f.block (2, "appl");
                                        // One STREAMINFO, 128 filler blocks and this one make 130,
                                        // with the description in the very last.
                                        f.block (0x84, commentBody ({ "MFX_FREEZE=" + description() })); return f; }() },
        { "metadata without a last block", FlacBytes().block (0, streamInfo()).block (4, commentBody ({ "MFX_FREEZE=" + description() })) },
        { "a first block that is no STREAMINFO", FlacBytes().block (4, commentBody ({ "MFX_FREEZE=" + description() })).block (0x80, streamInfo()) },
        { "a STREAMINFO of 17 bytes", FlacBytes().block (0, streamInfo (48000, 17)).block (0x84, commentBody ({ "MFX_FREEZE=" + description() })) },
        { "a STREAMINFO of 33 bytes", FlacBytes().block (0, streamInfo (48000, 33)).block (0x84, commentBody ({ "MFX_FREEZE=" + description() })) },
        { "a vendor length past the block", FlacBytes().block (0, streamInfo()).block (0x84, commentBody ({ "MFX_FREEZE=" + description() }, 0xFFFFFFF0u)) },
        { "an entry length past the block", FlacBytes().block (0, streamInfo()).block (0x84, commentBody ({ "MFX_FREEZE=" + description() }, {}, {}, 0xFFFFFFFFu)) },
        { "more entries than fit", FlacBytes().block (0, streamInfo()).block (0x84, commentBody ({ "MFX_FREEZE=" + description() }, {}, 1000000u)) },
        { "text that is no UTF-8", freezeBytes ({ "MFX_FREEZE=" + description(), "TITLE=\xc3" }) },
        { "no description", freezeBytes ({ "TITLE=Glass" }) },
        { "an empty description", freezeWithXml (std::string()) },
        { "a description too large", freezeWithXml (description ("version=\"1\" preset=\"" + longText + "\"")) },
        { "nesting too deep", freezeWithXml (nested (maxDescriptionDepth)) },
        { "nesting far too deep", freezeWithXml (nested (20000)) },
        { "depth hidden behind '/>' in values", freezeWithXml (nested (maxDescriptionDepth, " a=\"/>\" b='/>'")) },
        { "a document type", freezeWithXml ("<!DOCTYPE MFXFreeze [<!ENTITY e \"eeeeeeee\">]>" + description()) },
        { "a comment", freezeWithXml ("<!-- x -->" + description()) },
        // The parser descended into what the tag scan took for the inside of a quoted value.
        { "nesting after a stray character and a quote",
          freezeWithXml (description ("version=\"1\"", "<Layer freeze=\"1\" ?\"" + repeated ("<a>", 21000) + "\"/>")) },
        { "an attribute given twice", freezeWithXml (description ("version=\"1\" version=\"0\"")) },
        { "not XML", freezeWithXml ("MFXFreeze version=1") },
        { "XML cut short", freezeWithXml (description().substr (0, 60)) },
        { "another root", freezeWithXml ("<Preset version=\"1\"><Layer freeze=\"1\"/></Preset>") },
        { "no version", freezeWithXml (description ("number=\"4\"")) },
        { "version 0", freezeWithXml (description ("version=\"0\"")) },
        { "no layer", freezeWithXml (description ("version=\"1\"", "")) },
        { "a layer numbered 5", freezeWithXml (description ("version=\"1\"", "<Layer freeze=\"1\"/><Layer freeze=\"5\"/>")) },
        { "a layer numbered 0", freezeWithXml (description ("version=\"1\"", "<Layer freeze=\"0\"/>")) },
        { "a layer without a number", freezeWithXml (description ("version=\"1\"", "<Layer length=\"100\"/>")) },
    };

    TemporaryHome home;
    ASSERT_TRUE (home.dataHome().createDirectory());
    // All cases share this one path, and each write replaces the file before it.
    const auto file = home.dataHome().getChildFile ("damaged.flac");

    for (const auto& c : cases)
    {
        // A missing file is refused as well, so a failed write would look like a passed case if it
        // were not asserted.
        ASSERT_TRUE (c.bytes.writeTo (file)) << c.name;
        SavedFreezeInfo info;
        std::unique_ptr<juce::XmlElement> xml;
        EXPECT_FALSE (readSavedFreezeInfo (file, info, &xml)) << c.name;
    }

    SavedFreezeInfo info;
    EXPECT_FALSE (readSavedFreezeInfo (home.dataHome().getChildFile ("missing.flac"), info));
    EXPECT_FALSE (readSavedFreezeInfo (home.dataHome(), info)) << "a folder";
}

TEST (SavedFreezeReader, ReadsWhatASoundFileSays)
{
    TemporaryHome home;
    ASSERT_TRUE (home.dataHome().createDirectory());
    const auto file = home.dataHome().getChildFile ("Glass.flac");

    // Gives false when either the write or the read fails. The file keeps its name, which the
    // check of the title fallback relies on.
    const auto read = [&] (const FlacBytes& bytes, SavedFreezeInfo& info)
    {
        return bytes.writeTo (file) && readSavedFreezeInfo (file, info);
    };

    // The same info is used for one read after another, so a field that a file does not give must
    // not keep its old value: the number is 12 here and must be 0 after a later file without one.
    SavedFreezeInfo info;
    ASSERT_TRUE (read (freezeBytes ({ "TITLE=Glass Pad", "MFX_FREEZE=" + description (
        "version=\"2\" number=\"12\" kind=\"set\" preset=\"Init*\" category=\"User\" saved=\"1700000000123\"",
        "<Layer freeze=\"1\" length=\"96000\" sampleRate=\"48000\"/><layer freeze=\"3\" length=\"1000\"/>"
        "<Other freeze=\"9\"/><Layer freeze=\"4\" length=\"4410\" sampleRate=\"44100\"/>") }), info));
    EXPECT_EQ (info.file, file);
    EXPECT_EQ (info.title, "Glass Pad");
    EXPECT_EQ (info.saved, 1700000000123);
    EXPECT_EQ (info.preset, "Init*");
    EXPECT_EQ (info.category, "User");
    EXPECT_EQ (info.number, 12);
    EXPECT_TRUE (info.set);
    // Layer n sets bit n - 1, so layers 1, 3 and 4 give 0b1101.
    EXPECT_EQ (info.layerMask, 0b1101);     // tags in any case; other elements ignored
    EXPECT_EQ (info.layerCount, 3);
    EXPECT_EQ (info.flacSampleRate, 48000.0);
    // The longest layer counts, not the sum: 96000 / 48000 is 2 seconds and 4410 / 44100 is 0.1.
    EXPECT_DOUBLE_EQ (info.seconds, 2.0);   // a layer without a rate does not count

    // Keys in any case; the later of two comment blocks wins; a lower-case root tag; no title: the file name.
    ASSERT_TRUE (read (FlacBytes().block (0, streamInfo (44100))
                           .block (4, commentBody ({ "title=First", "mfx_freeze=" + description() }))
                           .block (2, "appl")
                           .block (0x84, commentBody ({ "Title=Second" })), info));
    // The later block wins key by key. It holds only a title, and the description from the first
    // block still counts, or the read would have failed.
    EXPECT_EQ (info.title, "Second");
    EXPECT_EQ (info.flacSampleRate, 44100.0);

    // An empty title is treated like a missing one, so the name of Glass.flac without its
    // extension is used. The layer gives no length, which leaves the seconds at 0.
    ASSERT_TRUE (read (freezeBytes ({ "TITLE=", "MFX_FREEZE=<mfxfreeze version=\"1\" kind=\"Set\"><Layer freeze=\"2\"/></mfxfreeze>" }), info));
    EXPECT_EQ (info.title, "Glass");
    EXPECT_FALSE (info.set) << "only \"set\" exactly";
    EXPECT_EQ (info.number, 0);
    EXPECT_EQ (info.seconds, 0.0);

    // Nesting up to the cap, an XML declaration and a '>' inside a value are fine.
    ASSERT_TRUE (read (freezeWithXml ("<?xml version=\"1.0\"?>" + nested (maxDescriptionDepth - 1)), info));
    ASSERT_TRUE (read (freezeWithXml (nested (maxDescriptionDepth - 1, " a=\"/>\" b='/>'")), info));
    ASSERT_TRUE (read (freezeWithXml (description ("version=\"1\" preset=\"a > b\"")), info));
    EXPECT_EQ (info.preset, "a > b");

    // A comment entry without "=" is passed over, not a reason to refuse the file.
    ASSERT_TRUE (read (freezeBytes ({ "TITLE=Glass Pad", "GARBAGE", "MFX_FREEZE=" + description() }), info));
    EXPECT_EQ (info.title, "Glass Pad");
    // The default description names layer 2 alone, which is bit 1.
    EXPECT_EQ (info.layerMask, 0b0010);

    // An instruction followed by text kept the parser looping: read on a watched thread.
    ASSERT_TRUE (freezeWithXml (description ("version=\"1\"", "<?x?>y<Layer freeze=\"3\"/>")).writeTo (file));
    // If the read does not end in time, its thread may still be running when this test is over. It
    // therefore shares ownership of the result and has its own copy of the file object. The
    // starting -1 differs from the 0 that stands for a refused file.
    auto mask = std::make_shared<int> (-1);
    ASSERT_TRUE (testsupport::finishesWithin (testsupport::readLimit, [file, mask]
    {
        SavedFreezeInfo watched;
        *mask = readSavedFreezeInfo (file, watched) ? watched.layerMask : 0;
    })) << "the read did not end";
    // Layer 3 after the instruction and the loose text was still found.
    EXPECT_EQ (*mask, 0b0100);

    // 128 metadata blocks with the last one last.
    FlacBytes many;
    many.block (0, streamInfo());
    // STREAMINFO, these 126 and the final comment block make 128, which is still accepted.
    for (int i = 0; i < 126; ++i)
        many.block (2, "appl");
    ASSERT_TRUE (read (many.block (0x84, commentBody ({ "MFX_FREEZE=" + description() })), info));

    // Without "saved", the file's modification time.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (1600000000000)));
    ASSERT_TRUE (readSavedFreezeInfo (file, info));
    // The file still holds the default description, and its own saved time is used although the
    // modification time was set to something else.
    EXPECT_EQ (info.saved, 1000);
    ASSERT_TRUE (freezeWithXml (description ("version=\"1\"")).writeTo (file));
    // Writing the file gives it a new modification time, so the time has to be set after the write
    // and before the read. It is a whole number of seconds, so a file system that keeps no
    // fractions returns it unchanged.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (1600000000000)));
    ASSERT_TRUE (readSavedFreezeInfo (file, info));
    EXPECT_EQ (info.saved, 1600000000000);
}

TEST (SavedFreezeReader, ExactDoublesPreferTheirBitPattern)
{
    // Copies the bytes of the double instead of converting its value, so 1.0 becomes
    // "3ff0000000000000" and not "1".
    const auto bits = [] (double value)
    {
        std::uint64_t pattern = 0;
        std::memcpy (&pattern, &value, sizeof (pattern));
        return juce::String::toHexString ((juce::int64) pattern);
    };

    struct Case { const char* xml; double expected; };
    // A bit pattern of "0" is a valid 0.0 and beats the decimal 3, so it is the attribute's
    // presence that counts, not a value other than zero. A pattern that is not finite falls back
    // to the decimal, and without a decimal to the default of -1.
    const Case cases[] = {
        { "<L/>", -1.0 },                                                   // neither: the default
        { "<L handover=\"12.5\"/>", 12.5 },                                 // decimal only
        { "<L handoverBits=\"0\" handover=\"3\"/>", 0.0 },
        { "<L handoverBits=\"7ff0000000000000\" handover=\"3\"/>", 3.0 },   // infinity: the decimal
        { "<L handoverBits=\"7ff8000000000000\" handover=\"4\"/>", 4.0 },   // NaN: the decimal
        { "<L handoverBits=\"fff0000000000000\"/>", -1.0 },                 // -infinity, no decimal: the default
        { "<L handoverBits=\"0x3ff0000000000000\" handover=\"9\"/>", 1.0 }, // the prefix is skipped
    };

    for (const auto& c : cases)
    {
        const auto element = juce::parseXML (c.xml);
        // The loop dereferences the element next, so a case that does not parse has to stop the
        // test here.
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (getExactDoubleAttribute (*element, "handoverBits", "handover", -1.0), c.expected) << c.xml;
    }

    // The decimal attribute is rounded to 1234.57 and the default is 0, so an exact match can only
    // come from the bit pattern.
    const double odd = 1234.5678901234567;
    juce::XmlElement element ("L");
    element.setAttribute ("handoverBits", bits (odd));
    element.setAttribute ("handover", "1234.57");
    EXPECT_EQ (getExactDoubleAttribute (element, "handoverBits", "handover", 0.0), odd);
}
