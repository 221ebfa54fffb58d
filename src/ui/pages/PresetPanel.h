#pragma once

#include "ui/pages/PagePlaceholder.h"

class FXPresetManager;

namespace fxpresets
{
/** The preset bar at the top of the left column: CATEGORY, PRESET and FAVOURITES with their buttons. */
class PresetPanel : public fxpanels::PagePlaceholder
{
public:
    explicit PresetPanel (FXPresetManager& manager);

    /** Follows the preset manager's current category and loaded preset (after a load from elsewhere). */
    void syncWithManager();

    /** Shows the loaded preset's name with its edited mark. */
    void updatePresetName();

    /** Rebuilds the category list and shows the named category. */
    void selectCategory (const juce::String& name);

    /** The texts of the CATEGORY combo's items in order, headings and separators left out. */
    juce::StringArray categoryItemTexts() const;

private:
    FXPresetManager& manager;
    juce::StringArray categories; // the category list as last rebuilt

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanel)
};
} // namespace fxpresets
