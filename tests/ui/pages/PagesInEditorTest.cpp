// The ENV, LFO and MATRIX pages in the editor: shown by their tabs, refreshed by its timer only while they
// show, and the MATRIX rows in step with the knobs whose menus made the assignments.

#include "ui/editor/EditorTestSupport.h"
#include "ui/pages/PageTestSupport.h"

namespace
{
using editortest::EditorTest;
using guitest::Mouse;

class PagesInEditor : public EditorTest
{
protected:
    static juce::Point<float> centreOf (juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); }

    /** Picks a source for a knob from its menu: Modulator, then the source's row (NONE is the first). */
    static void assignFromKnobMenu (Mouse& mouse, FXKnob& knob, int source)
    {
        mouse.rightClick (knob.slider, centreOf (knob.slider));
        ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
        juce::Component::SafePointer<juce::Component> menu (guitest::activeMenuWindow());

        // The keys go to the menu window they are meant for: the front window can change while a submenu opens.
        pagetest::parkSystemPointer();
        guitest::pumpMessages (60);
        const auto press = [] (juce::Component* window, int key)
        {
            ASSERT_NE (window, nullptr);
            window->keyPressed (juce::KeyPress (key));
            guitest::pumpMessages (20);
        };

        press (menu, juce::KeyPress::downKey);
        press (menu, juce::KeyPress::rightKey);
        ASSERT_TRUE (guitest::pumpUntil ([&] { return guitest::activeMenuWindow() != menu.getComponent(); })) << "the submenu opens";
        juce::Component::SafePointer<juce::Component> submenu (guitest::activeMenuWindow());

        // The submenu opens with its first row lit or with none, depending on when it became visible; up
        // lights the last row (MACRO) from either, and down from there wraps round to NONE.
        press (submenu, juce::KeyPress::upKey);
        for (int row = 0; row <= source; ++row)
            press (submenu, juce::KeyPress::downKey);
        press (submenu, juce::KeyPress::returnKey);

        ASSERT_TRUE (guitest::pumpUntil ([&] { return knob.modEngine->targets[(size_t) knob.targetIndex].source.load() == source; }))
            << knob.paramID << " got " << knob.modEngine->targets[(size_t) knob.targetIndex].source.load();
    }

    static void showPage (Mouse& mouse, MorvaneFXEditor& editor, int page)
    {
        mouse.click (editor.pageTabs[(size_t) page], centreOf (editor.pageTabs[(size_t) page]));
        ASSERT_EQ (editor.fxProcessor.pageIndex.load(), page);
        editor.timerCallback();
    }

    std::vector<juce::String> rowTargets (MorvaneFXEditor& editor)
    {
        std::vector<juce::String> ids;
        for (auto& row : editor.matrixPanel->rows)
            ids.push_back (processor.modulation.targets[(size_t) row->entry.targetIndex].paramId + " " + row->entry.key().fromFirstOccurrenceOf ("#", true, false));
        return ids;
    }
};

TEST_F (PagesInEditor, MatrixRowsAndKnobsStayInStep)
{
    auto editor = openFullEditor (MorvaneFXEditor::mainPage);
    guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());
    Mouse mouse (window);
    auto& engine = processor.modulation;
    auto& width = engine.targets[(size_t) editor->controls.knob ("reverbWidth").targetIndex];
    auto& dry = engine.targets[(size_t) editor->controls.knob ("dry").targetIndex];

    // Two assignments from the knobs' menus, the later one on the earlier target.
    int counter = engine.changeCounter.load();
    assignFromKnobMenu (mouse, editor->controls.knob ("reverbWidth"), fxmod::sourceLfo3);
    assignFromKnobMenu (mouse, editor->controls.knob ("dry"), fxmod::sourceEnv1);
    ASSERT_EQ (width.source.load(), fxmod::sourceLfo3);
    ASSERT_EQ (dry.source.load(), fxmod::sourceEnv1);
    EXPECT_EQ (engine.changeCounter.load(), counter + 2);

    editor->timerCallback();
    EXPECT_TRUE (editor->matrixPanel->rows.empty()) << "a hidden page is not refreshed";

    showPage (mouse, *editor, MorvaneFXEditor::matrixPage);
    EXPECT_EQ (rowTargets (*editor), (std::vector<juce::String> { "dry #0", "reverbWidth #0" })) << "in target order";
    EXPECT_EQ (editor->matrixPanel->rows[0]->source, fxmod::sourceEnv1);

    // INV on the DRY row, then the REVERB WIDTH row removed.
    auto& dryRow = *editor->matrixPanel->rows[0];
    counter = engine.changeCounter.load();
    mouse.click (dryRow, { (float) dryRow.getWidth() - 30.0f, 11.0f });
    EXPECT_TRUE (dry.invert.load());
    auto& widthRow = *editor->matrixPanel->rows[1];
    mouse.click (widthRow, { (float) widthRow.getWidth() - 5.0f, 11.0f });
    EXPECT_EQ (width.source.load(), fxmod::sourceNone);
    EXPECT_EQ (engine.changeCounter.load(), counter + 2);

    editor->timerCallback();
    EXPECT_EQ (rowTargets (*editor), (std::vector<juce::String> { "dry #0" }));
    EXPECT_TRUE (editor->matrixPanel->rows[0]->invert);

    // Back on MAIN the knobs show it: REVERB WIDTH's lamp is gone, DRY's stays; DRY's menu offers the inverse.
    showPage (mouse, *editor, MorvaneFXEditor::mainPage);
    EXPECT_FALSE (editor->controls.knob ("reverbWidth").modLamp->isVisible());
    EXPECT_FALSE (editor->controls.knob ("reverbWidth").slider.active);
    EXPECT_TRUE (editor->controls.knob ("dry").modLamp->isVisible());

    // The knob's "Inverse Modulation" turns it back; the row follows when the page shows again.
    mouse.rightClick (editor->controls.knob ("dry").slider, centreOf (editor->controls.knob ("dry").slider));
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    ASSERT_TRUE (guitest::chooseMenuItemByKeys (2)); // Modulator, Inverse Modulation
    ASSERT_TRUE (guitest::pumpUntil ([&] { return ! dry.invert.load(); }));

    showPage (mouse, *editor, MorvaneFXEditor::matrixPage);
    EXPECT_FALSE (editor->matrixPanel->rows[0]->invert);
}

TEST_F (PagesInEditor, HiddenPagesAreLeftAloneAndCatchUpWhenShown)
{
    auto editor = openFullEditor (MorvaneFXEditor::mainPage);
    guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());
    Mouse mouse (window);
    auto& envelope = processor.modulation.envelopes[0];
    auto& envEditor = editor->envPanel->editor;
    auto& lfo = *editor->lfoPanel->panels[2];

    auto ramp = std::vector<fxmod::EnvelopeNode> { { 0, 0, 0.5f, 0.5f }, { 1, 1, 1, 1 } };
    envelope.setNodes (ramp);
    guitest::setParameter (processor, "lfo3Sync", 1.0f);
    guitest::pumpUntil ([&] { return lfo.bpmToggle.getToggleState(); });

    editor->timerCallback();
    EXPECT_EQ (envEditor.nodes.size(), 3u) << "the hidden ENV page still shows the curve it had";
    EXPECT_TRUE (lfo.rateKnob.isVisible()) << "the hidden LFO page has not swapped its knobs";
    EXPECT_FALSE (processor.modulation.envPageVisible.load());

    showPage (mouse, *editor, MorvaneFXEditor::envPage);
    EXPECT_EQ (envEditor.nodes, envelope.getNodes());
    EXPECT_TRUE (processor.modulation.envPageVisible.load());

    showPage (mouse, *editor, MorvaneFXEditor::lfoPage);
    EXPECT_TRUE (lfo.divisionKnob.isVisible());
    EXPECT_FALSE (lfo.rateKnob.isVisible());
    EXPECT_FALSE (processor.modulation.envPageVisible.load());
}
} // namespace
