// The compact and full views and the page tabs, by mouse in a real window.

#include "ui/editor/EditorTestSupport.h"

namespace
{
using editortest::EditorTest;
using editortest::settingsFile;

class EditorViews : public EditorTest
{
protected:
    /** Which of the editor's pages show: MAIN and SHIMMER by a control of their group. */
    static juce::String shownPages (MorvaneFXEditor& e)
    {
        // The names are joined in table order, so one page showing gives just its name, none gives
        // an empty string, and two at once would give a text such as "MAIN LFO" that matches no
        // expected value.
        juce::StringArray shown;
        const std::pair<const char*, juce::Component*> pages[] = {
            { "MAIN", &e.controls.knob ("reverbDecay") }, { "LFO", e.lfoPanel.get() }, { "ENV", e.envPanel.get() },
            { "MATRIX", e.matrixPanel.get() }, { "SETTINGS", e.settingsPanel.get() }, { "FILTERS", e.filtersPanel.get() },
            { "SHIMMER", e.climbGraph.get() },
        };
        // isVisible reads the component's own flag and does not ask whether its parents show.
        for (const auto& [name, component] : pages)
            if (component->isVisible())
                shown.add (name);
        return shown.joinIntoString (" ");
    }
};

TEST_F (EditorViews, CompactSwitchResizesSavesAndShowsTheTabs)
{
    // SetUp removed the settings file, so this editor opens in its default view, which the
    // assertion below requires to be the compact one.
    auto editor = openEditor();
    guitest::TestWindow window (*editor, 1160, 512);
    guitest::Mouse mouse (window);
    ASSERT_TRUE (editor->compactButton.getToggleState());

    mouse.click (editor->compactButton, { 10.0f, 10.0f });
    EXPECT_EQ (editor->getWidth(), 1160);
    EXPECT_EQ (editor->getHeight(), 512);
    EXPECT_EQ (editor->getPosition(), juce::Point<int>()) << "the editor keeps its place";
    EXPECT_FALSE (editor->settings.compact);
    // Loading the settings again reads what was stored, not the editor's own copy checked in the
    // line above.
    EXPECT_FALSE (UISettings::load().compact);
    for (auto& tab : editor->pageTabs)
        EXPECT_TRUE (tab.isVisible());
    EXPECT_EQ (shownPages (*editor), "MAIN");
    EXPECT_TRUE (editor->vuMeter.isVisible());
    EXPECT_TRUE (editor->muteSwitches[3]->isVisible());

    // Back to compact: no tab, no page; the file is written on every click.
    settingsFile().deleteFile();
    mouse.click (editor->compactButton, { 10.0f, 10.0f });
    EXPECT_EQ (editor->getWidth(), 320);
    // With the file deleted before the click, a compact result could also come from the defaults.
    // The check that the file exists is what proves that this click wrote it.
    EXPECT_TRUE (UISettings::load().compact);
    EXPECT_TRUE (settingsFile().existsAsFile());
    for (auto& tab : editor->pageTabs)
        EXPECT_FALSE (tab.isVisible());
    EXPECT_EQ (shownPages (*editor), "");
    EXPECT_TRUE (editor->freezeButtons[0].isVisible());
}

TEST_F (EditorViews, TabsSwitchPagesAndKeepTheChoiceInTheProcessor)
{
    auto editor = openFullEditor();
    guitest::TestWindow window (*editor, 1160, 512);
    guitest::Mouse mouse (window);

    struct Step { int tab; const char* shown; };
    // SETTINGS comes twice in a row because a tab toggles on a click: clicking the tab that is
    // already on must leave it on and its page showing.
    const Step steps[] = {
        { MorvaneFXEditor::lfoPage, "LFO" }, { MorvaneFXEditor::envPage, "ENV" }, { MorvaneFXEditor::matrixPage, "MATRIX" },
        { MorvaneFXEditor::filtersPage, "FILTERS" }, { MorvaneFXEditor::shimmerPage, "SHIMMER" },
        { MorvaneFXEditor::settingsPage, "SETTINGS" }, { MorvaneFXEditor::settingsPage, "SETTINGS" },
        { MorvaneFXEditor::mainPage, "MAIN" },
    };

    for (const auto& step : steps)
    {
        mouse.click (editor->pageTabs[(size_t) step.tab], { 20.0f, 10.0f });
        EXPECT_EQ (processor.pageIndex.load(), step.tab);
        EXPECT_EQ (shownPages (*editor), juce::String (step.shown));

        // Comparing each tab's state with whether it is the clicked one checks both that the new
        // tab is on and that the previous one went off.
        for (int tab = 0; tab < MorvaneFXEditor::numPages; ++tab)
            EXPECT_EQ (editor->pageTabs[(size_t) tab].getToggleState(), tab == step.tab) << step.shown << " tab " << tab;
    }

    // Compact and back keeps the page.
    mouse.click (editor->pageTabs[MorvaneFXEditor::filtersPage], { 20.0f, 10.0f });
    mouse.click (editor->compactButton, { 10.0f, 10.0f });
    // Compact view hides the page but must not forget it: the next click has to bring back
    // FILTERS, not MAIN.
    EXPECT_EQ (shownPages (*editor), "");
    mouse.click (editor->compactButton, { 10.0f, 10.0f });
    EXPECT_EQ (shownPages (*editor), "FILTERS");
    EXPECT_TRUE (editor->pageTabs[MorvaneFXEditor::filtersPage].getToggleState());
}

TEST_F (EditorViews, TabsCarryTheirTextsAndStandInTheirOrder)
{
    auto editor = openFullEditor();
    // Both tables follow the page index, not the place on screen: SETTINGS has index 4 here but
    // stands last in the row.
    const char* const texts[] = { "MAIN", "LFO", "ENV", "MATRIX", "SETTINGS", "FILTERS", "SHIMMER" };
    const char* const tips[] = {
        "MAIN: the layers (LEVEL, DRIFT, PAN, M / S), DRY, SPECTRAL, ORBIT and the effects.",
        "LFO: four LFOs - right-click any knob > Modulator to let one move it.",
        "ENV: four drawn envelopes and the input followers (INPUT VOL, INPUT PITCH).",
        "MATRIX: every modulation assignment in one list - change the source, invert, remove.",
        "SETTINGS: audio input, display, preset change, MIDI Learn mappings, DAW session.",
        "FILTERS: a filter for each FREEZE layer, with its response.",
        "SHIMMER: how the reverb's shimmer climbs - interval, voices, band, chorus.",
    };

    for (int page = 0; page < 7; ++page)
    {
        auto& tab = editor->pageTabs[(size_t) page];
        EXPECT_EQ (tab.getButtonText(), texts[page]);
        EXPECT_EQ (tab.getTooltip(), tips[page]);
        // Buttons under one parent that share a radio group id switch each other off, which keeps
        // a single tab on. A tab with another id would stay on beside the chosen one.
        EXPECT_EQ (tab.getRadioGroupId(), 5521730);
        EXPECT_TRUE (tab.getClickingTogglesState());
    }

    // Left to right: MAIN ... SHIMMER, then SETTINGS.
    int x = 0;
    // The indices are listed in screen order, so 4 comes last. Each tab must start further right
    // than the one before, and the first must start right of 0, the editor's left edge.
    for (int page : { 0, 1, 2, 3, 5, 6, 4 })
    {
        EXPECT_GT (editor->pageTabs[(size_t) page].getX(), x) << texts[page];
        x = editor->pageTabs[(size_t) page].getX();
    }
}
} // namespace
