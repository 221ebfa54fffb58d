/*
 * Checks the preset manager against real files, driving a complete processor and comparing what is
 * then on disk, in the parameters and in the manager's own getters. A test sets up folders and
 * files first, makes its calls through the manager, and reads back the results. Presets are
 * listed, loaded, saved and renamed within the current category, so a test that works in another
 * folder has to select it beforehand. Refusal tests take a picture of the disk before the calls
 * and expect an identical one afterwards, which also catches leftover temporary files.
 */
#include <gtest/gtest.h>

#include "PresetTestSupport.h"

#include "persistence/StateBlock.h"
#include "support/ProcessorInternals.h"

using presettest::PresetRig;
using presettest::presetText;
using presettest::writeText;

namespace
{
// Builds the list through CharPointer_UTF8, since juce::String's plain char constructor is meant
// for ASCII text and a literal such as "é" has to be decoded as UTF-8 to match a file name.
juce::StringArray strings (std::initializer_list<const char*> items)
{
    juce::StringArray result;

    for (const auto* item : items)
        result.add (juce::String (juce::CharPointer_UTF8 (item)));

    return result;
}

// Gives null when the file is missing or is not well-formed XML. The returned element owns its
// children, so a pointer obtained from paramOf is valid just as long as this result is kept.
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    return juce::parseXML (file);
}

// Keeps the order and any duplicates of the braces. Array equality compares element by element, so
// a comparison with this list checks the order of favourites as well as their presence.
juce::Array<FXPresetManager::Favourite> favouriteList (std::initializer_list<FXPresetManager::Favourite> items)
{
    juce::Array<FXPresetManager::Favourite> list;

    for (const auto& item : items)
        list.add (item);

    return list;
}

/** The "PARAM" child with that id, or null. */
const juce::XmlElement* paramOf (const juce::XmlElement& root, const char* id)
{
    // Looks at direct children of the root and stops at the first match; a PARAM nested deeper is
    // not found.
    for (const auto* child : root.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child;

    return nullptr;
}
} // namespace

// The folder names are chosen to show the ordering: "factory a" must precede "Factory B", which a
// case-sensitive sort would reverse because capital F comes before small f. Folders starting with
// a dot are left out, and so is "user PRESETS", which differs from the user folder in letter case
// alone and must not appear as a second, factory-like category.
TEST (FXPresetManager, CategoriesAreUserPresetsItsSubFoldersThenTheFactoryFolders)
{
    PresetRig rig;
    auto& presets = rig.presets();

    for (const auto* path : { "User presets/b sub", "User presets/A sub", "User presets/.hidden", "Factory B", "factory a",
                              ".Hidden", "user PRESETS" })
        rig.root().getChildFile (path).createDirectory();

    // Loose preset files directly in the root and in the user folder must not turn into
    // categories; folders alone count.
    writeText (rig.root().getChildFile ("loose.preset"), presetText ({}));
    writeText (rig.user().getChildFile ("stray.preset"), presetText ({}));

    struct Expected { const char* name; const char* folder; bool user, subFolder; const char* tag; };
    // The display name and the folder differ for sub-folders: "User / A sub" is stored at "User
    // presets/A sub". The array position is the expected category index.
    const Expected expected[] = {
        { "User presets", "User presets", true, false, "USER" },
        { "User / A sub", "User presets/A sub", true, true, "USER" },
        { "User / b sub", "User presets/b sub", true, true, "USER" },
        { "factory a", "factory a", false, false, "FACTORY" },
        { "Factory B", "Factory B", false, false, "FACTORY" },
    };

    const auto categories = presets.getCategories();
    // Has to be an assertion that stops the test, because the loop below runs to categories.size()
    // and would read past the end of expected if the manager returned more entries.
    ASSERT_EQ (categories.size(), (int) std::size (expected)) << presets.getCategoryNames().joinIntoString (", ");

    for (int i = 0; i < categories.size(); ++i)
    {
        const auto& c = categories.getReference (i);
        EXPECT_EQ (c.name, expected[i].name);
        EXPECT_EQ (c.folder, rig.root().getChildFile (expected[i].folder)) << c.name;
        EXPECT_EQ (c.user, expected[i].user) << c.name;
        EXPECT_EQ (c.subFolder, expected[i].subFolder) << c.name;
        EXPECT_EQ (c.tag, expected[i].tag) << c.name;
        EXPECT_EQ (presets.isUserCategory (i), expected[i].user) << c.name;
    }

    EXPECT_EQ (presets.getCategoryNames(), strings ({ "User presets", "User / A sub", "User / b sub", "factory a", "Factory B" }));

    // Out of range: the user folder, no user category, no current name; the current category stays.
    for (int index : { -1, categories.size() })
    {
        EXPECT_EQ (presets.getCategoryFolder (index), rig.user());
        EXPECT_FALSE (presets.isUserCategory (index));
    }

    // Index 3 is "factory a", after the user folder and its two sub-folders at 0 to 2. The
    // out-of-range index and the name in different letter case that follow must both be ignored,
    // so one check of the name afterwards covers both.
    presets.setCurrentCategory (3);
    EXPECT_EQ (presets.getCurrentCategoryName(), "factory a");
    presets.setCurrentCategory (-1);
    presets.setCurrentCategoryByName ("factory A");
    EXPECT_EQ (presets.getCurrentCategoryName(), "factory a") << "names are compared exactly";

    // No refresh is requested between deleting the folders and asking for the name, so the answer
    // has to reflect what exists on disk at the time of the call.
    rig.root().getChildFile ("Factory B").deleteRecursively();
    rig.root().getChildFile ("factory a").deleteRecursively();
    EXPECT_EQ (presets.getCurrentCategoryName(), "") << "the folder went away outside the plug-in";
}

// Selecting by name and not by position matters because the list is rebuilt from folders that
// other programs or instances can change. A remembered index would silently point at a different
// category, and the next save would land in the wrong folder.
TEST (FXPresetManager, TheCurrentCategoryIsKeptByNameWhileFoldersComeAndGo)
{
    PresetRig rig;
    auto& presets = rig.presets();
    // Writing the file also brings its "Pads" folder into being, which makes "User / Pads"
    // available as a category on the next line.
    writeText (rig.user().getChildFile ("Pads/Warm.preset"), presetText ({ { "volume", -3.0f } }));
    presets.setCurrentCategoryByName ("User / Pads");
    ASSERT_EQ (presets.getCurrentCategory(), 1);

    // Folders made elsewhere that sort before it, in the user's folder and in the presets root.
    rig.user().getChildFile ("Bass").createDirectory();
    rig.root().getChildFile ("A Factory").createDirectory();

    EXPECT_EQ (presets.getCurrentCategoryName(), "User / Pads");
    // The new "Bass" folder moves the index from 1 to 2: the list is now User presets, User /
    // Bass, User / Pads, A Factory. A factory folder comes after all user folders whatever its
    // name, so it does not shift this index.
    EXPECT_EQ (presets.getCurrentCategory(), 2);
    EXPECT_EQ (presets.getPresetNames(), strings ({ "Warm" })) << "what a program change picks from";
    EXPECT_TRUE (presets.loadPreset ("Warm"));
    EXPECT_TRUE (presets.isLoadedCategoryCurrent());
    EXPECT_TRUE (presets.savePreset ("Copy"));
    EXPECT_TRUE (rig.user().getChildFile ("Pads/Copy.preset").existsAsFile());
    EXPECT_EQ (presets.getPresetCategory(), "User / Pads") << "what the state saves";

    // Its folder gone: no category is current (its index -1, the user's folder its stand-in) until another
    // is chosen; one that comes back is current again.
    rig.user().getChildFile ("Pads").deleteRecursively();
    EXPECT_EQ (presets.getCurrentCategory(), -1);
    EXPECT_EQ (presets.getCurrentCategoryName(), "");
    // An index of -1 maps to the user folder in getCategoryFolder, so the save has to be refused
    // explicitly; otherwise "Lost" would be written to a folder the user did not choose.
    EXPECT_FALSE (presets.savePreset ("Lost"));
    rig.user().getChildFile ("Pads").createDirectory();
    EXPECT_EQ (presets.getCurrentCategoryName(), "User / Pads");

    presets.setCurrentCategoryByName ("No such");
    EXPECT_EQ (presets.getCurrentCategoryName(), "User / Pads");
    // Setting the loaded category also selects it, provided such a category exists. The unknown
    // name two lines earlier left the selection alone.
    presets.setLoadedCategory ("A Factory");
    EXPECT_EQ (presets.getCurrentCategoryName(), "A Factory") << "a restored state's category is shown";
}

// Expected is "A", "b", "C", "é": "b" between the capitals shows that letter case is ignored. Left
// out are the upper-case extension, the dot file, the text file, the preset inside a sub-folder,
// and a directory whose name ends in ".preset".
TEST (FXPresetManager, APresetListIsTheCategorysPresetFilesSortedIgnoringCase)
{
    PresetRig rig;
    auto& presets = rig.presets();
    const auto folder = rig.root().getChildFile ("Drones");

    for (const auto* name : { "b.preset", "A.preset", "C.preset", "é.preset", "x.PRESET", ".hidden.preset", "notes.txt",
                              "sub/inner.preset" })
        writeText (folder.getChildFile (juce::CharPointer_UTF8 (name)), presetText ({}));

    folder.getChildFile ("folder.preset").createDirectory();

    EXPECT_TRUE (presets.getPresetNames().isEmpty()) << "User presets is current, and empty";

    presets.setCurrentCategoryByName ("Drones");
    EXPECT_EQ (presets.getPresetNames().joinIntoString ("|"), strings ({ "A", "b", "C", "é" }).joinIntoString ("|"));

    folder.deleteRecursively();
    EXPECT_TRUE (presets.getPresetNames().isEmpty()) << "a missing folder lists nothing";
}

TEST (FXPresetManager, SaveLoadAndTheEditedMark)
{
    PresetRig rig;
    auto& presets = rig.presets();
    auto& host = rig.host;

    // A performance parameter and a MIDI assignment are set before saving, so that their absence
    // from the file further down shows they were left out, and not that there was nothing to
    // write.
    host.set ("reverbSize", 70.0f);
    host.set ("freeze2", 1.0f);
    host->midiLearn.loadFromXml (juce::parseXML (R"(<MidiLearn><CC param="tail" cc="5"/></MidiLearn>)").get());

    ASSERT_TRUE (presets.savePreset ("Wide"));
    EXPECT_EQ (presets.getPresetName(), "Wide");
    EXPECT_EQ (presets.getLoadedCategory(), "User presets");
    EXPECT_FALSE (host->isPresetEdited());

    // The file: the state without MIDI learn and the performance parameters, carrying its name.
    const auto file = parseFile (rig.user().getChildFile ("Wide.preset"));
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (file->getTagName(), "MorvaneFX");
    EXPECT_EQ (file->getStringAttribute ("presetName"), "Wide");
    EXPECT_EQ (file->getAttributeName (0), "presetName");
    ASSERT_NE (paramOf (*file, "reverbSize"), nullptr);
    EXPECT_FLOAT_EQ ((float) paramOf (*file, "reverbSize")->getDoubleAttribute ("value"), 70.0f);
    EXPECT_EQ (paramOf (*file, "freeze2"), nullptr);
    EXPECT_EQ (paramOf (*file, "orbit"), nullptr);
    EXPECT_EQ (file->getChildByName ("MidiLearn"), nullptr);
    EXPECT_NE (file->getChildByName ("Modulation"), nullptr);

    // A parameter move marks it edited; moving back within 1e-5 relative does not.
    host.set ("reverbSize", 40.0f);
    EXPECT_TRUE (host->isPresetEdited());
    EXPECT_EQ (rig.shownName(), "Wide*");
    // The value becomes about 70.00007, a relative difference of 1e-6, which is a tenth of the
    // tolerance. The step to 40 above is far outside it.
    host.set ("reverbSize", 70.0f * (1.0f + 1.0e-6f));
    EXPECT_FALSE (host->isPresetEdited());

    // Performance parameters, the MIDI map and the category shown never count.
    host.set ("freeze3", 1.0f);
    host.set ("mute1", 1.0f);
    host->midiLearn.clearAll();
    rig.root().getChildFile ("Factory").createDirectory();
    presets.setCurrentCategoryByName ("Factory");
    EXPECT_FALSE (host->isPresetEdited());
    // Loading and saving work in the current category, so the user folder has to be selected again
    // before "Wide" can be reloaded and saved over.
    presets.setCurrentCategoryByName ("User presets");

    // A reload clears the mark and brings the preset's values back.
    host.set ("reverbSize", 40.0f);
    // "tail" was not touched before the save, so the preset holds 0 for it; the reload must undo
    // this move along with the one to reverbSize.
    host.set ("tail", -12.0f);
    ASSERT_TRUE (presets.loadPreset ("Wide"));
    EXPECT_FALSE (host->isPresetEdited());
    EXPECT_NEAR (rig.value ("reverbSize"), 70.0f, 1.0e-3f);
    EXPECT_NEAR (rig.value ("tail"), 0.0f, 1.0e-3f);
    EXPECT_EQ (rig.value ("freeze3"), 1.0f) << "the performance parameters keep their values";

    // Saving over it replaces the whole file, leaving no temporary file behind.
    host.set ("reverbSize", 20.0f);
    ASSERT_TRUE (presets.savePreset ("Wide"));
    EXPECT_FALSE (host->isPresetEdited());
    // The parsed document is a temporary that lives until the end of the full expression, which
    // keeps the pointer from paramOf valid while the attribute is read.
    EXPECT_FLOAT_EQ ((float) paramOf (*parseFile (rig.user().getChildFile ("Wide.preset")), "reverbSize")->getDoubleAttribute ("value"), 20.0f);
    // Files and folders are both counted, so the single entry is "Wide.preset" itself and anything
    // the save put beside it would raise the number.
    EXPECT_EQ (rig.user().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (FXPresetManager, ALoadKeepsPerformanceParametersAndTheMidiMapAndReplacesModulation)
{
    PresetRig rig;
    auto& host = rig.host;
    // Whatever the load must ignore disagrees with the host here: freeze2 and orbit are 0 in the
    // file and 1 in the host, mute1 and solo3 are 1 in the file and 0 in the host, CC 9 is mapped
    // to "space" while the host maps CC 5 to "tail", and the root carries a name, an edited mark
    // and an input mode of its own. Only reverbSize should come through.
    writeText (rig.user().getChildFile ("Other.preset"),
               presetText ({ { "reverbSize", 80.0f }, { "freeze2", 0.0f }, { "orbit", 0.0f }, { "mute1", 1.0f }, { "solo3", 1.0f } },
                           " presetName=\"Stored name\" presetEdited=\"1\" inputMode=\"sum\"",
                           R"(<MidiLearn><CC param="space" cc="9"/></MidiLearn>)"));

    host.set ("freeze2", 1.0f);
    host.set ("orbit", 1.0f);
    host->midiLearn.loadFromXml (juce::parseXML (R"(<MidiLearn><CC param="tail" cc="5"/></MidiLearn>)").get());
    const int spaceTarget = host->modulation.findTarget ("space");
    host->modulation.assignSource (spaceTarget, fxmod::sourceLfo1, false);
    // Cleared after the assignment above, so that finding it set at the end can be put down to the
    // load.
    host->modulation.retriggerRequest = false;
    const int generation = host->presetGeneration;

    ASSERT_TRUE (rig.presets().loadPreset ("Other"));

    EXPECT_NEAR (rig.value ("reverbSize"), 80.0f, 1.0e-3f);
    EXPECT_EQ (rig.value ("freeze2"), 1.0f);
    EXPECT_EQ (rig.value ("orbit"), 1.0f);
    EXPECT_EQ (rig.value ("mute1"), 0.0f);
    EXPECT_EQ (rig.value ("solo3"), 0.0f);
    EXPECT_EQ (host->midiLearn.getAssignment (host->midiLearn.indexOf ("tail")), 5);
    EXPECT_EQ (host->midiLearn.getAssignment (host->midiLearn.indexOf ("space")), MidiLearn::unassigned);
    EXPECT_EQ (host->modulation.targets[(size_t) spaceTarget].source.load(), fxmod::sourceNone) << "no Modulation: none";
    EXPECT_EQ (host->inputMode, 0) << "a preset carries no settings";
    EXPECT_EQ (rig.presets().getPresetName(), "Other") << "named after its file";

    // One apply, bracketed: the audio thread saw it as one preset load, which restarts the modulators.
    EXPECT_EQ (host->presetGeneration, generation + 2);
    EXPECT_EQ (internals (*host).presetApplyFromSnapshot, 0);
    EXPECT_TRUE (host->modulation.retriggerRequest);

    // The state tree took the parameters only.
    EXPECT_EQ (host->parameters.state.getNumProperties(), 0);
}

TEST (FXPresetManager, InitComparison)
{
    PresetRig rig;
    auto& host = rig.host;
    EXPECT_FALSE (host->differsFromInitState());

    host.set ("freeze", 1.0f);
    host.set ("solo2", 1.0f);
    EXPECT_FALSE (host->differsFromInitState()) << "performance parameters do not count";

    host.set ("delayTime", 500.0f);
    EXPECT_TRUE (host->differsFromInitState());

    ASSERT_TRUE (rig.presets().savePreset ("Named"));
    // 350 is the Init value of delayTime, as the changed result shows. The sound now matches Init
    // again although "Named" is still loaded, and it differs from that preset, which was saved at
    // 500.
    host.set ("delayTime", 350.0f);
    EXPECT_FALSE (host->differsFromInitState()) << "the preset name does not count";

    host->modulation.assignSource (host->modulation.findTarget ("tail"), fxmod::sourceMacro, false);
    EXPECT_TRUE (host->differsFromInitState()) << "a modulation assignment counts";

    // Reset to Init: the default sound, no preset, one undo step back to what was there.
    rig.presets().resetToInit();
    // The reset also has to remove the modulation assignment made above, since that alone made the
    // comparison report a difference. The freeze parameter keeps its 1, as it does through a
    // preset load.
    EXPECT_FALSE (host->differsFromInitState());
    EXPECT_EQ (rig.presets().getPresetName(), "");
    EXPECT_EQ (rig.presets().getLoadedCategory(), "");
    EXPECT_EQ (rig.value ("freeze"), 1.0f);
    ASSERT_EQ (rig.presets().getSnapshots().getUndoStack().size(), 1u);
    // The undo entry carries the name as it was shown before the reset. The star is there because
    // both delayTime and the "tail" assignment had moved away from the saved preset.
    EXPECT_EQ (rig.presets().getSnapshots().getUndoStack().back().displayName, "Named*");
}

TEST (FXPresetManager, RenamesFollowLetterCaseAndNeverReplaceAnotherFile)
{
    PresetRig rig;
    auto& presets = rig.presets();
    rig.host.set ("reverbSize", 61.0f);
    ASSERT_TRUE (presets.savePreset ("Lead"));
    rig.host.set ("reverbSize", 62.0f);
    ASSERT_TRUE (presets.savePreset ("Pad"));
    presets.addFavourite ("User presets", "Pad");

    // A rename that only changes letter case renames the file and keeps the loaded preset unedited.
    const auto before = presettest::diskContents (rig.user());
    ASSERT_TRUE (presets.renamePreset ("Pad", "pad"));
    EXPECT_FALSE (rig.user().getChildFile ("Pad.preset").exists());
    juce::MemoryBlock moved;
    ASSERT_TRUE (rig.user().getChildFile ("pad.preset").loadFileAsData (moved));
    EXPECT_EQ (moved, before.at ("Pad.preset")) << "the content is not rewritten";
    EXPECT_EQ (presets.getPresetName(), "pad");
    EXPECT_FALSE (rig.host->isPresetEdited());
    EXPECT_TRUE (presets.containsFavourite ("User presets", "pad"));

    // Refused, with every file as it was: another existing name, a case-only rename onto a different file
    // (two files on a case-sensitive system), a missing preset, the same name, a factory category.
    writeText (rig.user().getChildFile ("PAD.preset"), presetText ({ { "reverbSize", 1.0f } }));
    rig.root().getChildFile ("Factory").createDirectory();
    writeText (rig.root().getChildFile ("Factory/F.preset"), presetText ({}));
    // Covers the whole data home and not just the user folder, so a refused rename that still
    // changed the favourites file or the factory folder would show up too.
    const auto unchanged = presettest::diskContents (rig.dataHome());

    struct Case { const char* category; const char* from; const char* to; };
    for (const auto& c : { Case { "User presets", "pad", "Lead" }, Case { "User presets", "pad", "PAD" },
                           Case { "User presets", "Missing", "New" }, Case { "User presets", "pad", "pad" },
                           Case { "Factory", "F", "G" } })
    {
        // renamePreset takes no category and works in the current one, so each case has to select
        // its own first; for the last case that is what makes the refusal come from the factory
        // folder.
        presets.setCurrentCategoryByName (c.category);
        EXPECT_FALSE (presets.renamePreset (c.from, c.to)) << c.from << " to " << c.to;
        EXPECT_EQ (presettest::diskContents (rig.dataHome()), unchanged) << c.from << " to " << c.to;
    }

    presets.setCurrentCategoryByName ("User presets");
    EXPECT_EQ (presets.getPresetName(), "pad");

    // An edited preset stays edited under its new name; a preset that is not the loaded one leaves the name.
    rig.host.set ("reverbSize", 10.0f);
    ASSERT_TRUE (presets.renamePreset ("pad", "Pad two"));
    EXPECT_EQ (rig.shownName(), "Pad two*");
    ASSERT_TRUE (presets.renamePreset ("Lead", "Lead two"));
    EXPECT_EQ (presets.getPresetName(), "Pad two");
}

TEST (FXPresetManager, FavouritesKeepTheirOrderThroughRenamesAndMoves)
{
    PresetRig rig;
    auto& presets = rig.presets();
    rig.user().getChildFile ("Drones").createDirectory();

    for (const auto* name : { "One", "Two", "Three" })
    {
        ASSERT_TRUE (presets.savePreset (name));
        presets.addFavourite ("User presets", name);
    }

    presets.addFavourite ("User presets", "Two");   // already there
    presets.addFavourite ("", "Two");               // incomplete
    presets.addFavourite ("User presets", "../x");  // could never be loaded
    presets.addFavourite ("Factory", "Solo");

    // Starting from One, Two, Three, Solo, each change happens in place: Two becomes Second, Three
    // gets a new category, and Solo follows its category to "Library". The empty preset name in
    // the last move addresses the category as a whole. moveFavourites edits list entries without
    // needing files, as there is neither a Factory folder nor a Solo preset here.
    ASSERT_TRUE (presets.renamePreset ("Two", "Second"));
    presets.moveFavourites ("User presets", "User / Drones", "Three");
    presets.moveFavourites ("Factory", "Library", {});
    presets.removeFavourite ("User presets", "Absent");

    const auto expected = favouriteList ({ { "User presets", "One" }, { "User presets", "Second" },
                                                                      { "User / Drones", "Three" }, { "Library", "Solo" } });
    EXPECT_EQ (presets.getFavourites(), expected);
    EXPECT_EQ (presets.indexOfFavourite ({ "Library", "Solo" }), 3);
    EXPECT_EQ (presets.indexOfFavourite ({ "library", "Solo" }), -1);

    // The file keeps them in the same order for the next instance.
    testsupport::ProcessorHarness next;
    EXPECT_EQ (next->presetManager->getFavourites(), expected);
}

TEST (FXPresetManager, TheFavouritesFileIsReadWithoutTrustingIt)
{
    const auto favourites = [] (const juce::String& children, const char* root = "Favourites")
    {
        return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<") + root + ">" + children + "</" + root + ">\r\n";
    };

    using List = juce::Array<FXPresetManager::Favourite>;
    struct Case { const char* what; juce::String text; List expected; };
    // In the first case the pair A/1 comes from the element with the lower-case tag, so letter
    // case in the tag does not matter, and the repeated B/2 is dropped. Bad entries there are
    // skipped one at a time, whereas the remaining cases spoil the document and give an empty
    // list. The oversized one is well-formed and merely has 4 << 20 spaces, 4 MiB, added.
    const Case cases[] = {
        { "in file order, each pair once, incomplete and unusable entries skipped",
          favourites (R"(<Favourite category="B" preset="2"/><favourite category="A" preset="1"/><Favourite category="B" preset="2"/>)"
                      R"(<Favourite category="A"/><Favourite preset="1"/><Favourite category="" preset="3"/><Other category="C" preset="4"/>)"
                      R"(<Favourite category="A" preset="../../escape"/><Favourite category="A" preset=".hidden"/>)"
                      R"(<Favourite category="A&#10;B" preset="5"/>)"),
          favouriteList ({ { "B", "2" }, { "A", "1" } }) },
        { "another root", favourites (R"(<Favourite category="A" preset="1"/>)", "Presets"), List() },
        { "not XML", "<Favourites><Favourite", List() },
        { "too deep", favourites (juce::String::repeatedString ("<x>", 40) + juce::String::repeatedString ("</x>", 40)), List() },
        { "an entity", "<!DOCTYPE Favourites [<!ENTITY e \"1\">]>" + favourites (R"(<Favourite category="A" preset="&e;"/>)"), List() },
        { "larger than any favourites file", favourites (R"(<Favourite category="A" preset="1"/>)" + juce::String::repeatedString (" ", 4 << 20)), List() },
        { "an attribute given twice", favourites (R"(<Favourite category="A" preset="1" preset="2"/>)"), List() },
    };

    for (const auto& c : cases)
    {
        // Each case gets an empty home. The file has to be written before the processor is
        // constructed, because the favourites are expected right after construction, and the
        // processor is destroyed before the home it uses.
        TemporaryHome home;
        const auto file = home.dataHome().getChildFile ("Tallowen/Morvane FX/Presets/Favourites.xml");
        writeText (file, c.text);
        const auto before = presettest::diskContents (home.dataHome());

        testsupport::ProcessorHarness host;
        EXPECT_EQ (host->presetManager->getFavourites(), c.expected) << c.what;

        // Reading changes nothing on disk beyond the user folder made at start; the file waits for a change.
        auto after = presettest::diskContents (home.dataHome());
        after.erase ("Tallowen/Morvane FX/Presets/User presets");
        EXPECT_EQ (after, before) << c.what;
    }
}

TEST (FXPresetManager, NamesThatCouldLeaveTheirFolderAreRefusedAndTouchNothing)
{
    PresetRig rig;
    auto& presets = rig.presets();
    rig.host.set ("reverbSize", 55.0f);
    ASSERT_TRUE (presets.savePreset ("Safe"));

    // Files a hostile name could reach: beside the presets root, in the data home, in a sibling folder.
    const auto bait = presetText ({ { "reverbSize", 99.0f } });
    // Every decoy holds 99 while the host holds 55, so a load that strayed would show in the
    // parameter. From the user folder "../Root" leads to Root.preset one level up, and
    // "../../Outside" to the file two levels up.
    writeText (rig.root().getChildFile ("Root.preset"), bait);
    writeText (rig.dataHome().getChildFile ("Tallowen/Morvane FX/Outside.preset"), bait);
    writeText (rig.root().getChildFile (".hidden.preset"), bait);
    writeText (rig.user().getChildFile ("~.preset"), bait);
    const auto unchanged = presettest::diskContents (rig.dataHome());

    // "../User presets/Safe" leads back to a preset that exists, so it has to be refused for its
    // form and not because the file is missing. The 300-letter name exceeds the 255 units that
    // common file systems allow for one name.
    const juce::String names[] = { "", "   ", "../Root", "../../Outside", "..", "../User presets/Safe", "/tmp/x",
                                   "sub/Safe", ".hidden", "~", "a\nb", juce::String::repeatedString ("n", 300) };

    for (const auto& name : names)
    {
        EXPECT_FALSE (presets.loadPreset (name)) << name.quoted();
        EXPECT_FALSE (presets.savePreset (name)) << name.quoted();
        // The name is tried as the target of a rename and then as its source, since both ends
        // become file paths.
        EXPECT_FALSE (presets.renamePreset ("Safe", name)) << name.quoted();
        EXPECT_FALSE (presets.renamePreset (name, "Renamed")) << name.quoted();
        presets.addFavourite ("User presets", name);
        EXPECT_EQ (presettest::diskContents (rig.dataHome()), unchanged) << name.quoted();
    }

    EXPECT_NEAR (rig.value ("reverbSize"), 55.0f, 1.0e-3f);
    EXPECT_EQ (presets.getPresetName(), "Safe");
    // A refused load must not leave an undo step behind, or undo would offer a change that did not
    // happen.
    EXPECT_TRUE (presets.getSnapshots().getUndoStack().empty());
    EXPECT_TRUE (presets.getFavourites().isEmpty());
}

TEST (FXPresetManager, ADamagedOrForeignPresetFileIsRefusedWithNothingChanged)
{
    const juce::String good = presetText ({ { "reverbSize", 90.0f } });
    const auto bytes = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };
    // Assembled from raw bytes because the text helper can produce valid UTF-8 only. 0xC3
    // announces a two-byte character, and 0x28 is not a valid second byte. The lengths are given
    // explicitly so that no terminating zero ends up in the content.
    juce::MemoryBlock notUtf8 = bytes ("<MorvaneFX presetName=\"");
    notUtf8.append ("\xc3\x28", 2);
    notUtf8.append ("\"/>", 3);

    struct Case { const char* what; juce::MemoryBlock content; };
    // Most entries are made by altering one well-formed preset, so that a single defect is
    // responsible for the refusal. Dropping 20 characters removes the 12-character closing tag and
    // a little more; the document type case first strips the XML declaration so the DOCTYPE can
    // stand in front of the root.
    const Case cases[] = {
        { "empty", juce::MemoryBlock() },
        { "not XML", bytes ("reverbSize = 90") },
        { "cut off", bytes (good.dropLastCharacters (20)) },
        { "cut off inside its opening tag", bytes (good.upToFirstOccurrenceOf ("<MorvaneFX", true, false)) },
        { "another plug-in's", bytes (good.replace ("MorvaneFX", "OtherFX")) },
        { "a document type", bytes ("<!DOCTYPE MorvaneFX [<!ENTITY big \"x\">]>" + good.fromFirstOccurrenceOf ("?>", false, false)) },
        { "nested too deeply", bytes (good.replace ("</MorvaneFX>", juce::String::repeatedString ("<a>", 40) + juce::String::repeatedString ("</a>", 40) + "</MorvaneFX>")) },
        { "larger than any preset", bytes (good + juce::String::repeatedString (" ", 4 << 20)) },
        { "not UTF-8", notUtf8 },
        // Loaded REVERB DECAY 4.0 and was saved again as 15.
        { "an attribute given twice", bytes (presetText ({ { "reverbSize", 90.0f } }, {},
                                                         "  <PARAM id=\"reverbDecay\" value=\"4.0\" value=\"15\"/>\r\n")) },
        // Ran the parser off the stack behind a tag it gave up on.
        { "nesting after a stray character and a quote",
          bytes (good.replace ("</MorvaneFX>", "<PARAM id=\"x\" ?\"" + juce::String::repeatedString ("<a>", 100000) + "\"/></MorvaneFX>")) },
    };

    for (const auto& c : cases)
    {
        PresetRig rig;
        auto& presets = rig.presets();
        rig.host.set ("reverbSize", 33.0f);
        ASSERT_TRUE (presets.savePreset ("Before"));
        // Taken after the save, so the later comparison shows that a refused file did not even
        // begin an apply: the check of the content comes before the audio thread is told about a
        // load.
        const int generation = rig.host->presetGeneration;

        const auto file = rig.user().getChildFile ("Damaged.preset");
        // Written as raw bytes, since going through a string would alter the content that is not
        // UTF-8.
        file.replaceWithData (c.content.getData(), c.content.getSize());
        const auto unchanged = presettest::diskContents (rig.dataHome());

        EXPECT_FALSE (presets.loadPreset ("Damaged")) << c.what;
        EXPECT_NEAR (rig.value ("reverbSize"), 33.0f, 1.0e-3f) << c.what;
        EXPECT_EQ (presets.getPresetName(), "Before") << c.what;
        EXPECT_FALSE (rig.host->isPresetEdited()) << c.what;
        EXPECT_TRUE (presets.getSnapshots().getUndoStack().empty()) << c.what;
        EXPECT_EQ (rig.host->presetGeneration, generation) << c.what;
        EXPECT_EQ (presettest::diskContents (rig.dataHome()), unchanged) << c.what;
    }

    // A folder with a preset's name is no preset either.
    PresetRig rig;
    rig.user().getChildFile ("Folder.preset").createDirectory();
    EXPECT_FALSE (rig.presets().loadPreset ("Folder"));
    EXPECT_FALSE (rig.presets().loadPreset ("Missing"));
}

TEST (FXPresetManager, AFailedSaveIsReportedAndLeavesEverythingAsItWas)
{
    PresetRig rig;
    auto& presets = rig.presets();
    rig.host.set ("reverbSize", 44.0f);
    ASSERT_TRUE (presets.savePreset ("Kept"));

    // The target name is taken by a folder with something in it: nothing may replace or empty it.
    writeText (rig.user().getChildFile ("Blocked.preset/inside.txt"), "mine");
    rig.root().getChildFile ("Factory").createDirectory();
    const auto unchanged = presettest::diskContents (rig.dataHome());
    // Makes the preset differ from its saved 44, so that the last check can tell a failed save
    // from one that cleared the edited mark without writing anything.
    rig.host.set ("reverbSize", 66.0f);

    EXPECT_FALSE (presets.savePreset ("Blocked"));
    EXPECT_EQ (presets.getPresetName(), "Kept");
    EXPECT_EQ (presettest::diskContents (rig.dataHome()), unchanged) << "no temporary file left behind";

    // The user folder already has a "Kept", so this checks that the category decides and that the
    // save does not fall back to the existing user preset.
    presets.setCurrentCategoryByName ("Factory");
    EXPECT_FALSE (presets.savePreset ("Kept")) << "factory categories are read-only";
    EXPECT_EQ (presets.getPresetName(), "Kept");
    EXPECT_EQ (presettest::diskContents (rig.dataHome()), unchanged);
    EXPECT_TRUE (rig.host->isPresetEdited()) << "the edit is still unsaved";
}

TEST (FXPresetManager, ANameFromARestoredStateNeverBecomesAPath)
{
    PresetRig rig;
    auto& presets = rig.presets();
    presettest::writeText (rig.dataHome().getChildFile ("Tallowen/Morvane FX/evil.preset"), presetText ({ { "reverbSize", 99.0f } }));

    // A host hands back a state whose preset name and category point outside the presets folder.
    auto xml = rig.host->createStateXml();
    xml->setAttribute ("presetName", "../evil");
    xml->setAttribute ("presetEdited", 0);
    xml->setAttribute ("presetCategory", "../..");
    juce::MemoryBlock block;
    fxstate::writeStateBlock (*xml, block);
    rig.host->setStateInformation (block.getData(), (int) block.getSize());
    // The name is restored exactly as given, which the calls below depend on: they pass it back to
    // the manager just as it was stored.
    ASSERT_EQ (presets.getPresetName(), "../evil");

    // Taken after the restore, so the comparison at the end covers the three refused calls alone.
    const auto unchanged = presettest::diskContents (rig.dataHome());

    // What the preset bar does with the loaded name (save it again, reload it, rename it) is refused.
    EXPECT_FALSE (presets.savePreset (presets.getPresetName()));
    EXPECT_FALSE (presets.loadPreset (presets.getPresetName()));
    EXPECT_FALSE (presets.renamePreset (presets.getPresetName(), "Renamed"));
    EXPECT_EQ (presets.getCurrentCategoryName(), "User presets") << "an unknown category is not made current";
    EXPECT_EQ (presets.getPresetCategory(), "../..") << "it is only shown";
    EXPECT_NE (rig.value ("reverbSize"), 99.0f);
    EXPECT_EQ (presettest::diskContents (rig.dataHome()), unchanged);
}
