// The saved-freeze library over a real editor on a processor that plays: saving frozen layers, listing,
// loading them back and hearing them, renaming, deleting to the Trash, the folder, the keyboard, and
// pictures of the window. Every test has a data home of its own, so the folder and the Trash are its own.

#include "ui/editor/EditorTestSupport.h"
#include "ui/pages/DisplayEvents.h"

#include "persistence/SavedFreezeFixtures.h"
#include "persistence/SavedFreezeReader.h"
#include "platform/Trash.h"
#include "support/FrozenLayers.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorInternals.h"
#include "support/Spectrum.h"
#include "support/TemporaryHome.h"

#include <atomic>
#include <thread>

namespace
{
using testsupport::amplitudeAt;
using testsupport::decibels;
using testsupport::ProcessorHarness;
using testsupport::amplitudeAfter;
using testsupport::freezeTone;
using testsupport::freezeValue;
using testsupport::plainHost;
using testsupport::silence;

/** An editor on its own playing processor, in a window, with the library window at hand. */
struct Session
{
    Session (double rate, bool fullView)
    {
        editortest::writeSettings (fullView ? "<MorvaneFXUISettings compact=\"0\"/>" : "<MorvaneFXUISettings compact=\"1\"/>");
        host = plainHost (rate);
        editor.reset (dynamic_cast<MorvaneFXEditor*> ((*host)->createEditor()));
        window = std::make_unique<guitest::TestWindow> (*editor, editor->getWidth(), editor->getHeight());
        mouse = std::make_unique<guitest::Mouse> (*window);
        // The keyboard reaches a component only while its window has the display's input focus.
        EXPECT_TRUE (guitest::pumpUntil ([this] { return window->peer().isFocused(); }));
        // FOLDER never reaches the desktop of whoever runs the tests.
        panel().revealFile = [this] (const juce::File& f) { revealed.add (f); };
    }

    ~Session()
    {
        mouse.reset();
        window.reset();
        editor.reset();
    }

    fxfreezes::FreezePanel& panel() { return *editor->libraryWindow; }

    void openFromHeader()
    {
        mouse->click (editor->libraryButton, { 10.0f, 10.0f });
        guitest::pumpMessages (20);
    }

    void clickRow (int row)
    {
        auto& list = panel().listBox;
        mouse->click (list, list.getRowPosition (row, true).getCentre().toFloat());
    }

    void click (juce::Component& button) { mouse->click (button, button.getLocalBounds().getCentre().toFloat()); }

    void press (int keyCode, juce::ModifierKeys modifiers = {})
    {
        window->peer().handleKeyPress (juce::KeyPress (keyCode, modifiers, 0));
        guitest::pumpMessages (10); // the text editor answers Return and Escape through a message

        // What the display said meanwhile (the window's focus leaving and coming back while an OpenGL
        // context comes and goes) is handled before the next key, as it is before a user's: a focus change
        // still queued would send that key to the window instead of the focused control.
        window->peer().isFocused();
        presetbar::handleDisplayEvents (window->peer().getNativeHandle());
    }

    void type (const juce::String& text)
    {
        for (auto c : text)
            window->peer().handleKeyPress (juce::KeyPress ((int) c, {}, c));
    }

    juce::File folder() { return (*host)->freezeFolder.folder; }

    juce::StringArray titles()
    {
        juce::StringArray list;
        for (const auto& entry : panel().entries)
            list.add (entry.title);
        return list;
    }

    std::unique_ptr<ProcessorHarness> host;
    std::unique_ptr<MorvaneFXEditor> editor;
    std::unique_ptr<guitest::TestWindow> window;
    std::unique_ptr<guitest::Mouse> mouse;
    juce::Array<juce::File> revealed;
};

class FreezeLibrary : public ::testing::Test
{
protected:
    void SetUp() override { home.wipe(); }

    /** Saves a slot of layer 1 (300 Hz) and a set of layers 1 and 3 (300 and 700 Hz) through the buttons. */
    void saveSlotAndSet (Session& s)
    {
        freezeTone (*s.host, 0, 300.0);
        freezeTone (*s.host, 2, 700.0);
        s.openFromHeader();
        s.click (s.panel().saveButtons[0]);
        s.click (s.panel().allButton);
    }

    juce::File snapshot (Session& s, const juce::String& name)
    {
        return guitest::saveSnapshot (*s.editor, "pages", name, 1.0f);
    }

    TemporaryHome home; // its own data home (the folder, the Trash) and settings
};

//==============================================================================
TEST_F (FreezeLibrary, OpensFromTheHeaderOverTheWholeEditorInBothViews)
{
    for (bool full : { false, true })
    {
        Session s (48000.0, full);
        auto& panel = s.panel();
        ASSERT_FALSE (panel.isVisible());

        s.openFromHeader();
        ASSERT_TRUE (panel.isOpen()) << full;
        EXPECT_EQ (panel.getBounds(), s.editor->getLocalBounds()) << full;
        EXPECT_TRUE (panel.hasKeyboardFocus (true)) << full;
        EXPECT_TRUE (panel.isTimerRunning());
        EXPECT_EQ (panel.getTimerInterval(), 250);

        if (full)
        {
            EXPECT_EQ (panel.cardArea, juce::Rectangle<int> (300, 16, 560, 480));
            EXPECT_EQ (panel.listBox.getWidth(), 532);
            EXPECT_EQ (panel.listBox.getHeight(), 306);
            EXPECT_EQ (panel.saveButtons[0].getWidth(), 34);

            // SAVE, the four buttons 4 apart, then 4 more and ALL.
            for (int n = 1; n < 4; ++n)
                EXPECT_EQ (panel.saveButtons[(size_t) n].getX() - panel.saveButtons[(size_t) n - 1].getRight(), 4) << n;
            EXPECT_EQ (panel.allButton.getBounds(), juce::Rectangle<int> (506, 61, 52, 22));
            EXPECT_EQ (panel.allButton.getX() - panel.saveButtons[3].getRight(), 4);
            snapshot (s, "library-empty-full");
        }
        else
        {
            EXPECT_EQ (panel.cardArea, juce::Rectangle<int> (8, 16, 304, 480));
            snapshot (s, "library-empty-compact");
        }

        // An empty folder: nothing to load, rename or delete; nothing frozen to save.
        EXPECT_TRUE (panel.entries.isEmpty());
        for (auto* button : { &panel.loadButton, &panel.renameButton, &panel.deleteButton, &panel.allButton,
                              &panel.saveButtons[0], &panel.loadOntoButtons[0], &panel.loadOntoButtons[3] })
            EXPECT_FALSE (button->isEnabled()) << button->getButtonText();
        EXPECT_TRUE (panel.folderButton.isEnabled());

        // A click on the backdrop does nothing; Escape closes and stops the refresh.
        s.mouse->click (panel, { 3.0f, 3.0f });
        EXPECT_TRUE (panel.isOpen());
        s.press (juce::KeyPress::escapeKey);
        EXPECT_FALSE (panel.isVisible());
        EXPECT_FALSE (panel.isTimerRunning());
    }
}

TEST_F (FreezeLibrary, SavesASlotAndASetFromTheFrozenLayersAndListsThemNewestFirst)
{
    Session s (48000.0, true);
    auto& panel = s.panel();
    freezeTone (*s.host, 0, 300.0);
    freezeTone (*s.host, 2, 700.0);
    s.openFromHeader();

    // The SAVE buttons follow the frozen layers.
    const bool frozen[] = { true, false, true, false };
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_EQ (panel.saveButtons[(size_t) layer].isEnabled(), frozen[layer]) << layer;
    EXPECT_TRUE (panel.allButton.isEnabled());

    s.click (panel.saveButtons[0]);
    EXPECT_EQ (panel.status, "Saved FREEZE 0001");
    EXPECT_FALSE (panel.statusIsError);
    ASSERT_EQ (panel.entries.size(), 1);
    EXPECT_EQ (panel.selectedIndex(), 0);

    s.click (panel.allButton);
    EXPECT_EQ (panel.status, "Saved FREEZE 0002 (FREEZE 1 3)");
    ASSERT_EQ (s.titles(), juce::StringArray ({ "FREEZE 0002", "FREEZE 0001" }));
    EXPECT_EQ (panel.selectedIndex(), 0) << "the new entry is selected";

    const auto& set = panel.entries.getReference (0);
    const auto& slot = panel.entries.getReference (1);
    EXPECT_TRUE (set.set);
    EXPECT_EQ (set.layerMask, 0b0101);
    EXPECT_FALSE (slot.set);
    EXPECT_EQ (slot.layerMask, 0b0001);
    EXPECT_TRUE (set.file.isAChildOf (s.folder()));

    // LOAD-onto only for an entry of one layer.
    for (auto& button : panel.loadOntoButtons)
        EXPECT_FALSE (button.isEnabled());
    s.clickRow (1);
    EXPECT_EQ (panel.selectedIndex(), 1);
    for (auto& button : panel.loadOntoButtons)
        EXPECT_TRUE (button.isEnabled());
    EXPECT_TRUE (panel.loadButton.isEnabled() && panel.renameButton.isEnabled() && panel.deleteButton.isEnabled());

    // A layer with nothing on it reports as an error and lists nothing new.
    panel.saveLayers (0b0010, fxfreezes::slotKind);
    EXPECT_EQ (panel.status, "Nothing is frozen");
    EXPECT_TRUE (panel.statusIsError);
    EXPECT_EQ (panel.entries.size(), 2);
    snapshot (s, "library-entries");

    // A save made elsewhere in the editor shows in the open window, and leaves the closed one alone.
    juce::String error;
    fxfreezes::SavedFreezeInfo info;
    (*s.host)->saveFrozenLayers (error, 0b0100, fxfreezes::slotKind, &info);
    ASSERT_EQ (error, "");
    panel.showSaved (info);
    EXPECT_EQ (panel.status, "Saved FREEZE 0003");
    EXPECT_EQ (panel.entries.getReference (panel.selectedIndex()).file, info.file);
    panel.close();
    (*s.host)->saveFrozenLayers (error, 0b0001, fxfreezes::slotKind, &info);
    panel.showSaved (info);
    EXPECT_EQ (panel.entries.size(), 3);
    EXPECT_EQ (panel.status, "Saved FREEZE 0003");
}

TEST_F (FreezeLibrary, ASetLoadedBackPlaysTheSavedSoundOnItsLayersAndSwitchesTheOthersOff)
{
    float saved300 = 0.0f, saved700 = 0.0f;
    {
        Session source (48000.0, true);
        freezeTone (*source.host, 0, 300.0);
        freezeTone (*source.host, 2, 700.0);
        saved300 = amplitudeAfter (*source.host, 300.0);
        saved700 = amplitudeAfter (*source.host, 700.0);
        ASSERT_GT (saved300, 0.05f);
        ASSERT_GT (saved700, 0.05f);
        source.openFromHeader();
        source.click (source.panel().allButton);
        ASSERT_EQ (source.panel().status, "Saved FREEZE 0001 (FREEZE 1 3)");
    }

    // Another session at another rate, playing something else on layer 2.
    Session s (44100.0, true);
    auto& panel = s.panel();
    freezeTone (*s.host, 1, 500.0);
    s.openFromHeader();
    ASSERT_EQ (panel.entries.size(), 1);
    s.clickRow (0);
    s.click (panel.loadButton);
    EXPECT_EQ (panel.status, "Loaded FREEZE 0001 onto FREEZE 1 3");
    EXPECT_FALSE (panel.statusIsError);

    const float expected[] = { 1.0f, 0.0f, 1.0f, 0.0f };
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_EQ (freezeValue (**s.host, layer), expected[layer]) << layer;
    EXPECT_EQ (internals (**s.host).storedFreezes[1], nullptr);

    s.host->renderFunction (22050, silence); // the hold-off and the fade-in
    // The same level and the same pitch (played at the wrong rate, 300 Hz would sit at 300 x 48 / 44.1).
    const float level300 = amplitudeAfter (*s.host, 300.0);
    EXPECT_NEAR (decibels (level300 / saved300), 0.0f, 1.0f);
    EXPECT_NEAR (decibels (amplitudeAfter (*s.host, 700.0) / saved700), 0.0f, 1.0f);
    EXPECT_LT (amplitudeAfter (*s.host, 300.0 * 48000.0 / 44100.0), 0.05f * level300);
    EXPECT_LT (amplitudeAfter (*s.host, 500.0), 0.001f) << "layer 2 went off";
}

TEST_F (FreezeLibrary, ASlotGoesOntoTheLayerChosenAndASetOntoNone)
{
    Session s (48000.0, true);
    auto& panel = s.panel();
    saveSlotAndSet (s);
    ASSERT_EQ (s.titles(), juce::StringArray ({ "FREEZE 0002", "FREEZE 0001" }));

    // The set is selected: the LOAD-onto buttons are off, and loading it onto a layer does nothing.
    panel.setStatus ({}, false);
    panel.loadEntry (3);
    EXPECT_EQ (panel.status, "");
    EXPECT_EQ (freezeValue (**s.host, 3), 0.0f);

    s.clickRow (1);
    s.click (panel.loadOntoButtons[2]);
    EXPECT_EQ (panel.status, "Loaded FREEZE 0001 onto FREEZE 3");
    const float expected[] = { 1.0f, 0.0f, 1.0f, 0.0f };
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_EQ (freezeValue (**s.host, layer), expected[layer]) << layer;

    ASSERT_NE (internals (**s.host).storedFreezes[2], nullptr);
    const auto loadedId = internals (**s.host).storedFreezes[2]->id;
    s.host->renderFunction (24000, silence);
    EXPECT_EQ (internals (**s.host).freezeEngine.playingFreezeId (2), loadedId) << "layer 3 now plays the slot of layer 1";

    // A slot loaded with LOAD goes back to its own layer and leaves the others as they are.
    s.host->set ("freeze", 0.0f);
    s.click (panel.loadButton);
    EXPECT_EQ (panel.status, "Loaded FREEZE 0001 onto FREEZE 1");
    EXPECT_EQ (freezeValue (**s.host, 0), 1.0f);
    EXPECT_EQ (freezeValue (**s.host, 2), 1.0f);
}

TEST_F (FreezeLibrary, RenamesInPlaceNumberingANameInUse)
{
    Session s (48000.0, true);
    auto& panel = s.panel();
    saveSlotAndSet (s);
    s.clickRow (1);
    const auto oldFile = panel.entries.getReference (1).file;

    s.click (panel.renameButton);
    ASSERT_EQ (panel.mode, fxfreezes::FreezePanel::renameMode);
    EXPECT_TRUE (panel.nameEditor.isVisible() && panel.okButton.isVisible() && panel.cancelButton.isVisible());
    EXPECT_FALSE (panel.renameButton.isVisible() || panel.deleteButton.isVisible() || panel.folderButton.isVisible());
    EXPECT_EQ (panel.nameEditor.getText(), "FREEZE 0001");
    EXPECT_EQ (panel.nameEditor.getHighlightedText(), "FREEZE 0001");
    EXPECT_TRUE (panel.nameEditor.hasKeyboardFocus (false));
    snapshot (s, "library-rename");

    s.type ("Glass Pad");
    s.press (juce::KeyPress::returnKey);
    EXPECT_EQ (panel.mode, fxfreezes::FreezePanel::normalMode);
    EXPECT_EQ (panel.status, "Renamed to Glass Pad");
    EXPECT_FALSE (oldFile.exists());
    const auto renamed = s.folder().getChildFile ("Glass Pad.flac");
    ASSERT_TRUE (renamed.existsAsFile());
    ASSERT_GE (panel.selectedIndex(), 0);
    EXPECT_EQ (panel.entries.getReference (panel.selectedIndex()).file, renamed) << "the entry stays selected";
    EXPECT_EQ (panel.entries.getReference (panel.selectedIndex()).title, "Glass Pad");

    // The set takes the same name: file and title get the number 2.
    s.clickRow (s.titles().indexOf ("FREEZE 0002"));
    s.click (panel.renameButton);
    s.type ("  Glass Pad ");
    s.click (panel.okButton);
    EXPECT_EQ (panel.status, "Renamed to Glass Pad (2)");
    EXPECT_TRUE (s.folder().getChildFile ("Glass Pad (2).flac").existsAsFile());
    EXPECT_TRUE (renamed.existsAsFile());
    EXPECT_TRUE (s.titles().contains ("Glass Pad (2)"));

    // Its own title, or only white space: nothing changes and nothing is said.
    for (const char* name : { "Glass Pad (2)", "   " })
    {
        panel.setStatus ({}, false);
        s.click (panel.renameButton);
        panel.nameEditor.setText (name);
        s.press (juce::KeyPress::returnKey);
        EXPECT_EQ (panel.mode, fxfreezes::FreezePanel::normalMode) << name;
        EXPECT_EQ (panel.status, "") << name;
        EXPECT_EQ (s.titles().size(), 2) << name;
    }

    // Escape in rename mode only leaves it; the next one closes the window.
    s.click (panel.renameButton);
    s.type ("Other");
    s.press (juce::KeyPress::escapeKey);
    EXPECT_EQ (panel.mode, fxfreezes::FreezePanel::normalMode);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_FALSE (s.titles().contains ("Other"));
    s.press (juce::KeyPress::escapeKey);
    EXPECT_FALSE (panel.isVisible());
}

TEST_F (FreezeLibrary, ARenameThatCannotRemoveTheOldFileSaysSoAndKeepsBoth)
{
    Session s (48000.0, true);
    auto& panel = s.panel();
    saveSlotAndSet (s);
    s.clickRow (1);
    const auto oldFile = panel.entries.getReference (1).file;
    panel.removeFile = [] (const juce::File&) { return false; };

    s.click (panel.renameButton);
    s.type ("Kept");
    s.press (juce::KeyPress::returnKey);
    EXPECT_EQ (panel.status, "Renamed to Kept, but cannot remove FREEZE 0001.flac");
    EXPECT_TRUE (panel.statusIsError);
    EXPECT_TRUE (oldFile.existsAsFile());
    EXPECT_EQ (panel.entries.getReference (panel.selectedIndex()).title, "Kept") << "the new file is shown";
    EXPECT_EQ (s.titles().size(), 3);
}

TEST_F (FreezeLibrary, DeletesToTheTrashAfterAskingAndNeverInItsPlace)
{
    Session s (48000.0, true);
    auto& panel = s.panel();
    saveSlotAndSet (s);
    s.clickRow (1);
    const auto file = panel.entries.getReference (1).file;

    s.press (juce::KeyPress::deleteKey); // the list has the focus: its own delete key asks
    ASSERT_EQ (panel.mode, fxfreezes::FreezePanel::confirmDeleteMode);
    EXPECT_EQ (panel.okButton.getButtonText(), "DELETE");
    EXPECT_EQ (panel.okButton.getWidth(), 64);
    EXPECT_TRUE (file.existsAsFile()) << "nothing before the answer";
    snapshot (s, "library-question");

    // CANCEL keeps it; the question again, answered with Return.
    s.click (panel.cancelButton);
    EXPECT_EQ (panel.mode, fxfreezes::FreezePanel::normalMode);
    EXPECT_EQ (panel.okButton.getWidth(), 44);
    s.clickRow (1);
    s.click (panel.deleteButton);
    ASSERT_EQ (panel.mode, fxfreezes::FreezePanel::confirmDeleteMode);
    s.press (juce::KeyPress::returnKey);

    EXPECT_EQ (panel.status, "Deleted FREEZE 0001 (moved to the Trash)");
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (s.titles(), juce::StringArray ({ "FREEZE 0002" }));
    EXPECT_EQ (panel.selectedIndex(), -1);

    const auto trash = home.dataHome().getChildFile ("Trash");
    EXPECT_TRUE (trash.getChildFile ("files/FREEZE 0001.flac").existsAsFile());
    const auto info = trash.getChildFile ("info/FREEZE 0001.flac.trashinfo");
    ASSERT_TRUE (info.existsAsFile());
    const auto lines = juce::StringArray::fromLines (info.loadFileAsString());
    EXPECT_EQ (lines[0], "[Trash Info]");
    EXPECT_EQ (lines[1], "Path=" + file.getFullPathName().replace (" ", "%20"));
    EXPECT_TRUE (lines[2].startsWith ("DeletionDate="));

    // A Trash that cannot be made: the file stays, and the status says so.
    ASSERT_TRUE (trash.deleteRecursively());
    ASSERT_TRUE (trash.replaceWithText ("in the way"));
    s.clickRow (0);
    const auto set = panel.entries.getReference (0).file;
    s.click (panel.deleteButton);
    s.click (panel.okButton);
    EXPECT_EQ (panel.status, "Cannot delete FREEZE 0002.flac");
    EXPECT_TRUE (panel.statusIsError);
    EXPECT_TRUE (set.existsAsFile());
    EXPECT_EQ (s.titles(), juce::StringArray ({ "FREEZE 0002" }));

    // A file that went missing meanwhile counts as deleted and leaves the list.
    ASSERT_TRUE (set.deleteFile());
    s.click (panel.deleteButton);
    s.click (panel.okButton);
    EXPECT_EQ (panel.status, "Deleted FREEZE 0002 (moved to the Trash)");
    EXPECT_TRUE (panel.entries.isEmpty());
}

TEST_F (FreezeLibrary, ADamagedFileShowsTheReadersErrorAndChangesNothing)
{
    Session s (48000.0, true);
    auto& panel = s.panel();
    saveSlotAndSet (s);
    const auto file = panel.entries.getReference (1).file;
    ASSERT_TRUE (testsupport::rewriteDescription (file, [] (juce::XmlElement& e) { e.getChildByName ("Layer")->setAttribute ("gain", "0.5"); }));

    const auto playing = internals (**s.host).freezeEngine.playingFreezeId (0);
    panel.refreshList();
    s.clickRow (1);
    s.click (panel.loadOntoButtons[3]);
    EXPECT_EQ (panel.status, "Damaged metadata in FREEZE 0001.flac");
    EXPECT_TRUE (panel.statusIsError);

    const float expected[] = { 1.0f, 0.0f, 1.0f, 0.0f };
    for (int layer = 0; layer < 4; ++layer)
    {
        EXPECT_EQ (freezeValue (**s.host, layer), expected[layer]) << layer;
        EXPECT_EQ (internals (**s.host).storedFreezes[(size_t) layer], nullptr) << layer;
    }
    s.host->renderFunction (4800, silence);
    EXPECT_EQ (internals (**s.host).freezeEngine.playingFreezeId (0), playing);

    // A foreign file with the saved-freeze name but no saved freeze in it is not even listed.
    ASSERT_TRUE (s.folder().getChildFile ("foreign.flac").replaceWithText ("fLaC and nothing else"));
    panel.refreshList();
    EXPECT_EQ (panel.entries.size(), 2);
}

TEST_F (FreezeLibrary, TheKeyboardWorksTheListAndTheQuestions)
{
    Session s (48000.0, true);
    auto& panel = s.panel();
    saveSlotAndSet (s);
    ASSERT_TRUE (panel.hasKeyboardFocus (false));

    // Keys with a modifier do nothing (and go no further).
    s.press (juce::KeyPress::returnKey, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    s.press (juce::KeyPress::escapeKey, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.status, "Saved FREEZE 0002 (FREEZE 1 3)");

    // The list: arrows move the selection, Return loads.
    s.clickRow (0);
    ASSERT_TRUE (panel.listBox.hasKeyboardFocus (true));
    s.press (juce::KeyPress::downKey);
    EXPECT_EQ (panel.selectedIndex(), 1);
    s.host->set ("freeze", 0.0f);
    s.press (juce::KeyPress::returnKey);
    EXPECT_EQ (panel.status, "Loaded FREEZE 0001 onto FREEZE 1");
    EXPECT_EQ (freezeValue (**s.host, 0), 1.0f);

    // Backspace asks; Return, with the list still focused, answers the question rather than loading.
    s.press (juce::KeyPress::backspaceKey);
    ASSERT_EQ (panel.mode, fxfreezes::FreezePanel::confirmDeleteMode);
    s.host->set ("freeze", 0.0f);
    s.press (juce::KeyPress::returnKey);
    EXPECT_EQ (panel.status, "Deleted FREEZE 0001 (moved to the Trash)");
    EXPECT_EQ (freezeValue (**s.host, 0), 0.0f) << "nothing was loaded";
    EXPECT_TRUE (panel.hasKeyboardFocus (false)) << "normal mode gives the window the focus back";

    // On the window itself: Delete asks, Escape leaves the question, Return loads, Escape closes.
    s.clickRow (0);
    panel.grabKeyboardFocus();
    s.press (juce::KeyPress::deleteKey);
    ASSERT_EQ (panel.mode, fxfreezes::FreezePanel::confirmDeleteMode);
    s.press (juce::KeyPress::escapeKey);
    EXPECT_EQ (panel.mode, fxfreezes::FreezePanel::normalMode);
    EXPECT_EQ (s.titles().size(), 1);
    s.press (juce::KeyPress::returnKey);
    EXPECT_EQ (panel.status, "Loaded FREEZE 0002 onto FREEZE 1 3");
    s.press (juce::KeyPress::escapeKey);
    EXPECT_FALSE (panel.isVisible());

    // A double-click on a row loads it.
    s.openFromHeader();
    panel.setStatus ({}, false);
    auto& list = panel.listBox;
    s.mouse->doubleClick (list, list.getRowPosition (0, true).getCentre().toFloat());
    EXPECT_EQ (panel.status, "Loaded FREEZE 0002 onto FREEZE 1 3");
}

TEST_F (FreezeLibrary, TheButtonRefreshNeverWaitsForTheFreezeStore)
{
    Session s (48000.0, true);
    auto& panel = s.panel();
    freezeTone (*s.host, 0, 300.0);
    s.openFromHeader();
    ASSERT_TRUE (panel.saveButtons[0].isEnabled());

    std::atomic<bool> held { false }, release { false };
    std::thread holder ([&]
    {
        const juce::ScopedLock lock (internals (**s.host).freezeStoreLock);
        held = true;
        while (! release)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });
    while (! held)
        std::this_thread::yield();

    // Layer 1 stops while the store is busy: the window keeps what it showed, without waiting.
    s.host->set ("freeze", 0.0f);
    s.host->renderFunction (48000, silence);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    for (int tick = 0; tick < 8; ++tick)
        panel.timerCallback();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 200.0);
    EXPECT_TRUE (panel.saveButtons[0].isEnabled());

    release = true;
    holder.join();
    panel.timerCallback();
    EXPECT_EQ (panel.saveButtons[0].isEnabled(), internals (**s.host).freezeEngine.playingFreezeId (0) != 0);
}

TEST_F (FreezeLibrary, FolderMakesTheFolderAndShowsIt)
{
    Session s (48000.0, false);
    auto& panel = s.panel();
    ASSERT_FALSE (s.folder().exists());
    s.openFromHeader();
    s.click (panel.folderButton);
    EXPECT_TRUE (s.folder().isDirectory());
    ASSERT_EQ (s.revealed.size(), 1);
    EXPECT_EQ (s.revealed[0], s.folder());

    // The folder cannot be made: the status says so and nothing is shown.
    ASSERT_TRUE (s.folder().deleteRecursively());
    ASSERT_TRUE (s.folder().replaceWithText ("in the way"));
    s.click (panel.folderButton);
    EXPECT_TRUE (panel.statusIsError);
    EXPECT_TRUE (panel.status.startsWith ("Cannot create "));
    EXPECT_EQ (s.revealed.size(), 1);
}
} // namespace
