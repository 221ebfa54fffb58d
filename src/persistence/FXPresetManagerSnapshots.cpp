// The preset manager's undo, redo and A/B: whole preset states kept as text, taken only around preset-level
// changes (a load, Init, an undo, redo or A/B step), never for single parameter moves.

#include "persistence/FXPresetManager.h"

FXPresetManager::Snapshot FXPresetManager::createSnapshot() const
{
    // Held across all the reads below, so that the state, category, reference, edited mark and
    // name belong to the same moment.
    const juce::ScopedLock change (plugin.getPresetChangeLock());
    Snapshot snapshot;

    if (const auto xml = plugin.createPresetXml())
        snapshot.stateText = xml->toString();

    snapshot.category = getPresetCategory();

    if (const auto reference = plugin.copyLoadedPresetReference())
        snapshot.referenceText = reference->toString();

    snapshot.edited = plugin.isPresetEdited();
    const auto name = getPresetName();
    // An edited "Lead" is shown as "Lead*". An empty name gets no star and stays empty, which
    // pushSnapshot relies on to recognise a state without a name.
    snapshot.displayName = name.isNotEmpty() && snapshot.edited ? name + "*" : name;
    return snapshot;
}

void FXPresetManager::pushSnapshot (std::vector<Snapshot>& stack, Snapshot snapshot)
{
    // Only the newest entry is compared, so the same state may occur again deeper in the stack.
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

        // The search stops before the newest entry, and ending there means nothing matched, so the
        // oldest goes. With a limit of 3 and the stack edited, named and unedited, edited, new,
        // the second is dropped; were it edited too, the first would be.
        stack.erase (victim == stack.end() - 1 ? stack.begin() : victim);
    }
}

void FXPresetManager::applySnapshot (const Snapshot& snapshot)
{
    // The state, the category and the reference as one preset change.
    const juce::ScopedLock change (plugin.getPresetChangeLock());

    if (const auto xml = juce::parseXML (snapshot.stateText))
        plugin.applyPresetXml (*xml, PresetTarget::presetFromSnapshot);

    setLoadedCategory (snapshot.category);
    // An empty text means there was no reference when the snapshot was taken, and null restores
    // just that.
    plugin.setLoadedPresetReference (snapshot.referenceText.isNotEmpty() ? juce::parseXML (snapshot.referenceText)
                                                                         : nullptr);
}

bool FXPresetManager::undo()
{
    if (undoStack.empty())
        return false;

    const auto taken = std::move (undoStack.back());
    undoStack.pop_back();
    // The present state must be captured before applySnapshot overwrites it, or redo would lead
    // back to the undone state.
    pushSnapshot (redoStack, createSnapshot());
    applySnapshot (taken);
    return true;
}

bool FXPresetManager::redo()
{
    if (redoStack.empty())
        return false;

    const auto taken = std::move (redoStack.back());
    redoStack.pop_back();
    pushSnapshot (undoStack, createSnapshot());
    applySnapshot (taken);
    return true;
}

void FXPresetManager::switchAB()
{
    auto sounding = createSnapshot();

    // On the first switch there is no other side yet: the sound stays, and both sides start from
    // the same state.
    if (hasOther)
        applySnapshot (otherSide);

    // Stored only now, because applySnapshot still reads the old content of otherSide.
    otherSide = std::move (sounding);
    hasOther = true;
    isB = ! isB;
}

void FXPresetManager::copyToOtherSide()
{
    otherSide = createSnapshot();
    hasOther = true;
}

void FXPresetManager::pushUndoForPresetChange()
{
    pushSnapshot (undoStack, createSnapshot());
    // The redo steps led on from a state that is now being left, so they go even when the push
    // above was skipped as a duplicate.
    redoStack.clear();
}

void FXPresetManager::resetToInit()
{
    const auto* init = plugin.getInitReference();

    if (init == nullptr)
        return;

    const juce::ScopedLock change (plugin.getPresetChangeLock());
    // Captures the state for undo, so it must precede applyPresetXml.
    pushUndoForPresetChange();
    plugin.applyPresetXml (*init, PresetTarget::presetFromFile);
    setPresetName ({});
    {
        const juce::ScopedLock lock (fieldsLock);
        loadedCategory.clear();
    }

    plugin.storePresetSnapshot();
}
