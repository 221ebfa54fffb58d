/*
 * Renames a saved freeze in a real folder and checks the outcome on disk: the file names, the
 * title in the comments, the audio bytes and the permissions. The fixture writes one freeze in a
 * temporary home, and the tests hand its path to renameSavedFreeze. Success gives an empty error
 * with the new path and title; a refusal gives an error and an empty path. The failed removal of
 * the old file is the one case here that sets both an error and a path.
 */
#include <gtest/gtest.h>

#include "persistence/SavedFreezeFixtures.h"
#include "persistence/SavedFreezeReader.h"
#include "persistence/SavedFreezeRename.h"
#include "support/TemporaryHome.h"

#include <sys/stat.h>

namespace
{
/** A folder with one saved freeze, "FREEZE 0001.flac" (a short slot at 8 kHz). */
struct RenameFixture
{
    // gtest's ASSERT macros contain a return statement and cannot be used in a constructor, so a
    // failed setup is recorded here and the test body still runs.
    RenameFixture()
    {
        EXPECT_TRUE (folder.folder.createDirectory());
        juce::String error;
        fxfreezes::SavedFreezeInfo info;
        fxfreezes::writeSavedFreeze (error, folder, { testsupport::layerFreeze (0, testsupport::makeRecord (8000.0, 4000,
                                     testsupport::sine (440.0, 8000.0, 0.5f), 12.5, 7u, 0x1234u)) },
                                     fxfreezes::slotKind, "Pad", "User presets", &info);
        EXPECT_EQ (error, "");
        file = info.file;
    }

    // Sorted by character code, so that results do not depend on directory order: "Dust (2).flac"
    // comes before "Dust.flac" because a space sorts before a full stop.
    juce::StringArray fileNames() const
    {
        juce::StringArray names;
        for (const auto& f : folder.folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    /** The comments and the audio frames of a file. */
    static void split (const juce::File& f, juce::StringPairArray& comments, juce::MemoryBlock& audio)
    {
        // A failed ASSERT leaves this function alone, not the calling test, which then goes on
        // with whatever comments and audio hold by then.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (f.loadFileAsData (bytes));
        std::vector<fxfreezes::FlacBlock> blocks;
        std::size_t audioStart = 0;
        ASSERT_TRUE (fxfreezes::scanFlacMetadata (bytes.getData(), bytes.getSize(), blocks, audioStart));
        for (const auto& block : blocks)
        {
            if (block.type == fxfreezes::flacblock::vorbisComment)
            {
                // position is the start of the block's four-byte FLAC header and length counts the
                // body after it, so the text begins 4 bytes on.
                ASSERT_TRUE (fxfreezes::parseVorbisComment (static_cast<const char*> (bytes.getData()) + block.position + 4,
                                                            (std::size_t) block.length, comments));
            }
        }
        audio = juce::MemoryBlock (static_cast<const char*> (bytes.getData()) + audioStart, bytes.getSize() - audioStart);
    }

    // Members are initialised in this order: home must stay above folder, whose path is made from
    // it.
    TemporaryHome home;
    fxfreezes::FreezeFolder folder { home.dataHome().getChildFile ("Saved Freezes") };
    juce::File file;
};
} // namespace

TEST (SavedFreezeRename, WritesTheNewTitleUnderItsNameAndRemovesTheOldFile)
{
    RenameFixture f;
    juce::StringPairArray before;
    juce::MemoryBlock audioBefore;
    RenameFixture::split (f.file, before, audioBefore);

    const auto result = fxfreezes::renameSavedFreeze (f.file, "  Glass Pad ");
    ASSERT_EQ (result.error, "");
    EXPECT_EQ (result.file, f.folder.folder.getChildFile ("Glass Pad.flac"));
    EXPECT_EQ (result.title, "Glass Pad");
    EXPECT_EQ (f.fileNames(), juce::StringArray ({ "Glass Pad.flac" }));

    // Only the title changed: the description, the other comments and the audio are as they were.
    juce::StringPairArray after;
    juce::MemoryBlock audioAfter;
    RenameFixture::split (result.file, after, audioAfter);
    EXPECT_EQ (after["TITLE"], "Glass Pad");
    for (const char* key : { "MFX_FREEZE", "DATE", "ENCODER", "COMMENT" })
        EXPECT_EQ (after[key], before[key]) << key;
    EXPECT_EQ (audioAfter, audioBefore);

    fxfreezes::SavedFreezeInfo info;
    ASSERT_TRUE (fxfreezes::readSavedFreezeInfo (result.file, info, nullptr));
    EXPECT_EQ (info.title, "Glass Pad");
    EXPECT_EQ (info.preset, "Pad");

    // A name whose file name is the file's own (the "?" cannot be in a file name): rewritten in place.
    const auto again = fxfreezes::renameSavedFreeze (result.file, "Glass Pad?");
    ASSERT_EQ (again.error, "");
    EXPECT_EQ (again.file, result.file);
    // Source and target are one path here, so removing the old file after the write would delete
    // the freeze itself; the listing shows it is still there.
    EXPECT_EQ (f.fileNames(), juce::StringArray ({ "Glass Pad.flac" }));
    ASSERT_TRUE (fxfreezes::readSavedFreezeInfo (again.file, info, nullptr));
    EXPECT_EQ (info.title, "Glass Pad?");

    // A name another file has: both the file and the title get the next free number.
    ASSERT_TRUE (f.folder.folder.getChildFile ("Dust.flac").replaceWithText ("another file"));
    // Dust.flac holds plain text and is no freeze, yet its name counts as taken; numbering goes on
    // at 2.
    const auto numbered = fxfreezes::renameSavedFreeze (again.file, "Dust");
    ASSERT_EQ (numbered.error, "");
    EXPECT_EQ (numbered.title, "Dust (2)");
    EXPECT_EQ (f.fileNames(), juce::StringArray ({ "Dust (2).flac", "Dust.flac" }));
    EXPECT_EQ (f.folder.folder.getChildFile ("Dust.flac").loadFileAsString(), "another file");
}

TEST (SavedFreezeRename, APrivateFreezeStaysPrivateUnderItsNewNameAndItsOwn)
{
    RenameFixture f;
    const auto permissionsOf = [] (const juce::File& file)
    {
        struct stat info {};
        // The mask drops the file type bits of st_mode; -1 for a failed stat cannot equal a
        // permission value.
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
    };

    // Set before the rename, since a newly created file would otherwise get its mode from the
    // umask, often 0644.
    ASSERT_EQ (::chmod (f.file.getFullPathName().toRawUTF8(), 0600), 0);
    const auto renamed = fxfreezes::renameSavedFreeze (f.file, "Glass Pad");
    ASSERT_EQ (renamed.error, "");
    EXPECT_EQ (permissionsOf (renamed.file), 0600);

    // A new title under the same file name rewrites the file in place.
    const auto retitled = fxfreezes::renameSavedFreeze (renamed.file, "Glass Pad?");
    ASSERT_EQ (retitled.error, "");
    ASSERT_EQ (retitled.file, renamed.file);
    EXPECT_EQ (permissionsOf (retitled.file), 0600);
}

TEST (SavedFreezeRename, RefusesWithoutTouchingAnyFile)
{
    RenameFixture f;
    const auto folder = f.folder.folder;
    const auto junk = folder.getChildFile ("junk.flac");
    ASSERT_TRUE (junk.replaceWithText ("not a freeze"));
    const auto plain = folder.getChildFile ("plain.flac");
    ASSERT_TRUE (f.file.copyFileTo (plain));
    ASSERT_TRUE (testsupport::rewriteComments (plain, [] (juce::StringPairArray& c) { c.remove ("MFX_FREEZE"); }));

    struct Case { juce::File file; const char* name; juce::String error; };
    // The last two rows end in the same message by different ways: junk.flac is no FLAC at all,
    // plain.flac is a copy of the freeze that lost its MFX_FREEZE comment.
    const Case cases[] = {
        { f.file, "   ", "Empty name" },
        { folder.getChildFile ("missing.flac"), "X", "Cannot read missing.flac" },
        { folder, "X", "Cannot read Saved Freezes" },
        { junk, "X", "Not a saved freeze: junk.flac" },
        { plain, "X", "Not a saved freeze: plain.flac" },
    };

    const auto before = f.fileNames();

    for (const auto& c : cases)
    {
        const auto result = fxfreezes::renameSavedFreeze (c.file, c.name);
        EXPECT_EQ (result.error, c.error);
        EXPECT_EQ (result.file, juce::File()) << c.error;
        EXPECT_EQ (f.fileNames(), before) << c.error;
    }
}

TEST (SavedFreezeRename, NeverOverwritesAnotherFreezeWhenEveryNumberIsTaken)
{
    RenameFixture f;
    const auto folder = f.folder.folder;
    ASSERT_TRUE (folder.getChildFile ("Full.flac").replaceWithText ("taken"));
    // The bare name counts as the first, so the numbers run from 2 up to and including
    // maxNameSuffix.
    for (int n = 2; n <= fxfreezes::maxNameSuffix; ++n)
        ASSERT_TRUE (folder.getChildFile ("Full (" + juce::String (n) + ").flac").create());
    ASSERT_TRUE (folder.getChildFile ("Full (9999).flac").replaceWithText ("the last one"));

    const auto result = fxfreezes::renameSavedFreeze (f.file, "Full");
    EXPECT_EQ (result.error, "No free file name for Full");
    EXPECT_EQ (result.file, juce::File());
    EXPECT_TRUE (f.file.existsAsFile());
    EXPECT_EQ (folder.getChildFile ("Full.flac").loadFileAsString(), "taken");
    EXPECT_EQ (folder.getChildFile ("Full (9999).flac").loadFileAsString(), "the last one");
}

TEST (SavedFreezeRename, AnOldFileThatCannotBeRemovedIsReported)
{
    RenameFixture f;
    juce::File askedToRemove;
    // The third argument replaces the removal step. Returning false plays a failed removal without
    // touching permissions, and the captured path shows which file was to go.
    const auto result = fxfreezes::renameSavedFreeze (f.file, "Kept", [&] (const juce::File& old) { askedToRemove = old; return false; });

    // A non-empty error does not mean here that nothing happened: the new file is in place, and
    // the caller finds it in result.file.
    EXPECT_EQ (result.error, "Renamed to Kept, but cannot remove FREEZE 0001.flac");
    EXPECT_EQ (result.file, f.folder.folder.getChildFile ("Kept.flac"));
    EXPECT_EQ (askedToRemove, f.file);
    EXPECT_EQ (f.fileNames(), juce::StringArray ({ "FREEZE 0001.flac", "Kept.flac" })) << "both are kept, nothing is lost";
}
