#pragma once

#include "persistence/SavedFreezeInfo.h"
#include "platform/FileManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class MorvaneFXProcessor;

namespace fxfreezes
{
/** The saved-freeze library window: a dimmed backdrop over the whole editor with a card in its centre that
    lists the saved freezes of the folder (newest first), saves frozen layers as a new entry (one layer as a
    slot, every frozen layer as a set), loads an entry back onto the FREEZE layers, renames and deletes
    entries (to the Trash) and shows the folder in the file manager.

    The editor builds it once, keeps it hidden and gives it its full bounds; `open` shows it. Results and
    failures appear in the card's status line, never in a dialog. The controls are public for the tests,
    which drive them as the user does. Message thread only. */
class FreezePanel : public juce::Component,
                    public juce::ListBoxModel,
                    public juce::Timer
{
public:
    explicit FreezePanel (MorvaneFXProcessor& processor);
    ~FreezePanel() override;

    //==============================================================================
    // What the rest of the editor calls.

    /** Shows the window over the editor in normal mode with a fresh list and no status, takes the keyboard
        focus and starts the 4 Hz refresh. */
    void open();

    /** Leaves any question or rename, stops the refresh and hides the window. */
    void close();

    /** Whether the window shows. */
    bool isOpen() const { return isVisible(); }

    /** Reports a save made elsewhere in the editor (a Ctrl-click on a porthole or on ORBIT): while the
        window is open its status line says "Saved " and the title, and the list shows the new file
        selected; nothing happens while it is closed. */
    void showSaved (const SavedFreezeInfo& info);

    /** Rescans the folder and selects the entry of the file (a full path); an empty path keeps the
        selected entry selected. */
    void refreshList (const juce::String& path = {});

    /** Sets the status line (an empty text shows nothing); an error shows in the warm colour. */
    void setStatus (const juce::String& text, bool isError);

    //==============================================================================
    // The window's own operations (its buttons and keys).

    enum Mode { normalMode = 0, renameMode = 1, confirmDeleteMode = 2 };

    /** Enables the buttons from the frozen layers and the selection. Never waits for the freeze store: a
        layer whose state cannot be read at once keeps the state it showed last. */
    void updateButtons();

    /** Normal mode, renaming, or the delete question: which controls of the bottom row show. */
    void setMode (int newMode);

    /** Saves the frozen layers of the mask (bit n - 1 = FREEZE n) as a slot (kind 0) or a set (kind 1). */
    void saveLayers (int layerMask, int kind);

    /** Loads the selected entry onto its own layers (target -1) or, when it holds one layer, onto the
        layer of the target (0-3). */
    void loadEntry (int target);

    /** Starts renaming the selected entry. */
    void startRename();

    /** Asks whether to delete the selected entry. */
    void askToDelete();

    /** The OK of the rename or of the delete question. */
    void confirmAction();

    /** Creates the folder when it is missing and shows it in the file manager. */
    void revealFolder();

    //==============================================================================
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    void timerCallback() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;

    //==============================================================================
    /** The selected row when it lies inside the list, else -1. */
    int selectedIndex() const;

    MorvaneFXProcessor& processor;
    juce::Array<SavedFreezeInfo> entries;

    juce::ListBox listBox { "Saved freezes" };
    std::array<juce::TextButton, 4> saveButtons;
    juce::TextButton allButton { "ALL" };
    juce::TextButton loadButton { "LOAD" };
    std::array<juce::TextButton, 4> loadOntoButtons;
    juce::TextButton renameButton { "RENAME" }, deleteButton { "DELETE" }, folderButton { "FOLDER" }, closeButton { "CLOSE" };
    juce::TextButton okButton { "OK" }, cancelButton { "CANCEL" };
    juce::TextEditor nameEditor { "Freeze name" };

    juce::Rectangle<int> cardArea, titleArea, saveLabelArea, toLabelArea, statusArea, nameRowArea;

    int mode = normalMode;
    juce::String pendingFile;
    juce::String pendingTitle;
    juce::String status;
    bool statusIsError = false;
    int tickCount = 0;

    /** The frozen state each layer showed last (kept while the freeze store is busy). */
    std::array<bool, 4> layerFrozen {};

    /** Shows files in the user's file manager without holding up the window. */
    platform::FileRevealer revealer;

    /** What FOLDER does with the folder: hands it to the revealer (tests look instead). */
    std::function<void (const juce::File&)> revealFile;

    /** Removes the old file of a rename (File::deleteFile when empty; tests make it fail). */
    std::function<bool (const juce::File&)> removeFile;

private:
    std::array<juce::TextButton*, 16> allButtons();
    void placeOkButton();

    juce::Point<int> okCentre;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreezePanel)
};
} // namespace fxfreezes
