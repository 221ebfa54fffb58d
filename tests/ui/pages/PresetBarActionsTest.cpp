// The preset bar's edit row as the musician uses it: new, save, overwrite, rename and delete of presets and
// of their own categories, with the files on disk checked after every step; names that could reach outside
// the presets folder; deleting what is not the bar's to delete; questions that outlive what they asked about.

#include "ui/pages/PresetBarTestSupport.h"

#include <functional>
#include <vector>

namespace
{
using presetbar::PresetBarTest;
using Panel = fxpresets::PresetPanel;

// The helpers drive the bar by clicks, typed text and keys, then look at two things apart from
// each other: what the row shows and what lies on disk. Tests that need presets write them before
// openEditor, so the folder is filled when the bar is built.
class PresetBarActions : public PresetBarTest
{
protected:
    /** "User presets" holds Bass and Pad, "Factory Keys" holds Bell. */
    void writeLibrary()
    {
        writePreset ("User presets/Bass", { { "volume", -12.0f } });
        writePreset ("User presets/Pad", { { "volume", -3.0f } });
        writePreset ("Factory Keys/Bell", { { "volume", -6.0f } });
    }

    // Both halves are checked: the question's parts are hidden and the ordinary buttons are back,
    // with newButton and undoButton standing for the rest. A row left half open counts as not
    // closed.
    bool rowClosed()
    {
        auto& b = bar();
        return ! b.promptLabel.isVisible() && ! b.okButton.isVisible() && ! b.cancelButton.isVisible()
            && ! b.nameEditor.isVisible() && b.newButton.isVisible() && b.undoButton.isVisible();
    }

    // Needs the name entry to be open already, since the text and the key go to it. Return answers
    // the row as a click on OK would.
    void typeAndReturn (const juce::String& text)
    {
        type (text);
        pressKey (juce::KeyPress::returnKey);
    }

    // Items count from 1: new category, rename category, delete category. The assertion inside
    // leaves only this helper when it fails, so the calling test goes on and shows further
    // failures.
    void categoryMenu (int item)
    {
        rightClick (bar().categoryCombo);
        ASSERT_TRUE (chooseFromMenu (item));
    }

    /** A parameter value stored in a preset file. */
    float storedValue (const juce::String& relativePath, const char* id)
    {
        // The path is relative to the presets root and has no extension. The file is read
        // directly, so the answer does not depend on what the manager believes it saved.
        const auto xml = juce::parseXML (root().getChildFile (relativePath + ".preset"));

        if (xml != nullptr)
            for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
                if (child->getStringAttribute ("id") == id)
                    return (float) child->getDoubleAttribute ("value");

        // Stands for a missing file, unreadable XML or an absent parameter. No value expected in
        // these tests comes near it, so the comparison fails instead of the test crashing.
        return -1000.0f;
    }
};

/** The paths under the presets root, folders ending in "/", in the listing's order. */
juce::StringArray files (std::initializer_list<const char*> paths)
{
    juce::StringArray list;
    for (const auto* path : paths)
        list.add (path);
    // The lists are later compared as one joined string, so order counts. Sorting lets a list be
    // written in any order: "User presets/Drones/" is written last in withDrones but sorts between
    // Bass and Lead. Letter case is kept in the comparison.
    list.sort (false);
    return list;
}

TEST_F (PresetBarActions, EachActionOfTheEditRowLeavesTheFilesAsExpected)
{
    writeLibrary();
    openEditor();
    auto& b = bar();
    // Taken once the editor is open, so that anything written while it starts up is not counted as
    // a change made by a step.
    const auto outside = outsidePresets();

    // The steps form one story: each starts from the row, the selection and the files that the one
    // before left, so they cannot be reordered or dropped singly. When prompt is null, okShown and
    // editorShown are not looked at.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        const char* prompt;             // the row's prompt afterwards; nullptr: the row is closed
        bool okShown, editorShown;
        juce::StringArray disk;         // the presets root afterwards
        // Empty by default, so a step can leave it out. The loop tests it before the call, because
        // calling an empty std::function throws.
        std::function<void()> check {};
    };

    // Each list names everything under the root, so a stray file fails a step just as a missing
    // one does. withLead and withPAD differ only in the case of one name, which is how the rename
    // by letter case is seen on disk.
    const auto start = files ({ "Factory Keys/", "Factory Keys/Bell.preset", "User presets/", "User presets/Bass.preset", "User presets/Pad.preset" });
    const auto withLead = files ({ "Factory Keys/", "Factory Keys/Bell.preset", "User presets/", "User presets/Bass.preset", "User presets/Lead.preset", "User presets/Pad.preset" });
    const auto withPAD = files ({ "Factory Keys/", "Factory Keys/Bell.preset", "User presets/", "User presets/Bass.preset", "User presets/Lead.preset", "User presets/PAD.preset" });
    const auto afterDelete = files ({ "Factory Keys/", "Factory Keys/Bell.preset", "User presets/", "User presets/Bass.preset", "User presets/Lead.preset" });
    const auto withDrones = files ({ "Factory Keys/", "Factory Keys/Bell.preset", "User presets/", "User presets/Bass.preset", "User presets/Lead.preset", "User presets/Drones/" });
    const auto withDronesLead = files ({ "Factory Keys/", "Factory Keys/Bell.preset", "User presets/", "User presets/Bass.preset", "User presets/Lead.preset", "User presets/Drones/", "User presets/Drones/Lead.preset" });
    const auto withPads = files ({ "Factory Keys/", "Factory Keys/Bell.preset", "User presets/", "User presets/Bass.preset", "User presets/Lead.preset", "User presets/Pads/", "User presets/Pads/Lead.preset" });
    const auto withPadsDroneLead = files ({ "Factory Keys/", "Factory Keys/Bell.preset", "User presets/", "User presets/Bass.preset", "User presets/Lead.preset", "User presets/Pads/", "User presets/Pads/Drone Lead.preset" });
    const auto padsGone = files ({ "Factory Keys/", "Factory Keys/Bell.preset", "User presets/", "User presets/Bass.preset", "User presets/Drone Lead.preset", "User presets/Lead.preset" });
    const auto withBell = files ({ "Factory Keys/", "Factory Keys/Bell.preset", "User presets/", "User presets/Bass.preset", "User presets/Bell.preset", "User presets/Drone Lead.preset", "User presets/Lead.preset" });

    // The lambdas hold references to the bar and to this fixture, so they are valid only while
    // both live. The editor must stay open until the loop below has run.
    const std::vector<Step> steps = {
        { "+ opens an empty name entry", [&] { click (b.newButton); }, "New preset name:", true, true, start,
          [&] { EXPECT_TRUE (b.nameEditor.hasKeyboardFocus (false)); EXPECT_EQ (b.nameEditor.getText(), ""); } },
        { "a new name and Return save the sound under it", [&] { setValue ("reverbDecay", 5.0f); typeAndReturn ("Lead"); },
          nullptr, false, false, withLead,
          [&] { EXPECT_EQ (manager().getPresetName(), "Lead"); EXPECT_EQ (b.presetCombo.getText(), "Lead");
                // The decay is changed before the name is typed, so a 5 in the file shows that the
                // current sound was stored and not an earlier one.
                EXPECT_FLOAT_EQ (storedValue ("User presets/Lead", "reverbDecay"), 5.0f); } },
        { "an existing name in other case asks to overwrite the stored one", [&] { click (b.newButton); typeAndReturn ("pad"); },
          "Pad exists - overwrite ?", true, false, withLead },
        { "OK overwrites it", [&] { setValue ("reverbDecay", 9.0f); click (b.okButton); }, nullptr, false, false, withLead,
          [&] { EXPECT_FLOAT_EQ (storedValue ("User presets/Pad", "reverbDecay"), 9.0f);
                // The 9 stored here is the mark for the next steps. SAVE is asked with the decay
                // at 2 and then cancelled, so the file must still read 9. The unsaved 2 remains in
                // the processor, and the renamed preset shows as "PAD*".
                EXPECT_EQ (manager().getPresetName(), "Pad"); EXPECT_EQ (b.presetCombo.getText(), "Pad"); } },
        { "SAVE with a preset shown asks first", [&] { setValue ("reverbDecay", 2.0f); click (b.saveButton); },
          "Overwrite preset Pad ?", true, false, withLead },
        { "CANCEL leaves it as it was", [&] { click (b.cancelButton); }, nullptr, false, false, withLead,
          [&] { EXPECT_FLOAT_EQ (storedValue ("User presets/Pad", "reverbDecay"), 9.0f); } },
        { "RENAME offers the name, all selected", [&] { click (b.renameButton); }, "Rename to:", true, true, withLead,
          [&] { EXPECT_EQ (b.nameEditor.getText(), "Pad"); EXPECT_EQ (b.nameEditor.getHighlightedText(), "Pad"); } },
        { "a change of letter case alone renames", [&] { typeAndReturn ("PAD"); }, nullptr, false, false, withPAD,
          [&] { EXPECT_EQ (manager().getPresetName(), "PAD"); EXPECT_EQ (b.presetCombo.getText(), "PAD*"); } },
        { "a name another preset has is refused", [&] { click (b.renameButton); typeAndReturn ("bass"); },
          "Bass already exists", true, true, withPAD },
        { "Escape closes the row", [&] { pressKey (juce::KeyPress::escapeKey); }, nullptr, false, false, withPAD },
        { "- asks before deleting", [&] { click (b.deleteButton); }, "Delete preset PAD ?", true, false, withPAD },
        { "OK deletes it and loads the preset that was after it (here the one before)", [&] { click (b.okButton); },
          nullptr, false, false, afterDelete,
          [&] { EXPECT_EQ (manager().getPresetName(), "Lead"); EXPECT_EQ (b.presetCombo.getText(), "Lead"); } },
        { "New category... asks for a name", [&] { categoryMenu (1); }, "New category:", true, true, afterDelete },
        { "its name makes the folder and shows the new category", [&] { typeAndReturn ("Drones"); },
          nullptr, false, false, withDrones,
          [&] { EXPECT_EQ (b.categoryCombo.getText(), "User / Drones"); EXPECT_EQ (b.presetCombo.getNumItems(), 0); } },
        { "SAVE where no preset is shown asks for a name, offering the loaded one", [&] { click (b.saveButton); },
          "Save as:", true, true, withDrones, [&] { EXPECT_EQ (b.nameEditor.getText(), "Lead"); } },
        { "Return saves it in the category shown", [&] { pressKey (juce::KeyPress::returnKey); },
          nullptr, false, false, withDronesLead },
        { "Rename category... offers the folder's name", [&] { categoryMenu (2); }, "Rename to:", true, true, withDronesLead,
          [&] { EXPECT_EQ (b.nameEditor.getText(), "Drones"); } },
        { "the folder takes the new name and the bar follows", [&] { typeAndReturn ("Pads"); },
          nullptr, false, false, withPads,
          [&] { EXPECT_EQ (b.categoryCombo.getText(), "User / Pads");
                // The text in the combo box and the manager's loaded category are separate state.
                // Lead was saved into Drones a few steps earlier, so renaming the folder has to
                // update both.
                EXPECT_EQ (manager().getLoadedCategory(), "User / Pads") << "the loaded preset's category follows"; } },
        { "Delete category... asks", [&] { categoryMenu (3); }, "Delete User / Pads ? (presets go to User)", true, false, withPads },
        { "a preset whose name User presets has already keeps the category", [&] { click (b.okButton); },
          "Some are in User presets already - rename them first", false, false, withPads },
        { "CANCEL", [&] { click (b.cancelButton); }, nullptr, false, false, withPads },
        { "renamed, the preset no longer clashes", [&] { click (b.renameButton); typeAndReturn ("Drone Lead"); },
          nullptr, false, false, withPadsDroneLead },
        { "deleting the category moves its presets to User presets and removes the folder",
          [&] { categoryMenu (3); click (b.okButton); }, nullptr, false, false, padsGone,
          [&] { EXPECT_EQ (b.categoryCombo.getText(), "User presets");
                // The first attempt at this deletion was refused because Lead lay in both folders
                // and the move would have clashed. Renamed to Drone Lead it can move, and it must
                // stay the loaded preset although its file has changed place.
                EXPECT_EQ (manager().getPresetName(), "Drone Lead");
                EXPECT_EQ (manager().getLoadedCategory(), "User presets") << "the loaded preset followed its file";
                EXPECT_EQ (b.presetCombo.getText(), "Drone Lead"); } },
        { "+ in a factory category opens the entry in User presets",
          [&] { ASSERT_TRUE (choose (b.categoryCombo, "Factory Keys")); click (b.newButton); },
          "New preset name:", true, true, padsGone, [&] { EXPECT_EQ (b.categoryCombo.getText(), "User presets"); } },
        { "an empty name for a new preset keeps the row open", [&] { pressKey (juce::KeyPress::returnKey); },
          "New preset name:", true, true, padsGone },
        { "CANCEL", [&] { click (b.cancelButton); }, nullptr, false, false, padsGone },
        { "SAVE on a factory preset offers a copy in User presets",
          [&] { ASSERT_TRUE (choose (b.categoryCombo, "Factory Keys")); ASSERT_TRUE (choose (b.presetCombo, "Bell"));
                // SAVE switches the category to User presets before it asks for the name. The copy
                // may therefore keep the name Bell: withBell holds one Bell in each category, and
                // the factory file stays.
                click (b.saveButton); },
          "Save as:", true, true, padsGone,
          [&] { EXPECT_EQ (b.categoryCombo.getText(), "User presets"); EXPECT_EQ (b.nameEditor.getText(), "Bell"); } },
        { "OK saves the copy", [&] { click (b.okButton); }, nullptr, false, false, withBell,
          [&] { EXPECT_EQ (manager().getLoadedCategory(), "User presets"); EXPECT_EQ (b.presetCombo.getText(), "Bell"); } },
        { "an empty name for a new category closes the row", [&] { categoryMenu (1); pressKey (juce::KeyPress::returnKey); },
          nullptr, false, false, withBell },
    };

    // The checks in this loop do not stop the test. When one step goes wrong the later ones run
    // from the state it left, so read the first reported failure first.
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();

        if (step.prompt == nullptr)
        {
            EXPECT_TRUE (rowClosed());
        }
        else
        {
            EXPECT_TRUE (b.promptLabel.isVisible());
            EXPECT_EQ (b.promptLabel.getText(), step.prompt);
            EXPECT_EQ (b.okButton.isVisible(), step.okShown);
            EXPECT_TRUE (b.cancelButton.isVisible());
            EXPECT_EQ (b.nameEditor.isVisible(), step.editorShown);
            EXPECT_FALSE (b.newButton.isVisible()) << "the edit row takes the buttons' place";
        }

        EXPECT_EQ (presetbar::listing (root()).joinIntoString (" | "), step.disk.joinIntoString (" | "));
        EXPECT_TRUE (outsidePresets() == outside) << "nothing outside the presets folder changes";

        // Runs after the checks of row and disk, for what is particular to this step.
        if (step.check)
            step.check();
    }
}

TEST_F (PresetBarActions, HostileNamesAreRefusedWithAMessageAndTouchNothing)
{
    writeLibrary();
    // The folder is made before the editor opens, so the category list has something for the
    // rename category action to work on.
    ASSERT_TRUE (user().getChildFile ("Drones").createDirectory());
    openEditor();
    auto& b = bar();
    // With Pad shown, the rename action has a preset to rename.
    ASSERT_TRUE (choose (b.presetCombo, "Pad"));
    // The record covers the whole home folder and not just the presets, because a name with "../"
    // in it would show up outside them.
    const auto before = presetbar::diskContents (home());

    // Every name is tried for a new preset; the ones that would climb out or hide, for each action.
    struct Name { juce::String typed; juce::String message; bool everyAction; };
    // The table also fixes the order of the rules. "../x" breaks two of them and gets the message
    // about the slash, so characters are looked at before dots. "<a:b>" is answered with ": < >",
    // not in the order typed. The last name has 100 characters of three bytes each, 300 bytes in
    // all, and is too long although it has fewer characters than the 129 letters above.
    const Name names[] = {
        { "../x", "Not in a name: /", true },
        { "../../../../outside", "Not in a name: /", false },
        { "/abs", "Not in a name: /", true },
        { "a\\b", "Not in a name: \\", false },
        { "what?", "Not in a name: ?", false },
        { "<a:b>", "Not in a name: : < >", false },
        { juce::String::repeatedString ("n", 129), "That name is too long", false },
        { "~x", Panel::unusableNameMessage, true },
        { "~", Panel::unusableNameMessage, false },
        { ".hidden", Panel::unusableNameMessage, true },
        { "..", Panel::unusableNameMessage, true },
        { "up..down", Panel::unusableNameMessage, false },
        { juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x82\xac"), 100), "That name is too long", false },
    };

    struct Opener { const char* what; std::function<void()> open; };
    const Opener openers[] = {
        { "new preset", [&] { click (b.newButton); } },
        { "rename preset", [&] { click (b.renameButton); } },
        { "new category", [&] { categoryMenu (1); } },
        { "rename category", [&]
          {
              // Cancelling leaves the category as it is, so Drones has to be chosen only for the
              // first name of this action.
              if (b.categoryCombo.getText() != "User / Drones")
              {
                  ASSERT_TRUE (choose (b.categoryCombo, "User / Drones"));
              }
              categoryMenu (2);
          } },
    };

    for (const auto& opener : openers)
    {
        for (const auto& name : names)
        {
            // The addresses tell whether this is the first action, which works because the loop
            // takes its elements by reference. New preset gets all 13 names and the other three
            // actions get 5 each, 28 rounds in total.
            if (! name.everyAction && &opener != &openers[0])
                continue;

            // Cut to 40 characters so that the very long names do not flood the failure message.
            SCOPED_TRACE (juce::String (opener.what) + ": " + name.typed.substring (0, 40));
            opener.open();
            ASSERT_TRUE (b.nameEditor.isVisible());
            typeAndReturn (name.typed);

            EXPECT_EQ (b.promptLabel.getText(), name.message);
            EXPECT_TRUE (b.nameEditor.isVisible()) << "the row stays open for a correction";
            EXPECT_EQ (b.nameEditor.getText(), name.typed);
            EXPECT_TRUE (presetbar::diskContents (home()) == before);
            // The open row hides the buttons that the next round has to click, so it must be
            // closed first.
            click (b.cancelButton);
            ASSERT_TRUE (rowClosed());
        }

        ASSERT_TRUE (choose (b.categoryCombo, "User presets"));
    }
}

TEST_F (PresetBarActions, ANameFromARestoredStateIsCheckedBeforeDeleteOrSaveUseIt)
{
    writeLibrary();
    const auto outside = home().getChildFile ("x.preset");
    // This file shares the last part of the name used below. Its text is compared at the end, so a
    // deletion or an overwrite would both be noticed.
    ASSERT_TRUE (outside.replaceWithText ("mine"));

    // A host hands over a state whose preset name would lead out of the presets folder.
    {
        // A second processor writes the state, so the block has the real format and only the name
        // in it is unusual. It is restored before the editor opens, so the bar meets the name when
        // it is built.
        MorvaneFXProcessor other;
        other.presetManager->setPresetName ("../../../../x");
        juce::MemoryBlock hostile;
        other.getStateInformation (hostile);
        processor->setStateInformation (hostile.getData(), (int) hostile.getSize());
    }
    openEditor();
    auto& b = bar();
    // The rest depends on this: the bar has to show the name, or the two buttons would not be
    // acting on it.
    ASSERT_EQ (b.currentPresetName(), "../../../../x") << "shown as the loaded preset of User presets";
    const auto before = presetbar::diskContents (home());

    // Delete and save refuse the same name with different messages. In both cases OK is hidden, so
    // there is nothing to confirm and CANCEL is the only way on.
    click (b.deleteButton);
    EXPECT_EQ (b.promptLabel.getText(), Panel::unusableNameMessage);
    EXPECT_FALSE (b.okButton.isVisible());
    click (b.cancelButton);

    click (b.saveButton);
    EXPECT_EQ (b.promptLabel.getText(), Panel::illegalNameMessage);
    EXPECT_FALSE (b.okButton.isVisible());
    click (b.cancelButton);

    EXPECT_TRUE (presetbar::diskContents (home()) == before);
    EXPECT_EQ (outside.loadFileAsString(), "mine");
}

TEST_F (PresetBarActions, ACategoryHoldingAnythingButItsPresetsIsLeftAsItIs)
{
    writePreset ("User presets/Drones/Low", { { "volume", -3.0f } });
    const auto folder = user().getChildFile ("Drones");
    const auto elsewhere = home().getChildFile ("elsewhere");
    // The link in the last case points to this folder. The file in it shows whether anything
    // followed the link.
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (elsewhere.getChildFile ("precious.wav").replaceWithText ("audio"));

    struct Case { const char* what; std::function<void()> add; };
    // Each case adds one thing beside the preset Low. Ending in ".preset" is not enough to count
    // as the category's own: "a..b.preset" and a preset inside a subfolder both keep the category
    // from being deleted.
    const Case cases[] = {
        { "a file of the user's", [&] { folder.getChildFile ("notes.txt").replaceWithText ("mine"); } },
        { "a hidden file", [&] { folder.getChildFile (".directory").replaceWithText ("x"); } },
        { "a preset the name rule cannot load", [&] { folder.getChildFile ("a..b.preset").replaceWithText ("x"); } },
        { "a folder", [&] { folder.getChildFile ("Takes").getChildFile ("take.preset").create(); } },
        { "a link to a folder elsewhere", [&] { elsewhere.createSymbolicLink (folder.getChildFile ("link"), true); } },
    };

    openEditor();
    auto& b = bar();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.add();
        // Taken after the extra item is added, so the item itself must survive as well.
        const auto before = presetbar::diskContents (home());
        b.selectCategory ("User / Drones");
        rightClick (b.categoryCombo);
        ASSERT_TRUE (chooseFromMenu (3));
        // The menu still asks its question. The folder's contents lead to a refusal only once OK
        // is clicked.
        click (b.okButton);

        EXPECT_EQ (b.promptLabel.getText(), "User / Drones holds other files - left as it is");
        EXPECT_FALSE (b.okButton.isVisible());
        EXPECT_TRUE (presetbar::diskContents (home()) == before) << "not even its presets moved";
        click (b.cancelButton);

        // Back to the category's preset alone for the next case (the test's own clean-up, links not followed).
        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            if (file.getFileName() != "Low.preset")
                file.isSymbolicLink() ? file.deleteFile() : file.deleteRecursively();
    }

    // Checked after the last case, so it covers the bar's refusal as well as the clean-up above.
    EXPECT_EQ (elsewhere.getChildFile ("precious.wav").loadFileAsString(), "audio");
}

TEST_F (PresetBarActions, DeletingAPresetThatIsALinkRemovesTheLinkOnly)
{
    writePreset ("User presets/Bass", { { "volume", -12.0f } });
    const auto target = home().getChildFile ("kept.preset");
    // The target holds a real preset, so the link can be chosen and loaded like any other.
    ASSERT_TRUE (target.replaceWithText (presetbar::presetText ({ { "volume", -1.0f } })));
    ASSERT_TRUE (target.createSymbolicLink (user().getChildFile ("Linked.preset"), true));
    openEditor();
    auto& b = bar();

    ASSERT_TRUE (choose (b.presetCombo, "Linked"));
    click (b.deleteButton);
    click (b.okButton);

    // This asks about the link itself and not about the file it points to, which has to remain.
    // Bass is the only preset left and so becomes the loaded one.
    EXPECT_FALSE (user().getChildFile ("Linked.preset").isSymbolicLink());
    EXPECT_EQ (presetbar::listing (user()), juce::StringArray ({ "Bass.preset" }));
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (manager().getPresetName(), "Bass");
}

TEST_F (PresetBarActions, AFailedSaveShowsItsFailure)
{
    writeLibrary();
    // Something the save cannot replace: a folder where the preset file would go.
    ASSERT_TRUE (user().getChildFile ("Lead.preset").getChildFile ("inside").create());
    openEditor();
    auto& b = bar();
    ASSERT_TRUE (choose (b.presetCombo, "Pad"));
    // The blocking folder is already there, so it is part of what must stay unchanged.
    const auto before = presetbar::diskContents (home());

    click (b.newButton);
    typeAndReturn ("Lead");

    // The failure comes straight after Return, with no question about overwriting, since a folder
    // holds the name and not a preset.
    EXPECT_EQ (b.promptLabel.getText(), "Could not save Lead");
    EXPECT_FALSE (b.okButton.isVisible());
    EXPECT_TRUE (presetbar::diskContents (home()) == before) << "no half-written or temporary file is left";
    EXPECT_EQ (manager().getPresetName(), "Pad") << "the loaded preset stays what it was";
    click (b.cancelButton);
    EXPECT_TRUE (rowClosed());
}

TEST_F (PresetBarActions, AnOpenQuestionIsDroppedWhenWhatItAskedAboutChanges)
{
    writeLibrary();
    writePreset ("User presets/Choir", { { "volume", -6.0f } });
    ASSERT_TRUE (user().getChildFile ("Drones").createDirectory());
    openEditor();
    auto& b = bar();

    // A state that names Bass, while every question below is asked about Pad. If OK were still
    // answered after the restore, it could act on the wrong preset.
    juce::MemoryBlock otherState;
    {
        MorvaneFXProcessor other;
        other.presetManager->setPresetName ("Bass");
        other.getStateInformation (otherState);
    }

    // Each question concerns Pad. The rename has a new name typed in already, so OK would have
    // something to carry out if the question wrongly stayed open.
    struct Question { const char* what; std::function<void()> ask; };
    const Question questions[] = {
        { "delete preset", [&] { click (b.deleteButton); } },
        { "overwrite preset", [&] { click (b.saveButton); } },
        { "rename preset", [&] { click (b.renameButton); type ("Else"); } },
    };

    // pumped tells which of two guards is tried. When true, the question has to vanish by itself
    // as messages run. When false, OK is clicked before the timer could close the row, so the
    // click has to notice the change on its own.
    struct Interruption { const char* what; std::function<void()> happen; bool pumped; };
    const Interruption interruptions[] = {
        { "another category chosen", [&] { ASSERT_TRUE (choose (b.categoryCombo, "Factory Keys")); }, true },
        { "another preset chosen", [&] { ASSERT_TRUE (choose (b.presetCombo, "Bass")); }, true },
        { "a preset loaded by a program change", [&]
          {
              juce::AudioBuffer<float> buffer (2, 512);
              buffer.clear();
              juce::MidiBuffer midi;
              midi.addEvent (juce::MidiMessage::programChange (1, 0), 0);
              processor->processBlock (buffer, midi);
              // The load is not expected to be finished when processBlock returns, so messages are
              // run until the manager names Bass.
              guitest::pumpUntil ([&] { return manager().getPresetName() == "Bass"; });
          }, true },
        { "a state restored by the host, the timer not yet run", [&]
          { processor->setStateInformation (otherState.getData(), (int) otherState.getSize()); }, false },
        { "a state restored by the host", [&]
          { processor->setStateInformation (otherState.getData(), (int) otherState.getSize()); }, true },
    };

    for (const auto& question : questions)
    {
        for (const auto& interruption : interruptions)
        {
            SCOPED_TRACE (juce::String (question.what) + ", then " + interruption.what);
            // An earlier round may have ended in another category or with Bass loaded. Every one
            // of the 15 rounds has to start from Pad in User presets.
            if (b.categoryCombo.getText() != "User presets")
            {
                ASSERT_TRUE (choose (b.categoryCombo, "User presets"));
            }
            ASSERT_TRUE (choose (b.presetCombo, "Pad"));
            question.ask();
            ASSERT_TRUE (b.okButton.isVisible());
            const auto before = presetbar::diskContents (home());

            interruption.happen();

            if (interruption.pumped)
            {
                // At the latest when the editor's timer has seen the change.
                EXPECT_TRUE (guitest::pumpUntil ([&] { return ! b.okButton.isVisible(); })) << "the question is gone";
            }
            else
            {
                // Without this the round would prove nothing: if the row were closed already, the
                // click on OK would not test the late answer.
                ASSERT_TRUE (b.okButton.isVisible()) << "the timer has not run yet";
                click (b.okButton);
            }

            // Holds for both paths. Neither Pad nor Bass may have been deleted, overwritten or
            // renamed.
            EXPECT_FALSE (b.promptLabel.isVisible());
            EXPECT_TRUE (presetbar::diskContents (home()) == before) << "not answered for something else";
        }
    }

    // The category's own questions go with a change of category as well.
    b.selectCategory ("User / Drones");
    rightClick (b.categoryCombo);
    ASSERT_TRUE (chooseFromMenu (3));
    ASSERT_TRUE (b.okButton.isVisible());
    ASSERT_TRUE (choose (b.categoryCombo, "User presets"));
    EXPECT_FALSE (b.okButton.isVisible());
    // Drones is empty, so an OK would have had nothing to stop it. The folder still being there
    // shows that the question was dropped unanswered.
    EXPECT_TRUE (user().getChildFile ("Drones").isDirectory());

    // A name entry for something new is not bound: it saves into the category chosen meanwhile.
    click (b.newButton);
    type ("Fresh");
    // Unlike the questions above, the entry stays open through this change, and the file ends up
    // in the category shown when OK is clicked.
    ASSERT_TRUE (choose (b.categoryCombo, "User / Drones"));
    ASSERT_TRUE (b.nameEditor.isVisible());
    click (b.okButton);
    EXPECT_TRUE (user().getChildFile ("Drones/Fresh.preset").existsAsFile());
}

TEST_F (PresetBarActions, FavouritesFollowTheirPresetsThroughCategoryRenameAndDeleteAndGoWithADeletedPreset)
{
    writePreset ("User presets/Drones/High", { { "volume", -3.0f } });
    writePreset ("User presets/Drones/Low", { { "volume", -9.0f } });
    writePreset ("User presets/Drones/Mid", { { "volume", -6.0f } });
    openEditor();
    auto& b = bar();

    using Favourites = std::vector<std::pair<juce::String, juce::String>>;
    // Turns the manager's entries into plain pairs in the same order, so that one comparison
    // covers category, name and order.
    const auto favourites = [&]
    {
        Favourites list;
        for (const auto& f : manager().getFavourites())
            list.emplace_back (f.category, f.preset);
        return list;
    };

    ASSERT_TRUE (choose (b.categoryCombo, "User / Drones"));
    for (const auto* name : { "High", "Low", "Mid" })
    {
        // Adding works on the loaded preset, so each one is chosen first. Mid comes last and stays
        // loaded, which is why the delete below is about Mid.
        ASSERT_TRUE (choose (b.presetCombo, name));
        click (b.favouriteAddButton);
    }
    ASSERT_EQ (favourites(), (Favourites { { "User / Drones", "High" }, { "User / Drones", "Low" }, { "User / Drones", "Mid" } }));

    // A deleted preset is no favourite any more.
    click (b.deleteButton);
    click (b.okButton);
    EXPECT_EQ (favourites(), (Favourites { { "User / Drones", "High" }, { "User / Drones", "Low" } }));
    EXPECT_EQ (manager().getPresetName(), "Low") << "the one before the deleted last preset";

    // The renamed folder must carry its favourites along. An entry left at "User / Drones" would
    // name a category that no longer exists.
    categoryMenu (2);
    typeAndReturn ("Pads");
    EXPECT_EQ (favourites(), (Favourites { { "User / Pads", "High" }, { "User / Pads", "Low" } }));
    EXPECT_EQ (b.favouritesCombo.getText(), "Low") << "the loaded preset is still the selected favourite";

    // User presets has no High or Low yet, so nothing clashes. Both files move there and their
    // favourites with them.
    categoryMenu (3);
    click (b.okButton);
    EXPECT_EQ (favourites(), (Favourites { { "User presets", "High" }, { "User presets", "Low" } }));
    // Looks at the stored file and not just the manager's memory. The text compared includes the
    // order of the two attributes.
    EXPECT_TRUE (root().getChildFile ("Favourites.xml").loadFileAsString().contains ("category=\"User presets\" preset=\"High\""));

    ASSERT_TRUE (choose (b.favouritesCombo, "High"));
    EXPECT_EQ (manager().getPresetName(), "High");
    EXPECT_EQ (b.categoryCombo.getText(), "User presets");
    // The three presets were written with different volumes: High -3, Low -9 and Mid -6. A value
    // of -3 therefore shows that the favourite loaded High's file from its new place.
    EXPECT_FLOAT_EQ (value ("volume"), -3.0f);
}
} // namespace
