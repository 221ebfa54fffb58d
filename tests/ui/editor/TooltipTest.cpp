// The editor's help texts as the musician meets them: the pointer rests on a control and its tooltip shows,
// drawn in the editor's palette and typeface, while the host's own global look stays as the host set it.

#include "ui/editor/EditorTestSupport.h"
#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"
#include "ui/pages/PageTestSupport.h"

#include <cmath>

namespace
{
using editortest::EditorTest;

class Tooltips : public EditorTest
{
};

/** The leftmost and rightmost columns holding pixels near a colour; {-1, -1} when none does. */
juce::Range<int> columnsNear (const juce::Image& image, juce::Colour colour, int tolerance)
{
    int first = -1, last = -1;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        if (guitest::countPixelsNear (image, colour, tolerance, { x, 0, 1, image.getHeight() }, 0xc0) > 0)
        {
            first = first < 0 ? x : first;
            last = x;
        }
    }

    return { first, last };
}

TEST_F (Tooltips, AHelpTextShowsInTheEditorsLookAndTheHostsLookStaysItsOwn)
{
    auto& hostLook = juce::LookAndFeel::getDefaultLookAndFeel();
    auto editor = openEditor();
    ASSERT_NE (editor->tooltipWindow, nullptr) << "help texts are on for a new user";
    guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());
    guitest::Mouse mouse (window);
    const pagetest::ParkedSystemPointer parked;

    // The pointer rests on "<<" of the preset bar.
    auto& target = editor->presetBar->previousButton;
    const juce::String text = "Previous preset";
    ASSERT_EQ (target.getTooltip(), text);
    mouse.move (target, target.getLocalBounds().getCentre().toFloat());
    auto& tip = *editor->tooltipWindow;
    ASSERT_TRUE (guitest::pumpUntil ([&] { return tip.isVisible() && tip.getWidth() > 0; }, 4000));

    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &hostLook) << "the host's global look is not replaced";
    EXPECT_EQ (dynamic_cast<FXLookAndFeel*> (&hostLook), nullptr);

    const auto picture = tip.createComponentSnapshot (tip.getLocalBounds(), true, 1.0f);
    guitest::savePicture (editor->createComponentSnapshot (tip.getBounds().expanded (40), true, 2.0f), "editor", "tooltip");

    // The popup menus' background and frame, the bright text of the palette.
    const int w = picture.getWidth(), h = picture.getHeight();
    EXPECT_GT (guitest::countPixelsNear (picture, fxcolours::bgTop.overlaidWith (fxcolours::accentLine), 12, { 0, 0, w, 1 }), w / 2)
        << "the frame";
    EXPECT_GT (guitest::countPixelsNear (picture, fxcolours::bgBottom, 10, { 1, h - 2, w - 2, 1 }), w / 2) << "the background";
    const auto ink = columnsNear (picture, fxcolours::textBright, 40);
    ASSERT_GE (ink.getStart(), 0) << "no text in the palette's bright text colour";

    // The text is set in the embedded typeface: its ink is as wide as the typeface makes the text, which the
    // framework's bold system font would not.
    const float ours = fxFont (12.5f, 1.0f).getStringWidthFloat (text);
    const float system = juce::Font (13.0f, juce::Font::bold).getStringWidthFloat (text);
    ASSERT_GT (std::abs (ours - system), 6.0f) << "the two fonts cannot be told apart by width";
    EXPECT_NEAR ((float) ink.getLength() + 1.0f, ours, 3.0f);
    EXPECT_TRUE (tip.getBounds().getRight() <= editor->getWidth() && tip.getBottom() <= editor->getHeight());
}

TEST_F (Tooltips, ALongHelpTextWrapsWithinTheCompactView)
{
    auto editor = openEditor();
    ASSERT_EQ (editor->getWidth(), MorvaneFXEditor::compactWidth);
    guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());
    guitest::Mouse mouse (window);
    const pagetest::ParkedSystemPointer parked;

    auto& target = editor->freezeButtons[0];
    ASSERT_GT (fxFont (12.5f, 1.0f).getStringWidthFloat (target.getTooltip()), 3.0f * (float) editor->getWidth());
    mouse.move (target, target.getLocalBounds().getCentre().toFloat());
    auto& tip = *editor->tooltipWindow;
    ASSERT_TRUE (guitest::pumpUntil ([&] { return tip.isVisible() && tip.getWidth() > 0; }, 4000));
    guitest::savePicture (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f), "editor", "tooltip-long");

    EXPECT_TRUE (editor->getLocalBounds().contains (tip.getBounds())) << tip.getBounds().toString() << ": cut off by the window";
    EXPECT_GE (tip.getHeight(), 4 * 12) << "wrapped onto several lines";

    // Every line inside the box, clear of its frame (a line laid out wider than the box runs out of it).
    const auto ink = columnsNear (tip.createComponentSnapshot (tip.getLocalBounds(), true, 1.0f), fxcolours::textBright, 40);
    ASSERT_GE (ink.getStart(), 0);
    EXPECT_GE (ink.getStart(), 2);
    EXPECT_LE (ink.getEnd(), tip.getWidth() - 3) << "the text runs out of its box";
}
} // namespace
