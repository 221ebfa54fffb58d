#include "ui/pages/PresetPanel.h"

#include "persistence/FXPresetManager.h"

namespace fxpresets
{
PresetPanel::PresetPanel (FXPresetManager& managerToUse)
    : fxpanels::PagePlaceholder ("PRESETS"), manager (managerToUse), categories (manager.getCategoryNames())
{
}

void PresetPanel::syncWithManager() {}

void PresetPanel::updatePresetName() {}

void PresetPanel::selectCategory (const juce::String& name)
{
    categories = manager.getCategoryNames();
    manager.setCurrentCategory (juce::jmax (0, categories.indexOf (name)));
}

juce::StringArray PresetPanel::categoryItemTexts() const { return categories; }
} // namespace fxpresets
