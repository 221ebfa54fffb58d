#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FXPresetManager;
class MorvaneFXProcessor;
class PresetSnapshots;

namespace fxpresets
{
class PresetPanel;

/** The preset bar's history and compare: UNDO with its menu (which also redoes), A/B with its copy menu, and
    the PRESET menu that moves the shown preset to another user category or resets the sound to Init. The
    snapshots themselves live in the preset manager, so both sides and the history outlive the editor; after
    each step the bar follows the manager again. Message thread only. */
class PresetBarHistory
{
public:
    /** The history of a bar, which owns it. */
    explicit PresetBarHistory (PresetPanel& bar);

    /** UNDO's tooltip and dimming, and the lit side of A/B. */
    void updateUndoTooltip();

    /** A click on UNDO: one step back. */
    void undo();

    /** A click on A/B: the other side sounds. */
    void switchAB();

    //==============================================================================
    // Menus (asynchronous, at their control).

    void showUndoMenu();
    void showABMenu();
    void showPresetMenu();

    /** What those menus hold at this moment. */
    juce::PopupMenu buildUndoMenu() const;
    juce::PopupMenu buildABMenu() const;
    juce::PopupMenu buildPresetMenu() const { return buildPresetMenu (moveTargets()); }

    /** The results of those menus, as a choice in them runs them. */
    void undoMenuChosen (int result);
    void abMenuChosen (int result);
    void presetMenuChosen (int result, const juce::String& shownWhenOpened, const juce::String& categoryWhenOpened,
                           const juce::StringArray& targetsWhenOpened);

private:
    juce::StringArray moveTargets() const; // the user's other categories, by name
    juce::PopupMenu buildPresetMenu (const juce::StringArray& targets) const;
    void movePreset (const juce::String& shown, const juce::String& targetName);

    PresetPanel& bar;
    FXPresetManager& manager;
    PresetSnapshots& snapshots; // the manager's
    MorvaneFXProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (PresetBarHistory)
};
} // namespace fxpresets
