/*
 * Carries out the preset bar's undo, A/B and preset menus on the manager's snapshots and the
 * preset folders. Each menu is built from the state at that moment and shown through the bar,
 * whose callback passes the chosen ID to the matching "Chosen" method. Steps that load another
 * state end with a refresh of the whole bar. Moving a preset works by names looked up again on
 * disk, and a failure is reported in the bar's edit row.
 */
#include "ui/pages/PresetBarHistory.h"

#include "ui/pages/PresetPanel.h"

#include "persistence/FXPresetManager.h"
#include "platform/FileOperations.h"
#include "processor/MorvaneFXProcessor.h"

namespace fxpresets
{
namespace
{
/** How a menu names the newest entry of a stack: "-" when empty, "unsaved state" without a preset. */
juce::String topName (const std::vector<PresetSnapshots::Snapshot>& stack)
{
    // The newest entry is at the back, and back() may not be called on an empty stack.
    if (stack.empty())
        return "-";

    return stack.back().displayName.isNotEmpty() ? stack.back().displayName : juce::String ("unsaved state");
}

// IDs from here up are move targets, the ID less this base being the index in the list of targets:
// 102 picks targets[2]. The fixed entries of the same menu must stay below it.
constexpr int moveItemBase = 100;
} // namespace

// The bar's manager and processor must exist before this object is built, as the snapshots are
// fetched from the manager right here.
PresetBarHistory::PresetBarHistory (PresetPanel& barToUse)
    : bar (barToUse), manager (barToUse.manager), snapshots (barToUse.manager.getSnapshots()),
      processor (barToUse.processor)
{
}

// Brings both the UNDO and the A/B button in line with the snapshots. With an unnamed state on top
// of the stack the tooltip reads "Back to unsaved state (right-click: redo)".
void PresetBarHistory::updateUndoTooltip()
{
    const auto& undoStack = snapshots.getUndoStack();
    const juce::String tip = undoStack.empty() ? juce::String ("Undo preset load (right-click: redo)")
                                               : "Back to " + topName (undoStack) + " (right-click: redo)";

    if (bar.undoButton.getTooltip() != tip)
        bar.undoButton.setTooltip (tip);

    bar.undoButton.setNothingToUndo (undoStack.empty());
    bar.abButton.setShowingB (snapshots.isSideB());
}

void PresetBarHistory::undo()
{
    // An undo that reports no step leaves the bar as it is.
    if (snapshots.undo())
        bar.refreshAll();
}

void PresetBarHistory::switchAB()
{
    snapshots.switchAB();
    bar.refreshAll();
}

//==============================================================================
juce::PopupMenu PresetBarHistory::buildUndoMenu() const
{
    juce::PopupMenu menu;
    // An empty stack still gets its line, greyed out and reading "Undo: -". The IDs 1 and 2 are
    // the ones undoMenuChosen tests for.
    menu.addItem (1, "Undo: " + topName (snapshots.getUndoStack()), ! snapshots.getUndoStack().empty());
    menu.addItem (2, "Redo: " + topName (snapshots.getRedoStack()), ! snapshots.getRedoStack().empty());
    return menu;
}

void PresetBarHistory::showUndoMenu()
{
    // The callback captures nothing and reaches the history through the panel it is handed, so it
    // holds no pointer to this object while the menu is open.
    bar.showMenu (buildUndoMenu(), bar.undoButton, [] (PresetPanel& panel, int result) { panel.history.undoMenuChosen (result); });
}

void PresetBarHistory::undoMenuChosen (int result)
{
    // At most one of the two steps runs, and a dismissed menu (0) runs neither. Whether a step was
    // made is taken from the call itself, not from what the menu offered when it opened.
    const bool stepped = (result == 1 && snapshots.undo()) || (result == 2 && snapshots.redo());

    if (stepped)
        bar.refreshAll();
}

juce::PopupMenu PresetBarHistory::buildABMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (1, snapshots.isSideB() ? "Copy B to A" : "Copy A to B");
    return menu;
}

void PresetBarHistory::showABMenu()
{
    bar.showMenu (buildABMenu(), bar.abButton, [] (PresetPanel& panel, int result) { panel.history.abMenuChosen (result); });
}

void PresetBarHistory::abMenuChosen (int result)
{
    if (result == 1)
        snapshots.copyToOtherSide();
}

//==============================================================================
juce::StringArray PresetBarHistory::moveTargets() const
{
    juce::StringArray targets;
    const auto current = manager.getCurrentCategoryName();

    // The order matters: buildPresetMenu numbers its entries by position in this list, and
    // presetMenuChosen looks the choice up in the same list.
    for (const auto& category : manager.getCategories())
        if (category.user && category.name != current)
            targets.add (category.name);

    return targets;
}

juce::PopupMenu PresetBarHistory::buildPresetMenu (const juce::StringArray& targets) const
{
    const auto shown = bar.currentPresetName();
    // The name on show must also be one the manager lists, so a blank or unlisted name greys out
    // the submenu.
    const bool canMove = manager.isUserCategory (manager.getCurrentCategory()) && shown.trim().isNotEmpty()
        && manager.getPresetNames().contains (shown);

    juce::PopupMenu targetMenu;

    for (int i = 0; i < targets.size(); ++i)
        targetMenu.addItem (moveItemBase + i, targets[i]);

    juce::PopupMenu menu;
    menu.addSubMenu ("Move to", targetMenu, canMove && ! targets.isEmpty());
    menu.addSeparator();
    // Offered when a preset name is held, even if the sound equals the init state, so that the
    // name can be cleared as well.
    menu.addItem (1, "Reset to Init", manager.getPresetName().isNotEmpty() || processor.differsFromInitState());
    return menu;
}

void PresetBarHistory::showPresetMenu()
{
    // The preset and category on show and the targets offered are kept by name for the result: it moves
    // that preset, to the category the user picked, or none (the list on disk may change meanwhile).
    const auto targets = moveTargets();
    bar.showMenu (buildPresetMenu (targets), bar.presetCombo,
              [shown = bar.currentPresetName(), category = manager.getCurrentCategoryName(), targets] (PresetPanel& panel, int result) {
                  panel.history.presetMenuChosen (result, shown, category, targets);
              });
}

void PresetBarHistory::presetMenuChosen (int result, const juce::String& shown, const juce::String& categoryWhenOpened,
                                    const juce::StringArray& targetsWhenOpened)
{
    if (result == 1)
    {
        // With no init state to go back to, the choice does nothing.
        if (processor.getInitReference() == nullptr)
            return;

        manager.resetToInit();
        bar.refreshAll();
        return;
    }

    // Covers a dismissed menu, which gives 0.
    if (result < moveItemBase)
        return;

    // The preset is moved from the category it was shown in, or not at all.
    if (manager.getCurrentCategoryName() != categoryWhenOpened)
    {
        bar.actions.showFailure ("Could not move " + shown);
        return;
    }

    // An index outside the list yields an empty string, which movePreset finds no category for and
    // reports as a failure.
    movePreset (shown, targetsWhenOpened[result - moveItemBase]);
}

void PresetBarHistory::movePreset (const juce::String& shown, const juce::String& targetName)
{
    // Both categories by name, in one listing of the disk.
    const auto categories = manager.getCategories();
    // Gives -1 for an empty or unknown name. A category that has vanished since the menu opened
    // thus fails the range checks below.
    const auto indexOf = [&categories] (const juce::String& name) {
        for (int i = 0; i < categories.size(); ++i)
            if (name.isNotEmpty() && categories.getReference (i).name == name)
                return i;

        return -1;
    };
    const int current = indexOf (manager.getCurrentCategoryName());
    const int target = indexOf (targetName);

    // Only a preset the category lists moves, as one file, onto a name nothing has in the target.
    const bool possible = shown.isNotEmpty() && target != current
                       && juce::isPositiveAndBelow (current, categories.size())
                       && juce::isPositiveAndBelow (target, categories.size())
                       && categories.getReference (current).user && categories.getReference (target).user
                       && isUsableName (shown) && manager.getPresetNames().contains (shown);

    const auto fileName = presetFileName (shown);
    // The indices may be -1 here, so a folder is only read once the move is known to be possible.
    // The test below relies on the same order: its || stops before it touches the target folder.
    const auto source = possible ? categories.getReference (current).folder.getChildFile (fileName) : juce::File();

    if (! possible || ! source.existsAsFile()
        || ! platform::moveWithoutReplacing (source, categories.getReference (target).folder.getChildFile (fileName)))
    {
        bar.actions.showFailure ("Could not move " + shown);
        return;
    }

    // Reached only once the file has moved, so a failed move leaves the favourites and the loaded
    // category alone.
    const auto from = categories.getReference (current).name, to = categories.getReference (target).name;
    manager.moveFavourites (from, to, shown);

    // The loaded preset follows its file, and the bar follows it.
    if (manager.getPresetName() == shown && manager.getLoadedCategory() == from)
        manager.setLoadedCategory (to);

    // If the CATEGORY combo already shows the current category, only the preset list needs
    // renewing to drop the moved name. Otherwise the category is selected again by name.
    if (manager.getCurrentCategoryName() == bar.categoryCombo.getText())
        bar.showPresets ({});
    else
        bar.selectCategory (manager.getCurrentCategoryName());
}
} // namespace fxpresets
