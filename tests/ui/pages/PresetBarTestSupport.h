#pragma once

#include "support/TemporaryHome.h"
#include "ui/editor/MorvaneFXEditor.h"
#include "ui/pages/PresetPanel.h"
#include "ui/support/GuiTestSupport.h"

#include "persistence/FXPresetManager.h"
#include "processor/MorvaneFXProcessor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <utility>

namespace presetbar
{
using Values = std::initializer_list<std::pair<const char*, float>>;

/** A preset file's text with the given parameter values (the others take their defaults when loaded). */
juce::String presetText (Values values);

/** Every file and folder below a folder (links not followed), with each file's bytes. */
std::map<juce::String, juce::MemoryBlock> diskContents (const juce::File& folder);

/** The paths below a folder, sorted, folders ending in "/" (links not followed). */
juce::StringArray listing (const juce::File& folder);

/** The editor of a processor of its own, on a data home of its own, with presets on disk, in a real window
    driven by the framework's mouse and keyboard events. The editor's refresh timer runs while messages are
    pumped, as it does in a host. */
class PresetBarTest : public ::testing::Test
{
protected:
    PresetBarTest();
    ~PresetBarTest() override;

    /** Writes a preset file under the presets root ("User presets/Pad", "Factory Keys/Bell"). */
    void writePreset (const juce::String& relativePath, Values values = {});

    /** Opens the editor in its window (compact view). Presets written before are listed from the start. */
    void openEditor();

    /** Closes the editor and its window. */
    void closeEditor();

    fxpresets::PresetPanel& bar() { return *editor->presetBar; }
    FXPresetManager& manager() { return *processor->presetManager; }
    juce::File root() { return manager().getPresetsRoot(); }
    juce::File user() { return root().getChildFile ("User presets"); }

    /** The temporary home: data and settings folders, and room for things outside the presets root. */
    juce::File home() const { return temporaryHome.dataHome().getParentDirectory(); }

    /** Everything in the temporary home except the presets root. */
    std::map<juce::String, juce::MemoryBlock> outsidePresets();

    // The user's hand.
    void click (juce::Component& target);
    void rightClick (juce::Component& target);
    /** Opens a combo's list with a click and picks the item with that text by keys, going on once the bar has
        heard of the choice; false when it could not (with a test failure saying why once the list showed). */
    bool choose (juce::ComboBox& combo, const juce::String& itemText);
    /** The text of the item the keys last highlighted in the menu showing now; empty when none. */
    static juce::String highlightedMenuItem();
    /** Types text into the focused component, key by key. */
    void type (const juce::String& text);
    void pressKey (int keyCode);
    /** Waits for a popup menu and walks it: down to the n-th enabled item (from 1), then Return. */
    bool chooseFromMenu (int downPresses);

    /** Pumps messages for a while (the editor's timer runs meanwhile). */
    static void settle (int milliseconds = 120);

    /** Waits for what a menu's closing sets off (its result, the window's focus events). */
    void afterMenu();

    /** Gives the window the keyboard when it does not have it, as a window manager would. */
    void holdKeyboard();

    /** Runs every message posted so far, and what they post in turn (a key's click, a combo's change), and
        the display server's answers to them. */
    void flush();

    /** A parameter's value in its own units, and setting one as the host does. */
    float value (const char* id);
    void setValue (const char* id, float v);

    /** The processor's output level (RMS of the left channel) for a steady tone after it has settled. */
    float outputLevel();

    /** Writes the bar's stretch of the editor window, background included, at three times its size, as
        snapshots/pages/presetbar-<name>.png. */
    void saveBarPicture (const juce::String& name);

    TemporaryHome temporaryHome;
    std::unique_ptr<MorvaneFXProcessor> processor;
    std::unique_ptr<MorvaneFXEditor> editor;
    std::unique_ptr<guitest::TestWindow> window;
    std::unique_ptr<guitest::Mouse> mouse;
};
} // namespace presetbar
