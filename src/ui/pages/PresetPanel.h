#pragma once

#include "ui/pages/PresetBarControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

class FXPresetManager;
class MorvaneFXProcessor;

namespace fxpresets
{
/** The preset bar at the top of the left column: CATEGORY, PRESET and FAVOURITES with a row of buttons
    under them (new, delete, save, rename, previous, next, favourite add and remove, UNDO, A/B), and the edit
    row (a prompt, a name editor, OK and CANCEL) that takes the buttons' place while a name is typed or an
    action waits for its confirmation.

    The bar keeps no preset data of its own: each list is read from the processor's preset manager when it is
    rebuilt, and each action is a call into the manager or a plain file operation on the folders it returns.
    Names typed or read from a favourite pass the manager's name rule before they come near a path. A
    question (overwrite, delete, a rename) stays bound to the category, the preset name and the sound it was
    asked about: when any of them changes meanwhile (another category chosen, a preset loaded from anywhere,
    a state restored by the host), the question is dropped rather than answered for something else.

    Message thread only. */
class PresetPanel : public juce::Component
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

    /** The bar of a processor's preset manager (the processor tells whether the sound was edited). */
    PresetPanel (FXPresetManager& manager, MorvaneFXProcessor& processor);
    ~PresetPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    // Lists and display.

    /** Follows the manager's current category and loaded preset (after a load made elsewhere). */
    void syncWithManager();

    /** Shows the loaded preset's name with its edited mark ("Init" or "Init*" when none is loaded). */
    void updatePresetName();

    /** Rebuilds the category list and shows the named category (the first one when it is not listed). */
    void selectCategory (const juce::String& name);

    /** Refills CATEGORY from the manager: the USER heading and its categories, then FACTORY and its. */
    void rebuildCategoryCombo();

    /** Refills PRESET with the current category's presets and selects one by name (the first when the name is
        not listed, none when it is empty). */
    void fillPresetCombo (const juce::String& selectName);
    void showPresets (const juce::String& selectName); // the list, the shown name and the favourites anew

    /** Refills FAVOURITES when the favourites changed, and sets the favourite buttons. */
    void refreshFavourites (bool selectCurrent);

    /** The preset PRESET shows, without the edited mark of the loaded preset. */
    juce::String currentPresetName() const;

    /** UNDO's tooltip and dimming, and the lit side of A/B. */
    void updateUndoTooltip();

    /** Swaps the button row for the edit row (on) or back. */
    void setEditMode (bool on);

    /** The texts of the CATEGORY combo's items in order, headings left out. */
    juce::StringArray categoryItemTexts() const;

    /** Selects the CATEGORY item of that name; false (nothing changed) when the combo does not list it. */
    bool selectCategoryItem (const juce::String& name);

    //==============================================================================
    // The edit row.

    /** Opens the edit row with the name editor holding a text, a prompt, and the action OK will run. */
    void startNameEdit (const juce::String& text, const juce::String& prompt, Action action);

    /** Shows a message in the edit row's prompt; the row, its editor and its action stay as they are. */
    void showMessage (const juce::String& text);

    /** Runs the pending action (OK). */
    void confirmEdit();

    bool isEditRowOpen() const { return okButton.isVisible() || cancelButton.isVisible(); }

    //==============================================================================
    // Menus (asynchronous, at their control).

    void showCategoryMenu();
    void showPresetMenu();
    void showUndoMenu();
    void showABMenu();

    /** What those menus hold at this moment. */
    juce::PopupMenu buildCategoryMenu() const;
    juce::PopupMenu buildPresetMenu() const { return buildPresetMenu (moveTargets()); }
    juce::PopupMenu buildUndoMenu() const;
    juce::PopupMenu buildABMenu() const;

    /** The results of those menus, as a choice in them runs them. */
    void categoryMenuChosen (int result);
    void presetMenuChosen (int result, const juce::String& shownWhenOpened, const juce::String& categoryWhenOpened,
                           const juce::StringArray& targetsWhenOpened);
    void undoMenuChosen (int result);
    void abMenuChosen (int result);

    //==============================================================================
    // The texts the bar shows.

    static const juce::String illegalNameMessage;    // a character that cannot be in a file name
    static const juce::String unusableNameMessage;   // a name the presets' name rule refuses otherwise
    static const juce::String categoryNotEmptyMessage;

    //==============================================================================
    FXPresetManager& manager;
    MorvaneFXProcessor& processor;

    Combo categoryCombo { "CATEGORY" };
    Combo presetCombo { "PRESET" };
    Combo favouritesCombo { "FAVOURITES" };
    juce::TextButton newButton { "+" };
    juce::TextButton deleteButton { "-" };
    juce::TextButton saveButton { "SAVE" };
    juce::TextButton renameButton { "RENAME" };
    ArrowButton previousButton { -1 };
    ArrowButton nextButton { +1 };
    juce::TextButton favouriteAddButton { "+" };
    juce::TextButton favouriteRemoveButton { "-" };
    UndoButton undoButton;
    ABButton abButton;
    juce::TextButton okButton { "OK" };
    juce::TextButton cancelButton { "CANCEL" };
    juce::Label promptLabel;
    juce::TextEditor nameEditor { "Preset Name" };

    juce::Rectangle<int> editRowBounds, promptArea;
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

    void refreshAll();
    void updateUserCategoryButtons();
    void placePromptLabel();
    juce::Array<juce::TextButton*> barButtons();
    void showMenu (juce::PopupMenu menu, juce::Component& at, std::function<void (PresetPanel&, int)> chosen);

    // Choices of the user in the combos and the bar's buttons.
    void categoryChosen();
    void presetChosen();
    void favouriteChosen();
    void addFavourite();
    void removeFavourite();
    void stepPreset (int direction);
    void switchAB();
    void undo();

    // The edit row: openers and what OK runs.
    void askNewPreset();
    void askDeletePreset();
    void askSavePreset();
    void askRenamePreset();
    void askQuestion (const juce::String& prompt, Action action);
    void showFailure (const juce::String& text);
    juce::String nameProblem (const juce::String& typedName) const;
    bool acceptsTypedCategoryName (const juce::String& typed);
    void confirmNewPreset (const juce::String& name);
    void confirmOverwrite();
    void confirmDeletePreset();
    void confirmRenamePreset (const juce::String& name);
    void confirmNewCategory (const juce::String& name);
    void confirmRenameCategory (const juce::String& name);
    void confirmDeleteCategory();
    juce::StringArray moveTargets() const; // the user's other categories, by name
    juce::PopupMenu buildPresetMenu (const juce::StringArray& targets) const;
    void movePreset (const juce::String& shown, const juce::String& targetName);

    // Questions bound to what they ask about.
    void bindQuestion();
    bool questionStillHolds() const;
    void dropStaleQuestion();

    QuestionContext question;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanel)
};
} // namespace fxpresets
