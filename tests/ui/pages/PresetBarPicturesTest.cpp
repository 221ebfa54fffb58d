// Pictures of the preset bar in its states, written as PNG files under the build folder's snapshots/pages/ for
// a person to look at: browsing (a preset loaded and edited, a favourite, history and B lit; another category
// shown), the edit row with its name editor, a question, a message beside the editor, a message with CANCEL
// only, and A/B under the pointer. Each is the bar's stretch of the editor window, background included, at
// three times its size.

#include "ui/pages/PresetBarTestSupport.h"

namespace
{
using presetbar::PresetBarTest;

class PresetBarPictures : public PresetBarTest
{
protected:
    void save (const juce::String& name) { saveBarPicture (name); }

    /** Whether a label's text fits its width in its own font (the label may squeeze it to 70 %). */
    static bool fits (const juce::Label& label)
    {
        const auto border = label.getBorderSize();
        const auto room = (float) (label.getWidth() - border.getLeftAndRight());
        return label.getFont().getStringWidthFloat (label.getText()) * label.getMinimumHorizontalScale() <= room;
    }
};

TEST_F (PresetBarPictures, TheBarInItsStates)
{
    writePreset ("User presets/Warm Pad", { { "reverbDecay", 6.0f } });
    writePreset ("User presets/Bass", { { "reverbDecay", 3.0f } });
    writePreset ("Factory Keys/Bell", { { "reverbDecay", 12.0f } });
    ASSERT_TRUE (user().getChildFile ("Drones").createDirectory());
    openEditor();
    auto& b = bar();

    // Browsing: Warm Pad loaded after Bass, a favourite, edited, on side B.
    ASSERT_TRUE (choose (b.presetCombo, "Bass"));
    ASSERT_TRUE (choose (b.presetCombo, "Warm Pad"));
    click (b.favouriteAddButton);
    click (b.abButton);
    setValue ("reverbDecay", 8.0f);
    b.updatePresetName();
    ASSERT_EQ (b.presetCombo.getText(), "Warm Pad*");
    ASSERT_TRUE (b.abButton.isShowingB());
    save ("browsing");

    // Another category shown: the loaded preset stands as PRESET's placeholder; "-" and RENAME are off.
    ASSERT_TRUE (choose (b.categoryCombo, "Factory Keys"));
    ASSERT_EQ (b.presetCombo.getTextWhenNothingSelected(), "Warm Pad*");
    save ("browsing-other-category");
    ASSERT_TRUE (choose (b.categoryCombo, "User presets"));

    // The edit row with its name editor, a name being typed.
    click (b.newButton);
    type ("Night Choir");
    ASSERT_TRUE (b.nameEditor.isVisible());
    EXPECT_TRUE (fits (b.promptLabel));
    save ("edit-row");

    // A message beside the editor: a refused character, named so that it can be read there.
    type ("?");
    pressKey (juce::KeyPress::returnKey);
    ASSERT_EQ (b.promptLabel.getText(), "Not in a name: ?");
    EXPECT_TRUE (fits (b.promptLabel));
    save ("edit-row-message");
    click (b.cancelButton);

    // A question.
    ASSERT_TRUE (choose (b.presetCombo, "Warm Pad"));
    click (b.deleteButton);
    ASSERT_EQ (b.promptLabel.getText(), "Delete preset Warm Pad ?");
    EXPECT_TRUE (fits (b.promptLabel));
    save ("question");
    click (b.cancelButton);

    // A message with CANCEL only.
    writePreset ("User presets/Drones/Bass");
    b.selectCategory ("User / Drones");
    rightClick (b.categoryCombo);
    ASSERT_TRUE (chooseFromMenu (3));
    click (b.okButton);
    ASSERT_FALSE (b.okButton.isVisible());
    save ("failure");
    click (b.cancelButton);
}

TEST_F (PresetBarPictures, TheLitSideOfABUnderThePointerIsBrightenedAsTheLookBrightensText)
{
    openEditor();
    auto& b = bar();
    mouse->move (b.abButton, b.abButton.getLocalBounds().getCentre().toFloat());
    flush();
    ASSERT_TRUE (b.abButton.isOver());
    save ("ab-hovered");

    // Each channel c of the lit colour becomes 255 - (255 - c) / 1.2, the whole truncated: 0xff6ce7b6.
    const auto picture = editor->createComponentSnapshot (editor->getLocalArea (&b.abButton, b.abButton.getLocalBounds()), true, 3.0f);
    const juce::Colour lit (0xff6ce7b6), oneStepBrighter (0xff6de8b7);
    EXPECT_GT (guitest::countPixelsNear (picture, lit, 0), 10);
    EXPECT_EQ (guitest::countPixelsNear (picture, oneStepBrighter, 0), 0);
}
} // namespace
