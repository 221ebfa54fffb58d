#include "ui/pages/SettingsPage.h"

#include "processor/MorvaneFXProcessor.h"

namespace fxpanels
{
SettingsPage::SettingsPage (MorvaneFXProcessor& processorToUse)
    : PagePlaceholder ("SETTINGS"), processor (processorToUse)
{
    refreshPresetChange();
    refreshSessionControls();
    refreshMidiLearnButtons (true);
}

void SettingsPage::showDisplayFlags (bool, bool, bool) {}

void SettingsPage::showInputMode (int) {}

void SettingsPage::refreshPresetChange()
{
    cachedPresetChangeMode = processor.presetChangeMode.load (std::memory_order_relaxed);
    cachedSpillSeconds = processor.spillSeconds.load (std::memory_order_relaxed);
    cachedMorphSeconds = processor.morphSeconds.load (std::memory_order_relaxed);
}

void SettingsPage::refreshSessionControls()
{
    cachedSessionMode = processor.sessionMode.load (std::memory_order_relaxed);
    cachedOnStopMode = processor.onStopMode.load (std::memory_order_relaxed);
}

void SettingsPage::refreshMidiLearnButtons (bool)
{
    seenLearnCounter = processor.midiLearn.getChangeCounter();
}
} // namespace fxpanels
