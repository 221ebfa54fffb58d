#include <gtest/gtest.h>

#include "persistence/AtomicFileWriter.h"
#include "support/TemporaryHome.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using fxfiles::ExistingTarget;
using fxfiles::writeFileAtomically;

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

/** Runs a job on a thread of its own that file permissions bind: for root, that thread gives up the
    capabilities that let it write anywhere (capabilities belong to each thread, so the rest of the test
    program keeps them). */
void runBoundByPermissions (const std::function<void()>& job)
{
    std::thread worker ([&job] {
        if (::geteuid() == 0)
        {
            __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
            __user_cap_data_struct data[2] {};
            ASSERT_EQ (::syscall (SYS_capget, &header, data), 0);
            data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
            ASSERT_EQ (::syscall (SYS_capset, &header, data), 0);
        }

        job();
    });
    worker.join();
}

/** Runs a job while no file may grow beyond a few bytes: a write fails halfway, as on a full disk. */
void runWithFilesCappedAt (rlim_t bytes, const std::function<void()>& job)
{
    rlimit previous {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit capped = previous;
    capped.rlim_cur = bytes;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &capped), 0);
    job();
    ::setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);
}
} // namespace

TEST (AtomicFileWriter, WritesANewFileAndLeavesNothingBeside)
{
    TemporaryHome home;
    const auto folder = home.dataHome();
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("a.flac");

    EXPECT_EQ (writeFileAtomically (target, bytesOf ("hello"), ExistingTarget::keep), "");
    EXPECT_EQ (target.loadFileAsString(), "hello");
    EXPECT_EQ (namesIn (folder).joinIntoString ("|"), "a.flac");
}

TEST (AtomicFileWriter, NeverReplacesAnotherFileButReplacesWhenAskedTo)
{
    TemporaryHome home;
    const auto folder = home.dataHome();
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("a.flac");
    const auto other = folder.getChildFile ("b.flac");
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_TRUE (other.replaceWithText ("other"));

    EXPECT_EQ (writeFileAtomically (target, bytesOf ("new"), ExistingTarget::keep), "Cannot write " + target.getFullPathName());
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (namesIn (folder).joinIntoString ("|"), "a.flac|b.flac") << "no temporary file is left";

    // Named through a symbolic link to its folder: the same file, replaced.
    const auto link = home.dataHome().getSiblingFile ("link");
    ASSERT_TRUE (folder.createSymbolicLink (link, true));
    EXPECT_EQ (writeFileAtomically (link.getChildFile ("a.flac"), bytesOf ("new"), ExistingTarget::replace), "");
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (other.loadFileAsString(), "other");
    link.deleteFile();
}

TEST (AtomicFileWriter, FailuresAreReported)
{
    TemporaryHome home;
    const auto folder = home.dataHome();
    ASSERT_TRUE (folder.createDirectory());

    EXPECT_EQ (writeFileAtomically (folder.getChildFile ("empty.flac"), {}, ExistingTarget::keep),
               "Cannot write " + folder.getChildFile ("empty.flac").getFullPathName());
    EXPECT_FALSE (folder.getChildFile ("empty.flac").exists());

    const auto missing = folder.getChildFile ("missing");
    EXPECT_EQ (writeFileAtomically (missing.getChildFile ("a.flac"), bytesOf ("x"), ExistingTarget::keep),
               "Cannot write to " + missing.getFullPathName());

    // A folder where the file should be: the move fails and the temporary file goes.
    ASSERT_TRUE (folder.getChildFile ("dir.flac").createDirectory());
    EXPECT_EQ (writeFileAtomically (folder.getChildFile ("dir.flac"), bytesOf ("x"), ExistingTarget::keep),
               "Cannot write " + folder.getChildFile ("dir.flac").getFullPathName());
    EXPECT_EQ (namesIn (folder).joinIntoString ("|"), "dir.flac");
}

// Each case starts from a folder holding "keep.txt" and what `before` puts at the target's name, writes
// "new" there, and ends with the target as expected and no other name in the folder.
TEST (AtomicFileWriter, EndsWithTheNewFileOrTheOldOneAsItWas)
{
    enum class Before
    {
        nothing,
        file,
        emptyFolder,
        folderWithAFile
    };
    enum class Folder
    {
        writable,
        unwritable,
        fullDisk
    };

    struct Case
    {
        const char* what;
        Before before;
        Folder folder;
        ExistingTarget mode;
        const char* error; // "" for success, "to" for "Cannot write to <folder>", "name" for "Cannot write <target>"
        const char* after; // the target's text afterwards, "folder" when a folder is left there, or "nothing"
    };

    const Case cases[] {
        { "a new file, replacing", Before::nothing, Folder::writable, ExistingTarget::replace, "", "new" },
        { "a new file, keeping", Before::nothing, Folder::writable, ExistingTarget::keep, "", "new" },
        { "over a file, replacing", Before::file, Folder::writable, ExistingTarget::replace, "", "new" },
        { "over a file, keeping", Before::file, Folder::writable, ExistingTarget::keep, "name", "old" },
        { "over an empty folder, replacing", Before::emptyFolder, Folder::writable, ExistingTarget::replace, "name", "folder" },
        { "over an empty folder, keeping", Before::emptyFolder, Folder::writable, ExistingTarget::keep, "name", "folder" },
        { "over a folder with a file, replacing", Before::folderWithAFile, Folder::writable, ExistingTarget::replace, "name", "folder" },
        { "a new file in an unwritable folder", Before::nothing, Folder::unwritable, ExistingTarget::replace, "to", "nothing" },
        { "over a file in an unwritable folder", Before::file, Folder::unwritable, ExistingTarget::replace, "to", "old" },
        { "over a file, the disk full halfway", Before::file, Folder::fullDisk, ExistingTarget::replace, "to", "old" },
        { "a new file, the disk full halfway", Before::nothing, Folder::fullDisk, ExistingTarget::keep, "to", "nothing" },
    };

    for (const auto& c : cases)
    {
        TemporaryHome home;
        const auto folder = home.dataHome().getChildFile ("files");
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (folder.getChildFile ("keep.txt").replaceWithText ("kept"));
        const auto target = folder.getChildFile ("Favourites.xml");

        bool made = true;

        if (c.before == Before::file)
            made = target.replaceWithText ("old");
        else if (c.before != Before::nothing)
            made = target.createDirectory() && (c.before == Before::emptyFolder || target.getChildFile ("inside").replaceWithText ("inside"));

        ASSERT_TRUE (made) << c.what;

        const auto namesBefore = namesIn (folder);

        // Larger than a stream's buffer, so that a full disk is met while writing, not only at the end.
        auto bytes = bytesOf ("new");

        if (c.folder == Folder::fullDisk)
            bytes.setSize (bytes.getSize() + (1 << 16), true);

        juce::String error;
        const auto write = [&] { error = writeFileAtomically (target, bytes, c.mode); };

        if (c.folder == Folder::unwritable)
        {
            ASSERT_TRUE (folder.setReadOnly (true));
            runBoundByPermissions (write);
            folder.setReadOnly (false);
        }
        else if (c.folder == Folder::fullDisk)
        {
            runWithFilesCappedAt (1024, write);
        }
        else
        {
            write();
        }

        juce::String expectedError;

        if (juce::String (c.error) == "to")
            expectedError = "Cannot write to " + folder.getFullPathName();
        else if (juce::String (c.error) == "name")
            expectedError = "Cannot write " + target.getFullPathName();

        EXPECT_EQ (error, expectedError) << c.what;
        EXPECT_EQ (folder.getChildFile ("keep.txt").loadFileAsString(), "kept") << c.what;

        juce::String found = "nothing";

        if (target.isDirectory())
            found = "folder";
        else if (target.exists())
            found = target.loadFileAsString();

        EXPECT_EQ (found, juce::String (c.after)) << c.what;
        EXPECT_TRUE (c.before != Before::folderWithAFile || target.getChildFile ("inside").loadFileAsString() == "inside")
            << c.what;

        auto namesAfter = namesBefore;
        namesAfter.addIfNotAlreadyThere (target.getFileName());
        namesAfter.sort (false);
        EXPECT_EQ (namesIn (folder).joinIntoString ("|"),
                   (found == "nothing" ? namesBefore : namesAfter).joinIntoString ("|"))
            << c.what << ": no temporary file is left";
    }
}

namespace
{
/** The permission bits of a file, -1 when it cannot be examined. */
int permissionsOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}
} // namespace

// A file the user made private stays private when it is saved again; a new file gets the usual permissions.
TEST (AtomicFileWriter, KeepsThePermissionsOfTheFileItReplaces)
{
    TemporaryHome home;
    const auto folder = home.dataHome();
    ASSERT_TRUE (folder.createDirectory());
    const auto previousMask = ::umask (022);

    // before: the target's permissions before the write, -1 when there is no target.
    struct Case { const char* what; int before; int after; };

    const Case cases[] = {
        { "a new file", -1, 0644 },
        { "over a private file", 0600, 0600 },
        { "over a file its group may read", 0640, 0640 },
        { "over a file anyone may write, more than the umask gives", 0666, 0666 },
        { "over a file no one may write", 0400, 0400 },
    };

    for (const auto& c : cases)
    {
        const auto target = folder.getChildFile ("Favourites.xml");
        target.deleteFile();

        if (c.before >= 0)
        {
            ASSERT_TRUE (target.replaceWithText ("old") && ::chmod (target.getFullPathName().toRawUTF8(), (mode_t) c.before) == 0) << c.what;
        }

        EXPECT_EQ (writeFileAtomically (target, bytesOf ("new"), ExistingTarget::replace), "") << c.what;
        EXPECT_EQ (target.loadFileAsString(), "new") << c.what;
        EXPECT_EQ (permissionsOf (target), c.after) << c.what << ": " << juce::String::formatted ("%o", permissionsOf (target));
    }

    // Presets, favourites and the MIDI map are written through the XML writer.
    const auto preset = folder.getChildFile ("Private.preset");
    ASSERT_TRUE (preset.replaceWithText ("old") && ::chmod (preset.getFullPathName().toRawUTF8(), 0600) == 0);
    EXPECT_EQ (fxfiles::writeXmlFile (preset, juce::XmlElement ("MorvaneFX")), "");
    EXPECT_EQ (permissionsOf (preset), 0600);

    ::umask (previousMask);
}

// Two writers of one file at once (two instances, or two hosts sharing the user's folders): each writes its
// own temporary file, so the file ends as one writer's bytes whole, and only a writer whose bytes are there
// is told it succeeded.
TEST (AtomicFileWriter, TwoWritersAtOnceNeverMixUpTheirFiles)
{
    TemporaryHome home;
    const auto folder = home.dataHome();
    ASSERT_TRUE (folder.createDirectory());
    constexpr int rounds = 100;

    for (const auto mode : { ExistingTarget::keep, ExistingTarget::replace })
    {
        int lostWrites = 0, failedReplaces = 0, winners = 0;

        for (int round = 0; round < rounds; ++round)
        {
            const auto target = folder.getChildFile ("Freeze " + juce::String (round) + ".flac");
            const juce::MemoryBlock bytes[2] { juce::MemoryBlock (4096, true), bytesOf ("the second writer's bytes") };
            juce::String errors[2];
            std::atomic<int> ready { 0 };

            const auto writer = [&] (int which) {
                ready.fetch_add (1);
                while (ready.load() < 2)
                    std::this_thread::yield();
                errors[which] = writeFileAtomically (target, bytes[which], mode);
            };

            std::thread first (writer, 0), second (writer, 1);
            first.join();
            second.join();

            juce::MemoryBlock written;
            ASSERT_TRUE (target.loadFileAsData (written));

            for (int which = 0; which < 2; ++which)
            {
                if (errors[which].isEmpty())
                {
                    ++winners;
                    lostWrites += mode == ExistingTarget::keep && written != bytes[which] ? 1 : 0;
                }
                else
                {
                    failedReplaces += mode == ExistingTarget::replace ? 1 : 0;
                }
            }

            EXPECT_TRUE (written == bytes[0] || written == bytes[1]) << "round " << round;
        }

        EXPECT_EQ (lostWrites, 0) << "a writer was told it saved a file that holds the other's bytes";
        EXPECT_EQ (failedReplaces, 0) << "a replacing write failed only because another one ran";
        EXPECT_EQ (winners, mode == ExistingTarget::keep ? rounds : 2 * rounds);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*.tmp"), 0);
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
    }
}

// The files' bytes are what the framework's own XML file writer produced before: stored presets, maps and
// settings files read and compare as they always did.
TEST (AtomicFileWriter, XmlFilesKeepTheFrameworksTextFormat)
{
    TemporaryHome home;
    const auto folder = home.dataHome();
    ASSERT_TRUE (folder.createDirectory());

    juce::XmlElement root ("Favourites");
    for (const auto* preset : { "Glass Pad", "Ünder <water> & \"air\"", "A name long enough to wrap the line at sixty" })
    {
        auto* child = root.createNewChildElement ("Favourite");
        child->setAttribute ("category", "User / Pads");
        child->setAttribute ("preset", juce::CharPointer_UTF8 (preset));
    }

    const auto framework = folder.getChildFile ("framework.xml");
    const auto ours = folder.getChildFile ("ours.xml");
    ASSERT_TRUE (root.writeTo (framework));
    ASSERT_TRUE (ours.replaceWithText ("an older, longer file that the new one replaces whole"));
    EXPECT_EQ (fxfiles::writeXmlFile (ours, root), "");

    juce::MemoryBlock expected, written;
    ASSERT_TRUE (framework.loadFileAsData (expected));
    ASSERT_TRUE (ours.loadFileAsData (written));
    EXPECT_EQ (written.toString(), expected.toString());
    EXPECT_TRUE (written == expected);
    EXPECT_TRUE (written.toString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
}
