// The preset bar's history and compare as sequences of what the musician does: UNDO and its menu's redo,
// A/B and its copy menu, "Reset to Init", and moving a preset to another category of theirs.

#include "ui/pages/PresetBarTestSupport.h"

#include <functional>
#include <vector>

namespace
{
using presetbar::PresetBarTest;

/** A menu's items as "text" or "text (off)", sub-menus as "text > [items]", separators as "--". */
juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        // The separator test comes first; a sub-menu is described by a recursive call on its own
        // items, so one without entries reads "> []".
        if (item.isSeparator)
            items.add ("--");
        else if (item.subMenu != nullptr)
            items.add (item.text + (item.isEnabled ? "" : " (off)") + " > [" + describe (*item.subMenu).joinIntoString (", ") + "]");
        else
            items.add (item.text + (item.isEnabled ? "" : " (off)"));
    }

    return items;
}

// Fixture for tests that start from the same disk: two presets of the user's, one factory preset
// and an empty user category, Drones.
class PresetBarHistory : public PresetBarTest
{
protected:
    void SetUp() override
    {
        // The files are written before openEditor(), so the bar lists them from the start. Each
        // preset has its own reverbDecay, and none uses the default 4.0, so the value alone tells
        // which sound is heard.
        writePreset ("User presets/Pad", { { "reverbDecay", 6.0f } });
        writePreset ("User presets/Bass", { { "reverbDecay", 3.0f } });
        writePreset ("Factory Keys/Bell", { { "reverbDecay", 12.0f } });
        // Drones holds no preset, yet it counts as a category: the "Move to" sub-menu offers it as
        // "User / Drones".
        ASSERT_TRUE (user().getChildFile ("Drones").createDirectory());
        openEditor();
    }

    /** What PRESET shows: its text, or its placeholder when nothing is selected. */
    juce::String shown()
    {
        auto& combo = bar().presetCombo;
        return combo.getText().isNotEmpty() ? combo.getText() : combo.getTextWhenNothingSelected();
    }

    // The number counts enabled items from 1, so 2 is Redo only while Undo is enabled too. A
    // failed ASSERT_TRUE leaves just this helper; the calling test goes on to its own checks.
    void undoMenu (int item) { rightClick (bar().undoButton); ASSERT_TRUE (chooseFromMenu (item)); }
    // The copy menu has a single item whose text follows the side showing, so item 1 serves both
    // "Copy A to B" and "Copy B to A".
    void abMenu() { rightClick (bar().abButton); ASSERT_TRUE (chooseFromMenu (1)); }
};

// Runs one long session as a table: each step starts from the state the step before left, so steps
// can't be reordered or dropped without working out the later expectations again.
TEST_F (PresetBarHistory, UndoRedoABAndInitFollowEachOther)
{
    auto& b = bar();

    EXPECT_TRUE (b.undoButton.isNothingToUndo());
    EXPECT_EQ (b.undoButton.getTooltip(), "Undo preset load (right-click: redo)");
    EXPECT_EQ (describe (b.history.buildUndoMenu()), juce::StringArray ({ "Undo: - (off)", "Redo: - (off)" }));
    EXPECT_EQ (describe (b.history.buildABMenu()), juce::StringArray ({ "Copy A to B" }));
    EXPECT_EQ (describe (b.history.buildPresetMenu()), juce::StringArray ({ "Move to (off) > [User / Drones]", "--", "Reset to Init (off)" }))
        << "nothing loaded, the default sound: nothing to move or reset";

    struct Step
    {
        const char* what;
        std::function<void()> act;
        float decay;               // reverbDecay heard afterwards
        juce::String name;         // what PRESET shows
        juce::String undoTip;      // "" when there is nothing to undo
        bool showingB;
        // Left empty, the undo menu isn't checked for that step.
        juce::StringArray undoMenu {};
    };

    const auto backTo = [] (const char* name) { return juce::String ("Back to ") + name + " (right-click: redo)"; };

    // Only loads and the reset add to the history: editing B to 10.0, switching sides and copying
    // B to A all leave the tooltip at "Back to Pad". The reset then records the edited state,
    // "Bass*", so the last UNDO brings back 10.0 and not the file's 3.0.
    const std::vector<Step> steps = {
        { "Pad chosen", [&] { ASSERT_TRUE (choose (b.presetCombo, "Pad")); }, 6.0f, "Pad", backTo ("unsaved state"), false,
          { "Undo: unsaved state", "Redo: - (off)" } },
        { "Bass chosen", [&] { ASSERT_TRUE (choose (b.presetCombo, "Bass")); }, 3.0f, "Bass", backTo ("Pad"), false },
        { "UNDO goes back to Pad", [&] { click (b.undoButton); }, 6.0f, "Pad", backTo ("unsaved state"), false,
          { "Undo: unsaved state", "Redo: Bass" } },
        { "the menu's Redo returns to Bass", [&] { undoMenu (2); }, 3.0f, "Bass", backTo ("Pad"), false,
          { "Undo: Pad", "Redo: - (off)" } },
        { "the first A/B keeps the sound and lights B", [&] { click (b.abButton); }, 3.0f, "Bass", backTo ("Pad"), true },
        { "B is edited", [&] { setValue ("reverbDecay", 10.0f); b.updatePresetName(); }, 10.0f, "Bass*", backTo ("Pad"), true },
        { "A/B returns to A as it was", [&] { click (b.abButton); }, 3.0f, "Bass", backTo ("Pad"), false },
        { "A/B again gives B as it was left", [&] { click (b.abButton); }, 10.0f, "Bass*", backTo ("Pad"), true },
        { "Copy B to A changes nothing heard", [&] { ASSERT_EQ (describe (b.history.buildABMenu())[0], "Copy B to A"); abMenu(); },
          10.0f, "Bass*", backTo ("Pad"), true },
        { "so A/B now changes nothing audible", [&] { click (b.abButton); }, 10.0f, "Bass*", backTo ("Pad"), false },
        { "Reset to Init", [&]
          {
              ASSERT_EQ (describe (b.history.buildPresetMenu()).joinIntoString (" | "), "Move to > [User / Drones] | -- | Reset to Init");
              rightClick (b.presetCombo);
              // Separators aren't counted: "Move to" is the first enabled item and "Reset to Init"
              // the second.
              ASSERT_TRUE (chooseFromMenu (2));
          }, 4.0f, "Init", backTo ("Bass*"), false, { "Undo: Bass*", "Redo: - (off)" } },
        { "UNDO brings the edited Bass back", [&] { click (b.undoButton); }, 10.0f, "Bass*", backTo ("Pad"), false,
          { "Undo: Pad", "Redo: unsaved state" } },
    };

    for (const auto& step : steps)
    {
        // Adds the step's description to each failure below, which would otherwise show only the
        // loop's line.
        SCOPED_TRACE (step.what);
        step.act();
        // The value is converted back from the parameter's 0 to 1 range, so it is compared with a
        // float's tolerance.
        EXPECT_FLOAT_EQ (value ("reverbDecay"), step.decay);
        EXPECT_EQ (shown(), step.name);
        EXPECT_EQ (b.undoButton.getTooltip(), step.undoTip);
        // Holds after each step, since the first load already leaves the unsaved state to go back
        // to.
        EXPECT_FALSE (b.undoButton.isNothingToUndo());
        EXPECT_EQ (b.abButton.isShowingB(), step.showingB);

        if (! step.undoMenu.isEmpty())
        {
            EXPECT_EQ (describe (b.history.buildUndoMenu()), step.undoMenu);
        }
    }

    // Back at the default sound with nothing loaded, Init has nothing to reset.
    rightClick (b.presetCombo);
    ASSERT_TRUE (chooseFromMenu (2));
    EXPECT_EQ (shown(), "Init");
    // Here the separator does count: index 0 is "Move to", 1 is "--" and 2 is the reset.
    EXPECT_EQ (describe (b.history.buildPresetMenu())[2], "Reset to Init (off)");
}

TEST_F (PresetBarHistory, APresetMovesToAnotherCategoryOfTheUsersAndTheBarFollowsIt)
{
    auto& b = bar();
    ASSERT_TRUE (choose (b.presetCombo, "Pad"));
    // Makes Pad a favourite, so that the move also has an entry in Favourites.xml to carry over to
    // the new category.
    click (b.favouriteAddButton);
    ASSERT_TRUE (choose (b.presetCombo, "Bass"));
    ASSERT_TRUE (choose (b.presetCombo, "Pad"));

    // Move to > User / Drones: down to the sub-menu, into it, its first item.
    rightClick (b.presetCombo);
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    guitest::pressMenuKey (juce::KeyPress::downKey);
    guitest::pressMenuKey (juce::KeyPress::rightKey);
    ASSERT_TRUE (chooseFromMenu (1));

    // Pad.preset is listed under Drones and no longer beside Bass, so it was moved and not copied.
    EXPECT_EQ (presetbar::listing (user()), juce::StringArray ({ "Bass.preset", "Drones/", "Drones/Pad.preset" }));
    EXPECT_EQ (b.categoryCombo.getText(), "User / Drones") << "the bar follows the loaded preset";
    EXPECT_EQ (b.presetCombo.getText(), "Pad");
    EXPECT_EQ (manager().getLoadedCategory(), "User / Drones");
    EXPECT_TRUE (root().getChildFile ("Favourites.xml").loadFileAsString().contains ("category=\"User / Drones\" preset=\"Pad\""));
    EXPECT_EQ (b.favouritesCombo.getText(), "Pad") << "still the selected favourite";

    // Back to User presets, where a preset of that name now waits: refused, nothing moves.
    writePreset ("User presets/Pad", { { "reverbDecay", 1.0f } });
    // Taken after the second Pad is written, so any difference found later comes from the
    // attempted move.
    const auto before = presetbar::diskContents (home());
    rightClick (b.presetCombo);
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    guitest::pressMenuKey (juce::KeyPress::downKey);
    guitest::pressMenuKey (juce::KeyPress::rightKey);
    ASSERT_TRUE (chooseFromMenu (1));

    EXPECT_EQ (b.promptLabel.getText(), "Could not move Pad");
    EXPECT_FALSE (b.okButton.isVisible()) << "CANCEL only";
    EXPECT_TRUE (b.cancelButton.isVisible());
    // Compares the bytes of the whole home: both Pads and the favourites must be as they were.
    EXPECT_TRUE (presetbar::diskContents (home()) == before);
    click (b.cancelButton);

    // Where moving makes no sense, the item is off.
    ASSERT_TRUE (choose (b.categoryCombo, "Factory Keys"));
    ASSERT_TRUE (choose (b.presetCombo, "Bell"));
    // Only the start is compared, so the targets listed in the disabled sub-menu don't matter
    // here.
    EXPECT_TRUE (describe (b.history.buildPresetMenu())[0].startsWith ("Move to (off)")) << "a factory preset stays where it is";
    // Removes the moved Pad along with its folder, which leaves "User presets" as the user's only
    // category.
    ASSERT_TRUE (user().getChildFile ("Drones").deleteRecursively());
    b.selectCategory ("User presets");
    ASSERT_TRUE (choose (b.presetCombo, "Bass"));
    EXPECT_EQ (describe (b.history.buildPresetMenu())[0], "Move to (off) > []") << "no other category of the user's";
}

TEST_F (PresetBarHistory, HistoryAndSidesOutliveTheEditor)
{
    // bar() is called afresh each time in this test, because a reference kept from before
    // closeEditor() would point into a destroyed editor.
    ASSERT_TRUE (choose (bar().presetCombo, "Pad"));
    ASSERT_TRUE (choose (bar().presetCombo, "Bass"));
    click (bar().abButton);

    // Destroys the editor and its window but not the processor, so what the new bar shows must
    // come from state that outlives the editor.
    closeEditor();
    openEditor();
    EXPECT_EQ (bar().undoButton.getTooltip(), "Back to Pad (right-click: redo)");
    EXPECT_TRUE (bar().abButton.isShowingB());
    EXPECT_EQ (bar().presetCombo.getText(), "Bass");

    click (bar().undoButton);
    // Pad's 6.0 is heard again, so the history kept the sound to go back to and not just its name.
    EXPECT_FLOAT_EQ (value ("reverbDecay"), 6.0f);
}

TEST_F (PresetBarHistory, AMenuAnsweredAfterTheEditorClosedDoesNothing)
{
    // Gives the menu an enabled Undo; had it acted, Pad and its 6.0 would be gone.
    ASSERT_TRUE (choose (bar().presetCombo, "Pad"));
    rightClick (bar().undoButton);
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));

    // The host closes the window while the menu is open; whatever becomes of the menu, it acts on nothing.
    editor.reset();
    // The result is ignored, as the menu may have closed with the editor.
    guitest::chooseMenuItemByKeys (1);
    juce::PopupMenu::dismissAllActiveMenus();
    // Gives a late menu result time to arrive before the checks. They go through the processor, as
    // bar() needs an editor.
    settle (60);
    EXPECT_EQ (manager().getPresetName(), "Pad");
    EXPECT_FLOAT_EQ (value ("reverbDecay"), 6.0f);
}
} // namespace
