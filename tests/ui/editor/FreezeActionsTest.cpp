// What the glass buttons do beyond a plain click, in the real editor: Ctrl-click saves (a layer from its
// porthole, every frozen layer from ORBIT), the learn menus' save and library items, Shift / Alt for solo
// and mute, and ORBIT's press and hold. Saved files are read back from the processor's folder.

#include "ui/editor/EditorTestSupport.h"
#include "ui/editor/LiveProcessor.h"

#include "persistence/SavedFreezeLoader.h"
#include "persistence/SavedFreezeReader.h"
#include "support/ProcessorInternals.h"

namespace
{
using editortest::EditorTest;
using editortest::LiveProcessor;
using guitest::Mouse;

// Looks only in the folder itself, not below it, and gives an empty array when the folder does not
// exist. The order of the files is not to be relied on, so tests with several files tell them
// apart by content.
juce::Array<juce::File> savedFiles (MorvaneFXProcessor& processor)
{
    return processor.freezeFolder.folder.findChildFiles (juce::File::findFiles, false, "*.flac");
}

/** The centre of a glass button, where a click lands inside its circle. */
juce::Point<float> centreOf (const juce::Component& button)
{
    return button.getLocalBounds().getCentre().toFloat();
}

// Tests that need nothing frozen use the shared processor. Those that need a sounding freeze make
// their own LiveProcessor and open a LiveEditor on it.
class FreezeActions : public EditorTest
{
protected:
    void SetUp() override
    {
        // The base class resets the shared processor first; the folder is emptied on top of that,
        // so the file counts in the tests start from zero.
        EditorTest::SetUp();
        processor.freezeFolder.folder.deleteRecursively();
    }

    void TearDown() override
    {
        processor.freezeFolder.folder.deleteRecursively();
        EditorTest::TearDown();
    }

    /** An editor on a live processor, in its window. */
    struct LiveEditor
    {
        // The live processor must outlive this object, so the tests declare it first and it is
        // destroyed last.
        explicit LiveEditor (LiveProcessor& live)
            : editor (dynamic_cast<MorvaneFXEditor*> (live.processor.createEditor())),
              window (*editor, editor->getWidth(), editor->getHeight()),
              mouse (window)
        {
        }

        // The order of these members matters. The window is built on the editor and the mouse on
        // the window, and destruction runs backwards, so the editor goes only after both are gone.
        std::unique_ptr<MorvaneFXEditor> editor;
        guitest::TestWindow window;
        Mouse mouse;
    };
};

TEST_F (FreezeActions, CtrlClickOnALitPortholeSavesThatLayer)
{
    LiveProcessor live;
    // Layers count from 0 here while parameters and messages count from 1: layer 1 is "freeze2". A
    // second layer is frozen as well, to show that the save leaves it out.
    ASSERT_TRUE (live.freezeOnTone (1, 523.0f));
    ASSERT_TRUE (live.freezeOnTone (3, 880.0f));
    // Emptied after the freezing and just before the click, so a file found afterwards can only
    // come from the click.
    live.processor.freezeFolder.folder.deleteRecursively();
    LiveEditor open (live);
    // Read before the click, so that the id in the file is compared with the freeze that was
    // playing when the user asked for the save.
    const auto playing = internals (live.processor).freezeEngine.playingFreezeId (1);

    open.mouse.click (open.editor->freezeButtons[1], centreOf (open.editor->freezeButtons[1]), Mouse::ctrl());

    EXPECT_FLOAT_EQ (guitest::parameterValue (live.processor, "freeze2"), 1.0f) << "a Ctrl-click does not toggle";
    const auto files = savedFiles (live.processor);
    ASSERT_EQ (files.size(), 1);

    fxfreezes::SavedFreezeInfo info;
    std::vector<fxfreezes::LayerFreeze> layers;
    // The reader returns its error as text, so an empty string means success. The checks below
    // rely on what it filled in.
    ASSERT_EQ (fxfreezes::readSavedFreezeLayers (files[0], layers, info), juce::String());
    EXPECT_FALSE (info.set);
    // Bit n of the mask stands for layer n, so layer 1 alone gives 0b0010. Had the frozen layer 3
    // been saved too, the mask would be 0b1010.
    EXPECT_EQ (info.layerMask, 0b0010);
    ASSERT_EQ (layers.size(), 1u);
    EXPECT_EQ (layers[0].layer, 1);
    EXPECT_EQ (layers[0].record.id, playing) << "the freeze the layer plays";
    EXPECT_GT (layers[0].record.count, 0);

    EXPECT_EQ (open.editor->toast.getMessage(), "SAVED  " + info.title);
    EXPECT_FALSE (open.editor->toast.showsError());
    EXPECT_TRUE (open.editor->toast.isVisible());
    live.processor.freezeFolder.folder.deleteRecursively();
}

TEST_F (FreezeActions, CtrlClickOnOrbitSavesEveryFrozenLayerAsOneSet)
{
    LiveProcessor live;
    ASSERT_TRUE (live.freezeOnTone (0, 300.0f));
    ASSERT_TRUE (live.freezeOnTone (2, 1200.0f));
    live.processor.freezeFolder.folder.deleteRecursively();
    LiveEditor open (live);

    open.mouse.click (open.editor->orbitButton, centreOf (open.editor->orbitButton), Mouse::ctrl());

    EXPECT_FLOAT_EQ (guitest::parameterValue (live.processor, "orbit"), 0.0f) << "a Ctrl-click does not switch ORBIT";
    const auto files = savedFiles (live.processor);
    ASSERT_EQ (files.size(), 1);

    fxfreezes::SavedFreezeInfo info;
    std::vector<fxfreezes::LayerFreeze> layers;
    ASSERT_EQ (fxfreezes::readSavedFreezeLayers (files[0], layers, info), juce::String());
    EXPECT_TRUE (info.set);
    // Layers 0 and 2 set bits 0 and 2, which makes 0b0101.
    EXPECT_EQ (info.layerMask, 0b0101);
    ASSERT_EQ (layers.size(), 2u);
    // The playing id is looked up by the layer stored in each record, so the check holds whatever
    // order the records have in the file.
    EXPECT_EQ (layers[0].record.id, internals (live.processor).freezeEngine.playingFreezeId (layers[0].layer));
    EXPECT_EQ (layers[1].record.id, internals (live.processor).freezeEngine.playingFreezeId (layers[1].layer));

    // The toast lists the layers counted from 1, so layers 0 and 2 read as "(1 3)".
    EXPECT_EQ (open.editor->toast.getMessage(), "SAVED  " + info.title + "  (1 3)");
    EXPECT_FALSE (open.editor->toast.showsError());
    live.processor.freezeFolder.folder.deleteRecursively();
}

TEST_F (FreezeActions, SavingNothingSaysWhatIsMissing)
{
    auto editor = openEditor();
    guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());
    Mouse mouse (window);

    // The layer number in the message is the button's index plus one, so freezeButtons[2] reports
    // FREEZE 3. ORBIT speaks for all layers and names none.
    const struct { juce::Component* button; const char* toast; } cases[] = {
        { &editor->freezeButtons[2], "FREEZE 3: NOTHING IS FROZEN" },
        { &editor->freezeButtons[0], "FREEZE 1: NOTHING IS FROZEN" },
        { &editor->orbitButton, "NOTHING IS FROZEN" },
    };

    for (const auto& c : cases)
    {
        mouse.click (*c.button, centreOf (*c.button), Mouse::ctrl());
        // Each case expects a different text from the one before, so a toast left over from the
        // previous click cannot pass.
        EXPECT_EQ (editor->toast.getMessage(), c.toast);
        EXPECT_TRUE (editor->toast.showsError()) << c.toast;
    }

    EXPECT_TRUE (savedFiles (processor).isEmpty());
    // A refused save must not fall through to the plain click, which would switch the layer's
    // freeze on.
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "freeze3"), 0.0f);
}

TEST_F (FreezeActions, MenuItemsOfferSavingWhatIsFrozen)
{
    LiveProcessor live;
    ASSERT_TRUE (live.freezeOnTone (2, 700.0f));
    live.processor.freezeFolder.folder.deleteRecursively();
    LiveEditor open (live);
    auto& editor = *open.editor;

    for (int layer = 0; layer < 4; ++layer)
    {
        const auto items = editor.freezeButtons[(size_t) layer].menuActions();
        ASSERT_EQ (items.size(), 2u);
        EXPECT_EQ (items[0].label, "Save freeze " + juce::String (layer + 1));
        // Only layer 2 was frozen, so its save item alone is enabled. The library item below stays
        // enabled for every layer, as it needs nothing frozen.
        EXPECT_EQ (items[0].enabled, layer == 2) << layer;
        EXPECT_EQ (items[1].label, "Saved freezes...");
        EXPECT_TRUE (items[1].enabled);
    }

    const auto orbitItems = editor.orbitButton.menuActions();
    ASSERT_EQ (orbitItems.size(), 2u);
    EXPECT_EQ (orbitItems[0].label, "Save all freezes (set)");
    // One frozen layer is enough for a set.
    EXPECT_TRUE (orbitItems[0].enabled);
    EXPECT_EQ (orbitItems[1].label, "Saved freezes...");

    // Through the menus as the user opens them: the first item saves.
    open.mouse.rightClick (editor.freezeButtons[2], centreOf (editor.freezeButtons[2]));
    // The menu opens through the message loop, so the test pumps messages until its window exists
    // before sending keys to it.
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    ASSERT_TRUE (guitest::chooseMenuItemByKeys (1));
    // The chosen item also acts through the message loop, so the test waits for the file count to
    // rise rather than reading it at once.
    ASSERT_TRUE (guitest::pumpUntil ([&] { return savedFiles (live.processor).size() == 1; }));

    open.mouse.rightClick (editor.orbitButton, centreOf (editor.orbitButton));
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    ASSERT_TRUE (guitest::chooseMenuItemByKeys (1));
    ASSERT_TRUE (guitest::pumpUntil ([&] { return savedFiles (live.processor).size() == 2; }));

    // The two files can come back in either order, so they are counted by their set flag: one from
    // the layer's menu and one from ORBIT's.
    int sets = 0, slots = 0;
    for (const auto& file : savedFiles (live.processor))
    {
        fxfreezes::SavedFreezeInfo info;
        ASSERT_TRUE (fxfreezes::readSavedFreezeInfo (file, info));
        // Both saves hold layer 2 alone, bit 2 or 0b0100. They differ only in the set flag, so the
        // mask cannot tell them apart.
        EXPECT_EQ (info.layerMask, 0b0100);
        (info.set ? sets : slots) += 1;
    }
    EXPECT_EQ (sets, 1);
    EXPECT_EQ (slots, 1);

    // With nothing on layer 1 its save item is disabled: the keyboard passes over it to the library item,
    // and nothing is written.
    open.mouse.rightClick (editor.freezeButtons[0], centreOf (editor.freezeButtons[0]));
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    ASSERT_TRUE (guitest::chooseMenuItemByKeys (1));
    EXPECT_TRUE (guitest::pumpUntil ([&] { return editor.libraryWindow->isOpen(); })) << "Saved freezes... opens the library";
    EXPECT_EQ (savedFiles (live.processor).size(), 2);
    EXPECT_EQ (editor.libraryWindow->entries.size(), 2) << "listing both saves";
    // Closed again so that the wait for isOpen further down can only be met by ORBIT's own menu
    // item.
    editor.libraryWindow->close();

    // ORBIT's library item: the second.
    open.mouse.rightClick (editor.orbitButton, centreOf (editor.orbitButton));
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    // ORBIT's save item is enabled here, so the keys stop on it first and the library item is the
    // second one reached.
    ASSERT_TRUE (guitest::chooseMenuItemByKeys (2));
    EXPECT_TRUE (guitest::pumpUntil ([&] { return editor.libraryWindow->isOpen(); }));
    EXPECT_EQ (savedFiles (live.processor).size(), 2);
    live.processor.freezeFolder.folder.deleteRecursively();
}

TEST_F (FreezeActions, ASaveWithTheLibraryOpenShowsTheNewEntrySelected)
{
    LiveProcessor live;
    ASSERT_TRUE (live.freezeOnTone (0, 440.0f));
    live.processor.freezeFolder.folder.deleteRecursively();
    LiveEditor open (live);
    auto& editor = *open.editor;
    auto& library = *editor.libraryWindow;

    // Closed, the library is left alone.
    open.mouse.click (editor.freezeButtons[0], centreOf (editor.freezeButtons[0]), Mouse::ctrl());
    ASSERT_EQ (savedFiles (live.processor).size(), 1);
    EXPECT_FALSE (library.isOpen());
    // An empty status shows that the save did not touch the closed library, although it would
    // report there if the library were open.
    EXPECT_TRUE (library.status.isEmpty());

    open.mouse.click (editor.libraryButton, centreOf (editor.libraryButton));
    ASSERT_TRUE (guitest::pumpUntil ([&] { return library.isOpen(); }));
    // The save made while the library was closed is listed once it opens, so the next save has to
    // bring the count to two.
    ASSERT_EQ (library.entries.size(), 1);

    // The library covers the glass buttons; their save action reaches it all the same (ORBIT's set here).
    editor.orbitButton.onCommandClick();
    // Toast and entries are read straight after the call with no messages pumped, so the save and
    // the refresh of the list must both finish inside it.
    const auto toast = editor.toast.getMessage();
    ASSERT_TRUE (toast.startsWith ("SAVED  ")) << toast;
    ASSERT_EQ (library.entries.size(), 2);

    const int selected = library.selectedIndex();
    // Checked before the index is used, since a negative value would mean no selection and there
    // would be no entry to fetch.
    ASSERT_GE (selected, 0);
    const auto& entry = library.entries.getReference (selected);
    EXPECT_TRUE (entry.set);
    // The set holds layer 0 only, so the toast ends in "(1)". The library's status line names the
    // same title without the layers.
    EXPECT_EQ (toast, "SAVED  " + entry.title + "  (1)");
    EXPECT_EQ (library.status, "Saved " + entry.title);
    EXPECT_FALSE (library.statusIsError);
    live.processor.freezeFolder.folder.deleteRecursively();
}

TEST_F (FreezeActions, AFreezeRestoredButNotYetPlayingCanBeSaved)
{
    // A saved freeze handed to a processor that has not started playing: it waits in the store.
    juce::File file;
    {
        // The live processor exists only to make the file. It is gone at the end of this block, so
        // what is loaded later comes from disk alone.
        LiveProcessor live;
        ASSERT_TRUE (live.freezeOnTone (0, 440.0f));
        juce::String error;
        fxfreezes::SavedFreezeInfo info;
        live.processor.saveFrozenLayers (error, 0b0001, 0, &info);
        ASSERT_TRUE (error.isEmpty()) << error;
        // The renamed file stays in the same folder, so it still counts among the saved files at
        // the end of the test.
        file = info.file.getSiblingFile ("waiting.flac");
        ASSERT_TRUE (info.file.moveFileTo (file));
    }

    juce::String error;
    processor.loadSavedFreeze (error, file, -1);
    ASSERT_TRUE (error.isEmpty()) << error;
    // Id 0 means that the layer plays no freeze. This guards the premise: were the freeze already
    // playing, the test would only repeat the ordinary save.
    ASSERT_EQ (internals (processor).freezeEngine.playingFreezeId (0), 0u);

    auto editor = openEditor();
    guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());
    Mouse mouse (window);
    // The save items must take the waiting freeze into account, not just what the engine plays.
    EXPECT_TRUE (editor->freezeButtons[0].menuActions()[0].enabled);
    EXPECT_TRUE (editor->orbitButton.menuActions()[0].enabled);

    mouse.click (editor->freezeButtons[0], centreOf (editor->freezeButtons[0]), Mouse::ctrl());
    EXPECT_FALSE (editor->toast.showsError()) << editor->toast.getMessage();
    // The two files are waiting.flac, which was loaded, and the new one written by this click.
    EXPECT_EQ (savedFiles (processor).size(), 2);

    // The processor is shared, so the waiting freeze is dropped here, under the lock of the store,
    // to keep it out of later tests.
    const juce::ScopedLock lock (internals (processor).freezeStoreLock);
    for (auto& stored : internals (processor).storedFreezes)
        stored.reset();
}

TEST_F (FreezeActions, ShiftAndAltClicksSoloAndMuteTheLayer)
{
    auto editor = openEditor();
    guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());
    Mouse mouse (window);

    // Alt is tried from both states, since it must clear a mute as well as set one. With Shift and
    // Alt together, solo wins.
    const struct { int layer; juce::ModifierKeys keys; const char* parameter; float before, after; } cases[] = {
        { 1, Mouse::alt(), "mute2", 1.0f, 0.0f },
        { 3, Mouse::shift(), "solo4", 0.0f, 1.0f },
        { 0, juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier), "solo1", 0.0f, 1.0f },
        { 2, Mouse::alt(), "mute3", 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        // The starting value is set before the listener is attached, so that this change is not
        // counted among the gestures of the click.
        guitest::setParameter (processor, c.parameter, c.before);
        guitest::HostListener host (processor, c.parameter);
        auto& button = editor->freezeButtons[(size_t) c.layer];

        mouse.click (button, centreOf (button), c.keys);

        EXPECT_FLOAT_EQ (guitest::parameterValue (processor, c.parameter), c.after) << c.parameter;
        // Hosts expect each user change wrapped in one begin and one end of a gesture, so exactly
        // one pair must arrive for the single click.
        EXPECT_EQ (host.gestureBegins, 1) << c.parameter;
        EXPECT_EQ (host.gestureEnds, 1) << c.parameter;
        EXPECT_FLOAT_EQ (guitest::parameterValue (processor, params::layerFreezeIds[c.layer]), 0.0f) << "not toggled";
    }
}

TEST_F (FreezeActions, OrbitPressPausesAndHoldSwitchesIt)
{
    auto editor = openEditor();
    guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());
    Mouse mouse (window);
    auto& orbit = editor->orbitButton;
    const auto centre = centreOf (orbit);

    // While ORBIT runs a short press pauses it, and a second one resumes it.
    guitest::setParameter (processor, "orbit", 1.0f);
    // The button has to show ORBIT as running before the click, because the same short press means
    // something else when it is off.
    ASSERT_TRUE (orbit.getToggleState());
    mouse.click (orbit, centre);
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "orbitPause"), 1.0f);
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "orbit"), 1.0f);
    mouse.click (orbit, centre);
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "orbitPause"), 0.0f);

    // Held for half a second it switches ORBIT off.
    {
        guitest::HostListener host (processor, "orbit");
        mouse.press (orbit, centre);
        // The button is held while messages run, so that the hold can fire. It clears pressActive
        // itself with the mouse still down; the wait ends then, or after two seconds at the
        // latest.
        guitest::pumpUntil ([&] { return ! orbit.pressActive; }, 2000);
        // The release comes after the hold has acted, so it must not count as a short press too,
        // which would set orbitPause.
        mouse.release();
        EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "orbit"), 0.0f);
        EXPECT_EQ (host.gestureBegins, 1);
        EXPECT_EQ (host.gestureEnds, 1);
        EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "orbitPause"), 0.0f) << "the hold is no press";
    }

    // While ORBIT releases its layers, held it switches on again.
    processor.getDisplay().orbitReleasing = true;
    // The flag set on the display reaches the button only when the editor refreshes, so the test
    // waits for it before pressing.
    ASSERT_TRUE (guitest::pumpUntil ([&] { return orbit.releasing; }));
    mouse.press (orbit, centre);
    guitest::pumpUntil ([&] { return ! orbit.pressActive; }, 2000);
    mouse.release();
    // The earlier hold left the parameter at 0, so a value of 1 can only come from this second
    // hold.
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "orbit"), 1.0f);
    processor.getDisplay().orbitReleasing = false;
}
} // namespace
