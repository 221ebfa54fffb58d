#include "ui/pages/PresetPanel.h"

namespace fxpresets
{
PresetPanel::PresetPanel (MorvaneFXProcessor&)
    : fxpanels::PagePlaceholder ("PRESETS")
{
}

void PresetPanel::syncWithManager() {}

void PresetPanel::updatePresetName() {}

void PresetPanel::selectCategory (const juce::String&) {}

juce::StringArray PresetPanel::categoryItemTexts() const { return {}; }
} // namespace fxpresets
