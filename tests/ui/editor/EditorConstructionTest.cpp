// The editor as the host gets it: the components it builds, their order, their bindings to MIDI learn and
// the modulation engine, and what closing it leaves behind.

#include "ui/editor/EditorTestSupport.h"

#include <set>

namespace
{
using editortest::EditorTest;

class EditorConstruction : public EditorTest
{
};

/** The editor's children bottom to top, without the tooltip window (which comes and goes with TIPS). */
std::vector<juce::Component*> childOrder (MorvaneFXEditor& editor)
{
    std::vector<juce::Component*> order;
    for (auto* child : editor.getChildren())
        if (dynamic_cast<juce::TooltipWindow*> (child) == nullptr)
            order.push_back (child);
    return order;
}

TEST_F (EditorConstruction, FreshEditorOpensCompactWithTheLeftColumnShown)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 320);
    EXPECT_EQ (editor->getHeight(), 512);
    EXPECT_FALSE (editor->isResizable());

    const std::set<juce::Component*> shown = {
        &editor->compactButton, &editor->freezeButtons[0], &editor->freezeButtons[1], &editor->freezeButtons[2],
        &editor->freezeButtons[3], &editor->tailKnob, &editor->fadeKnob, &editor->rateKnob, &editor->macroKnob,
        &editor->orbitButton, &editor->orbitModeBox, editor->presetBar.get(), &editor->libraryButton,
    };

    for (auto* child : childOrder (*editor))
        EXPECT_EQ (child->isVisible(), shown.count (child) == 1) << child->getName();

    // With TIPS on (the default) the help texts have their window.
    EXPECT_NE (editor->tooltipWindow, nullptr);
}

TEST_F (EditorConstruction, ChildrenStandInPaintingOrder)
{
    auto editor = openEditor();
    auto& e = *editor;

    std::vector<juce::Component*> expected = { &e.compactButton };
    for (auto& button : e.freezeButtons)
        expected.push_back (&button);
    expected.insert (expected.end(), { &e.tailKnob, &e.fadeKnob, &e.rateKnob, &e.macroKnob, &e.orbitButton, &e.orbitModeBox });

    // The MAIN group, as the section list gives it, then the meters and the M / S switches.
    expected.push_back (&e.freezeModeBox);
    for (int layer = 0; layer < 4; ++layer)
        expected.insert (expected.end(), { e.levelKnobs[(size_t) layer].get(), e.driftKnobs[(size_t) layer].get(), e.panKnobs[(size_t) layer].get() });
    expected.insert (expected.end(), { &e.beatsKnob, &e.ampKnob, &e.sparkleKnob, &e.snapKnob, &e.darkenKnob, &e.stretchKnob,
                                       &e.reverbToggle, &e.decayKnob, &e.sizeKnob, &e.dampKnob, &e.lowKnob, &e.xoverKnob,
                                       &e.preKnob, &e.widthKnob, &e.reverbShimmerKnob, &e.reverbMixKnob, &e.outVolumeKnob,
                                       &e.delayToggle, &e.timeKnob, &e.feedbackKnob, &e.toneKnob, &e.delayMixKnob,
                                       &e.aquaToggle, &e.depthKnob, &e.limiterToggle, &e.thresholdKnob, &e.ceilingKnob,
                                       &e.sensKnob, &e.orbitDelayKnob, &e.gapKnob, &e.dryVolumeKnob, &e.dryReverbMixKnob,
                                       &e.dryDelayMixKnob, &e.vuMeter, &e.gainReductionMeter });
    for (int layer = 0; layer < 4; ++layer)
        expected.insert (expected.end(), { e.muteSwitches[(size_t) layer].get(), e.soloSwitches[(size_t) layer].get() });

    // The SHIMMER group: the climb graph first.
    expected.insert (expected.end(), { e.climbGraph.get(), &e.shimmerKnob, &e.pitchKnob, &e.voicesKnob, &e.stereoKnob,
                                       &e.shimmerOutKnob, &e.lowCutKnob, &e.highCutKnob, &e.chorusAmountKnob,
                                       &e.chorusTimbreKnob, &e.chorusFilterKnob });

    for (auto& tab : e.pageTabs)
        expected.push_back (&tab);

    expected.insert (expected.end(), { e.lfoPanel.get(), e.envPanel.get(), e.matrixPanel.get(), e.settingsPanel.get(),
                                       e.filtersPanel.get(), e.presetBar.get(), &e.libraryButton, &e.toast,
                                       e.libraryWindow.get() });

    const auto actual = childOrder (e);
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (actual[i], expected[i]) << "child " << i << " is " << actual[i]->getName();

    // The toast shows above every page and control and never takes a click; the library window covers it.
    bool clicks = true, childClicks = true;
    e.toast.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);
    e.toast.show ("SAVED  X", false);
    EXPECT_EQ (e.getIndexOfChildComponent (e.libraryWindow.get()), (int) e.getNumChildComponents() - 1);
    EXPECT_LT (e.getIndexOfChildComponent (&e.toast), e.getIndexOfChildComponent (e.libraryWindow.get()));
    EXPECT_GT (e.getIndexOfChildComponent (&e.toast), e.getIndexOfChildComponent (e.presetBar.get()));
}

TEST_F (EditorConstruction, SectionsHoldTheirControlsAndCaptions)
{
    auto editor = openEditor();
    const juce::StringArray titles { "FREEZE", "", "SPECTRAL", "", "OUT", "", "", "", "ORBIT", "DRY", "SHIMMER", "BAND", "CHORUS", "CLIMB" };
    const int sizes[] = { 1, 12, 6, 9, 1, 4, 1, 2, 3, 3, 5, 2, 3, 0 };
    const float weights[] = { 1.5f, 8.0f, 6.0f, 9.0f, 1.6f, 4.0f, 1.6f, 2.6f, 2.6f, 3.0f, 5.0f, 2.0f, 3.0f, 1.0f };

    ASSERT_EQ (editor->sections.size(), 14u);
    for (size_t i = 0; i < 14; ++i)
    {
        const auto& s = *editor->sections[i];
        EXPECT_EQ (s.title, titles[(int) i]) << i;
        EXPECT_EQ ((int) s.items.size(), sizes[i]) << i;
        EXPECT_FLOAT_EQ (s.weight, weights[i]) << i;
        EXPECT_EQ (s.page, i < 10 ? 0 : 6) << i;
    }

    EXPECT_EQ (editor->sections[3]->headerToggle, &editor->reverbToggle);
    EXPECT_EQ (editor->sections[5]->headerToggle, &editor->delayToggle);
    EXPECT_EQ (editor->sections[6]->headerToggle, &editor->aquaToggle);
    EXPECT_EQ (editor->sections[7]->headerToggle, &editor->limiterToggle);
    EXPECT_EQ (editor->sections[7]->labelColumnWidth, 46);
    EXPECT_EQ (editor->sections[1]->columns, 3);
    EXPECT_EQ (editor->sections[1]->rowLabels, juce::StringArray ({ "FREEZE 1", "FREEZE 2", "FREEZE 3", "FREEZE 4" }));
}

TEST_F (EditorConstruction, ControlsAreBoundToMidiLearnByParameter)
{
    auto editor = openEditor();
    auto& learn = processor.midiLearn;

    const char* const freezeIds[] = { "freeze", "freeze2", "freeze3", "freeze4" };
    for (int layer = 0; layer < 4; ++layer)
    {
        EXPECT_EQ (editor->freezeButtons[(size_t) layer].learnIndex, learn.indexOf (freezeIds[layer]));
        EXPECT_GE (editor->freezeButtons[(size_t) layer].learnIndex, 0);
        EXPECT_EQ (editor->muteSwitches[(size_t) layer]->learnIndex, learn.indexOf ("mute" + juce::String (layer + 1)));
        EXPECT_EQ (editor->soloSwitches[(size_t) layer]->learnIndex, learn.indexOf ("solo" + juce::String (layer + 1)));
        EXPECT_EQ (editor->freezeButtons[(size_t) layer].getName(), "FREEZE " + juce::String (layer + 1));
    }

    EXPECT_EQ (editor->orbitButton.learnIndex, learn.indexOf ("orbit"));
    EXPECT_EQ (editor->orbitButton.pauseLearnIndex, learn.indexOf ("orbitPause"));
    EXPECT_GE (editor->orbitButton.pauseLearnIndex, 0);

    // Every knob of the left column and the two pages that learns, in the editor's order; then the LFO
    // page's (seven per panel), the ENV page's (rate and division of each envelope, then the six follower
    // knobs) and the LOW, HIGH and Q knobs of the FILTERS page's panels; none twice.
    EXPECT_EQ (editor->learnKnobs.size(), 51u + 28u + 14u + 12u);
    EXPECT_EQ (editor->learnKnobs.front(), &editor->tailKnob);
    EXPECT_EQ (editor->learnKnobs[38], &editor->stereoKnob);
    EXPECT_EQ (editor->learnKnobs[50], editor->panKnobs[3].get());
    EXPECT_EQ (editor->learnKnobs[51], &editor->lfoPanel->panels[0]->rateKnob);
    EXPECT_EQ (editor->learnKnobs[78], &editor->lfoPanel->panels[3]->fadeKnob);
    EXPECT_EQ (editor->learnKnobs[79], &editor->envPanel->controls[0]->rateKnob);
    EXPECT_EQ (editor->learnKnobs[86], &editor->envPanel->controls[3]->divisionKnob);
    EXPECT_EQ (editor->learnKnobs[92], &editor->envPanel->pitchSmoothKnob);
    EXPECT_EQ (editor->learnKnobs[93], &editor->filtersPanel->panels[0]->lowKnob);
    EXPECT_EQ (editor->learnKnobs.back(), &editor->filtersPanel->panels[3]->qKnob);
    EXPECT_EQ (std::set<FXKnob*> (editor->learnKnobs.begin(), editor->learnKnobs.end()).size(), editor->learnKnobs.size());

    for (auto* knob : editor->learnKnobs)
    {
        EXPECT_EQ (knob->midiLearn, &learn) << knob->paramID;
        EXPECT_EQ (knob->learnIndex, learn.indexOf (knob->paramID)) << knob->paramID;
    }

    for (auto* unlearned : { &editor->voicesKnob, &editor->shimmerOutKnob, &editor->lowCutKnob, &editor->highCutKnob })
    {
        EXPECT_EQ (std::count (editor->learnKnobs.begin(), editor->learnKnobs.end(), unlearned), 0) << unlearned->paramID;
        EXPECT_EQ (unlearned->midiLearn, nullptr) << unlearned->paramID;
    }
}

TEST_F (EditorConstruction, EveryKnobOfATargetCarriesItsModulationViewOnce)
{
    auto editor = openEditor();
    auto& engine = processor.modulation;

    std::vector<FXKnob*> all = editor->learnKnobs;
    all.insert (all.end(), { &editor->voicesKnob, &editor->shimmerOutKnob, &editor->lowCutKnob, &editor->highCutKnob });

    // The knobs their page binds itself (and refreshes itself) stay out of the editor's list.
    std::set<FXKnob*> boundByPage;
    for (auto& panel : editor->lfoPanel->panels)
        boundByPage.insert ({ &panel->rateKnob, &panel->depthKnob });
    for (auto& controls : editor->envPanel->controls)
        boundByPage.insert (&controls->rateKnob);

    for (auto* knob : all)
    {
        const bool isTarget = engine.findTarget (knob->paramID) >= 0;
        const bool listed = isTarget && boundByPage.count (knob) == 0;
        EXPECT_EQ (knob->modEngine != nullptr, isTarget) << knob->paramID;
        EXPECT_EQ (std::count (editor->modulationKnobs.begin(), editor->modulationKnobs.end(), knob), listed ? 1 : 0) << knob->paramID;
    }

    EXPECT_EQ (editor->macroKnob.modEngine, nullptr) << "the macro moves others; nothing moves it";
    EXPECT_NE (editor->reverbShimmerKnob.modEngine, nullptr);
    EXPECT_NE (editor->shimmerKnob.modEngine, nullptr);
    EXPECT_EQ (editor->reverbShimmerKnob.targetIndex, editor->shimmerKnob.targetIndex) << "two knobs on one parameter";
}

TEST_F (EditorConstruction, OpensWithOrbitReadingNextInTriggerMode)
{
    guitest::setParameter (processor, "orbitMode", 2.0f);
    auto editor = openEditor();
    EXPECT_EQ (editor->orbitButton.getButtonText(), "NEXT");
    EXPECT_TRUE (editor->orbitButton.triggerMode);
}

TEST_F (EditorConstruction, ReopeningShowsTheKeptPageAtTheSavedSize)
{
    {
        auto editor = openFullEditor (MorvaneFXEditor::settingsPage);
        EXPECT_EQ (editor->getWidth(), 1160);
        EXPECT_TRUE (editor->settingsPanel->isVisible());
    }

    // The page index lives in the processor and outlives the editor.
    auto editor = openEditor();
    EXPECT_EQ (editor->getWidth(), 1160);
    EXPECT_TRUE (editor->pageTabs[MorvaneFXEditor::settingsPage].getToggleState());
    EXPECT_TRUE (editor->settingsPanel->isVisible());
    EXPECT_FALSE (editor->decayKnob.isVisible());

    // An index out of range lights the nearest tab.
    editor.reset();
    processor.pageIndex = 17;
    editor = openEditor();
    EXPECT_TRUE (editor->pageTabs[MorvaneFXEditor::shimmerPage].getToggleState());
}

TEST_F (EditorConstruction, ClosingDismissesAnOpenMenuAndClearsTheEnvPageFlag)
{
    auto editor = openFullEditor (MorvaneFXEditor::envPage);
    editor->timerCallback();
    EXPECT_TRUE (processor.modulation.envPageVisible.load());

    {
        guitest::TestWindow window (*editor, 1160, 512);
        guitest::Mouse mouse (window);
        mouse.rightClick (editor->freezeButtons[1], { 70.0f, 70.0f });
        ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
        editor.reset();
        guitest::pumpMessages (50);
        EXPECT_EQ (guitest::activeMenuWindow(), nullptr);
    }

    EXPECT_FALSE (processor.modulation.envPageVisible.load());
}

TEST_F (EditorConstruction, ManyEditorsComeAndGoOnOneProcessor)
{
    for (int i = 0; i < 5; ++i)
    {
        auto editor = openEditor();
        editor->timerCallback();
        processor.pageIndex = i;
    }

    auto editor = openEditor();
    EXPECT_EQ (editor->fxProcessor.pageIndex.load(), 4);
}
} // namespace
