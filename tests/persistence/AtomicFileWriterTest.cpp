#include <gtest/gtest.h>

#include "persistence/AtomicFileWriter.h"
#include "support/TemporaryHome.h"

using fxfreezes::writeFileAtomically;

namespace
{
juce::MemoryBlock bytesOf (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); }

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        names.add (file.getFileName());
    names.sort (false);
    return names;
}
} // namespace

TEST (AtomicFileWriter, WritesANewFileAndLeavesNothingBeside)
{
    TemporaryHome home;
    const auto folder = home.dataHome();
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("a.flac");

    juce::String error;
    writeFileAtomically (error, bytesOf ("hello"), target);
    EXPECT_EQ (error, "");
    EXPECT_EQ (target.loadFileAsString(), "hello");
    EXPECT_EQ (namesIn (folder).joinIntoString ("|"), "a.flac");
}

TEST (AtomicFileWriter, NeverReplacesAnotherFileButReplacesTheOneBeingRenamed)
{
    TemporaryHome home;
    const auto folder = home.dataHome();
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("a.flac");
    const auto other = folder.getChildFile ("b.flac");
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_TRUE (other.replaceWithText ("other"));

    juce::String error;
    writeFileAtomically (error, bytesOf ("new"), target);
    EXPECT_EQ (error, "Cannot write " + target.getFullPathName());
    writeFileAtomically (error, bytesOf ("new"), target, other);
    EXPECT_EQ (error, "Cannot write " + target.getFullPathName()) << "b.flac is not a.flac";
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (namesIn (folder).joinIntoString ("|"), "a.flac|b.flac") << "no temporary file is left";

    // The file being renamed, named through a symbolic link to its folder: the same file, replaced.
    const auto link = home.dataHome().getSiblingFile ("link");
    ASSERT_TRUE (folder.createSymbolicLink (link, true));
    writeFileAtomically (error, bytesOf ("new"), target, link.getChildFile ("a.flac"));
    EXPECT_EQ (error, "");
    EXPECT_EQ (target.loadFileAsString(), "new");
    link.deleteFile();
}

TEST (AtomicFileWriter, FailuresAreReported)
{
    TemporaryHome home;
    const auto folder = home.dataHome();
    ASSERT_TRUE (folder.createDirectory());
    juce::String error;

    writeFileAtomically (error, {}, folder.getChildFile ("empty.flac"));
    EXPECT_EQ (error, "Cannot write " + folder.getChildFile ("empty.flac").getFullPathName());
    EXPECT_FALSE (folder.getChildFile ("empty.flac").exists());

    const auto missing = folder.getChildFile ("missing");
    writeFileAtomically (error, bytesOf ("x"), missing.getChildFile ("a.flac"));
    EXPECT_EQ (error, "Cannot write to " + missing.getFullPathName());

    // A folder where the file should be: the move fails and the temporary file goes.
    ASSERT_TRUE (folder.getChildFile ("dir.flac").createDirectory());
    writeFileAtomically (error, bytesOf ("x"), folder.getChildFile ("dir.flac"));
    EXPECT_EQ (error, "Cannot write " + folder.getChildFile ("dir.flac").getFullPathName());
    EXPECT_EQ (namesIn (folder).joinIntoString ("|"), "dir.flac");
}
