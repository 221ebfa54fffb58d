/*
 * Runs the preset bar's questions about presets and categories, from the button to the change on
 * disk. An ask method opens the row with a question or a name editor and stores in pendingAction
 * what OK will do; confirmEdit() then calls the matching confirm method. editTarget holds the
 * preset being asked about, and bindQuestion() records the circumstances, so that an answer given
 * after they changed is dropped. Files are touched only in the confirm methods, and a failure
 * there leaves a message in the row.
 */
#include "ui/pages/PresetBarActions.h"

#include "ui/pages/PresetPanel.h"

#include "persistence/FXPresetManager.h"
#include "platform/FileOperations.h"
#include "processor/MorvaneFXProcessor.h"

namespace fxpresets
{
namespace
{
const juce::String someInUserMessage { "Some are in User presets already - rename them first" };
const juce::String tooLongMessage { "That name is too long" };
const juce::String illegalCharacters { "\"#@,;:<>*^|?\\/" }; // those the file names here may not hold

/** Whether a folder holds nothing but the preset files of these names: no other file, no folder, nothing
    hidden (links are not followed to decide). */
bool holdsOnlyPresets (const juce::File& folder, const juce::StringArray& names)
{
    // The listing does not descend into folders, but it includes hidden files, so one of those
    // makes the answer false too. An empty folder passes.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto fileName = entry.getFile().getFileName();
        const auto suffix = "." + presetExtension;

        // The extension is tested before it is cut off; what remains must be in the list with the
        // same upper and lower case.
        if (entry.isDirectory() || ! fileName.endsWith (suffix) || ! names.contains (fileName.dropLastCharacters (suffix.length())))
            return false;
    }

    return true;
}
} // namespace

PresetBarActions::PresetBarActions (PresetPanel& barToUse)
    : bar (barToUse), manager (barToUse.manager), processor (barToUse.processor)
{
}

//==============================================================================
juce::String PresetBarActions::nameProblem (const juce::String& name) const
{
    // Checked first, because createLegalFileName() removes these characters as well: once they are
    // ruled out, a difference below comes from the length. The byte limit is separate, since an
    // accented letter takes more than one byte in UTF-8.
    if (name.containsAnyOf (illegalCharacters))
        return PresetPanel::illegalNameMessage;

    // (What a file name may hold beyond that: 128 characters.)
    if (name != juce::File::createLegalFileName (name) || (int) name.getNumBytesAsUTF8() > maxNameBytes)
        return tooLongMessage;

    if (! isUsableName (name))
        return PresetPanel::unusableNameMessage;

    return {};
}

// Clears editTarget and the bound question, so a caller that needs them must set them after this
// call, as askRenamePreset() does.
void PresetBarActions::startNameEdit (const juce::String& text, const juce::String& prompt, Action action)
{
    // The name row takes the place of any question still open, and of what that question was about.
    question = {};
    editTarget.clear();
    bar.nameEditor.setText (text, false);
    bar.promptLabel.setText (prompt, juce::dontSendNotification);
    bar.setEditMode (true);
    bar.nameEditor.setVisible (true);
    bar.placePromptLabel();
    // Only a visible component can take the keyboard focus, so this comes after setVisible().
    bar.nameEditor.grabKeyboardFocus();
    bar.nameEditor.selectAll();
    pendingAction = action;
}

void PresetBarActions::showMessage (const juce::String& text)
{
    // Beside the name editor the whole list of refused characters does not fit: the message then names
    // those the user typed, so that the one to take out can be read.
    const auto border = bar.promptLabel.getBorderSize().getLeftAndRight();
    // The label may squeeze its text down to its minimum scale, so the width at that scale decides
    // whether the message fits.
    const bool fits = bar.promptLabel.getFont().getStringWidthFloat (text) * bar.promptLabel.getMinimumHorizontalScale()
        <= (float) (bar.promptLabel.getWidth() - border);
    juce::String typedCharacters;

    // Collected in the order of the list, not as typed: "a/b?c" gives "? /".
    for (auto c : illegalCharacters)
        if (bar.nameEditor.getText().containsChar (c))
            typedCharacters << (typedCharacters.isEmpty() ? "" : " ") << juce::String::charToString (c);

    const bool nameTheTyped = text == PresetPanel::illegalNameMessage && ! fits && typedCharacters.isNotEmpty();
    bar.promptLabel.setText (nameTheTyped ? "Not in a name: " + typedCharacters : text, juce::dontSendNotification);
    bar.promptLabel.setVisible (true);
    bar.repaint();
}

// Leaves editTarget alone, so callers may set it before or after. The question is bound last, to
// the state the user sees while reading it.
void PresetBarActions::askQuestion (const juce::String& prompt, Action action)
{
    bar.nameEditor.setVisible (false);
    bar.promptLabel.setText (prompt, juce::dontSendNotification);
    bar.setEditMode (true);
    pendingAction = action;
    bindQuestion();
}

void PresetBarActions::showFailure (const juce::String& text)
{
    // A message with CANCEL only: there is nothing OK could do about it.
    bar.nameEditor.setVisible (false);
    bar.promptLabel.setText (text, juce::dontSendNotification);
    bar.setEditMode (true);
    bar.okButton.setVisible (false);
    // With no action pending, a confirmEdit() that still arrives merely closes the row.
    pendingAction = noAction;
    question = {};
}

//==============================================================================
void PresetBarActions::askNewPreset()
{
    // New presets are saved to a user category, so the bar moves to one before the name is typed.
    if (! manager.isUserCategory (manager.getCurrentCategory()))
        bar.selectCategory (userCategoryName);

    startNameEdit ({}, "New preset name:", newPreset);
}

void PresetBarActions::askDeletePreset()
{
    const auto shown = bar.currentPresetName();

    if (shown.trim().isEmpty())
        return;

    if (! isUsableName (shown))
    {
        showFailure (PresetPanel::unusableNameMessage);
        return;
    }

    // The answer acts on this name and not on whatever the bar shows by then.
    editTarget = shown;
    askQuestion ("Delete preset " + shown + " ?", deletePreset);
}

void PresetBarActions::askSavePreset()
{
    // The switch must come before the question is bound; otherwise the snapshot would hold the old
    // category and the user's OK would be dropped as out of date.
    if (! manager.isUserCategory (manager.getCurrentCategory()))
        bar.selectCategory (userCategoryName);

    const auto shown = bar.currentPresetName();

    if (shown.trim().isEmpty())
    {
        // With no preset shown there is nothing to overwrite, so saving turns into naming a new
        // preset, with the manager's name filled in.
        startNameEdit (manager.getPresetName(), "Save as:", newPreset);
        return;
    }

    // The loaded name may come from a host's state: it is checked like a typed one.
    if (const auto problem = nameProblem (shown); problem.isNotEmpty())
    {
        showFailure (problem);
        return;
    }

    editTarget = shown;
    askQuestion ("Overwrite preset " + shown + " ?", overwritePreset);
}

void PresetBarActions::askRenamePreset()
{
    const auto shown = bar.currentPresetName();

    // Only a preset that the category lists can be renamed; a name that is merely shown has no
    // entry to rename.
    if (shown.trim().isEmpty() || ! manager.getPresetNames().contains (shown))
        return;

    startNameEdit (shown, "Rename to:", renamePreset);
    editTarget = shown;
    bindQuestion();
}

juce::PopupMenu PresetBarActions::buildCategoryMenu() const
{
    const auto categories = manager.getCategories();
    const int current = manager.getCurrentCategory();
    // The index is checked before use because the current category may not be in the list.
    // Renaming and deleting are offered for sub-folders only.
    const bool subFolder = juce::isPositiveAndBelow (current, categories.size()) && categories.getReference (current).subFolder;

    juce::PopupMenu menu;
    menu.addItem (1, "New category...");
    menu.addItem (2, "Rename category...", subFolder);
    menu.addItem (3, "Delete category...", subFolder);
    return menu;
}

void PresetBarActions::showCategoryMenu()
{
    // The callback captures nothing and reaches this object through the panel it is handed.
    bar.showMenu (buildCategoryMenu(), bar.categoryCombo, [] (PresetPanel& panel, int result) { panel.actions.categoryMenuChosen (result); });
}

void PresetBarActions::categoryMenuChosen (int result)
{
    // A dismissed menu gives 0, which matches none of the branches.
    const auto name = manager.getCurrentCategoryName();

    if (result == 1)
    {
        startNameEdit ({}, "New category:", newCategory);
    }
    else if (result == 2)
    {
        // The editor shows the name without its prefix, because confirmRenameCategory() puts the
        // prefix back. A name without one starts with an empty editor.
        startNameEdit (name.contains (userSubcategoryPrefix) ? name.fromFirstOccurrenceOf (userSubcategoryPrefix, false, false)
                                                             : juce::String(),
                       "Rename to:", renameCategory);
        bindQuestion();
    }
    else if (result == 3)
    {
        askQuestion ("Delete " + name + " ? (presets go to User)", deleteCategory);
    }
}

//==============================================================================
void PresetBarActions::confirmEdit()
{
    // Asked about a category, a preset or a sound that has changed since: not answered for another.
    if (question.bound && ! questionStillHolds())
    {
        bar.setEditMode (false);
        return;
    }

    // Trimmed, so a name of spaces counts as empty. The actions that only ask a question ignore
    // this text.
    const auto typed = bar.nameEditor.getText().trim();

    switch (pendingAction)
    {
        case newPreset:       confirmNewPreset (typed); break;
        case deletePreset:    confirmDeletePreset(); break;
        case overwritePreset: confirmOverwrite(); break;
        case renamePreset:    confirmRenamePreset (typed); break;
        case newCategory:     confirmNewCategory (typed); break;
        case renameCategory:  confirmRenameCategory (typed); break;
        case deleteCategory:  confirmDeleteCategory(); break;
        default:              bar.setEditMode (false); break;
    }
}

void PresetBarActions::confirmNewPreset (const juce::String& name)
{
    // The row stays open and waits for a name.
    if (name.isEmpty())
        return;

    if (const auto problem = nameProblem (name); problem.isNotEmpty())
    {
        showMessage (problem);
        return;
    }

    // Upper and lower case are ignored, because many file systems would treat "pad" and "Pad" as
    // one file.
    for (const auto& existing : manager.getPresetNames())
    {
        if (existing.equalsIgnoreCase (name))
        {
            const bool user = manager.isUserCategory (manager.getCurrentCategory());
            askQuestion (existing + (user ? " exists - overwrite ?" : " exists in FACTORY - overwrite ?"), overwritePreset);
            // The existing spelling is the one overwritten: typing "pad" when "Pad" exists asks
            // about "Pad". The next OK goes to confirmOverwrite(), since askQuestion() has changed
            // the pending action.
            editTarget = existing;
            return;
        }
    }

    editTarget = name;
    confirmOverwrite();
}

void PresetBarActions::confirmOverwrite()
{
    // A copy, because rowClosed() empties editTarget while the name is still needed afterwards.
    const auto name = editTarget;

    // Checked again here, because the name may come from the preset list and not from the editor.
    if (const auto problem = nameProblem (name); problem.isNotEmpty())
    {
        showFailure (problem);
        return;
    }

    if (! manager.savePreset (name))
    {
        showFailure ("Could not save " + name);
        return;
    }

    bar.setEditMode (false);
    bar.showPresets (name);
}

void PresetBarActions::confirmDeletePreset()
{
    const auto name = editTarget;
    // Read before the file is deleted, so the list still has the deleted preset's place for
    // choosing its neighbour below.
    auto names = manager.getPresetNames();
    const int index = names.indexOf (name);
    const int category = manager.getCurrentCategory();

    // Only a preset the category lists is deleted: one plain file of its folder, never a folder.
    if (index >= 0 && manager.isUserCategory (category))
    {
        const auto file = manager.getCategoryFolder (category).getChildFile (presetFileName (name));

        if (file.existsAsFile())
        {
            // A preset that stays on disk keeps its favourite too.
            if (! file.deleteFile())
            {
                showFailure ("Could not delete " + name);
                return;
            }

            // Both the name and the category must match: a loaded preset of the same name in
            // another category keeps its name.
            if (manager.getPresetName() == name && manager.isLoadedCategoryCurrent())
                manager.setPresetName ({});
        }
    }

    // Also reached when there was no file to delete, so a favourite left behind goes as well.
    manager.removeFavourite (manager.getCurrentCategoryName(), name);

    juce::String next;

    if (index >= 0)
    {
        // After the removal the index points at the following preset. From A, B, C, deleting B
        // selects C and deleting C selects B; deleting the only one gives an empty name, and
        // nothing is loaded.
        names.remove (index);
        next = index < names.size() ? names[index] : names[names.size() - 1];
    }

    if (next.isNotEmpty())
        manager.loadPreset (next);

    bar.setEditMode (false);
    bar.showPresets (next);
}

void PresetBarActions::confirmRenamePreset (const juce::String& newName)
{
    const auto oldName = editTarget;

    if (newName.isEmpty() || newName == oldName)
    {
        bar.setEditMode (false);
        return;
    }

    if (const auto problem = nameProblem (newName); problem.isNotEmpty())
    {
        showMessage (problem);
        return;
    }

    for (const auto& existing : manager.getPresetNames())
    {
        // The preset's own name is left out of the comparison, so that a change of case alone,
        // "pad" to "Pad", is allowed.
        if (! existing.equalsIgnoreCase (oldName) && existing.equalsIgnoreCase (newName))
        {
            showMessage (existing + " already exists");
            return;
        }
    }

    // Problems here use showMessage() and not showFailure(), so the editor stays open for another
    // name.
    if (! manager.renamePreset (oldName, newName))
    {
        showMessage ("Could not rename " + oldName);
        return;
    }

    bar.setEditMode (false);
    bar.showPresets (newName);
}

//==============================================================================
bool PresetBarActions::acceptsTypedCategoryName (const juce::String& typed)
{
    // Nothing typed closes the edit row; a name that cannot be a folder's says why and keeps it open.
    if (typed.isEmpty())
    {
        bar.setEditMode (false);
        return false;
    }

    if (const auto problem = nameProblem (typed); problem.isNotEmpty())
    {
        showMessage (problem);
        return false;
    }

    return true;
}

void PresetBarActions::confirmNewCategory (const juce::String& typed)
{
    if (! acceptsTypedCategoryName (typed))
        return;

    const auto name = userSubcategoryPrefix + typed;

    for (const auto& existing : manager.getCategoryNames())
    {
        if (existing.equalsIgnoreCase (name))
        {
            showMessage (existing + " already exists");
            return;
        }
    }

    // The folders on disk are searched as well as the category names, again ignoring case, so
    // "Bass" on disk blocks "bass".
    const auto userFolder = manager.getPresetsRoot().getChildFile (userCategoryName);
    bool taken = false;

    for (const auto& folder : userFolder.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
        taken = taken || folder.getFileName().equalsIgnoreCase (typed);

    // Makes the parent for the first category; an existing folder is left as it is.
    userFolder.createDirectory();

    // When the name is taken the test stops there and no folder is created.
    if (taken || ! platform::createNewFolder (userFolder.getChildFile (typed)))
    {
        showMessage ("Could not create " + typed);
        return;
    }

    bar.setEditMode (false);
    bar.selectCategory (name);
}

void PresetBarActions::confirmRenameCategory (const juce::String& typed)
{
    if (! acceptsTypedCategoryName (typed))
        return;

    const auto name = userSubcategoryPrefix + typed;
    const auto oldName = manager.getCurrentCategoryName();

    for (const auto& existing : manager.getCategoryNames())
    {
        if (existing.equalsIgnoreCase (name) && existing != oldName)
        {
            showMessage (existing + " already exists");
            return;
        }
    }

    const auto categories = manager.getCategories();
    const int current = manager.getCurrentCategory();
    const bool subFolder = juce::isPositiveAndBelow (current, categories.size()) && categories.getReference (current).subFolder;
    const auto oldFolder = subFolder ? categories.getReference (current).folder : juce::File();
    const auto newFolder = manager.getPresetsRoot().getChildFile (userCategoryName).getChildFile (typed);

    // The order matters: for anything but a sub-folder oldFolder is an empty path, and the move
    // must not be reached. A new name that differs only in case counts as the same folder and is
    // refused.
    if (! subFolder || oldFolder.getFullPathName().equalsIgnoreCase (newFolder.getFullPathName())
        || newFolder.exists() || ! platform::moveWithoutReplacing (oldFolder, newFolder))
    {
        showMessage ("Could not rename to " + typed);
        return;
    }

    // Favourites and the loaded category refer to a category by name, so they are changed over
    // once the folder has moved; a failed move leaves them untouched.
    manager.moveFavourites (oldName, name, {});

    if (manager.getLoadedCategory() == oldName)
        manager.setLoadedCategory (name);

    manager.setCurrentCategoryByName (name);

    bar.setEditMode (false);
    bar.selectCategory (name);
}

void PresetBarActions::confirmDeleteCategory()
{
    const auto categories = manager.getCategories();
    const int current = manager.getCurrentCategory();

    // Deleting is meant for sub-folders, so this is tested again at the moment of the answer,
    // whatever the menu allowed.
    if (! juce::isPositiveAndBelow (current, categories.size()) || ! categories.getReference (current).subFolder)
    {
        showFailure (someInUserMessage);
        return;
    }

    const auto category = categories.getReference (current);
    const auto names = manager.getPresetNames();

    // Anything in the folder besides its presets (a file of the user's, a hidden file, a folder, a link to
    // somewhere else) keeps the whole category as it is.
    if (! holdsOnlyPresets (category.folder, names))
    {
        showFailure (category.name + PresetPanel::categoryNotEmptyMessage);
        return;
    }

    const auto userFolder = manager.getPresetsRoot().getChildFile (userCategoryName);
    // One failure does not stop the others. If the second of three names is already in User, the
    // first and third move, and the category stays with the one left.
    bool allMoved = true;

    for (const auto& preset : names)
    {
        if (! platform::moveWithoutReplacing (category.folder.getChildFile (presetFileName (preset)),
                                              userFolder.getChildFile (presetFileName (preset))))
        {
            allMoved = false;
            continue;
        }

        // Done preset by preset after each successful move, so a preset that stays behind keeps
        // its favourite in the old category.
        manager.moveFavourites (category.name, userCategoryName, preset);

        // The loaded preset follows its file; the category on show stays until the folder is gone.
        if (manager.getLoadedCategory() == category.name && manager.getPresetName() == preset)
        {
            manager.setLoadedCategory (userCategoryName);
            manager.setCurrentCategoryByName (category.name);
        }
    }

    if (! allMoved)
    {
        showFailure (someInUserMessage);
        return;
    }

    // Empty now: removed as a folder (never recursively); anything that appeared meanwhile keeps it.
    if (! category.folder.deleteFile())
    {
        showFailure (category.name + PresetPanel::categoryNotEmptyMessage);
        return;
    }

    // The category on show has just gone, so User becomes current before the bar reads the name
    // back.
    manager.setCurrentCategoryByName (userCategoryName);
    bar.setEditMode (false);
    bar.selectCategory (manager.getCurrentCategoryName());
}

//==============================================================================
void PresetBarActions::rowClosed()
{
    // Forgets what the row was about, so that a later row cannot act on an old preset or be judged
    // by an old snapshot.
    editTarget.clear();
    question = {};
}

// Takes the snapshot that questionStillHolds() compares with. The counters are recorded besides
// the names because the names can be the same again after the sound was changed or loaded anew.
void PresetBarActions::bindQuestion()
{
    question.bound = true;
    question.category = manager.getCurrentCategoryName();
    question.presetName = manager.getPresetName();
    question.presetGeneration = processor.presetGeneration.load();
    question.presetLoads = processor.presetLoadCounter.load();
}

bool PresetBarActions::questionStillHolds() const
{
    return question.category == manager.getCurrentCategoryName()
        && question.presetName == manager.getPresetName()
        && question.presetGeneration == processor.presetGeneration.load()
        && question.presetLoads == processor.presetLoadCounter.load();
}

// Closes a row whose question no longer fits the present state, without waiting for OK. Unbound
// rows, such as the name of a new preset, stay open.
void PresetBarActions::dropStaleQuestion()
{
    if (question.bound && ! questionStillHolds())
        bar.setEditMode (false);
}
} // namespace fxpresets
