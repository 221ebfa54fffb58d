// The preset bar as the musician browses with it: choosing a category and a preset (heard at once), stepping
// with the arrows, the edited mark, favourites, and following loads made elsewhere.

#include "ui/pages/PresetBarTestSupport.h"

#include <cmath>
#include <functional>

namespace
{
using presetbar::PresetBarTest;

// Shares a five-preset library on disk between the tests. A test that browses writes the library
// before it opens the editor, then works the bar by clicks, menu choices, parameter moves or MIDI.
// It compares what the bar shows with what the manager has loaded, because the category on show
// and the loaded preset can differ. Changes that reach the bar by its timer are waited for, not
// read at once. The layout test needs no library or editor and builds a panel of its own.
class PresetBar : public PresetBarTest
{
protected:
    /** Pad, Bass (12 dB quieter) and Choir in "User presets", Bell and Organ in "Factory Keys"; the dry
        signal goes past the reverb and delay, so each is heard at its VOLUME. */
    void writeLibrary()
    {
        // Pad is the 0 dB reference and the one preset that sets reverbDecay, so reading 6 back
        // shows that its file was loaded. Each volume differs from the others, so a wrong preset
        // also shows in the level.
        writePreset ("User presets/Pad", { { "volume", 0.0f }, { "reverbDecay", 6.0f }, { "dryReverbMix", 0.0f }, { "dryDelayMix", 0.0f } });
        writePreset ("User presets/Bass", { { "volume", -12.0f }, { "dryReverbMix", 0.0f }, { "dryDelayMix", 0.0f } });
        writePreset ("User presets/Choir", { { "volume", -6.0f }, { "dryReverbMix", 0.0f }, { "dryDelayMix", 0.0f } });
        writePreset ("Factory Keys/Bell", { { "volume", -3.0f }, { "dryReverbMix", 0.0f }, { "dryDelayMix", 0.0f } });
        writePreset ("Factory Keys/Organ", { { "volume", -9.0f }, { "dryReverbMix", 0.0f }, { "dryDelayMix", 0.0f } });
    }

    // Reads the texts in list order, so comparing with an expected array checks the sorting as
    // well as the content.
    juce::StringArray items (juce::ComboBox& combo)
    {
        juce::StringArray texts;
        for (int i = 0; i < combo.getNumItems(); ++i)
            texts.add (combo.getItemText (i));
        return texts;
    }
};

TEST_F (PresetBar, LaysItsPiecesOutAtTheCompactSizeAndNeverNegative)
{
    fxpresets::PresetPanel panel (manager(), *processor);
    panel.setBounds (0, 0, 300, 57);

    // Holds references into the panel, so the table must not outlive it. The bounds are those at
    // 300 x 57: three columns of 96 with gaps of 6 (3 x 96 + 2 x 6 = 300), and a lower row from 39
    // to 57.
    struct Piece { const char* name; juce::Component& component; juce::Rectangle<int> bounds; };
    const Piece pieces[] = {
        { "CATEGORY", panel.categoryCombo, { 0, 14, 96, 22 } },
        { "PRESET", panel.presetCombo, { 102, 14, 96, 22 } },
        { "FAVOURITES", panel.favouritesCombo, { 204, 14, 96, 22 } },
        { "+", panel.newButton, { 0, 39, 22, 18 } },
        { "-", panel.deleteButton, { 24, 39, 22, 18 } },
        { "SAVE", panel.saveButton, { 48, 39, 48, 18 } },
        { "RENAME", panel.renameButton, { 102, 39, 50, 18 } },
        { "<<", panel.previousButton, { 154, 39, 21, 18 } },
        { ">>", panel.nextButton, { 177, 39, 21, 18 } },
        { "favourite +", panel.favouriteAddButton, { 204, 39, 22, 18 } },
        { "favourite -", panel.favouriteRemoveButton, { 228, 39, 22, 18 } },
        { "UNDO", panel.undoButton, { 252, 39, 22, 18 } },
        { "A/B", panel.abButton, { 276, 39, 24, 18 } },
        { "CANCEL", panel.cancelButton, { 246, 39, 52, 18 } },
        { "OK", panel.okButton, { 208, 39, 36, 18 } },
        { "name editor", panel.nameEditor, { 103, 39, 101, 18 } },
        { "prompt without the editor", panel.promptLabel, { 2, 39, 202, 18 } },
    };

    // Bounds are set whether or not a piece is visible. CANCEL (246 to 298) covers the place of
    // UNDO and A/B, as the question row and the button row share the same strip.
    for (const auto& piece : pieces)
        EXPECT_EQ (piece.component.getBounds(), piece.bounds) << piece.name;

    EXPECT_EQ (panel.editRowBounds, juce::Rectangle<int> (0, 39, 300, 18));
    EXPECT_EQ (panel.promptArea, juce::Rectangle<int> (2, 39, 202, 18));

    // An open name editor takes the room from x = 103, so the prompt shrinks from 202 to 97 wide
    // and ends at 99. Without the editor it runs up to 204.
    panel.actions.startNameEdit ("x", "Rename to:", fxpresets::PresetBarActions::renamePreset);
    EXPECT_EQ (panel.promptLabel.getBounds(), juce::Rectangle<int> (2, 39, 97, 18)) << "beside the editor";

    // Squeezed far below its size, no piece gets a negative extent.
    for (const auto size : { juce::Point<int> (40, 20), juce::Point<int> (11, 57), juce::Point<int> (0, 0) })
    {
        panel.setSize (size.x, size.y);

        for (auto* child : panel.getChildren())
            EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0) << child->getName() << " at " << size.toString();
    }
}

TEST_F (PresetBar, ChoosingACategoryAndAPresetLoadsItAndItIsHeard)
{
    writeLibrary();
    openEditor();
    auto& b = bar();

    // "User presets" comes first although "Factory Keys" would sort before it. The presets below
    // are alphabetical, not in the order they were written.
    EXPECT_EQ (b.categoryItemTexts(), juce::StringArray ({ "User presets", "Factory Keys" }));
    EXPECT_EQ (b.categoryCombo.getText(), "User presets");
    EXPECT_EQ (items (b.presetCombo), juce::StringArray ({ "Bass", "Choir", "Pad" }));
    // Id 0 is how a juce::ComboBox says that no item is selected; the text then comes from the
    // placeholder.
    EXPECT_EQ (b.presetCombo.getSelectedId(), 0);
    EXPECT_EQ (b.presetCombo.getTextWhenNothingSelected(), "Init") << "nothing loaded, the default sound";

    ASSERT_TRUE (choose (b.presetCombo, "Pad"));
    EXPECT_EQ (manager().getPresetName(), "Pad");
    EXPECT_FLOAT_EQ (value ("reverbDecay"), 6.0f);
    const float padLevel = outputLevel();
    // The level is the divisor in the comparisons below, so silence here would make the ratios
    // meaningless.
    ASSERT_GT (padLevel, 0.01f);

    ASSERT_TRUE (choose (b.presetCombo, "Bass"));
    EXPECT_EQ (manager().getPresetName(), "Bass");
    // Levels are compared as a ratio, so the test signal's own loudness drops out: -12 dB is about
    // 0.25 times Pad, and the tolerance allows roughly 0.24 to 0.27.
    EXPECT_NEAR (20.0f * std::log10 (outputLevel() / padLevel), -12.0f, 0.5f) << "Bass plays 12 dB below Pad";

    // Another category: browsing loads nothing, the loaded preset stands as the placeholder.
    ASSERT_TRUE (choose (b.categoryCombo, "Factory Keys"));
    EXPECT_EQ (manager().getCurrentCategoryName(), "Factory Keys");
    EXPECT_EQ (items (b.presetCombo), juce::StringArray ({ "Bell", "Organ" }));
    EXPECT_EQ (b.presetCombo.getSelectedId(), 0);
    EXPECT_EQ (b.presetCombo.getTextWhenNothingSelected(), "Bass");
    EXPECT_EQ (manager().getPresetName(), "Bass");
    // The buttons follow the category on show, not the loaded preset: Bass is still loaded here
    // and belongs to "User presets".
    EXPECT_FALSE (b.deleteButton.isEnabled()) << "a factory category's presets are not the user's to delete";
    EXPECT_FALSE (b.renameButton.isEnabled());

    ASSERT_TRUE (choose (b.presetCombo, "Organ"));
    EXPECT_EQ (manager().getPresetName(), "Organ");
    // Still measured against Pad, not against Bass which played before: Organ at -9 dB is about
    // 0.35 times Pad's level.
    EXPECT_NEAR (20.0f * std::log10 (outputLevel() / padLevel), -9.0f, 0.5f);

    ASSERT_TRUE (choose (b.categoryCombo, "User presets"));
    // Enabled again by the category alone, while the factory preset Organ is still the loaded one.
    EXPECT_TRUE (b.deleteButton.isEnabled());
    EXPECT_TRUE (b.renameButton.isEnabled());
}

TEST_F (PresetBar, ArrowsStepThroughTheShownCategoryAndWrap)
{
    writeLibrary();
    openEditor();
    auto& b = bar();

    struct Step { const char* what; juce::String category; juce::Button& button; juce::String loaded; };
    // The steps build on each other: each starts from the preset the one before it loaded, so a
    // row cannot be moved or removed alone. After a change of category the loaded preset is not in
    // the list shown, and the arrow enters from its own end: with Choir loaded, << in "Factory
    // Keys" gives Organ.
    const Step steps[] = {
        { "nothing loaded: >> takes the first", "User presets", b.nextButton, "Bass" },
        { ">>", "User presets", b.nextButton, "Choir" },
        { ">>", "User presets", b.nextButton, "Pad" },
        { ">> from the last wraps to the first", "User presets", b.nextButton, "Bass" },
        { "<< from the first wraps to the last", "User presets", b.previousButton, "Pad" },
        { "<<", "User presets", b.previousButton, "Choir" },
        { "in another category << takes its last", "Factory Keys", b.previousButton, "Organ" },
        { "<<", "Factory Keys", b.previousButton, "Bell" },
        { "in another category >> takes its first", "User presets", b.nextButton, "Bass" },
    };

    for (const auto& step : steps)
    {
        if (b.categoryCombo.getText() != step.category)
        {
            ASSERT_TRUE (choose (b.categoryCombo, step.category)) << step.what;
        }

        click (step.button);
        EXPECT_EQ (manager().getPresetName(), step.loaded) << step.what;
        EXPECT_EQ (b.presetCombo.getText(), step.loaded) << step.what;
        // The text alone could be free text or a placeholder. The index proves that a real item is
        // selected, and that the list has the manager's order.
        EXPECT_EQ (b.presetCombo.getSelectedItemIndex(), manager().getPresetNames().indexOf (step.loaded)) << step.what;
    }

    // An empty category: both do nothing.
    ASSERT_TRUE (user().getChildFile ("Empty").createDirectory());
    // Selected by a direct call because the folder was made after the editor opened, so the list
    // may not offer it yet.
    b.selectCategory ("User / Empty");
    click (b.nextButton);
    click (b.previousButton);
    EXPECT_EQ (manager().getPresetName(), "Bass");
}

TEST_F (PresetBar, TheEditedMarkFollowsAParameterMoveAndClearsOnReload)
{
    writeLibrary();
    openEditor();
    auto& b = bar();

    // Nothing loaded: "Init", and "Init*" once the sound differs from the default one.
    // The name is refreshed every 15th tick of the editor's timer.
    const auto placeholderBecomes = [&] (const juce::String& text)
    { return guitest::pumpUntil ([&] { return b.presetCombo.getTextWhenNothingSelected() == text; }); };

    EXPECT_EQ (b.presetCombo.getTextWhenNothingSelected(), "Init");
    setValue ("reverbDecay", 9.0f);
    EXPECT_TRUE (placeholderBecomes ("Init*")) << "the sound differs from the default one";
    // FREEZE has to be on while the decay goes back to its default. The mark then clears with
    // FREEZE still at 1, which shows that it is left out of the comparison.
    setValue ("freeze", 1.0f);
    // getDefaultValue() is normalised to 0..1, while setValue is given plain units such as 9.0, so
    // the default is converted first.
    setValue ("reverbDecay", processor->parameters.getParameter ("reverbDecay")->convertFrom0to1 (
                                 processor->parameters.getParameter ("reverbDecay")->getDefaultValue()));
    EXPECT_TRUE (placeholderBecomes ("Init")) << "FREEZE is played, not part of the sound";
    setValue ("freeze", 0.0f);

    ASSERT_TRUE (choose (b.presetCombo, "Pad"));
    EXPECT_EQ (b.presetCombo.getText(), "Pad");

    setValue ("reverbDecay", 7.0f);
    EXPECT_TRUE (guitest::pumpUntil ([&] { return b.presetCombo.getText() == "Pad*"; }));
    // "Pad*" matches no item, so the box holds no selection. That is also why choosing Pad again
    // further down counts as a change and reloads it.
    EXPECT_EQ (b.presetCombo.getSelectedId(), 0) << "the edited name stands as free text";
    EXPECT_EQ (b.currentPresetName(), "Pad");
    EXPECT_TRUE (b.favouriteAddButton.isEnabled()) << "an edited preset can still be made a favourite";

    // Chosen again from the list: loaded afresh, unedited.
    ASSERT_TRUE (choose (b.presetCombo, "Pad"));
    EXPECT_FLOAT_EQ (value ("reverbDecay"), 6.0f);
    // A fixed wait, because the text already reads "Pad" and waiting for it would end at once.
    // What matters is that a refresh does not bring the mark back.
    settle (550); // past the next name refresh
    EXPECT_EQ (b.presetCombo.getText(), "Pad");
    EXPECT_EQ (b.presetCombo.getSelectedItemIndex(), 2);
}

TEST_F (PresetBar, FavouritesAreAddedChosenAcrossCategoriesAndRemoved)
{
    writeLibrary();
    openEditor();
    auto& b = bar();
    const auto favouritesFile = root().getChildFile ("Favourites.xml");

    EXPECT_FALSE (b.favouriteAddButton.isEnabled()) << "nothing loaded";
    EXPECT_FALSE (b.favouriteRemoveButton.isEnabled());

    ASSERT_TRUE (choose (b.presetCombo, "Pad"));
    ASSERT_TRUE (b.favouriteAddButton.isEnabled());
    click (b.favouriteAddButton);
    EXPECT_EQ (items (b.favouritesCombo), juce::StringArray ({ "Pad" }));
    EXPECT_EQ (b.favouritesCombo.getText(), "Pad") << "the loaded preset is the selected favourite";
    EXPECT_FALSE (b.favouriteAddButton.isEnabled()) << "already a favourite";
    EXPECT_TRUE (b.favouriteRemoveButton.isEnabled());
    // The file is written by the click itself, not when the editor closes. The match is on exact
    // text, so attribute order and spacing count.
    EXPECT_TRUE (favouritesFile.loadFileAsString().contains ("category=\"User presets\" preset=\"Pad\""));

    ASSERT_TRUE (choose (b.categoryCombo, "Factory Keys"));
    ASSERT_TRUE (choose (b.presetCombo, "Bell"));
    click (b.favouriteAddButton);
    // Favourites keep the order they were added in; sorted, Bell would come first.
    EXPECT_EQ (items (b.favouritesCombo), juce::StringArray ({ "Pad", "Bell" }));

    // A favourite of another category: its category is shown and the preset loaded.
    ASSERT_TRUE (choose (b.favouritesCombo, "Pad"));
    EXPECT_EQ (manager().getPresetName(), "Pad");
    EXPECT_EQ (b.categoryCombo.getText(), "User presets");
    EXPECT_EQ (b.presetCombo.getText(), "Pad");
    // Bell was loaded at -3 dB just before, so 0 dB shows that Pad's values were applied and not
    // just its name.
    EXPECT_FLOAT_EQ (value ("volume"), 0.0f);

    // Removed while it is loaded.
    click (b.favouriteRemoveButton);
    // Only the list entry goes. Pad stays loaded, which is why it can be added again at once.
    EXPECT_EQ (items (b.favouritesCombo), juce::StringArray ({ "Bell" }));
    EXPECT_FALSE (favouritesFile.loadFileAsString().contains ("preset=\"Pad\""));
    EXPECT_TRUE (b.favouriteAddButton.isEnabled());

    // A favourite whose file went away outside the plug-in: dropped when chosen, nothing loaded.
    ASSERT_TRUE (root().getChildFile ("Factory Keys/Bell.preset").deleteFile());
    ASSERT_TRUE (choose (b.favouritesCombo, "Bell"));
    EXPECT_EQ (b.favouritesCombo.getNumItems(), 0);
    // The failed choice must change neither the preset nor the category: a bar that switched
    // category before looking for the file would now show "Factory Keys".
    EXPECT_EQ (manager().getPresetName(), "Pad");
    EXPECT_EQ (b.categoryCombo.getText(), "User presets");
    EXPECT_FALSE (favouritesFile.loadFileAsString().contains ("Bell"));
}

TEST_F (PresetBar, FavouritesFileEntriesThatCouldLeaveTheFolderAreNeitherListedNorTouched)
{
    writeLibrary();
    const auto outside = home().getChildFile ("outside");
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE (outside.getChildFile ("x.preset").replaceWithText (presetbar::presetText ({ { "volume", -20.0f } })));
    // Four entries, of which only the plain name Pad may be listed. The first climbs out with
    // "..", and juce::File takes a leading "~" as an absolute path on macOS and Linux.
    ASSERT_TRUE (root().getChildFile ("Favourites.xml").replaceWithText (
        "<Favourites>"
        "<Favourite category=\"User presets\" preset=\"../../../outside/x\"/>"
        "<Favourite category=\"User presets\" preset=\"~x\"/>"
        "<Favourite category=\"User presets\" preset=\".hidden\"/>"
        "<Favourite category=\"User presets\" preset=\"Pad\"/>"
        "</Favourites>"));

    // The favourites are read when the processor starts.
    processor.reset();
    processor = std::make_unique<MorvaneFXProcessor>();
    openEditor();
    // Taken once the editor is open, so anything written during start-up is not counted against
    // the choice that follows.
    const auto before = presetbar::diskContents (home());

    EXPECT_EQ (items (bar().favouritesCombo), juce::StringArray ({ "Pad" }));
    ASSERT_TRUE (choose (bar().favouritesCombo, "Pad"));
    EXPECT_EQ (manager().getPresetName(), "Pad");
    EXPECT_EQ (presetbar::diskContents (home()), before);
}

TEST_F (PresetBar, ARightClickOnAComboOpensItsMenuNotItsList)
{
    writeLibrary();
    openEditor();
    auto& b = bar();

    // The right button, or Ctrl with the left one.
    const std::function<void (juce::Component&)> menuClicks[] = {
        [&] (juce::Component& c) { rightClick (c); },
        [&] (juce::Component& c) { mouse->click (c, c.getLocalBounds().toFloat().getCentre(), guitest::Mouse::ctrl()); flush(); },
    };

    for (const auto& menuClick : menuClicks)
    {
        for (juce::ComboBox* combo : { (juce::ComboBox*) &b.categoryCombo, (juce::ComboBox*) &b.presetCombo })
        {
            menuClick (*combo);
            ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; })) << combo->getName();
            // A menu window is open, but it is not the combo's own list.
            EXPECT_FALSE (combo->isPopupActive()) << combo->getName();
            // Each menu must be closed before the next click, or the wait in the next round would
            // find the old window and pass at once.
            guitest::pressMenuKey (juce::KeyPress::escapeKey);
            afterMenu();
            EXPECT_EQ (manager().getPresetName(), "") << "dismissed: nothing happened";
        }
    }
}

TEST_F (PresetBar, AChoiceInAListIsNotUndoneByARefreshThatComesRightAfterIt)
{
    writeLibrary();
    openEditor();
    auto& b = bar();
    ASSERT_TRUE (choose (b.presetCombo, "Bass"));

    click (b.presetCombo);
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    guitest::pressMenuKey (juce::KeyPress::downKey);
    // Bass is loaded, so the highlight starts on it and one step down reaches Choir.
    ASSERT_EQ (highlightedMenuItem(), "Choir");
    guitest::activeMenuWindow()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    // The editor's timer ticks just as the list closes, before anything else is handled.
    juce::MessageManager::callAsync ([&b]
    {
        b.syncWithManager();
        b.updatePresetName();
        b.refreshFavourites (true);
    });
    afterMenu();
    settle (60);

    EXPECT_EQ (manager().getPresetName(), "Choir");
    EXPECT_EQ (b.presetCombo.getText(), "Choir");
}

TEST_F (PresetBar, APresetLoadedByAProgramChangeIsSelectedAtTheNextTick)
{
    writeLibrary();
    openEditor();
    auto& b = bar();
    ASSERT_TRUE (choose (b.presetCombo, "Bass"));

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    // The channel counts from 1 but the program from 0, so program 2 is the third name in Bass,
    // Choir, Pad.
    midi.addEvent (juce::MidiMessage::programChange (1, 2), 0); // the third preset: Pad
    processor->processBlock (buffer, midi);

    // processBlock does not update the bar itself, so the test waits for the timer to notice the
    // load before it checks the rest.
    ASSERT_TRUE (guitest::pumpUntil ([&] { return b.presetCombo.getText() == "Pad"; }));
    EXPECT_EQ (manager().getPresetName(), "Pad");
    EXPECT_EQ (b.presetCombo.getSelectedItemIndex(), 2);
    // A load by MIDI is an undo step like a choice in the list, and the tooltip names the preset
    // it replaced.
    EXPECT_EQ (b.undoButton.getTooltip(), "Back to Bass (right-click: redo)");
}
} // namespace
