/*
 * Brings the one processor that the editor tests share back to a known state before and after each
 * test, and opens editors on it. The settings file is deleted with the reset, so an editor opened
 * by openEditor alone finds no file, while openFullEditor writes one first.
 */
#include "ui/editor/EditorTestSupport.h"

namespace editortest
{
void resetEditorState (MorvaneFXProcessor& processor)
{
    guitest::resetProcessor (processor);
    processor.pageIndex = 0;
    processor.inputMode = 0;
    processor.getDisplay().inputChannelCount = 0;
    processor.presetChangeMode = PresetChangeMode::spillover;
    processor.spillSeconds = 10.0f;
    processor.morphSeconds = 2.0f;
    processor.sessionMode = SessionMode::save;
    processor.onStopMode = OnStopMode::hold;
    processor.modulation.envPageVisible = false;
    processor.presetLoadCounter = 0;

    for (auto& layer : processor.getDisplay().layers)
        layer.level = 0.0f;

    processor.getDisplay().orbitProgress = 0.0f;
    processor.getDisplay().orbitProgressVisible = false;
    processor.getDisplay().orbitReleasing = false;

    for (auto& peak : processor.getDisplay().outputPeak)
        peak = 0.0f;
    for (auto& peak : processor.getDisplay().inputPeak)
        peak = 0.0f;
    processor.getDisplay().gainReductionPeak = 0.0f;
}

void EditorTest::SetUp()
{
    resetEditorState (processor);
    settingsFile().deleteRecursively();
}

void EditorTest::TearDown()
{
    // The processor outlives the test, so what the test changed is undone here too, for users of
    // the shared processor outside this fixture.
    resetEditorState (processor);
    settingsFile().deleteRecursively();
}

std::unique_ptr<MorvaneFXEditor> EditorTest::openEditor()
{
    return std::unique_ptr<MorvaneFXEditor> (dynamic_cast<MorvaneFXEditor*> (processor.createEditor()));
}

std::unique_ptr<MorvaneFXEditor> EditorTest::openFullEditor (int page)
{
    // The file and the page index are set before the editor is created, because the new editor
    // takes its view and page from them.
    writeSettings ("<MorvaneFXUISettings compact=\"0\"/>");
    processor.pageIndex = page;
    return openEditor();
}
} // namespace editortest
