#include <gtest/gtest.h>

#include "persistence/FlacBytes.h"
#include "persistence/FreezeFolder.h"
#include "persistence/SavedFreezeLoader.h"
#include "persistence/SavedFreezeRename.h"
#include "support/TemporaryHome.h"
#include "support/Watchdog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fxfreezes;
using testsupport::FlacBytes;
using testsupport::commentBody;
using testsupport::description;
using testsupport::streamInfo;

namespace
{
struct FolderFixture
{
    TemporaryHome home;
    FreezeFolder folder { home.dataHome().getChildFile ("Saved Freezes") };

    FolderFixture() { folder.folder.createDirectory(); }

    /** A saved freeze reduced to its metadata, with a title, a number and (when not 0) a saved time. */
    juce::File add (const juce::String& name, const std::string& title, int number, std::int64_t saved)
    {
        const auto file = folder.folder.getChildFile (name);
        std::string attributes = "version=\"1\" number=\"" + std::to_string (number) + "\"";
        if (saved != 0)
            attributes += " saved=\"" + std::to_string (saved) + "\"";
        FlacBytes().block (0, streamInfo()).block (0x84, commentBody ({ "TITLE=" + title, "MFX_FREEZE=" + description (attributes) }))
            .writeTo (file);
        return file;
    }

    juce::String titles() { return listedTitles (folder); }

    /** The titles a scan of the folder lists, in its order. */
    static juce::String listedTitles (FreezeFolder& folderToScan)
    {
        juce::Array<SavedFreezeInfo> list;
        scanSavedFreezes (list, folderToScan);
        juce::StringArray names;
        for (const auto& info : list)
            names.add (info.title);
        return names.joinIntoString ("|");
    }
};
} // namespace

TEST (FreezeFolder, ListsNewestFirstAndSkipsWhatIsNoSavedFreeze)
{
    FolderFixture f;
    f.add ("a.flac", "old", 1, 1000);
    f.add ("b.flac", "newest", 2, 5000);
    f.add ("c.flac", "same time, lower number", 3, 3000);
    f.add ("d.flac", "same time, higher number", 9, 3000);
    const auto undated = f.add ("e.flac", "no saved time", 4, 0);
    ASSERT_TRUE (undated.setLastModificationTime (juce::Time (4000)));

    // Left out: another extension, a damaged file, hidden files (the writer's temporary files among
    // them), a folder, and anything below it.
    f.add ("f.wav", "other extension", 5, 9000);
    f.add (".g.flac", "hidden", 6, 9000);
    f.add ("..h.flac_temp12ab.tmp", "temporary", 7, 9000);
    ASSERT_TRUE (f.folder.folder.getChildFile ("i.flac").replaceWithText ("fLaC but nothing else"));
    ASSERT_TRUE (f.folder.folder.getChildFile ("sub.flac").createDirectory());
    ASSERT_TRUE (f.folder.folder.getChildFile ("sub.flac").getChildFile ("j.flac")
                     .replaceWithData ("x", 1));

    EXPECT_EQ (f.titles(), "newest|no saved time|same time, higher number|same time, lower number|old");
    EXPECT_EQ (f.folder.cache.size(), 6u) << "five saved freezes and the damaged file";
}

TEST (FreezeFolder, UnchangedFilesComeFromTheCache)
{
    FolderFixture f;
    const auto file = f.add ("a.flac", "first", 1, 1000);
    const auto stamp = juce::Time (1600000000123);
    ASSERT_TRUE (file.setLastModificationTime (stamp));
    EXPECT_EQ (f.titles(), "first");

    // Other bytes of the same size under the same time: not read again, so still listed as before.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    juce::MemoryBlock damaged (bytes.getSize(), true);
    ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));
    ASSERT_TRUE (file.setLastModificationTime (stamp));
    EXPECT_EQ (f.titles(), "first");

    // A new time: read again, now damaged, so left out (and remembered as unreadable).
    ASSERT_TRUE (file.setLastModificationTime (stamp + juce::RelativeTime::seconds (1)));
    EXPECT_EQ (f.titles(), "");
    ASSERT_EQ (f.folder.cache.count (file.getFullPathName()), 1u);
    EXPECT_FALSE (f.folder.cache.at (file.getFullPathName()).readable);

    // Mended on disk: listed again. Deleted: gone from the list and the cache.
    f.add ("a.flac", "second", 1, 1000);
    EXPECT_EQ (f.titles(), "second");
    ASSERT_TRUE (file.deleteFile());
    EXPECT_EQ (f.titles(), "");
    EXPECT_TRUE (f.folder.cache.empty());
}

TEST (FreezeFolder, AMissingFolderListsNothingAndStaysMissing)
{
    TemporaryHome home;
    FreezeFolder folder (home.dataHome().getChildFile ("Saved Freezes"));
    folder.cache["/gone.flac"] = {};
    juce::Array<SavedFreezeInfo> list;
    list.add ({});

    scanSavedFreezes (list, folder);
    EXPECT_TRUE (list.isEmpty());
    EXPECT_TRUE (folder.cache.empty());
    EXPECT_FALSE (folder.folder.exists());

    FreezeFolder unnamed;
    scanSavedFreezes (list, unnamed);
    EXPECT_TRUE (list.isEmpty());
}

// A named pipe where a saved freeze should be, with nothing that writes to it: opening it would wait for a
// writer for good, and the library is listed, loaded and renamed on the message thread.
TEST (FreezeFolder, ANamedPipeInTheFolderIsNeverWaitedOn)
{
    FolderFixture f;
    f.add ("a.flac", "kept", 1, 1000);
    const auto pipe = f.folder.folder.getChildFile ("pipe.flac");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    struct Step { const char* what; std::function<juce::String (FreezeFolder&)> run; juce::String expected; };
    const Step steps[] = {
        { "listed", [] (FreezeFolder& folder) { return FolderFixture::listedTitles (folder); }, "kept" },
        { "loaded", [pipe] (FreezeFolder&)
          {
              std::vector<LayerFreeze> layers;
              SavedFreezeInfo info;
              return readSavedFreezeLayers (pipe, layers, info);
          }, "Not a saved freeze: pipe.flac" },
        { "renamed", [pipe] (FreezeFolder&) { return renameSavedFreeze (pipe, "New").error; }, "Cannot read pipe.flac" },
    };

    for (const auto& step : steps)
    {
        // Shared with the watchdog's thread, which outlives the test when the step waits on the pipe.
        auto result = std::make_shared<juce::String>();
        auto folder = std::make_shared<FreezeFolder> (f.folder.folder);
        const auto run = step.run;
        EXPECT_TRUE (testsupport::finishesWithin (testsupport::readLimit, [result, folder, run] { *result = run (*folder); }))
            << step.what << ": it waited on the pipe";
        EXPECT_EQ (*result, step.expected) << step.what;

        // A step still waiting on the pipe sees it closed and ends.
        if (const int fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
            ::close (fd);
    }

    EXPECT_TRUE (pipe.deleteFile());
}
