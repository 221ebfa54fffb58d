// The preset bar's history and compare: UNDO with its menu (which also redoes), A/B with its copy menu, and
// the PRESET menu that moves the shown preset to another user category or resets the sound to Init. The
// snapshots themselves live in the preset manager, so both sides and the history outlive the editor.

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
    if (stack.empty())
        return "-";

    return stack.back().displayName.isNotEmpty() ? stack.back().displayName : juce::String ("unsaved state");
}

constexpr int moveItemBase = 100;
} // namespace

void PresetPanel::updateUndoTooltip()
{
    const auto& undoStack = manager.getSnapshots().getUndoStack();
    const juce::String tip = undoStack.empty() ? juce::String ("Undo preset load (right-click: redo)")
                                               : "Back to " + topName (undoStack) + " (right-click: redo)";

    if (undoButton.getTooltip() != tip)
        undoButton.setTooltip (tip);

    undoButton.setNothingToUndo (undoStack.empty());
    abButton.setShowingB (manager.getSnapshots().isSideB());
}

void PresetPanel::undo()
{
    if (manager.getSnapshots().undo())
        refreshAll();
}

void PresetPanel::switchAB()
{
    manager.getSnapshots().switchAB();
    refreshAll();
}

//==============================================================================
juce::PopupMenu PresetPanel::buildUndoMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (1, "Undo: " + topName (manager.getSnapshots().getUndoStack()), ! manager.getSnapshots().getUndoStack().empty());
    menu.addItem (2, "Redo: " + topName (manager.getSnapshots().getRedoStack()), ! manager.getSnapshots().getRedoStack().empty());
    return menu;
}

void PresetPanel::showUndoMenu()
{
    showMenu (buildUndoMenu(), undoButton, [] (PresetPanel& bar, int result) { bar.undoMenuChosen (result); });
}

void PresetPanel::undoMenuChosen (int result)
{
    const bool stepped = (result == 1 && manager.getSnapshots().undo()) || (result == 2 && manager.getSnapshots().redo());

    if (stepped)
        refreshAll();
}

juce::PopupMenu PresetPanel::buildABMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (1, manager.getSnapshots().isSideB() ? "Copy B to A" : "Copy A to B");
    return menu;
}

void PresetPanel::showABMenu()
{
    showMenu (buildABMenu(), abButton, [] (PresetPanel& bar, int result) { bar.abMenuChosen (result); });
}

void PresetPanel::abMenuChosen (int result)
{
    if (result == 1)
        manager.getSnapshots().copyToOtherSide();
}

//==============================================================================
juce::StringArray PresetPanel::moveTargets() const
{
    juce::StringArray targets;
    const auto current = manager.getCurrentCategoryName();

    for (const auto& category : manager.getCategories())
        if (category.user && category.name != current)
            targets.add (category.name);

    return targets;
}

juce::PopupMenu PresetPanel::buildPresetMenu (const juce::StringArray& targets) const
{
    const auto shown = currentPresetName();
    const bool canMove = manager.isUserCategory (manager.getCurrentCategory()) && shown.trim().isNotEmpty()
        && manager.getPresetNames().contains (shown);

    juce::PopupMenu targetMenu;

    for (int i = 0; i < targets.size(); ++i)
        targetMenu.addItem (moveItemBase + i, targets[i]);

    juce::PopupMenu menu;
    menu.addSubMenu ("Move to", targetMenu, canMove && ! targets.isEmpty());
    menu.addSeparator();
    menu.addItem (1, "Reset to Init", manager.getPresetName().isNotEmpty() || processor.differsFromInitState());
    return menu;
}

void PresetPanel::showPresetMenu()
{
    // The preset and category on show and the targets offered are kept by name for the result: it moves
    // that preset, to the category the user picked, or none (the list on disk may change meanwhile).
    const auto targets = moveTargets();
    showMenu (buildPresetMenu (targets), presetCombo,
              [shown = currentPresetName(), category = manager.getCurrentCategoryName(), targets] (PresetPanel& bar, int result) {
                  bar.presetMenuChosen (result, shown, category, targets);
              });
}

void PresetPanel::presetMenuChosen (int result, const juce::String& shown, const juce::String& categoryWhenOpened,
                                    const juce::StringArray& targetsWhenOpened)
{
    if (result == 1)
    {
        if (processor.getInitReference() == nullptr)
            return;

        manager.resetToInit();
        refreshAll();
        return;
    }

    if (result < moveItemBase)
        return;

    // The preset is moved from the category it was shown in, or not at all.
    if (manager.getCurrentCategoryName() != categoryWhenOpened)
    {
        showFailure ("Could not move " + shown);
        return;
    }

    movePreset (shown, targetsWhenOpened[result - moveItemBase]);
}

void PresetPanel::movePreset (const juce::String& shown, const juce::String& targetName)
{
    // Both categories by name, in one listing of the disk.
    const auto categories = manager.getCategories();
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
    const auto source = possible ? categories.getReference (current).folder.getChildFile (fileName) : juce::File();

    if (! possible || ! source.existsAsFile()
        || ! platform::moveWithoutReplacing (source, categories.getReference (target).folder.getChildFile (fileName)))
    {
        showFailure ("Could not move " + shown);
        return;
    }

    const auto from = categories.getReference (current).name, to = categories.getReference (target).name;
    manager.moveFavourites (from, to, shown);

    // The loaded preset follows its file, and the bar follows it.
    if (manager.getPresetName() == shown && manager.getLoadedCategory() == from)
        manager.setLoadedCategory (to);

    if (manager.getCurrentCategoryName() == categoryCombo.getText())
        showPresets ({});
    else
        selectCategory (manager.getCurrentCategoryName());
}
} // namespace fxpresets
