/*
 * Moves whole preset states between the plug-in and three stores: the undo stack, the redo stack
 * and the A/B side not sounding. Each step captures the current state before applying another,
 * because applying overwrites it. A/B switching leaves both stacks alone.
 */
#include "persistence/PresetSnapshots.h"

#include "persistence/FXPresetManager.h"

#include <algorithm>

PresetSnapshots::PresetSnapshots (PresetTarget& pluginToUse, FXPresetManager& managerToUse)
    : plugin (pluginToUse), manager (managerToUse)
{
}

PresetSnapshots::Snapshot PresetSnapshots::createSnapshot() const
{
    // Held over all the reads, so that state text, category, reference and edited mark describe
    // one moment.
    const juce::ScopedLock change (plugin.getPresetChangeLock());
    Snapshot snapshot;

    if (const auto xml = plugin.createPresetXml())
        snapshot.stateText = xml->toString();

    snapshot.category = manager.getPresetCategory();

    if (const auto reference = plugin.copyLoadedPresetReference())
        snapshot.referenceText = reference->toString();

    snapshot.edited = plugin.isPresetEdited();
    const auto name = manager.getPresetName();
    snapshot.displayName = name.isNotEmpty() && snapshot.edited ? name + "*" : name;
    return snapshot;
}

void PresetSnapshots::pushSnapshot (std::vector<Snapshot>& stack, Snapshot snapshot)
{
    // Only the top is compared, so the states A, B, A keep three entries; a differing edited mark
    // or reference alone adds none.
    if (! stack.empty() && stack.back().stateText == snapshot.stateText && stack.back().category == snapshot.category)
        return;

    stack.push_back (std::move (snapshot));

    while ((int) stack.size() > maxSnapshots)
    {
        // A named, unedited state can be loaded again from its file: it goes first. The newest always stays.
        auto victim = std::find_if (stack.begin(), stack.end() - 1, [] (const Snapshot& s)
        {
            return ! s.edited && s.displayName.isNotEmpty();
        });

        // With 21 entries the search covers indices 0 to 19; a result at 20 means none matched, so
        // index 0 goes.
        stack.erase (victim == stack.end() - 1 ? stack.begin() : victim);
    }
}

void PresetSnapshots::applySnapshot (const Snapshot& snapshot)
{
    // The state, the category and the reference as one preset change.
    const juce::ScopedLock change (plugin.getPresetChangeLock());

    if (const auto xml = juce::parseXML (snapshot.stateText))
        plugin.applyPresetXml (*xml, PresetTarget::presetFromSnapshot);

    manager.setLoadedCategory (snapshot.category);
    // Empty text becomes null, which is also what copyLoadedPresetReference gives without a
    // reference.
    plugin.setLoadedPresetReference (snapshot.referenceText.isNotEmpty() ? juce::parseXML (snapshot.referenceText)
                                                                         : nullptr);
}

bool PresetSnapshots::undo()
{
    if (undoStack.empty())
        return false;

    const auto taken = std::move (undoStack.back());
    undoStack.pop_back();
    // Must precede applySnapshot, or redo would receive the state just restored.
    pushSnapshot (redoStack, createSnapshot());
    applySnapshot (taken);
    return true;
}

bool PresetSnapshots::redo()
{
    if (redoStack.empty())
        return false;

    const auto taken = std::move (redoStack.back());
    redoStack.pop_back();
    // The redo stack is not cleared here, so several redos can follow one another.
    pushSnapshot (undoStack, createSnapshot());
    applySnapshot (taken);
    return true;
}

void PresetSnapshots::switchAB()
{
    auto sounding = createSnapshot();

    // On the first press nothing is applied: the sound stays and only the side changes.
    if (hasOther)
        applySnapshot (otherSide);

    otherSide = std::move (sounding);
    hasOther = true;
    isB = ! isB;
}

void PresetSnapshots::copyToOtherSide()
{
    // isB stays as it is, since the sounding side does not change.
    otherSide = createSnapshot();
    hasOther = true;
}

void PresetSnapshots::pushUndoForPresetChange()
{
    pushSnapshot (undoStack, createSnapshot());
    // Cleared even when the push was skipped as a duplicate.
    redoStack.clear();
}
