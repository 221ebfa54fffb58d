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
} // namespace
