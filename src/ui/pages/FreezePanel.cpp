/*
 * Runs the window that lists the saved freezes and saves, loads, renames and deletes them. open()
 * shows it and starts a timer that keeps the buttons and the list up to date; close() stops the
 * timer. Loading, renaming and deleting start from the selected row and report in the status line.
 * The mode decides which controls the bottom row shows and what Return and Escape do. Rename and
 * delete note the file and title in pendingFile and pendingTitle when they begin, so confirmAction
 * works on that entry even if the selection has moved since.
 */
#include "ui/pages/FreezePanel.h"

#include "persistence/FreezeFolder.h"
#include "persistence/SavedFreezeRename.h"
#include "persistence/SavedFreezeWriter.h"
#include "platform/Trash.h"
#include "processor/MorvaneFXProcessor.h"
#include "ui/look/LookResources.h"
#include "ui/look/NameEditorStyle.h"
#include "ui/look/Palette.h"

#include <cmath>

namespace fxfreezes
{
namespace
{
constexpr int rowHeight = 38;
constexpr int buttonHeight = 22;
constexpr int okWidth = 44, deleteOkWidth = 64;

const char* const emptyHint = "Nothing saved yet.\n"
                              "Ctrl-click a lit porthole to save its layer,\n"
                              "Ctrl-click ORBIT to save them all.";

// Centres a control in the strip cut for it: a 22 pixel button in a 24 pixel row gets 1 pixel
// above and below. The width is used as given, even if the cut came out narrower.
void placeIn (juce::Component& component, juce::Rectangle<int> cut, int width, int height = buttonHeight)
{
    component.setBounds (cut.withSizeKeepingCentre (width, height));
}

juce::String fileNameOf (const juce::String& path) { return juce::File (path).getFileName(); }
} // namespace

FreezePanel::FreezePanel (MorvaneFXProcessor& processorToUse)
    : processor (processorToUse)
{
    // Lets the window itself hold the focus, so that keyPressed gets the keys when neither the
    // list nor the name field has them.
    setWantsKeyboardFocus (true);

    for (int n = 1; n <= 4; ++n)
    {
        auto& save = saveButtons[(size_t) n - 1];
        save.setButtonText (juce::String (n));
        save.setTooltip ("Save FREEZE " + juce::String (n) + "'s layer as a new entry (a slot). Ctrl-click on its porthole does the same.");
        // One bit per layer: button 3 passes 1 << 2 = 0b100. n is captured by value because the
        // loop is long over when the click comes.
        save.onClick = [this, n] { saveLayers (1 << (n - 1), slotKind); };

        auto& loadOnto = loadOntoButtons[(size_t) n - 1];
        loadOnto.setButtonText (juce::String (n));
        loadOnto.setTooltip ("Load the selected slot onto FREEZE " + juce::String (n) + ".");
        // Targets count from 0, unlike the button texts; the LOAD button passes -1 for the place
        // the entry was saved from.
        loadOnto.onClick = [this, n] { loadEntry (n - 1); };
    }

    allButton.setTooltip ("Save every frozen layer as one entry (a set). Ctrl-click on ORBIT does the same.");
    allButton.onClick = [this] { saveLayers (0b1111, setKind); };
    loadButton.setTooltip ("Bring the selected entry back where it was saved from. A set: its channels, the others go off. "
                           "Double-click on the list does the same.");
    loadButton.onClick = [this] { loadEntry (-1); };
    renameButton.onClick = [this] { startRename(); };
    deleteButton.onClick = [this] { askToDelete(); };
    folderButton.setTooltip ("Show the folder of the saved freezes.");
    folderButton.onClick = [this] { revealFolder(); };
    closeButton.onClick = [this] { close(); };
    okButton.onClick = [this] { confirmAction(); };
    cancelButton.onClick = [this] { setMode (normalMode); };

    listBox.setRowHeight (rowHeight);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 0x40));
    listBox.setColour (juce::ListBox::outlineColourId, fxcolours::accentLine.withAlpha ((juce::uint8) 0x73));
    listBox.setOutlineThickness (1);
    listBox.getViewport()->setScrollBarThickness (8);
    listBox.setMultipleSelectionEnabled (false);
    listBox.setModel (this);
    addAndMakeVisible (listBox);

    for (auto* button : allButtons())
    {
        button->getProperties().set ("fxSmall", true);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // A click leaves the keyboard where it was (the list or the window), so that its keys keep working.
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }

    // The loop above made all the buttons visible. These two belong to the rename and delete
    // modes, and setMode brings them up.
    okButton.setVisible (false);
    cancelButton.setVisible (false);

    nameEditor.setFont (fxFont (12.5f, 1.0f));
    styleNameEditor (nameEditor);
    // While the name field has the focus it handles Return and Escape itself, so they are answered
    // here and not in keyPressed.
    nameEditor.onReturnKey = [this] { confirmAction(); };
    nameEditor.onEscapeKey = [this] { setMode (normalMode); };
    addChildComponent (nameEditor);

    revealFile = [this] (const juce::File& file) { revealer.reveal (file); };
}

FreezePanel::~FreezePanel()
{
    // The list box is still alive while this body runs, so it is told to let go of the panel as
    // its model before the panel's own parts are taken down.
    stopTimer();
    listBox.setModel (nullptr);
}

// The count is part of the type and must grow with the list. A button left out here would miss the
// small look and the focus settings, and would not be added to the window.
std::array<juce::TextButton*, 16> FreezePanel::allButtons()
{
    return { &saveButtons[0], &saveButtons[1], &saveButtons[2], &saveButtons[3], &allButton, &loadButton,
             &loadOntoButtons[0], &loadOntoButtons[1], &loadOntoButtons[2], &loadOntoButtons[3],
             &renameButton, &deleteButton, &folderButton, &closeButton, &okButton, &cancelButton };
}

//==============================================================================
void FreezePanel::open()
{
    // Mode and status are reset before the window appears, so no question or message from an
    // earlier visit flashes up.
    setMode (normalMode);
    setStatus ({}, false);
    setVisible (true);
    toFront (true);
    // Without a path this keeps the row that was selected when the window was last open, as long
    // as its file is still there.
    refreshList();
    updateButtons();
    startTimerHz (4);

    // setMode takes the focus only when the window is showing, which it normally was not at that
    // point, so the focus is taken here. A visible window inside a hidden parent is not showing
    // and must not grab it.
    if (isShowing())
        grabKeyboardFocus();
}

void FreezePanel::close()
{
    // Drops an open rename or delete question without carrying it out.
    setMode (normalMode);
    stopTimer();
    setVisible (false);
}

void FreezePanel::showSaved (const SavedFreezeInfo& info)
{
    // A hidden window needs no update, since open() scans the folder again.
    if (! isVisible())
        return;

    setStatus ("Saved " + info.title, false);
    refreshList (info.file.getFullPathName());
    repaint();
}

int FreezePanel::selectedIndex() const
{
    // With nothing selected the list box gives -1, which fails the test like a row past the end of
    // entries. Callers can therefore use a result of 0 or more as an index straight away.
    const int row = listBox.getSelectedRow (0);
    return juce::isPositiveAndBelow (row, entries.size()) ? row : -1;
}

void FreezePanel::refreshList (const juce::String& path)
{
    // The selection is kept by file path, not by row, because a scan can add, remove or reorder
    // entries. A path passed in wins over the current selection; if the wanted file is no longer
    // listed, nothing is selected.
    auto wanted = path;

    // Has to be read before the scan: afterwards the same row could stand for another file.
    if (wanted.isEmpty())
        if (const int row = selectedIndex(); row >= 0)
            wanted = entries.getReference (row).file.getFullPathName();

    scanSavedFreezes (entries, processor.freezeFolder);
    // The list box must learn the new row count before a row is selected in it.
    listBox.updateContent();

    int match = -1;

    if (wanted.isNotEmpty())
        for (int i = 0; i < entries.size(); ++i)
            if (entries.getReference (i).file.getFullPathName() == wanted)
                match = i;

    if (match >= 0)
        listBox.selectRow (match, true, true);
    else
        listBox.deselectAllRows();

    // The same row number may now stand for another entry without the list box reporting a change
    // of selection, so the rows are redrawn and the buttons worked out again here.
    listBox.repaint();
    updateButtons();
}

void FreezePanel::setStatus (const juce::String& text, bool isError)
{
    status = text;
    statusIsError = isError;
    repaint (statusArea.getIntersection (getLocalBounds()));
}

void FreezePanel::updateButtons()
{
    bool anyFrozen = false;

    for (int layer = 0; layer < 4; ++layer)
    {
        // The audio side never waits for this lock, but a save or a state change elsewhere on the message
        // side may hold it for a while: the window then shows what it knew last instead of waiting.
        if (const auto frozen = processor.tryLayerHoldsFreeze (layer))
            layerFrozen[(size_t) layer] = *frozen;

        saveButtons[(size_t) layer].setEnabled (layerFrozen[(size_t) layer]);
        anyFrozen = anyFrozen || layerFrozen[(size_t) layer];
    }

    allButton.setEnabled (anyFrozen);

    const int row = selectedIndex();
    const bool valid = row >= 0;
    loadButton.setEnabled (valid);
    renameButton.setEnabled (valid);
    deleteButton.setEnabled (valid);

    // A single target layer makes sense only for an entry that holds one layer. valid is tested
    // first, so entries is not read at row -1.
    const bool oneLayer = valid && entries.getReference (row).layerCount == 1;

    for (auto& button : loadOntoButtons)
    {
        button.setEnabled (oneLayer);
        button.setVisible (true);
    }
}

void FreezePanel::setMode (int newMode)
{
    // Swaps the bottom row between its normal buttons and the OK and cancel pair. pendingFile and
    // pendingTitle are left alone on the way back to normal mode, because confirmAction still
    // builds its status text from them afterwards.
    mode = newMode;
    const bool normal = mode == normalMode;

    renameButton.setVisible (normal);
    deleteButton.setVisible (normal);
    folderButton.setVisible (normal);
    okButton.setVisible (! normal);
    cancelButton.setVisible (! normal);
    nameEditor.setVisible (mode == renameMode);
    okButton.setButtonText (mode == confirmDeleteMode ? "DELETE" : "OK");
    placeOkButton();

    // The name field that held the keyboard may just have been hidden, so the window takes it
    // back.
    if (normal && isShowing())
        grabKeyboardFocus();

    repaint();
}

void FreezePanel::placeOkButton()
{
    // The centre stays and the width changes: 64 for DELETE against 44 for OK, 10 pixels more on
    // either side. Both setMode and resized call this, as one changes the mode and the other the
    // centre.
    const int width = mode == confirmDeleteMode ? deleteOkWidth : okWidth;
    okButton.setBounds (juce::Rectangle<int> (width, buttonHeight).withCentre (okCentre));
}

//==============================================================================
void FreezePanel::saveLayers (int layerMask, int kind)
{
    // layerMask has bit 0 for FREEZE 1 up to bit 3 for FREEZE 4. A filled error means failure;
    // info is then not read, and the list and its selection stay as they were.
    juce::String error;
    SavedFreezeInfo info;
    processor.saveFrozenLayers (error, layerMask, kind, &info);

    if (error.isNotEmpty())
    {
        setStatus (error, true);
        return;
    }

    auto text = "Saved " + info.title;

    if (kind == setKind)
        text << " (FREEZE " << layerListText (info.layerMask) << ")";

    setStatus (text, false);
    // Passing the new file's path selects the entry just saved, so LOAD acts on it next.
    refreshList (info.file.getFullPathName());
}

void FreezePanel::loadEntry (int target)
{
    const int row = selectedIndex();

    if (row < 0)
        return;

    // A copy, so the title in the status text does not depend on entries staying untouched during
    // the load.
    const auto entry = entries[row];
    juce::String error;
    juce::Array<int> loaded;
    processor.loadSavedFreeze (error, entry.file, target, &loaded);

    if (error.isNotEmpty())
    {
        setStatus (error, true);
        // The file may have gone since the last scan, so a failure brings the list up to date as
        // well.
        refreshList();
        return;
    }

    // A layer chosen for an entry of several layers loads nothing and says nothing.
    if (loaded.isEmpty())
        return;

    juce::StringArray numbers;

    for (int number : loaded)
        numbers.add (juce::String (number));

    setStatus ("Loaded " + entry.title + " onto FREEZE " + numbers.joinIntoString (" "), false);
}

void FreezePanel::startRename()
{
    const int row = selectedIndex();

    if (row < 0)
        return;

    pendingFile = entries.getReference (row).file.getFullPathName();
    pendingTitle = entries.getReference (row).title;
    // Comes before the focus step below, because setMode is what makes the name field visible, and
    // a hidden field cannot take the keyboard.
    setMode (renameMode);
    nameEditor.setText (pendingTitle, juce::dontSendNotification);
    nameEditor.selectAll();

    if (nameEditor.isShowing())
        nameEditor.grabKeyboardFocus();
}

void FreezePanel::askToDelete()
{
    const int row = selectedIndex();

    if (row < 0)
        return;

    // Only the question starts here; nothing on disk changes until confirmAction runs in the
    // delete mode.
    pendingFile = entries.getReference (row).file.getFullPathName();
    pendingTitle = entries.getReference (row).title;
    setMode (confirmDeleteMode);
}

void FreezePanel::confirmAction()
{
    if (mode == renameMode)
    {
        const auto name = nameEditor.getText().trim();

        // An empty or unchanged name counts as a cancel: no file is touched and the status stays.
        // The trim comes first, so "Pad " typed for "Pad" is unchanged too.
        if (name.isEmpty() || name == pendingTitle)
        {
            setMode (normalMode);
            return;
        }

        const auto result = renameSavedFreeze (juce::File (pendingFile), name, removeFile);
        setMode (normalMode);

        if (result.error.isNotEmpty())
        {
            setStatus (result.error, true);
            // A rename that wrote its new file but could not remove the old one shows the new one.
            refreshList (result.file != juce::File() ? result.file.getFullPathName() : juce::String());
            return;
        }

        // The name is taken from the resulting file, so the status shows what is on disk even
        // where that differs from the typed text.
        setStatus ("Renamed to " + result.file.getFileNameWithoutExtension(), false);
        refreshList (result.file.getFullPathName());
        return;
    }

    if (mode == confirmDeleteMode)
    {
        const juce::File file (pendingFile);
        const bool toTrash = processor.freezeFolder.moveToTrash;
        // Starts as true so that a file already gone counts as deleted: the step below is then
        // skipped and the rescan drops its row.
        bool deleted = true;

        // Never a permanent delete in place of the Trash: when no trash takes the file, it stays.
        if (file.existsAsFile())
            deleted = toTrash ? platform::moveToTrash (file) : file.deleteFile();

        setMode (normalMode);

        if (deleted)
            setStatus ("Deleted " + pendingTitle + (toTrash ? " (moved to the Trash)" : ""), false);
        else
            setStatus ("Cannot delete " + fileNameOf (pendingFile), true);

        // Runs after a failure too. A deleted file finds no match and leaves nothing selected,
        // while a file that stayed keeps its selection if it was the selected one.
        refreshList();
    }
}

void FreezePanel::revealFolder()
{
    const auto folder = processor.freezeFolder.folder;

    // Before the first save the folder may not exist, so it is made here to have something to
    // show. The result of createDirectory reads as false when it failed.
    if (! folder.isDirectory() && ! folder.createDirectory())
    {
        setStatus ("Cannot create " + folder.getFullPathName(), true);
        return;
    }

    if (revealFile)
        revealFile (folder);
}

//==============================================================================
void FreezePanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // The card is at most 560 by 480 and keeps at least 8 pixels at the sides and 10 above and
    // below: a width of 400 gives 400 - 16 = 384. The outer max keeps a tiny window from giving
    // negative sizes.
    const int cardWidth = std::max (0, std::min (W, 576) - 16);
    const int cardHeight = std::max (0, std::min (H, 500) - 20);
    cardArea = { (W - cardWidth) / 2, (H - cardHeight) / 2, cardWidth, cardHeight };

    // Strips are cut off the top and then off the bottom, and the list gets what is left between
    // them. The order of the cuts is the order on screen, so moving one shifts those after it.
    auto content = cardArea.reduced (14, 12);
    // Keeps the bottom row clear of the short coloured bar that paint draws near the card's lower
    // edge.
    content.removeFromBottom (8);

    auto header = content.removeFromTop (24);
    placeIn (closeButton, header.removeFromRight (64), 64);
    titleArea = header;

    content.removeFromTop (8);

    auto saveRow = content.removeFromTop (24);
    saveLabelArea = saveRow.removeFromLeft (40);
    // Four gaps of 4 and ALL's 52 take 68 of the 72 held back. A row of 172 gives buttons of (172
    // - 72) / 4 = 25; from 208 on the cap of 34 holds.
    const int b = std::max (0, std::min (34, (saveRow.getWidth() - 72) / 4));

    // The four SAVE FREEZE buttons 4 apart, then 4 more and ALL.
    for (auto& button : saveButtons)
    {
        placeIn (button, saveRow.removeFromLeft (b), b);
        saveRow.removeFromLeft (4);
    }

    placeIn (allButton, saveRow.removeFromLeft (52), 52);

    content.removeFromTop (10);

    auto bottomRow = content.removeFromBottom (24);
    auto loadRow = content.removeFromBottom (24);
    content.removeFromBottom (6);
    statusArea = content.removeFromBottom (18);
    content.removeFromBottom (4);
    listBox.setBounds (content);

    placeIn (loadButton, loadRow.removeFromLeft (64), 64);
    loadRow.removeFromLeft (8);
    toLabelArea = loadRow.removeFromLeft (24);

    for (auto& button : loadOntoButtons)
    {
        placeIn (button, loadRow.removeFromLeft (30), 30);
        loadRow.removeFromLeft (4);
    }

    // A copy is cut up here, because the whole bottomRow is needed again below for OK and the name
    // field, which share the strip with these buttons.
    auto row = bottomRow;
    const auto rightPlace = row.removeFromRight (64);
    // The folder and cancel buttons have the same place; setMode shows one or the other.
    placeIn (folderButton, rightPlace, 64);
    placeIn (cancelButton, rightPlace, 64);
    placeIn (renameButton, row.removeFromLeft (72), 72);
    row.removeFromLeft (6);
    placeIn (deleteButton, row.removeFromLeft (64), 64);

    const int okRight = rightPlace.getX() - 6;
    const auto okCut = juce::Rectangle<int> (okRight - okWidth, bottomRow.getY(), okWidth, bottomRow.getHeight());
    // Only the centre is kept, since the width depends on the mode.
    okCentre = okCut.getCentre();
    placeOkButton();

    // The name area ends 8 pixels before the OK place. In a narrow card the max stops its right
    // edge from passing its left one.
    nameRowArea = bottomRow.withRight (std::max (bottomRow.getX(), okCut.getX() - 8));
    nameEditor.setBounds (nameRowArea.withSizeKeepingCentre (nameRowArea.getWidth(), buttonHeight));
}

void FreezePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x9e));

    const auto card = cardArea.toFloat();
    g.setGradientFill (juce::ColourGradient (fxcolours::panelLight.withAlpha ((juce::uint8) 0xf7), card.getCentreX(), card.getY(),
                                             fxcolours::panelDark.withAlpha ((juce::uint8) 0xf7), card.getCentreX(), card.getBottom(),
                                             false));
    g.fillRoundedRectangle (card, 12.0f);

    const auto outline = juce::Rectangle<float> (card.getX() + 0.5f, card.getY() + 0.5f,
                                                 std::max (0.0f, card.getWidth() - 1.0f), std::max (0.0f, card.getHeight() - 1.0f));
    // 0x66 is 102, and 102 * 1.6 rounds to 163. The min keeps a larger factor from wrapping around
    // in the 8 bit cast.
    g.setColour (fxcolours::accentLine.withAlpha ((juce::uint8) std::min (255, juce::roundToInt (0x66 * 1.6))));
    g.drawRoundedRectangle (outline, 12.0f, 1.0f);

    g.setColour (fxcolours::textTitle.brighter (0.3f));
    g.setFont (fxFont (15.0f, 1.2f));
    g.drawText ("SAVED FREEZES", titleArea, juce::Justification::centredLeft, false);

    g.setColour (fxcolours::textDim);
    g.setFont (fxFont (11.0f, 1.1f));
    g.drawText ("SAVE", saveLabelArea, juce::Justification::centredLeft, false);

    if (toLabelArea.getWidth() > 0 && loadOntoButtons[0].isVisible())
        g.drawText ("TO", toLabelArea, juce::Justification::centred, false);

    // The list box is a child and is painted over this text; its background is translucent, so the
    // hint shows through.
    if (entries.isEmpty())
    {
        g.setColour (fxcolours::textDim);
        g.setFont (fxFont (12.0f, 1.0f));
        g.drawFittedText (emptyHint, listBox.getBounds().reduced (12), juce::Justification::centred, 4);
    }

    // The question takes the place of the name field. The status line is not drawn meanwhile, but
    // its text is kept.
    if (mode == confirmDeleteMode)
    {
        g.setColour (fxcolours::textBright);
        g.setFont (fxFont (12.0f, 1.0f));
        g.drawFittedText ("Delete " + pendingTitle + " ?", nameRowArea, juce::Justification::centredLeft, 1);
    }
    else if (status.isNotEmpty())
    {
        g.setColour (statusIsError ? fxcolours::warm : fxcolours::textDim);
        g.setFont (fxFont (11.5f, 1.0f));
        g.drawFittedText (status, statusArea, juce::Justification::centredLeft, 1);
    }

    g.setColour (fxcolours::warm);
    g.fillRect (cardArea.getX() + 16, cardArea.getBottom() - 10, 26, 2);
}

//==============================================================================
bool FreezePanel::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    // Keys are reported as used even when they do nothing, here and at the end, so that they do
    // not travel on to the components behind the window. With a modifier held, no key acts.
    if (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown() || modifiers.isCommandDown())
        return true;

    const int code = key.getKeyCode();

    if (code == juce::KeyPress::escapeKey)
    {
        // Escape goes back one step at a time: out of a question first, then out of the window.
        if (mode == normalMode)
            close();
        else
            setMode (normalMode);
    }
    else if (code == juce::KeyPress::returnKey)
    {
        // Return in rename mode does nothing here; it is left to the name field's own callback.
        if (mode == confirmDeleteMode)
            confirmAction();
        else if (mode == normalMode)
            loadEntry (-1);
    }
    else if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
    {
        if (mode == normalMode)
            askToDelete();
    }

    return true;
}

void FreezePanel::timerCallback()
{
    updateButtons();
    ++tickCount;

    // At 4 ticks a second this rescans every 2 seconds and picks up files that changed outside the
    // window. It pauses while a question is open. The count runs on when the window is opened
    // again, so the first rescan can come sooner.
    if (tickCount % 8 == 0 && mode == normalMode)
        refreshList();
}

//==============================================================================
int FreezePanel::getNumRows() { return entries.size(); }

void FreezePanel::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected)
{
    // A list box also asks for the blank rows below the last entry when it has height to fill.
    if (! juce::isPositiveAndBelow (row, entries.size()))
        return;

    const auto& entry = entries.getReference (row);

    if (selected)
    {
        g.setColour (fxcolours::accentSoft);
        g.fillRoundedRectangle (2.0f, 1.0f, (float) std::max (0, w - 4), (float) std::max (0, h - 2), 4.0f);
    }

    // Splits the row into two lines. A height of 38 leaves 32 inside: the title line gets 17 from
    // y = 3, the details line the other 15 from y = 20.
    const int inner = std::max (0, h - 6);
    const int L = std::min (inner, inner / 2 + 1);
    const int T = std::max (0, w - 16);

    const auto tag = juce::String (entry.set ? "SET " : "SLOT ") + layerListText (entry.layerMask);
    const auto tagFont = fxFont (10.5f, 1.05f);
    // The tag is measured first and the title gets the rest, so they do not overlap. In a row 300
    // wide T is 284; a tag of t = 44 leaves the title 240, from 8 to 248, which is where the tag
    // begins.
    const int t = std::min (T, (int) std::ceil (tagFont.getStringWidthFloat (tag)) + 4);
    g.setFont (tagFont);
    g.setColour (entry.set ? fxcolours::warm : fxcolours::textOff);
    g.drawText (tag, T - t + 8, 3, t, L, juce::Justification::centredRight, false);

    g.setFont (fxFont (13.0f, 1.0f));
    g.setColour (fxcolours::textBright);
    // The final 1.0f forbids squeezing the letters, so a title that is too long is shortened
    // instead.
    g.drawFittedText (entry.title, 8, 3, T - t, L, juce::Justification::centredLeft, 1, 1.0f);

    auto details = juce::Time (entry.saved).formatted ("%Y-%m-%d  %H:%M");

    if (entry.preset.isNotEmpty())
        details << "   " << entry.preset;

    if (entry.seconds > 0.0)
        details << "   " << juce::String (entry.seconds, 1) << " s";

    g.setFont (fxFont (10.5f, 1.0f));
    g.setColour (fxcolours::textDim);
    g.drawFittedText (details, 8, 3 + L, T, h - 6 - L, juce::Justification::centredLeft, 1, 1.0f);
}

// Without this the buttons would follow a new selection only at the next timer tick.
void FreezePanel::selectedRowsChanged (int) { updateButtons(); }

void FreezePanel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (! juce::isPositiveAndBelow (row, entries.size()))
        return;

    // loadEntry works on the selection and takes no row, so the clicked row has to be selected
    // first.
    listBox.selectRow (row);
    loadEntry (-1);
}

// Serves the Delete key while the list has the focus, as returnKeyPressed does for Return;
// keyPressed covers the window itself.
void FreezePanel::deleteKeyPressed (int) { askToDelete(); }

void FreezePanel::returnKeyPressed (int)
{
    // While the delete question is open, Return answers it wherever the focus is: the list keeps the focus
    // after its own delete key asked the question, and loading there would change the layers instead.
    if (mode == confirmDeleteMode)
        confirmAction();
    else
        loadEntry (-1);
}
} // namespace fxfreezes
