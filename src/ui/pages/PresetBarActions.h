#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FXPresetManager;
class MorvaneFXProcessor;

namespace fxpresets
{
class PresetPanel;

/** The preset bar's edit row at work: new, save, overwrite, rename and delete of presets, and new, rename and
    delete of the user's own categories, each opened by a button of the bar or the CATEGORY menu and run by OK.

    Every name typed becomes a file or folder name only after it has passed both the characters a file name
    here may not hold and the presets' own name rule (no "..", no leading "." or "~", no '/'); nothing is ever
    created, moved or deleted outside the presets root. Deleting removes only listed preset files and an empty
    folder, never anything recursively. A question (overwrite, delete, a rename) stays bound to the category,
    the preset name and the sound it was asked about, and is dropped when any of them changes meanwhile.

    Works on the bar's edit row (its prompt, name editor, OK and CANCEL) and lists. Message thread only. */
class PresetBarActions
{
public:
    /** What OK runs. */
    enum Action
    {
        newPreset = 0,
        deletePreset = 1,
        overwritePreset = 2,
        renamePreset = 3,
        newCategory = 4,
        renameCategory = 5,
        deleteCategory = 6,
        noAction = 7
    };

    /** The actions of a bar, which owns them. */
    explicit PresetBarActions (PresetPanel& bar);

    //==============================================================================
    // What opens the edit row: the bar's buttons and the CATEGORY menu.

    void askNewPreset();
    void askDeletePreset();
    void askSavePreset();
    void askRenamePreset();

    void showCategoryMenu();
    juce::PopupMenu buildCategoryMenu() const;
    void categoryMenuChosen (int result);

    //==============================================================================
    // The edit row.

    /** Opens the edit row with the name editor holding a text, a prompt, and the action OK will run. */
    void startNameEdit (const juce::String& text, const juce::String& prompt, Action action);

    /** Shows a message in the edit row's prompt; the row, its editor and its action stay as they are. */
    void showMessage (const juce::String& text);

    /** A message with CANCEL only: there is nothing OK could do about it. */
    void showFailure (const juce::String& text);

    /** Runs the pending action (OK). */
    void confirmEdit();

    /** The row has closed: its target and any question are forgotten. */
    void rowClosed();

    /** Closes the row when the question it holds was asked about something that has changed since. */
    void dropStaleQuestion();

    int pendingAction = noAction;
    juce::String editTarget;

private:
    /** What an open question was asked about; it holds while all of it is still as it was. */
    struct QuestionContext
    {
        bool bound = false;
        juce::String category, presetName;
        int presetGeneration = 0, presetLoads = 0;
    };

    void askQuestion (const juce::String& prompt, Action action);
    juce::String nameProblem (const juce::String& typedName) const;
    bool acceptsTypedCategoryName (const juce::String& typed);
    void confirmNewPreset (const juce::String& name);
    void confirmOverwrite();
    void confirmDeletePreset();
    void confirmRenamePreset (const juce::String& name);
    void confirmNewCategory (const juce::String& name);
    void confirmRenameCategory (const juce::String& name);
    void confirmDeleteCategory();

    // Questions bound to what they ask about.
    void bindQuestion();
    bool questionStillHolds() const;

    PresetPanel& bar;
    FXPresetManager& manager;
    MorvaneFXProcessor& processor;
    QuestionContext question;

    JUCE_DECLARE_NON_COPYABLE (PresetBarActions)
};
} // namespace fxpresets
