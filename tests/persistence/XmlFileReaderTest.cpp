/*
 * Feeds fxfiles::readXmlFile files made on the spot and checks which it turns into a document and
 * which it refuses with a null result. A table pairs the bytes with the expected answer; each
 * entry goes to a temporary file of its own and is read under a time limit, so an endless read
 * fails the test instead of blocking it. After the table come paths that are not regular files: a
 * folder, a missing file and a named pipe. The same size cap and depth limit go into every read.
 */
#include <gtest/gtest.h>

#include "persistence/XmlFileReader.h"
#include "support/Watchdog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Picks an unused name but creates nothing there, so the caller can make a file, a folder or a
// pipe of it, and has to delete it.
juce::File scratchFile()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("morvane-xml", ".xml", false);
}

// A depth of 2 gives "<a><a></a></a>": the innermost element has that many elements open, itself
// included.
juce::String nested (int depth)
{
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}
} // namespace

TEST (XmlFileReader, ReadsOnlyASmallShallowSelfContainedDocument)
{
    constexpr juce::int64 cap = 4096;
    constexpr int depth = 8;
    const juce::String padding = juce::String::repeatedString (" ", (int) cap);

    // The content is raw bytes, not a string, so that a case can hold invalid UTF-8 or a zero
    // byte.
    struct Case { const char* what; juce::MemoryBlock bytes; bool readable; };
    const auto text = [] (const juce::String& s) { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); };

    juce::MemoryBlock invalidUtf8 = text ("<Root a=\"");
    invalidUtf8.append ("\xff\xfe", 2);
    invalidUtf8.append ("\"/>", 3);
    juce::MemoryBlock withNul = text ("<Root/>");
    // The length is given because the literal starts with a zero byte, which would end it at once
    // if it were measured as a C string.
    withNul.append ("\0<x/>", 5);

    // The two size cases differ by one space: "<Root/>" is 7 bytes, so 4096 - 7 = 4089 spaces make
    // exactly 4096, and 4090 make 4097.
    const Case cases[] = {
        { "plain", text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Root a=\"1\"><b/><!-- c --></Root>"), true },
        { "as deep as allowed", text (nested (depth)), true },
        { "a '>' inside a quoted value", text ("<Root a=\"<b>\" c='>'/>"), true },
        { "one level too deep", text (nested (depth + 1)), false },
        { "deep inside a comment does not count", text ("<Root><!--" + nested (depth + 5) + "--></Root>"), true },
        { "a document type with an entity", text ("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>"), false },
        { "a document type without entities", text ("<!DOCTYPE r><r/>"), false },
        { "one byte over the cap", text ("<Root/>" + padding.substring (0, (int) cap - 6)), false },
        { "exactly at the cap", text ("<Root/>" + padding.substring (0, (int) cap - 7)), true },
        { "not UTF-8", invalidUtf8, false },
        { "a zero byte", withNul, false },
        { "empty", juce::MemoryBlock(), false },
        { "not XML", text ("just words"), false },
        { "unterminated", text ("<Root><b></Root"), false },
        { "cut off inside the root's tag", text ("<?xml version=\"1.0\"?>\r\n<Root a=\"1\""), false },
        { "cut off inside the closing tag", text ("<Root><b/></Ro"), false },
        { "an element left open", text ("<Root><b></Root>"), false },
        { "cut off inside a closing tag after the root's", text ("<Root><b/></Root><x></x"), false },
        { "a byte order mark first", text (juce::String::fromUTF8 ("\xef\xbb\xbf<Root a=\"1\"/>")), true },
        // Looped for ever in the parser.
        { "an instruction then text", text ("<Root><?x?>y</Root>"), true },
        // Ran the parser off the stack, behind a tag the parser gave up on but the scan took as unfinished.
        { "nesting after a stray character and a quote", text ("<Root><b x=\"1\" ?\"" + nested (400) + "\"/></Root>"), false },
        { "nesting after an unquoted value and a quote", text ("<Root><b x=1\"" + nested (400) + "\"/></Root>"), false },
        // Read one value, wrote back another.
        { "an attribute given twice", text ("<Root a=\"1\" b=\"2\" a=\"3\"/>"), false },
    };

    for (const auto& c : cases)
    {
        const auto file = scratchFile();
        file.replaceWithData (c.bytes.getData(), c.bytes.getSize());
        // Starts as the opposite of what is expected, so a result that was not stored cannot pass.
        // The lambda holds its own share, which keeps the flag alive if the read outlasts this
        // test.
        auto readable = std::make_shared<bool> (! c.readable);
        ASSERT_TRUE (testsupport::finishesWithin (testsupport::readLimit, [file, readable]
        {
            *readable = fxfiles::readXmlFile (file, cap, depth) != nullptr;
        })) << c.what << ": the read did not end";
        EXPECT_EQ (*readable, c.readable) << c.what;
        file.deleteFile();
    }

    const auto folder = scratchFile();
    folder.createDirectory();
    EXPECT_EQ (fxfiles::readXmlFile (folder, cap, depth), nullptr) << "a folder";
    EXPECT_EQ (fxfiles::readXmlFile (folder.getChildFile ("missing.xml"), cap, depth), nullptr) << "a missing file";
    folder.deleteRecursively();

    // A named pipe where the file should be, with nothing that writes to it.
    const auto pipe = scratchFile();
    // Opening a pipe to read normally blocks until something opens it to write, so a plain open
    // would hang here.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    auto pipeRead = std::make_shared<bool> (true);
    // An EXPECT, not an ASSERT: after a failure the code below must still run to release the
    // waiting read and remove the pipe.
    EXPECT_TRUE (testsupport::finishesWithin (testsupport::readLimit, [pipe, pipeRead] {
        *pipeRead = fxfiles::readXmlFile (pipe, cap, depth) != nullptr;
    })) << "a named pipe: the read did not end";
    EXPECT_FALSE (*pipeRead) << "a named pipe";

    // A read still waiting on the pipe sees it closed and ends.
    if (const int fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
        ::close (fd);

    pipe.deleteFile();
}
