#pragma once

#include "ui/pages/PresetBarActions.h"
#include "ui/pages/PresetBarControls.h"
#include "ui/pages/PresetBarHistory.h"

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
    a state restored by the host), the question is dropped rather than answered for something else. The edit
    row's actions are a PresetBarActions, undo, A/B and the PRESET menu a PresetBarHistory, both owned here.

    Message thread only. */
class PresetPanel : public juce::Component
{
public:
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

    /** Swaps the button row for the edit row (on) or back. */
    void setEditMode (bool on);

    /** The texts of the CATEGORY combo's items in order, headings left out. */
    juce::StringArray categoryItemTexts() const;

    /** Selects the CATEGORY item of that name; false (nothing changed) when the combo does not list it. */
    bool selectCategoryItem (const juce::String& name);

    bool isEditRowOpen() const { return okButton.isVisible() || cancelButton.isVisible(); }

    /** Follows the manager after an action or a step of the history changed the presets or the sound. */
    void refreshAll();

    /** Places the edit row's prompt beside the name editor, or across the row when the editor is hidden. */
    void placePromptLabel();

    /** Shows a menu at a control; `chosen` runs with the bar and the item picked, unless the menu was dismissed
        or the bar is gone by then. */
    void showMenu (juce::PopupMenu menu, juce::Component& at, std::function<void (PresetPanel&, int)> chosen);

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

    PresetBarActions actions { *this };
    PresetBarHistory history { *this };

private:
    void updateUserCategoryButtons();
    juce::Array<juce::TextButton*> barButtons();

    // Choices of the user in the combos and the bar's buttons.
    void categoryChosen();
    void presetChosen();
    void favouriteChosen();
    void addFavourite();
    void removeFavourite();
    void stepPreset (int direction);

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanel)
};
} // namespace fxpresets
