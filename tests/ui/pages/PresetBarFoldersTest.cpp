// The preset bar while the category folders change on disk behind it (another instance's "New category...",
// the file manager): the category the musician chose stays the one on show and the one every action works
// on, a "Move to" goes where the musician pointed, and a name row opened over a question is not bound to it.

#include "ui/pages/PresetBarTestSupport.h"

namespace
{
using presetbar::PresetBarTest;

class PresetBarFolders : public PresetBarTest
{
protected:
    /** Waits for the editor's category check to list a category (it looks every 2 s). */
    bool waitUntilListed (const juce::String& category)
    {
        return guitest::pumpUntil ([&] { return bar().categoryItemTexts().contains (category); }, 5000);
    }

    void categoryMenu (int item)
    {
        rightClick (bar().categoryCombo);
        ASSERT_TRUE (chooseFromMenu (item));
    }
};

TEST_F (PresetBarFolders, ACategoryMadeElsewhereLeavesTheShownCategoryAndItsQuestionAlone)
{
    writePreset ("User presets/Pads/Cold", { { "volume", -9.0f } });
    writePreset ("User presets/Pads/Warm", { { "volume", -3.0f } });
    openEditor();
    auto& b = bar();

    ASSERT_TRUE (choose (b.categoryCombo, "User / Pads"));
    ASSERT_TRUE (choose (b.presetCombo, "Warm"));
    click (b.deleteButton);
    ASSERT_EQ (b.promptLabel.getText(), "Delete preset Warm ?");

    // A folder that sorts before the one on show.
    ASSERT_TRUE (user().getChildFile ("Bass").createDirectory());
    ASSERT_TRUE (waitUntilListed ("User / Bass"));

    EXPECT_EQ (b.categoryCombo.getText(), "User / Pads");
    EXPECT_EQ (manager().getCurrentCategoryName(), "User / Pads");
    EXPECT_EQ (b.presetCombo.getText(), "Warm");
    ASSERT_TRUE (b.okButton.isVisible()) << "the question is still about Warm in Pads";
    saveBarPicture ("category-made-elsewhere");

    click (b.okButton);
    EXPECT_EQ (presetbar::listing (user()), juce::StringArray ({ "Bass/", "Pads/", "Pads/Cold.preset" }));
    EXPECT_EQ (manager().getPresetName(), "Cold") << "the neighbour of the deleted preset";

    // SAVE and "+" write into the category on show.
    setValue ("volume", -1.0f);
    click (b.saveButton);
    ASSERT_EQ (b.promptLabel.getText(), "Overwrite preset Cold ?");
    click (b.okButton);
    click (b.newButton);
    type ("Night");
    pressKey (juce::KeyPress::returnKey);
    EXPECT_EQ (presetbar::listing (user()),
               juce::StringArray ({ "Bass/", "Pads/", "Pads/Cold.preset", "Pads/Night.preset" }));
    const auto cold = juce::parseXML (user().getChildFile ("Pads/Cold.preset"));
    ASSERT_NE (cold, nullptr);
    const auto* volume = cold->getChildByAttribute ("id", "volume");
    ASSERT_NE (volume, nullptr);
    EXPECT_FLOAT_EQ ((float) volume->getDoubleAttribute ("value"), -1.0f) << "overwritten where it was";

    // A program change loads the n-th preset of the category on show.
    user().getChildFile ("Archive").createDirectory();
    ASSERT_TRUE (waitUntilListed ("User / Archive"));
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, 0), 0);
    processor->processBlock (buffer, midi);
    ASSERT_TRUE (guitest::pumpUntil ([&] { return b.presetCombo.getText() == "Cold"; }));
    EXPECT_EQ (b.categoryCombo.getText(), "User / Pads");

    // The folder on show goes away: the bar falls back on "User presets".
    ASSERT_TRUE (user().getChildFile ("Pads").deleteRecursively());
    ASSERT_TRUE (guitest::pumpUntil ([&] { return ! b.categoryItemTexts().contains ("User / Pads"); }, 5000));
    EXPECT_EQ (b.categoryCombo.getText(), "User presets");
    EXPECT_EQ (manager().getCurrentCategoryName(), "User presets");
}

TEST_F (PresetBarFolders, MoveToTakesTheCategoryPickedEvenWhenAFolderAppearsWhileTheMenuIsOpen)
{
    writePreset ("User presets/Pad", { { "volume", -3.0f } });
    ASSERT_TRUE (user().getChildFile ("Drones").createDirectory());
    ASSERT_TRUE (user().getChildFile ("Pads").createDirectory());
    openEditor();
    auto& b = bar();
    ASSERT_TRUE (choose (b.presetCombo, "Pad"));

    rightClick (b.presetCombo);
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    guitest::pressMenuKey (juce::KeyPress::downKey);
    guitest::pressMenuKey (juce::KeyPress::rightKey);

    for (int i = 0; i < 3 && highlightedMenuItem() != "User / Drones"; ++i)
        guitest::pressMenuKey (juce::KeyPress::downKey);

    ASSERT_EQ (highlightedMenuItem(), "User / Drones");

    // Meanwhile another instance makes a folder that sorts before the target.
    ASSERT_TRUE (user().getChildFile ("Archive").createDirectory());

    guitest::pressMenuKey (juce::KeyPress::returnKey);
    afterMenu();

    EXPECT_EQ (presetbar::listing (user()), juce::StringArray ({ "Archive/", "Drones/", "Drones/Pad.preset", "Pads/" }));
    EXPECT_EQ (b.categoryCombo.getText(), "User / Drones");
    EXPECT_EQ (manager().getLoadedCategory(), "User / Drones");
}

TEST_F (PresetBarFolders, ANameRowOpenedOverAQuestionIsNotBoundToIt)
{
    writePreset ("User presets/Pads/Warm", { { "volume", -3.0f } });
    openEditor();
    auto& b = bar();
    ASSERT_TRUE (choose (b.categoryCombo, "User / Pads"));
    ASSERT_TRUE (choose (b.presetCombo, "Warm"));

    struct Question
    {
        const char* what;
        juce::Button& button;
    };
    const Question questions[] = { { "delete", b.deleteButton }, { "overwrite", b.saveButton } };

    for (const auto& question : questions)
    {
        SCOPED_TRACE (question.what);
        if (b.categoryCombo.getText() != "User / Pads")
        {
            ASSERT_TRUE (choose (b.categoryCombo, "User / Pads"));
        }

        click (question.button);
        ASSERT_TRUE (b.okButton.isVisible());

        // "New category..." opens its name row where the question was; the musician then looks at another
        // category before naming the new one.
        categoryMenu (1);
        ASSERT_EQ (b.promptLabel.getText(), "New category:");
        type (question.what);
        ASSERT_TRUE (choose (b.categoryCombo, "User presets"));
        ASSERT_TRUE (b.nameEditor.isVisible()) << "the name row stays open";
        EXPECT_EQ (b.nameEditor.getText(), question.what);

        click (b.okButton);
        EXPECT_EQ (b.categoryCombo.getText(), "User / " + juce::String (question.what));
        EXPECT_TRUE (user().getChildFile (question.what).isDirectory());
        EXPECT_TRUE (user().getChildFile ("Pads/Warm.preset").existsAsFile()) << "the question was not answered";
    }
}
} // namespace
