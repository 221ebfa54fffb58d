// The preset bar: its controls, layout and painting, its lists and how they follow the preset manager,
// favourites and stepping through a category. The edit row's actions are a PresetBarActions, undo, A/B and
// the PRESET menu a PresetBarHistory.

#include "ui/pages/PresetPanel.h"

#include "persistence/FXPresetManager.h"
#include "processor/MorvaneFXProcessor.h"
#include "ui/look/LookResources.h"
#include "ui/look/NameEditorStyle.h"
#include "ui/look/Palette.h"

namespace fxpresets
{
namespace
{
// Keeps three combos, a button row and an edit row in step with the preset manager. A choice or
// click runs a handler that first calls the manager, then refills or relabels the combos from what
// the manager now answers, so the order "manager first, display second" matters throughout. The
// code changes the combos without notification, so a refill never runs the handlers again. Item
// ids are list positions plus one, because JUCE reserves id 0 for "nothing selected". The edit row
// lies over the button row, and setEditMode swaps the two.
constexpr int captionHeight = 14, comboHeight = 22, columnGap = 6, rowGap = 3, rowHeight = 18, buttonGap = 2;
constexpr int okWidth = 36, cancelWidth = 52, promptGap = 4, maxEditorWidth = 130;

void removeGap (juce::Rectangle<int>& area, int gap) { area.removeFromLeft (gap); }

/** The same horizontal stretch as a column, in another row. */
juce::Rectangle<int> under (juce::Rectangle<int> column, juce::Rectangle<int> row)
{
    return { column.getX(), row.getY(), column.getWidth(), row.getHeight() };
}
} // namespace

const juce::String PresetPanel::illegalNameMessage { "Not in a name: \" # @ , ; : < > * ^ | ? \\ /" };
const juce::String PresetPanel::unusableNameMessage { "A name cannot start with . or ~ or hold .." };
const juce::String PresetPanel::categoryNotEmptyMessage { " holds other files - left as it is" };

// The actions and history members are declared after the controls, so the controls already exist
// when those two are built with this bar. The body fills the lists, connects the handlers, and
// only at the end takes the loaded preset's name from the manager.
PresetPanel::PresetPanel (FXPresetManager& managerToUse, MorvaneFXProcessor& processorToUse)
    : manager (managerToUse), processor (processorToUse)
{
    setName ("Preset bar");

    for (auto* combo : std::initializer_list<juce::ComboBox*> { &categoryCombo, &presetCombo, &favouritesCombo })
    {
        combo->getProperties().set ("fxSmall", true);
        combo->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    for (auto* button : std::initializer_list<juce::Button*> { &newButton, &deleteButton, &saveButton, &renameButton,
                                                               &previousButton, &nextButton, &favouriteAddButton,
                                                               &favouriteRemoveButton, &undoButton, &abButton,
                                                               &okButton, &cancelButton })
    {
        button->getProperties().set ("fxSmall", true);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    // JUCE would otherwise write its own "(no choices)" text into an empty combo; with both texts
    // empty, a bar without favourites shows a blank field.
    favouritesCombo.setTextWhenNothingSelected ({});
    favouritesCombo.setTextWhenNoChoicesAvailable ({});

    categoryCombo.setTooltip ("Right-click: new / rename / delete a category of your own");
    presetCombo.setTooltip ("Right-click: move the preset to another category of yours");
    newButton.setTooltip ("New preset (from a factory category: in User presets)");
    deleteButton.setTooltip ("Delete this preset");
    saveButton.setTooltip ("Save: overwrite this preset (a factory one: save a copy in User presets)");
    renameButton.setTooltip ("Rename this preset");
    previousButton.setTooltip ("Previous preset");
    nextButton.setTooltip ("Next preset");
    favouriteAddButton.setTooltip ("Add this preset to the favourites");
    favouriteRemoveButton.setTooltip ("Remove from the favourites");
    abButton.setTooltip ("A/B compare (right-click: copy)");

    promptLabel.getProperties().set ("fxOwnFont", true);
    promptLabel.setFont (fxFont (11.0f, 1.0f));
    promptLabel.setColour (juce::Label::textColourId, fxcolours::textBright);
    promptLabel.setJustificationType (juce::Justification::centredLeft);
    promptLabel.setMinimumHorizontalScale (0.7f);
    promptLabel.setBorderSize ({ 0, 4, 0, 2 });

    nameEditor.setFont (fxFont (12.0f, 1.0f));
    nameEditor.applyFontToAllText (fxFont (12.0f, 1.0f));
    styleNameEditor (nameEditor);
    nameEditor.setJustification (juce::Justification::centredLeft);

    categoryCombo.onRightClick = [this] { actions.showCategoryMenu(); };
    presetCombo.onRightClick = [this] { history.showPresetMenu(); };

    rebuildCategoryCombo();
    // Must come before updateUserCategoryButtons, which reads the combo's selected text. When the
    // manager's category is not listed, nothing is selected.
    selectCategoryItem (manager.getCurrentCategoryName());
    categoryCombo.onChange = [this] { categoryChosen(); };
    updateUserCategoryButtons();

    fillPresetCombo ({});
    presetCombo.setSelectedId (0, juce::dontSendNotification);
    presetCombo.onChange = [this] { presetChosen(); };

    favouritesCombo.onChange = [this] { favouriteChosen(); };

    favouriteAddButton.onClick = [this] { addFavourite(); };
    favouriteRemoveButton.onClick = [this] { removeFavourite(); };
    undoButton.onClick = [this] { history.undo(); };
    undoButton.onRightClick = [this] { history.showUndoMenu(); };
    abButton.onClick = [this] { history.switchAB(); };
    abButton.onRightClick = [this] { history.showABMenu(); };
    previousButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (+1); };

    newButton.onClick = [this] { actions.askNewPreset(); };
    deleteButton.onClick = [this] { actions.askDeletePreset(); };
    saveButton.onClick = [this] { actions.askSavePreset(); };
    renameButton.onClick = [this] { actions.askRenamePreset(); };

    addAndMakeVisible (categoryCombo);
    addAndMakeVisible (presetCombo);
    addAndMakeVisible (favouritesCombo);

    for (auto* button : barButtons())
        addAndMakeVisible (*button);

    // Added hidden. The visibility of these controls is itself the state of the edit row:
    // isEditRowOpen, paint and placePromptLabel read it, and no separate flag exists.
    addChildComponent (promptLabel);
    addChildComponent (nameEditor);
    addChildComponent (okButton);
    addChildComponent (cancelButton);

    okButton.onClick = [this] { actions.confirmEdit(); };
    cancelButton.onClick = [this] { setEditMode (false); };
    // As a button's own triggered click does, the key's click runs after the key has been handled.
    nameEditor.onReturnKey = [this] { okButton.triggerClick(); };
    nameEditor.onEscapeKey = [this] { cancelButton.triggerClick(); };

    // Fills the list without selecting an entry. If a preset of the current category is loaded,
    // updatePresetName then puts its name into PRESET and refreshes the favourites again, this
    // time with the selection.
    refreshFavourites (false);
    updatePresetName();
}

PresetPanel::~PresetPanel() = default;

// The buttons that the edit row replaces. The constructor adds exactly these to the bar and
// setEditMode hides and shows them, so a new button of the row belongs in this list.
juce::Array<juce::TextButton*> PresetPanel::barButtons()
{
    return { &newButton, &deleteButton, &saveButton, &renameButton, &previousButton, &nextButton,
             &favouriteAddButton, &favouriteRemoveButton, &undoButton, &abButton };
}

// The menu returns at once and its result arrives later, when the bar may have been deleted. The
// callback therefore holds only a weak reference, and `chosen` gets the bar as an argument so that
// it need not capture a pointer of its own.
void PresetPanel::showMenu (juce::PopupMenu menu, juce::Component& at, std::function<void (PresetPanel&, int)> chosen)
{
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&at),
                        [bar = juce::WeakReference<PresetPanel> (this), chosen = std::move (chosen)] (int result)
                        {
                            // Dismissed, or the editor closed meanwhile: nothing to do.
                            if (bar != nullptr && result != 0)
                                chosen (*bar, result);
                        });
}

//==============================================================================
void PresetPanel::resized()
{
    const int W = getWidth();
    // The 12 is two column gaps of 6. FAVOURITES takes what remains, including the remainder of
    // the division: at a width of 400 the first two columns are 388 / 3 = 129 wide, start at 0 and
    // 135, and the third runs from 270 with a width of 130.
    const int colW = juce::jmax (0, (W - 12) / 3);

    auto area = getLocalBounds();
    area.removeFromTop (captionHeight);
    auto comboRow = area.removeFromTop (comboHeight);
    const auto categoryColumn = comboRow.removeFromLeft (colW);
    removeGap (comboRow, columnGap);
    const auto presetColumn = comboRow.removeFromLeft (colW);
    removeGap (comboRow, columnGap);
    const auto favouritesColumn = comboRow;

    categoryCombo.setBounds (categoryColumn);
    presetCombo.setBounds (presetColumn);
    favouritesCombo.setBounds (favouritesColumn);

    area.removeFromTop (rowGap);
    const auto row = area.removeFromTop (rowHeight);
    // Kept for paint, which darkens this strip while the prompt is visible.
    editRowBounds = row;

    // The 6 is three button gaps of 2. With a column of 129 a button is 123 / 4 = 30 wide, and
    // SAVE, which takes the rest of the column, gets 129 - 64 = 65, about two buttons.
    const int btnW = juce::jmax (0, (colW - 6) / 4);

    auto left = under (categoryColumn, row);
    newButton.setBounds (left.removeFromLeft (btnW));
    removeGap (left, buttonGap);
    deleteButton.setBounds (left.removeFromLeft (btnW));
    removeGap (left, buttonGap);
    saveButton.setBounds (left);

    auto middle = under (presetColumn, row);
    // The arrows are cut from the right, NEXT first so that it ends up outermost. With a column of
    // 129 each is 28 wide and RENAME keeps 129 - 60 = 69.
    const int arrowW = juce::roundToInt (colW * 22.0 / 100.0);
    nextButton.setBounds (middle.removeFromRight (arrowW));
    middle.removeFromRight (buttonGap);
    previousButton.setBounds (middle.removeFromRight (arrowW));
    middle.removeFromRight (buttonGap);
    renameButton.setBounds (middle);

    auto right = under (favouritesColumn, row);
    favouriteAddButton.setBounds (right.removeFromLeft (btnW));
    removeGap (right, buttonGap);
    favouriteRemoveButton.setBounds (right.removeFromLeft (btnW));
    removeGap (right, buttonGap);
    undoButton.setBounds (right.removeFromLeft (btnW));
    removeGap (right, buttonGap);
    abButton.setBounds (right);

    // The edit row is cut from the right: CANCEL, OK, then the prompt area. At a width of 400 the
    // prompt area is 302 wide, and the name editor takes the right-hand 130 of it. In a narrow bar
    // the editor takes at most half, so that the prompt keeps some room.
    auto edit = editRowBounds;
    edit.removeFromLeft (2);
    edit.removeFromRight (2);
    cancelButton.setBounds (edit.removeFromRight (cancelWidth));
    edit.removeFromRight (buttonGap);
    okButton.setBounds (edit.removeFromRight (okWidth));
    edit.removeFromRight (promptGap);
    promptArea = edit;
    nameEditor.setBounds (promptArea.withTrimmedLeft (promptArea.getWidth() - juce::jmin (maxEditorWidth, promptArea.getWidth() / 2)));

    // Last, because the label's right edge is measured from the name editor's new position.
    placePromptLabel();
}

void PresetPanel::placePromptLabel()
{
    // The lower limit keeps the label's left edge in place, with a width of zero, when the area is
    // too narrow to hold the gap. The result depends on whether the editor is visible now, so it
    // has to be placed again whenever that changes.
    if (nameEditor.isVisible())
        promptLabel.setBounds (promptArea.withRight (juce::jmax (promptArea.getX(), nameEditor.getX() - promptGap)));
    else
        promptLabel.setBounds (promptArea);
}

void PresetPanel::paint (juce::Graphics& g)
{
    g.setColour (fxcolours::textDim);
    g.setFont (fxFont (10.0f, 1.1f));

    // The captions are the combos' component names, drawn in the strip that resized leaves free
    // above them.
    for (const auto* combo : std::initializer_list<const juce::ComboBox*> { &categoryCombo, &presetCombo, &favouritesCombo })
        g.drawText (combo->getName(), juce::Rectangle<int> (combo->getX(), 0, combo->getWidth(), juce::jmax (0, combo->getY() - 1)),
                    juce::Justification::centredBottom, false);

    if (promptLabel.isVisible())
    {
        // The cast selects the overload that takes alpha as 0 to 255: 0x73 is 115, about 45
        // percent. The band is painted by the bar itself, behind its child controls.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
        g.fillRoundedRectangle (editRowBounds.toFloat(), 5.0f);
    }
}

//==============================================================================
void PresetPanel::rebuildCategoryCombo()
{
    // Clearing also drops the selection, so each caller here selects a category again afterwards.
    // A heading is added wherever the tag differs from the one before, which gives one heading per
    // group only while the manager lists equal tags next to each other.
    categoryCombo.clear (juce::dontSendNotification);
    juce::String lastTag;
    const auto categories = manager.getCategories();

    for (int i = 0; i < categories.size(); ++i)
    {
        const auto& category = categories.getReference (i);

        if (category.tag != lastTag)
        {
            lastTag = category.tag;

            if (lastTag.isNotEmpty())
                categoryCombo.addSectionHeading (lastTag);
        }

        // The id keeps the position in the manager's list, so a skipped unnamed category leaves a
        // hole in the ids. CATEGORY is therefore looked up by name or item index, not by id.
        if (category.name.isNotEmpty())
            categoryCombo.addItem (category.name, i + 1);
    }
}

juce::StringArray PresetPanel::categoryItemTexts() const
{
    juce::StringArray texts;

    for (int i = 0; i < categoryCombo.getNumItems(); ++i)
        texts.add (categoryCombo.getItemText (i));

    return texts;
}

bool PresetPanel::selectCategoryItem (const juce::String& name)
{
    // The position among the texts can serve as item index because both leave the headings out. Of
    // two categories with the same name, the first is selected.
    const int item = categoryItemTexts().indexOf (name);

    if (item >= 0)
        categoryCombo.setSelectedItemIndex (item, juce::dontSendNotification);

    return item >= 0;
}

// The favourites come last, because their add button compares the name PRESET shows with the
// loaded one.
void PresetPanel::showPresets (const juce::String& selectName)
{
    fillPresetCombo (selectName);
    updatePresetName();
    refreshFavourites (true);
}

void PresetPanel::fillPresetCombo (const juce::String& selectName)
{
    const auto names = manager.getPresetNames();
    presetCombo.clear (juce::dontSendNotification);

    for (int i = 0; i < names.size(); ++i)
        presetCombo.addItem (names[i], i + 1);

    // A name at index 3 selects id 4; a name that is not listed gives -1, raised to 0, and so id
    // 1. This only changes the display: no preset is loaded.
    if (! names.isEmpty() && selectName.isNotEmpty())
        presetCombo.setSelectedId (juce::jmax (0, names.indexOf (selectName)) + 1, juce::dontSendNotification);
}

// The asterisk is removed only when the rest is the loaded preset's name: with "Warm" loaded,
// "Warm*" gives "Warm", while any other text is returned as it stands. The placeholder is not part
// of the combo's text, so a preset loaded from another category gives an empty string here.
juce::String PresetPanel::currentPresetName() const
{
    const auto text = presetCombo.getText();

    if (text.endsWith ("*") && text.dropLastCharacters (1) == manager.getPresetName())
        return text.dropLastCharacters (1);

    return text;
}

void PresetPanel::updateUserCategoryButtons()
{
    // By the name shown: the list on disk may have changed since the combo was filled.
    const auto shown = categoryCombo.getSelectedItemIndex() >= 0 ? categoryCombo.getText() : juce::String();
    const bool user = manager.isUserCategory (manager.getCategoryNames().indexOf (shown));

    deleteButton.setEnabled (user);
    renameButton.setEnabled (user);
}

void PresetPanel::updatePresetName()
{
    // The paths that change the category, the preset or the sound call this after the change, so
    // that an open question is compared with the new state.
    actions.dropStaleQuestion();
    history.updateUndoTooltip();

    const auto name = manager.getPresetName();
    const bool inCategory = manager.isLoadedCategoryCurrent();
    const auto shown = name.isEmpty() ? juce::String() : (processor.isPresetEdited() ? name + "*" : name);

    // The combo's text is used only for a preset of the category on show. For example, "Warm",
    // loaded and edited, reads "Warm*" as text in its own category; in another category the combo
    // has no text and "Warm*" is its placeholder.
    juce::String comboText, placeholder;

    if (inCategory)
        comboText = shown;
    else if (name.isEmpty())
        placeholder = processor.differsFromInitState() ? "Init*" : "Init";
    else
        placeholder = shown;

    if (placeholder != presetCombo.getTextWhenNothingSelected())
        presetCombo.setTextWhenNothingSelected (placeholder);

    // Calls that change nothing leave the combo alone and skip reading the favourites again. A
    // marked name matches no item, so the combo then has no selected item, and picking the same
    // preset again counts as a change and reloads it.
    if (presetCombo.getText() != comboText)
    {
        if (comboText.isNotEmpty())
            presetCombo.setText (comboText, juce::dontSendNotification);
        else
            presetCombo.setSelectedId (0, juce::dontSendNotification);

        refreshFavourites (true);
    }
}

void PresetPanel::syncWithManager()
{
    actions.dropStaleQuestion();
    const auto current = manager.getCurrentCategoryName();

    // The preset list is refilled only when the category differs. Presets added to or removed from
    // the same category need showPresets.
    if (current != categoryCombo.getText() && selectCategoryItem (current))
    {
        fillPresetCombo ({});
        updateUserCategoryButtons();
    }

    const auto name = manager.getPresetName();

    // An edited preset also gets here, since "Warm*" is not "Warm", and selecting its item removes
    // the mark. updatePresetName puts it back, which is why refreshAll calls it after this method.
    // A name the list does not hold leaves the combo as it is.
    if (name.isNotEmpty() && manager.isLoadedCategoryCurrent() && presetCombo.getText() != name)
    {
        for (int i = 0; i < presetCombo.getNumItems(); ++i)
        {
            if (presetCombo.getItemText (i) == name)
            {
                presetCombo.setSelectedItemIndex (i, juce::dontSendNotification);
                refreshFavourites (true);
                break;
            }
        }
    }
}

void PresetPanel::selectCategory (const juce::String& name)
{
    rebuildCategoryCombo();
    const auto listed = categoryItemTexts();
    // An index outside a StringArray gives an empty string, so with no category listed the name
    // passed on is empty.
    const auto shown = listed.contains (name) ? name : listed[0];
    selectCategoryItem (shown);
    // Before the refill, because the preset list and the favourite buttons are read for the
    // manager's current category.
    manager.setCurrentCategoryByName (shown);
    actions.dropStaleQuestion();

    fillPresetCombo ({});
    updatePresetName();
    updateUserCategoryButtons();
    refreshFavourites (true);
}

void PresetPanel::refreshAll()
{
    syncWithManager();
    updatePresetName();
    refreshFavourites (true);
}

//==============================================================================
void PresetPanel::refreshFavourites (bool selectCurrent)
{
    const auto favourites = manager.getFavourites();
    bool same = true;
    int items = 0;

    // Compares the named favourites with the combo in order. The counter stops at the first
    // difference, which is enough since a difference alone forces the rebuild. If the combo holds
    // A and B and only A is left, all texts match but 1 is not 2, and the list is rebuilt too.
    for (const auto& favourite : favourites)
        if (favourite.preset.isNotEmpty())
            same = same && favouritesCombo.getItemText (items++) == favourite.preset;

    if (! same || items != favouritesCombo.getNumItems())
    {
        favouritesCombo.clear (juce::dontSendNotification);

        // The id is the position in the manager's whole list, unnamed entries counted, so the
        // handlers can turn it back with id - 1.
        for (int j = 0; j < favourites.size(); ++j)
            if (favourites.getReference (j).preset.isNotEmpty())
                favouritesCombo.addItem (favourites.getReference (j).preset, j + 1);
    }

    const auto name = manager.getPresetName();
    // The loaded preset counts only while its category is the current one and still lists it.
    // Otherwise the index stays -1, which selects id 0, no favourite.
    const bool loadedListed = manager.isLoadedCategoryCurrent() && manager.getPresetNames().contains (name);
    const int favourite = loadedListed ? manager.indexOfFavourite ({ manager.getCurrentCategoryName(), name }) : -1;

    if (selectCurrent)
        favouritesCombo.setSelectedId (favourite + 1, juce::dontSendNotification);

    // Adding also requires that PRESET shows the loaded preset, edited or not. Removing is
    // possible for the loaded favourite or for a selected one, matching the two branches of
    // removeFavourite.
    favouriteAddButton.setEnabled (loadedListed && favourite < 0 && currentPresetName() == name);
    favouriteRemoveButton.setEnabled (favourite >= 0 || favouritesCombo.getSelectedItemIndex() >= 0);
    history.updateUndoTooltip();
}

void PresetPanel::addFavourite()
{
    const auto name = manager.getPresetName();
    const auto category = manager.getCurrentCategoryName();

    // Everything is checked again at the click, since the button's state dates from the last
    // refresh and the presets may have changed since.
    if (name.isNotEmpty() && currentPresetName() == name && manager.isLoadedCategoryCurrent()
        && manager.getPresetNames().contains (name) && category.isNotEmpty()
        && ! manager.containsFavourite (category, name))
        manager.addFavourite (category, name);

    refreshFavourites (true);
}

void PresetPanel::removeFavourite()
{
    const auto favourites = manager.getFavourites();
    // The selected favourite is removed first of all. With nothing selected the id is 0 and j is
    // -1, and the loaded preset is removed under the current category instead.
    const int j = favouritesCombo.getSelectedId() - 1;

    if (juce::isPositiveAndBelow (j, favourites.size()))
        manager.removeFavourite (favourites.getReference (j).category, favourites.getReference (j).preset);
    else
        manager.removeFavourite (manager.getCurrentCategoryName(), manager.getPresetName());

    refreshFavourites (true);
}

//==============================================================================
void PresetPanel::categoryChosen()
{
    // Choosing a category loads nothing: the sound stays, and a preset loaded from elsewhere is
    // shown as PRESET's placeholder.
    manager.setCurrentCategoryByName (categoryCombo.getText());
    actions.dropStaleQuestion();
    fillPresetCombo ({});
    updatePresetName();
    updateUserCategoryButtons();
    refreshFavourites (true);
}

void PresetPanel::presetChosen()
{
    manager.loadPreset (presetCombo.getText());
    actions.dropStaleQuestion();
    // Also updates UNDO's tooltip and the A/B side after the load.
    refreshFavourites (true);
}

void PresetPanel::favouriteChosen()
{
    // A copy of the list, so the entry stays valid when the manager's favourites change below.
    const auto favourites = manager.getFavourites();
    const int j = favouritesCombo.getSelectedId() - 1;

    if (! juce::isPositiveAndBelow (j, favourites.size()))
        return;

    const auto favourite = favourites[j];
    const int category = manager.getCategoryNames().indexOf (favourite.category);

    // The preset's name comes from the favourites file: it is checked before it becomes a file name.
    const bool found = category >= 0 && isUsableName (favourite.preset)
                    && manager.getCategoryFolder (category).getChildFile (presetFileName (favourite.preset)).existsAsFile();

    if (! found)
    {
        // A favourite whose category or file is gone, or whose name is unusable, is removed when
        // it is chosen, and the sound stays as it was.
        manager.removeFavourite (favourite.category, favourite.preset);
    }
    else
    {
        const auto previous = manager.getCurrentCategoryName();
        // loadPreset takes only a name, so the favourite's category has to be the current one
        // first. The combos are not touched until the load has succeeded.
        manager.setCurrentCategoryByName (favourite.category);

        if (manager.loadPreset (favourite.preset))
        {
            // (A category made on disk since the list was filled is listed first.)
            if (! selectCategoryItem (favourite.category))
            {
                rebuildCategoryCombo();
                selectCategoryItem (favourite.category);
            }

            fillPresetCombo (favourite.preset);
            updateUserCategoryButtons();
        }
        else
        {
            // Nothing was loaded: the bar goes on showing the category it showed.
            manager.setCurrentCategoryByName (previous);
        }
    }

    actions.dropStaleQuestion();
    // Selects the favourite of the preset that is loaded now, so after a failed load the one
    // picked does not stay selected.
    refreshFavourites (true);
}

void PresetPanel::stepPreset (int direction)
{
    const auto names = manager.getPresetNames();

    if (names.isEmpty())
        return;

    const bool inCategory = manager.isLoadedCategoryCurrent();
    const int loaded = inCategory ? names.indexOf (manager.getPresetName()) : -1;

    if (direction < 0)
    {
        // Here i is one past the preset to load. With A, B and C listed and B loaded, i is 1 and A
        // loads; from A, i becomes 3 and C loads. A preset from another category, or one no longer
        // listed, also leads to the last.
        const int i = inCategory && loaded > 0 ? loaded : names.size();
        manager.loadPreset (names[i - 1]);
    }
    else
    {
        // From C, i is 3, past the end, and wraps to A. A preset from another category starts at
        // the first; so does one no longer listed, as -1 + 1 is 0.
        const int i = inCategory ? loaded + 1 : 0;
        manager.loadPreset (names[i < names.size() ? i : 0]);
    }

    refreshAll();
}

//==============================================================================
void PresetPanel::setEditMode (bool on)
{
    for (auto* button : barButtons())
        button->setVisible (! on);

    promptLabel.setVisible (on);
    okButton.setVisible (on);
    cancelButton.setVisible (on);

    // Opening the row does not show the name editor: that is left to the caller, as a plain
    // question needs none. Closing empties and hides it before the actions are told.
    if (! on)
    {
        nameEditor.clear();
        nameEditor.setVisible (false);
        actions.rowClosed();
    }

    // After the editor's visibility is settled for closing. A caller that shows the editor after
    // opening the row has to place the label again.
    placePromptLabel();
    // The dark band behind the edit row is drawn by paint, so the bar itself must be redrawn when
    // the row opens or closes.
    repaint();
}
} // namespace fxpresets
