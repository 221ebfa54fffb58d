#pragma once

#include "processor/MorvaneFXProcessor.h"
#include "processor/MidiMapFile.h"
#include "ui/editor/MorvaneFXEditor.h"
#include "ui/pages/EnvPage.h"
#include "ui/pages/FiltersPage.h"
#include "ui/pages/FreezePanel.h"
#include "ui/pages/LfoPage.h"
#include "ui/pages/MatrixPage.h"
#include "ui/pages/PresetPanel.h"
#include "ui/pages/SettingsPage.h"
#include "ui/pages/ShimmerClimb.h"
#include "ui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace editortest
{
/** The UI settings file the editors of the test program read and write. */
inline juce::File settingsFile() { return getUISettingsFile(); }

/** Writes the UI settings file as a user (or another instance) would leave it. */
inline void writeSettings (const juce::String& text)
{
    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (settingsFile().replaceWithText (text));
}

/** Puts back what the editor and the tests write into a processor outside its parameters. */
void resetEditorState (MorvaneFXProcessor& processor);

/** Editors on the shared processor, which starts every test at its defaults with no settings file. */
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** A new editor, as the host gets it from the processor. */
    std::unique_ptr<MorvaneFXEditor> openEditor();

    /** A new editor in the full view on a page. */
    std::unique_ptr<MorvaneFXEditor> openFullEditor (int page = 0);

    MorvaneFXProcessor& processor = guitest::sharedProcessor();
};

/** A control's bounds in the editor's coordinates. */
inline juce::Rectangle<int> boundsInEditor (const MorvaneFXEditor& editor, const juce::Component& component)
{
    return editor.getLocalArea (&component, component.getLocalBounds());
}
} // namespace editortest
