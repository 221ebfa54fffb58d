/*
 * Runs the trash functions on real folders below a temporary home and reads back what they leave
 * on disk: the moved file, its .trashinfo record and the folder permissions. Whole moves go
 * through moveToTrash, while the rules for another file system are tested by asking topFolderTrash
 * for a folder and handing that to moveInto. A refused move must leave the source file as it was.
 * The text of the record is also checked alone, with a fixed time.
 */
#include <gtest/gtest.h>

#include "platform/Trash.h"
#include "support/TemporaryHome.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The trailing line break is trimmed first, so that it cannot add an empty last line to the count.
juce::StringArray infoLines (const juce::File& info) { return juce::StringArray::fromLines (info.loadFileAsString().trimEnd()); }

/** A folder standing for the top of another file system, with the user's id at hand. */
struct TopFolder
{
    // EXPECT rather than ASSERT, because ASSERT returns from the function on failure and cannot be
    // used in a constructor.
    TopFolder() { EXPECT_TRUE (root.createDirectory()); }

    // Declared before root, whose initialiser asks it for the data home. The "mount" folder is an
    // ordinary one on the same file system, which is why the tests pass it to the trash functions
    // directly.
    TemporaryHome home;
    juce::File root = home.dataHome().getSiblingFile ("mount");
    juce::String uid { (int) ::getuid() };
};
} // namespace

TEST (Trash, MovesAFileToTheHomeTrashWithItsTrashInfo)
{
    TemporaryHome home;
    const auto folder = home.dataHome().getChildFile ("Tallowen/Saved Freezes");
    ASSERT_TRUE (folder.createDirectory());
    // The space, the # and the two-byte UTF-8 letter each have to be escaped in the record but
    // stay as they are in the trashed file's name.
    const auto file = folder.getChildFile ("Glass Pad #1 \xc3\xa9.flac");
    ASSERT_TRUE (file.replaceWithText ("first"));

    const auto before = juce::Time::getCurrentTime();
    ASSERT_TRUE (platform::moveToTrash (file));
    EXPECT_FALSE (file.exists());

    // The trash did not exist yet: made, with files/ and info/ kept private.
    const auto trash = home.dataHome().getChildFile ("Trash");
    const auto trashed = trash.getChildFile ("files").getChildFile (file.getFileName());
    EXPECT_EQ (trashed.loadFileAsString(), "first");
    struct stat info {};
    ASSERT_EQ (::stat (trash.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions: all for the owner,
    // none for anyone else.
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    const auto lines = infoLines (trash.getChildFile ("info").getChildFile (file.getFileName() + ".trashinfo"));
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (lines[0], "[Trash Info]");
    // Only spaces are replaced in the folder part, so the temporary path must hold no other
    // character that the record escapes. The slashes stay plain.
    EXPECT_EQ (lines[1], "Path=" + folder.getFullPathName().replace (" ", "%20") + "/Glass%20Pad%20%231%20%C3%A9.flac");
    ASSERT_TRUE (lines[2].startsWith ("DeletionDate="));
    const auto date = lines[2].fromFirstOccurrenceOf ("=", false, false);
    // Ten characters of date, the T and eight of time, as in 2024-01-31T12:34:56, make 19.
    ASSERT_EQ (date.length(), 19) << date;
    EXPECT_EQ (date.substring (0, 10), before.formatted ("%Y-%m-%d")) << "local time";
    EXPECT_EQ (date[10], 'T');

    // The same name again: the trash keeps both, the second under a numbered name.
    ASSERT_TRUE (file.replaceWithText ("second"));
    ASSERT_TRUE (platform::moveToTrash (file));
    EXPECT_EQ (trashed.loadFileAsString(), "first");
    // The number goes before the extension and starts at 2; the record below carries the same
    // numbered name, which keeps the pair together.
    EXPECT_EQ (trash.getChildFile ("files/Glass Pad #1 \xc3\xa9.2.flac").loadFileAsString(), "second");
    EXPECT_TRUE (trash.getChildFile ("info/Glass Pad #1 \xc3\xa9.2.flac.trashinfo").existsAsFile());
}

TEST (Trash, NeverDeletesWhatItCannotTrash)
{
    TemporaryHome home;
    ASSERT_TRUE (home.dataHome().createDirectory());
    const auto file = home.dataHome().getChildFile ("keep.flac");
    ASSERT_TRUE (file.replaceWithText ("keep"));

    // A home trash that cannot be made (a file where it belongs), and one whose info/ cannot be.
    const auto trash = home.dataHome().getChildFile ("Trash");
    for (const char* blocked : { "", "info" })
    {
        // Needed between rounds: the first leaves a plain file where the second must make the
        // trash folder.
        trash.deleteRecursively();
        const auto inTheWay = juce::String (blocked).isEmpty() ? trash : trash.getChildFile (blocked);
        ASSERT_TRUE (inTheWay.getParentDirectory().createDirectory());
        ASSERT_TRUE (inTheWay.replaceWithText ("in the way"));

        EXPECT_FALSE (platform::moveToTrash (file)) << blocked;
        EXPECT_EQ (file.loadFileAsString(), "keep") << blocked;
        // A copy here would mean that the file went in before its record could be written.
        EXPECT_FALSE (trash.getChildFile ("files/keep.flac").exists()) << blocked;
    }

    // A file that is not there leaves nothing behind in a working trash.
    trash.deleteRecursively();
    EXPECT_FALSE (platform::moveToTrash (home.dataHome().getChildFile ("missing.flac")));
    EXPECT_FALSE (platform::trash::moveInto (home.dataHome().getChildFile ("missing.flac"), trash, "/x/missing.flac"));
    // A record left here would describe a file that never reached the trash.
    EXPECT_EQ (trash.getChildFile ("info").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_FALSE (platform::moveToTrash (juce::File()));
}

TEST (Trash, ATopFoldersTrashIsUsedOnlyWhenSafe)
{
    struct Case
    {
        const char* name;
        // Left empty when a case needs no set-up, so it is tested before the call. The lambdas
        // return nothing, as ASSERT requires, and a failed ASSERT leaves only the lambda, not the
        // test.
        std::function<void (const juce::File& root, const juce::String& uid)> arrange;
        juce::String expected; // relative to the top folder; empty for none
    };

    const Case cases[] = {
        { "nothing there yet: the user's own .Trash-$uid", {}, ".Trash-$uid" },
        { "a sticky .Trash made by the administrator: .Trash/$uid",
          [] (const juce::File& root, const juce::String&) {
              ASSERT_TRUE (root.getChildFile (".Trash").createDirectory());
              ::chmod (root.getChildFile (".Trash").getFullPathName().toRawUTF8(), 01777);
          },
          ".Trash/$uid" },
        { "a .Trash without the sticky bit is passed over",
          [] (const juce::File& root, const juce::String&) {
              // The same as the case before except for the sticky bit, 01000, so that bit alone
              // decides the result.
              ASSERT_TRUE (root.getChildFile (".Trash").createDirectory());
              ::chmod (root.getChildFile (".Trash").getFullPathName().toRawUTF8(), 0777);
          },
          ".Trash-$uid" },
        { "a .Trash that is a link to a sticky folder is passed over",
          [] (const juce::File& root, const juce::String&) {
              // The target is sticky as well, so it would pass if the link were followed; only the
              // link itself can rule it out.
              const auto elsewhere = root.getSiblingFile ("elsewhere");
              ASSERT_TRUE (elsewhere.createDirectory());
              ::chmod (elsewhere.getFullPathName().toRawUTF8(), 01777);
              ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), root.getChildFile (".Trash").getFullPathName().toRawUTF8()), 0);
          },
          ".Trash-$uid" },
        { "a .Trash-$uid that is a link is refused",
          [] (const juce::File& root, const juce::String& uid) {
              // With no .Trash present, .Trash-$uid is the only choice left, so refusing it means
              // no trash at all: an empty File.
              const auto elsewhere = root.getSiblingFile ("elsewhere");
              ASSERT_TRUE (elsewhere.createDirectory());
              ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), root.getChildFile (".Trash-" + uid).getFullPathName().toRawUTF8()), 0);
          },
          {} },
        { "a .Trash-$uid that is a file is refused",
          [] (const juce::File& root, const juce::String& uid) { ASSERT_TRUE (root.getChildFile (".Trash-" + uid).replaceWithText ("x")); },
          {} },
    };

    for (const auto& c : cases)
    {
        // A fresh home for each case, so that no .Trash or link from the one before can influence
        // the choice.
        TopFolder top;

        if (c.arrange)
            c.arrange (top.root, top.uid);

        const auto trash = platform::trash::topFolderTrash (top.root);

        if (c.expected.isEmpty())
        {
            EXPECT_EQ (trash, juce::File()) << c.name;
            continue;
        }

        EXPECT_EQ (trash, top.root.getChildFile (c.expected.replace ("$uid", top.uid))) << c.name;
        struct stat info {};
        // topFolderTrash must already have made the folder. lstat does not follow links, so a link
        // to a folder would fail the check below.
        ASSERT_EQ (::lstat (trash.getFullPathName().toRawUTF8(), &info), 0) << c.name;
        EXPECT_TRUE (S_ISDIR (info.st_mode)) << c.name;
        EXPECT_EQ (info.st_mode & 0777, 0700u) << c.name;

        // A file of that file system goes in with its path relative to the top folder.
        const auto file = top.root.getChildFile ("sub/a b.flac");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("x"));
        ASSERT_TRUE (platform::trash::moveInto (file, trash, "sub/a b.flac")) << c.name;
        EXPECT_TRUE (trash.getChildFile ("files/a b.flac").existsAsFile()) << c.name;
        EXPECT_EQ (infoLines (trash.getChildFile ("info/a b.flac.trashinfo"))[1], "Path=sub/a%20b.flac") << c.name;
    }
}

TEST (Trash, TrashInfoEscapesThePathAsAUrl)
{
    // Fixed so that the input never varies; the date written from it may depend on the time zone,
    // so only its key is checked.
    const std::time_t when = 1700000000;
    // A percent sign is escaped even when it looks like part of an escape: %25 becomes %2525. The
    // line break becomes %0A, which keeps the path on one line, and a letter of two UTF-8 bytes
    // gives two escapes.
    const std::pair<const char*, const char*> cases[] = {
        { "/home/u/a.flac", "/home/u/a.flac" },
        { "/home/u/My Freezes/x y.flac", "/home/u/My%20Freezes/x%20y.flac" },
        { "/a/%25#?&=+;[]\n.flac", "/a/%2525%23%3F%26%3D%2B%3B%5B%5D%0A.flac" },
        { "rel/~-_.flac", "rel/~-_.flac" },
        { "/\xc3\xa9t\xc3\xa9", "/%C3%A9t%C3%A9" },
    };

    for (const auto& [path, escaped] : cases)
    {
        const auto lines = juce::StringArray::fromLines (platform::trash::trashInfoText (juce::String::fromUTF8 (path), when));
        EXPECT_EQ (lines[0], "[Trash Info]");
        EXPECT_EQ (lines[1], juce::String ("Path=") + escaped) << path;
        EXPECT_TRUE (lines[2].startsWith ("DeletionDate=")) << path;
    }
}
