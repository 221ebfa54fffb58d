// Pictures of the whole editor, written as PNG files under the build folder's snapshots/editor/ for a person
// to look at: the compact view, and the full view on each page.

#include "ui/editor/EditorTestSupport.h"

namespace
{
using editortest::EditorTest;

class EditorPictures : public EditorTest
{
protected:
    void save (MorvaneFXEditor& editor, const juce::String& name)
    {
        const auto file = guitest::saveSnapshot (editor, "editor", name, 1.0f);
        ASSERT_TRUE (file.existsAsFile()) << name;
        const auto decoded = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (decoded.isValid()) << name;
        EXPECT_EQ (decoded.getWidth(), editor.getWidth());
        EXPECT_EQ (decoded.getHeight(), editor.getHeight());
    }
};

TEST_F (EditorPictures, CompactView)
{
    auto editor = openEditor();
    guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());
    editor->timerCallback();
    save (*editor, "compact");
}

TEST_F (EditorPictures, FullViewOnEveryPage)
{
    const char* const names[] = { "full-main", "full-lfo", "full-env", "full-matrix", "full-settings", "full-filters", "full-shimmer" };

    for (int page = 0; page < MorvaneFXEditor::numPages; ++page)
    {
        auto editor = openFullEditor (page);
        guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());
        editor->timerCallback();
        save (*editor, names[page]);
    }
}
TEST_F (EditorPictures, FullViewWithTheProcessorAtWork)
{
    // Two layers frozen (one muted), ORBIT listening for onsets, a learned controller, a modulated knob,
    // the meters and the limiter busy: what the refresh timer shows of a working processor.
    guitest::setParameter (processor, "freeze", 1.0f);
    guitest::setParameter (processor, "freeze3", 1.0f);
    guitest::setParameter (processor, "mute3", 1.0f);
    guitest::setParameter (processor, "orbitMode", 3.0f);
    guitest::setParameter (processor, "orbit", 1.0f);
    processor.getDisplay().layers[0].level = 1.0f;
    processor.getDisplay().layers[2].level = 0.6f;
    processor.getDisplay().orbitProgressVisible = true;
    processor.getDisplay().orbitProgress = 0.4f;
    processor.midiLearn.loadFromXml (juce::parseXML ("<MidiLearn><CC param=\"reverbDecay\" cc=\"21\"/></MidiLearn>").get());

    auto editor = openFullEditor();
    auto& width = processor.modulation.targets[(size_t) editor->controls.knob ("reverbWidth").targetIndex];
    width.source = fxmod::sourceLfo1;
    width.displayValue = 0.7f;
    guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());

    for (int i = 0; i < 10; ++i)
    {
        processor.getDisplay().outputPeak[0] = 0.5f;
        processor.getDisplay().outputPeak[1] = 1.0f;
        processor.getDisplay().gainReductionPeak = 4.0f;
        editor->timerCallback();
    }
    save (*editor, "full-main-working");

    width.source = fxmod::sourceNone;
    width.displayValue = -1.0f;
}
} // namespace
