// Installing the factory presets: once on a first start, then only what a newer library brings, never over
// what the musician changed, deleted or made.

#include <gtest/gtest.h>

#include "PresetTestSupport.h"

#include "persistence/FactoryPresetInstaller.h"

#include <functional>
#include <map>
#include <thread>
#include <vector>

using Library = FactoryPresetInstaller::Library;
using Files = std::map<juce::String, juce::String>; // path below the presets root -> content

namespace
{
// The size leaves out the terminating null, so a preset's block holds just its text and compares
// equal to the plain strings in the expected maps.
juce::MemoryBlock bytesOf (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

/** A library of the given version: "Pads/Deep", "Pads/Wide" and "Keys/Bell"; from version 2 on "Pads/Deep" has
    new content and "Pads/Thin", "Keys/Chime" and "Loops/Turn" are added. */
Library library (int version)
{
    Library lib;
    lib.version = version;
    const auto add = [&lib] (const char* category, const char* name, const juce::String& text)
    {
        lib.presets.push_back ({ category, name, bytesOf (text) });
    };

    // Of the presets version 1 already has, this alone differs in version 2, so it is the one that
    // shows whether an update replaces a file: "deep" becomes "deep, deeper", while "wide" and
    // "bell" stay as they are.
    add ("Pads", "Deep", version >= 2 ? "deep, deeper" : "deep");
    add ("Pads", "Wide", "wide");
    add ("Keys", "Bell", "bell");

    if (version >= 2)
    {
        add ("Pads", "Thin", "thin");
        add ("Keys", "Chime", "chime");
        add ("Loops", "Turn", "turn");
    }

    return lib;
}

/** A temporary home with the plug-in's presets root and the record in its settings folder. */
struct InstallRig
{
    // Presets and record lie under different homes, so a test can block one of the two folders and
    // leave the other usable.
    juce::File root() const { return home.dataHome().getChildFile ("Presets"); }
    juce::File record() const { return home.configHome().getChildFile (FactoryPresetInstaller::recordFileName); }
    // Makes a new installer for every call and hands it nothing but the two paths, so each call
    // stands for a separate start of the plug-in.
    FactoryPresetInstaller installer() const { return { root(), record() }; }

    /** Every file below the presets root with its text; folders as "<folder>". */
    Files files() const
    {
        // Folders are entries of their own, so comparing two maps also catches a stray or missing
        // empty category.
        Files result;

        for (const auto& [path, bytes] : presettest::diskContents (root()))
            result[path] = bytes.toString();

        return result;
    }

    TemporaryHome home;
};

// What version 1 leaves below an empty presets root: two folders and three files. The record is
// not among them, as it lies in the settings folder.
const Files firstLibrary { { "Keys", "<folder>" }, { "Keys/Bell.preset", "bell" },
                           { "Pads", "<folder>" }, { "Pads/Deep.preset", "deep" }, { "Pads/Wide.preset", "wide" } };
} // namespace

TEST (FactoryPresetInstaller, AFirstStartInstallsTheLibraryAndLaterStartsChangeNothing)
{
    InstallRig rig;
    // Without a record the version reads as 0, below either library's number, so the first install
    // has work to do.
    EXPECT_EQ (rig.installer().installedVersion(), 0);

    const auto first = rig.installer().install (library (1));
    EXPECT_EQ (first.written, 3);
    EXPECT_EQ (first.failed, 0);
    EXPECT_FALSE (first.upToDate);
    EXPECT_EQ (rig.files(), firstLibrary);
    EXPECT_EQ (rig.installer().installedVersion(), 1);

    // Taken one level above the data home, so that a file written beside the presets root would
    // show up as well.
    const auto before = presettest::diskContents (rig.home.dataHome().getParentDirectory());

    for (int start = 0; start < 2; ++start)
    {
        const auto again = rig.installer().install (library (1));
        EXPECT_TRUE (again.upToDate);
        EXPECT_EQ (again.written + again.updated + again.failed, 0);
        EXPECT_EQ (presettest::diskContents (rig.home.dataHome().getParentDirectory()), before) << "start " << start;
    }

    // An older plug-in started after a newer one leaves the newer library alone.
    rig.installer().install (library (2));
    // Version 1 is below the recorded 2, so "Pads/Deep" must not fall back from "deep, deeper" to
    // "deep".
    const auto newer = rig.files();
    EXPECT_TRUE (rig.installer().install (library (1)).upToDate);
    EXPECT_EQ (rig.files(), newer);
}

// The disk alone cannot decide these cases: a file that differs from the new library may be an old
// version to update or the musician's own work, and a missing one may be new or deleted. What was
// installed before has to count too.
TEST (FactoryPresetInstaller, WhatTheMusicianChangedOrDeletedStaysSoWhenANewerLibraryComes)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& root)> musician; // between the first start and the newer library
        Files expected;                                        // below the presets root afterwards
    };

    const auto write = [] (const char* path, const char* text)
    {
        // Captures both pointers by value, because the parameters are gone by the time the step
        // runs. The characters need no copy, as the callers pass string literals.
        return [=] (const juce::File& root) { presettest::writeText (root.getChildFile (path), text); };
    };

    // In the third case "Keys" and "Loops" are both missing when version 2 comes, yet only "Loops"
    // is created: "Keys" had been installed and was deleted, "Loops" is new. In the fourth case
    // "Keys" still exists, though empty, so it gets "Chime" but not "Bell" again.
    const Case cases[] = {
        { "nothing: the unchanged preset gets its new version, the new ones come",
          [] (const juce::File&) {},
          { { "Keys", "<folder>" }, { "Keys/Bell.preset", "bell" }, { "Keys/Chime.preset", "chime" },
            { "Loops", "<folder>" }, { "Loops/Turn.preset", "turn" },
            { "Pads", "<folder>" }, { "Pads/Deep.preset", "deep, deeper" }, { "Pads/Thin.preset", "thin" },
            { "Pads/Wide.preset", "wide" } } },
        { "a preset changed by hand is kept as the musician left it",
          write ("Pads/Deep.preset", "my deep"),
          { { "Keys", "<folder>" }, { "Keys/Bell.preset", "bell" }, { "Keys/Chime.preset", "chime" },
            { "Loops", "<folder>" }, { "Loops/Turn.preset", "turn" },
            { "Pads", "<folder>" }, { "Pads/Deep.preset", "my deep" }, { "Pads/Thin.preset", "thin" },
            { "Pads/Wide.preset", "wide" } } },
        { "a deleted category stays deleted, its new presets too",
          [] (const juce::File& root) { root.getChildFile ("Keys").deleteRecursively(); },
          { { "Loops", "<folder>" }, { "Loops/Turn.preset", "turn" },
            { "Pads", "<folder>" }, { "Pads/Deep.preset", "deep, deeper" }, { "Pads/Thin.preset", "thin" },
            { "Pads/Wide.preset", "wide" } } },
        { "a deleted preset stays deleted, whether or not its category gets new ones",
          [] (const juce::File& root) { root.getChildFile ("Pads/Deep.preset").deleteFile(); root.getChildFile ("Keys/Bell.preset").deleteFile(); },
          { { "Keys", "<folder>" }, { "Keys/Chime.preset", "chime" },
            { "Loops", "<folder>" }, { "Loops/Turn.preset", "turn" },
            { "Pads", "<folder>" }, { "Pads/Thin.preset", "thin" }, { "Pads/Wide.preset", "wide" } } },
        { "a folder or file of the musician's where a new preset would go is kept",
          [] (const juce::File& root)
          {
              // This also creates the missing parent "Loops", so a folder now sits at the very
              // path where the preset's file would go.
              root.getChildFile ("Loops/Turn.preset").createDirectory();
              presettest::writeText (root.getChildFile ("Pads/Thin.preset"), "my thin");
          },
          { { "Keys", "<folder>" }, { "Keys/Bell.preset", "bell" }, { "Keys/Chime.preset", "chime" },
            { "Loops", "<folder>" }, { "Loops/Turn.preset", "<folder>" },
            { "Pads", "<folder>" }, { "Pads/Deep.preset", "deep, deeper" }, { "Pads/Thin.preset", "my thin" },
            { "Pads/Wide.preset", "wide" } } },
    };

    for (const auto& c : cases)
    {
        InstallRig rig;
        rig.installer().install (library (1));
        c.musician (rig.root());

        const auto newer = rig.installer().install (library (2));
        // Holding a preset back for the musician's sake is not a failure, so the count stays 0 in
        // every case.
        EXPECT_EQ (newer.failed, 0) << c.what;
        EXPECT_EQ (rig.files(), c.expected) << c.what;
        // The version moves on even when presets were held back. If it stayed at 1, the next start
        // would not find itself up to date.
        EXPECT_EQ (rig.installer().installedVersion(), 2) << c.what;

        // And the next start of the same library changes nothing either.
        EXPECT_TRUE (rig.installer().install (library (2)).upToDate) << c.what;
        EXPECT_EQ (rig.files(), c.expected) << c.what;
    }
}

TEST (FactoryPresetInstaller, PresetsTheMusicianAlreadyHasAreNeverReplaced)
{
    InstallRig rig;
    // Written before any install, so this file has the name of a library preset but was never
    // installed by us.
    presettest::writeText (rig.root().getChildFile ("Pads/Deep.preset"), "my own deep");
    presettest::writeText (rig.root().getChildFile ("Pads/Mine.preset"), "mine");

    const auto first = rig.installer().install (library (1));
    // Of the three presets in version 1, "Pads/Deep" finds its place taken, which leaves two to
    // write and none failed.
    EXPECT_EQ (first.written, 2);
    EXPECT_EQ (first.failed, 0);
    EXPECT_EQ (rig.files(), (Files { { "Keys", "<folder>" }, { "Keys/Bell.preset", "bell" }, { "Pads", "<folder>" },
                                     { "Pads/Deep.preset", "my own deep" }, { "Pads/Mine.preset", "mine" },
                                     { "Pads/Wide.preset", "wide" } }));

    // Not taken for ours by a newer library either.
    rig.installer().install (library (2));
    // Version 2 has new content for this preset, so a first install that had recorded the
    // musician's file as its own would now overwrite it. A missing file would read as an empty
    // string here and fail too.
    EXPECT_EQ (rig.files()["Pads/Deep.preset"], "my own deep");
}

TEST (FactoryPresetInstaller, WhatCouldNotBeWrittenIsTriedAgainAtTheNextStart)
{
    InstallRig rig;

    // A presets root that cannot hold folders (here a file has its name): nothing is written, nothing breaks.
    presettest::writeText (rig.root(), "not a folder");
    const auto blocked = rig.installer().install (library (1));
    EXPECT_EQ (blocked.written, 0);
    // Each of the three presets counts as failed, unlike one that is held back because its name is
    // taken.
    EXPECT_EQ (blocked.failed, 3);
    // The version must not be recorded after failures, or the next start would be up to date and
    // the presets would never arrive.
    EXPECT_EQ (rig.installer().installedVersion(), 0);

    rig.root().deleteFile();
    const auto later = rig.installer().install (library (1));
    EXPECT_EQ (later.written, 3);
    EXPECT_EQ (rig.files(), firstLibrary);
    EXPECT_EQ (rig.installer().installedVersion(), 1);
}

TEST (FactoryPresetInstaller, WithoutARecordTheInstalledPresetsAreKnownAgainAndNotRewritten)
{
    InstallRig rig;

    // A settings folder that cannot be written: the presets go in all the same.
    presettest::writeText (rig.home.configHome(), "not a folder");
    EXPECT_EQ (rig.installer().install (library (1)).written, 3);
    // The presets are in place, but with no record to read the version is still 0, so the next
    // start goes through the library again.
    EXPECT_EQ (rig.installer().installedVersion(), 0);
    EXPECT_EQ (rig.files(), firstLibrary);

    // The next start finds them as it would have written them: nothing is written again or reported failed.
    rig.home.configHome().deleteFile();
    const auto before = presettest::diskContents (rig.root());
    const auto next = rig.installer().install (library (1));
    // Version 0 makes this start look like a first one, but the files already hold the library's
    // bytes, so they count neither as written nor as failed.
    EXPECT_EQ (next.written + next.failed, 0);
    EXPECT_EQ (presettest::diskContents (rig.root()), before);
    // The settings folder can be made now, so this start leaves the record that the one before
    // could not.
    EXPECT_EQ (rig.installer().installedVersion(), 1);
}

// Four threads stand for plug-in instances opened at the same moment on one home. The rounds
// repeat the race, since a single one may happen to run in a harmless order.
TEST (FactoryPresetInstaller, InstancesStartingTogetherInstallTheLibraryOnce)
{
    for (int round = 0; round < 10; ++round)
    {
        InstallRig rig;
        std::vector<std::thread> instances;
        // Sized before the threads start, so the references they hold stay valid, and each thread
        // writes only its own element, which needs no lock.
        std::vector<FactoryPresetInstaller::Outcome> outcomes (4);

        for (auto& outcome : outcomes)
            instances.emplace_back ([&rig, &outcome] { outcome = rig.installer().install (library (2)); });

        // Joined before the outcomes are read and before the rig, which the threads use by
        // reference, goes away.
        for (auto& instance : instances)
            instance.join();

        // Summed over all four instances: if each installed the library for itself, the six
        // presets would give 24.
        int written = 0;

        for (const auto& outcome : outcomes)
            written += outcome.written + outcome.failed;

        EXPECT_EQ (written, 6) << "each preset written once, none failed";
        EXPECT_EQ (rig.files().size(), 9u) << "three folders and six presets, no temporary file left";
        EXPECT_EQ (rig.installer().installedVersion(), 2);
    }
}
