#pragma once

#include "persistence/PresetTarget.h"

#include <juce_core/juce_core.h>

#include <vector>

class FXPresetManager;

/** The preset manager's undo, redo and A/B: whole preset states kept as text and parsed only when applied,
    taken only around preset-level changes (a load, Init, an undo, redo or A/B step), never for single
    parameter moves. The stacks and both A/B sides live in memory only, for as long as the manager: no state
    or file holds them. Message thread only. */
class PresetSnapshots
{
public:
    /** A whole preset state for undo, redo and A/B, kept as text and parsed only when applied. */
    struct Snapshot
    {
        juce::String stateText;     // the preset XML of the moment; empty when none could be made
        juce::String category;      // getPresetCategory at the time
        juce::String referenceText; // the loaded-preset reference at the time; empty when there was none
        juce::String displayName;   // the preset name, with "*" when edited; empty without a preset
        bool edited = false;
    };

    /** Most entries an undo or redo stack keeps after a push. */
    static constexpr int maxSnapshots = 20;

    /** Of the manager's plug-in; the manager tells the preset name and category of a snapshot taken and takes
        the category of one applied. Both must outlive the snapshots. */
    PresetSnapshots (PresetTarget& plugin, FXPresetManager& manager);

    /** The current state as a snapshot. */
    Snapshot createSnapshot() const;

    /** Pushes a snapshot unless it equals the top (same state and category); beyond maxSnapshots drops the
        oldest named, unedited entry below the newest, else the oldest. */
    static void pushSnapshot (std::vector<Snapshot>& stack, Snapshot snapshot);

    /** Applies a snapshot as an undo, redo or A/B step: its state (when it parses), its category and its
        loaded-preset reference. */
    void applySnapshot (const Snapshot& snapshot);

    /** Steps back to the newest undo entry; the state left goes onto the redo stack. False when empty. */
    bool undo();

    /** Steps forward to the newest redo entry; the state left goes onto the undo stack. False when empty. */
    bool redo();

    /** The A/B button: the side that is not sounding is applied and the sounding one kept in its place. The
        first press keeps the sound: B starts as a copy of A. */
    void switchAB();

    /** "Copy A to B" (or B to A): the state now sounding becomes the other side too. */
    void copyToOtherSide();

    /** Before a preset load or Init changes anything: the state left becomes an undo step, and what was undone
        can no longer be redone. */
    void pushUndoForPresetChange();

    const std::vector<Snapshot>& getUndoStack() const { return undoStack; }
    const std::vector<Snapshot>& getRedoStack() const { return redoStack; }
    bool hasOtherSide() const { return hasOther; }
    bool isSideB() const { return isB; }

private:
    PresetTarget& plugin;
    FXPresetManager& manager;

    std::vector<Snapshot> undoStack, redoStack;
    Snapshot otherSide;
    bool hasOther = false, isB = false;

    JUCE_DECLARE_NON_COPYABLE (PresetSnapshots)
};
