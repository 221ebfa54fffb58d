#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The header's view switch: a narrow-panel icon while the editor is compact, a wide window with its left
    column while it is full. Its toggle state is the editor's compact flag. */
class CompactButton : public juce::ToggleButton
{
public:
    CompactButton();
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompactButton)
};

namespace fxfreezes
{
/** The header's snowflake button that opens the saved-freeze library. */
class LibraryButton : public juce::TextButton
{
public:
    LibraryButton();
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryButton)
};
} // namespace fxfreezes

/** The colour of a header icon: on-text under the pointer, else off-text, at half alpha when disabled. */
juce::Colour headerIconColour (const juce::Button&, bool highlighted);
