// The editor as the host gets it: the components it builds, their order, their bindings to MIDI learn and
// the modulation engine, and what closing it leaves behind.

#include "ui/editor/EditorTestSupport.h"

#include <set>

namespace
{
using editortest::EditorTest;

// Opens real editors through the fixture's helpers and reads their members directly, comparing
// child order, visibility, captions, learn indices and modulation bindings with lists written out
// here or rebuilt from the editor's own section and control tables. Editors opened within one test
// share the fixture's processor, so state kept there, such as the page index, reaches the next
// editor. The wide view comes from openFullEditor; openEditor gives the compact one unless an
// earlier editor left the wide view saved.
class EditorConstruction : public EditorTest
{
};

/** The editor's children bottom to top, without the tooltip window (which comes and goes with TIPS). */
std::vector<juce::Component*> childOrder (MorvaneFXEditor& editor)
{
    std::vector<juce::Component*> order;
    // JUCE lists children back to front, so index 0 is painted first and the last entry lies on
    // top. Leaving the tooltip window out keeps the indices the same with TIPS on or off.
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

    // Holds component addresses, so the loop below can ask both ways: a child in the set must be
    // visible, one outside it hidden. The tabs, the pages, the toast and the library window are
    // outside it and so must start hidden.
    const std::set<juce::Component*> shown = {
        &editor->compactButton, &editor->freezeButtons[0], &editor->freezeButtons[1], &editor->freezeButtons[2],
        &editor->freezeButtons[3], &editor->controls.knob ("tail"), &editor->controls.knob ("fade"),
        &editor->controls.knob ("orbitRate"), &editor->controls.knob ("macro"),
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
    expected.insert (expected.end(), { &e.controls.knob ("tail"), &e.controls.knob ("fade"), &e.controls.knob ("orbitRate"),
                                       &e.controls.knob ("macro"), &e.orbitButton, &e.orbitModeBox });

    // The MAIN group, box by box in section-list order (each header switch before the box's controls),
    // then the meters and the M / S switches; the SHIMMER group after it, the climb graph first. What each
    // box holds, and in which order, is checked with the boxes below.
    const auto addGroup = [&] (int page)
    {
        for (auto* section : e.pageSections.sections)
        {
            if (section->page != page)
                continue;
            // The header switch is kept apart from items, so it has to be added on its own; it is
            // null for a box without one. A box without items, such as CLIMB, adds nothing in the
            // insert below.
            if (section->headerToggle != nullptr)
                expected.push_back (section->headerToggle);
            expected.insert (expected.end(), section->items.begin(), section->items.end());
        }
    };

    addGroup (MorvaneFXEditor::mainPage);
    expected.insert (expected.end(), { &e.vuMeter, &e.gainReductionMeter });
    for (int layer = 0; layer < 4; ++layer)
        expected.insert (expected.end(), { e.muteSwitches[(size_t) layer].get(), e.soloSwitches[(size_t) layer].get() });

    expected.push_back (e.climbGraph.get());
    addGroup (MorvaneFXEditor::shimmerPage);

    // The tabs follow their array order here, which is the page index. On screen it differs:
    // SETTINGS has index 4 but stands last, after FILTERS (5) and SHIMMER (6).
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
    // The order is checked again with the toast showing, since a component that came to the front
    // when shown would end up over the library window. A higher child index means nearer the
    // front.
    e.toast.show ("SAVED  X", false);
    EXPECT_EQ (e.getIndexOfChildComponent (e.libraryWindow.get()), (int) e.getNumChildComponents() - 1);
    EXPECT_LT (e.getIndexOfChildComponent (&e.toast), e.getIndexOfChildComponent (e.libraryWindow.get()));
    EXPECT_GT (e.getIndexOfChildComponent (&e.toast), e.getIndexOfChildComponent (e.presetBar.get()));
}

/** What a box shows left to right: each knob's label and parameter, a choice box's name. */
juce::StringArray controlsLeftToRight (const LayoutSection& section)
{
    // The item order has a meaning of its own (it is the order of the child components), so a copy
    // is sorted. Positions exist only once the box has been laid out: with x at 0 throughout, the
    // stable sort would just give the list order back.
    auto items = section.items;
    std::stable_sort (items.begin(), items.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });

    juce::StringArray shown;
    for (auto* item : items)
    {
        // A knob gives label and parameter id, as in "LEVEL 1 level1", so a knob bound to the
        // wrong parameter shows even under the right caption. Anything else gives its component
        // name, as in "MODE".
        if (auto* knob = dynamic_cast<FXKnob*> (item))
            shown.add (knob->label + " " + knob->paramID);
        else
            shown.add (item->getName());
    }
    return shown;
}

TEST_F (EditorConstruction, SectionsHoldTheirControlsAndCaptions)
{
    auto editor = openFullEditor();
    // The empty titles belong to boxes captioned in another way: by the header switch at 3, 5, 6
    // and 7, by the row labels at 1. Both are checked further down.
    const juce::StringArray titles { "FREEZE", "", "SPECTRAL", "", "OUT", "", "", "", "ORBIT", "DRY", "SHIMMER", "BAND", "CHORUS", "CLIMB" };
    // A box's weight is its share of the row. SHIMMER, BAND and CHORUS weigh 5, 2 and 3: their row
    // is 818 wide, less two gaps of 8 leaves 802, which gives 401, 160 and 241 after rounding, the
    // widths in the layout tests' pixel table.
    const float weights[] = { 1.5f, 8.0f, 6.0f, 9.0f, 1.6f, 4.0f, 1.6f, 2.6f, 2.6f, 3.0f, 5.0f, 2.0f, 3.0f, 1.0f };
    const juce::StringArray shown[] = {
        { "MODE" },
        { "LEVEL 1 level1", "DRIFT 1 drift", "PAN 1 pan1", "LEVEL 2 level2", "DRIFT 2 drift2", "PAN 2 pan2",
          "LEVEL 3 level3", "DRIFT 3 drift3", "PAN 3 pan3", "LEVEL 4 level4", "DRIFT 4 drift4", "PAN 4 pan4" },
        { "BEATS loopBeats", "AMP loopBeatsAmp", "SPARKLE loopSparkle", "SNAP loopSnap", "DARKEN loopDarken",
          "STRETCH loopStretch" },
        { "DECAY reverbDecay", "SIZE reverbSize", "DAMP reverbDamping", "LOW reverbLow", "XOVER reverbLowXover",
          "PRE reverbPreDelay", "WIDTH reverbWidth", "SHIMMER reverbShimmer", "MIX space" },
        { "VOL volume" },
        { "TIME delayTime", "FEEDBACK delayFeedback", "TONE delayTone", "MIX delayMix" },
        { "DEPTH aquaDepth" },
        { "THRESHOLD limiterThreshold", "CEILING limiterCeiling" },
        { "SENS orbitSens", "DELAY orbitDelay", "GAP orbitGap" },
        { "VOL dry", "REVERB MIX dryReverbMix", "DELAY MIX dryDelayMix" },
        { "SHIMMER reverbShimmer", "PITCH shimmerPitch", "VOICES shimmerVoices", "STEREO shimmerStereo",
          "OUT shimmerOut" },
        { "LOW CUT shimmerLowCut", "HIGH CUT shimmerHighCut" },
        { "AMOUNT shimmerChorus", "TIMBRE shimmerTimbre", "FILTER shimmerFilter" },
        {},
    };

    ASSERT_EQ (editor->pageSections.sections.size(), 14u);
    for (size_t i = 0; i < 14; ++i)
    {
        const auto& s = *editor->pageSections.sections[i];
        EXPECT_EQ (s.title, titles[(int) i]) << i;
        EXPECT_EQ (controlsLeftToRight (s).joinIntoString (", "), shown[i].joinIntoString (", ")) << i;
        EXPECT_FLOAT_EQ (s.weight, weights[i]) << i;
        // Ten boxes on MAIN (page 0), then four on SHIMMER (page 6). The numbers are written out
        // rather than taken from the page constants, so renumbering the pages shows here.
        EXPECT_EQ (s.page, i < 10 ? 0 : 6) << i;
    }

    // The left column's knobs, left to right.
    const juce::StringArray leftColumn { "TAIL tail", "FADE fade", "RATE orbitRate", "MACRO macro" };
    juce::StringArray leftShown;
    for (auto* item : editor->controls.itemsOf (fxcontrols::leftColumn))
    {
        auto* knob = dynamic_cast<FXKnob*> (item);
        ASSERT_NE (knob, nullptr);
        leftShown.add (knob->label + " " + knob->paramID);
        EXPECT_EQ (knob->getParentComponent(), editor.get());
    }
    EXPECT_EQ (leftShown.joinIntoString (", "), leftColumn.joinIntoString (", "));

    // The bipolar knobs travel from their middle.
    for (const char* id : { "loopStretch", "pan1", "pan2", "pan3", "pan4" })
        EXPECT_TRUE ((bool) editor->controls.knob (id).slider.getProperties()["bipolar"]) << id;
    // A property that was not set reads as a void var, which converts to false, so this holds for
    // an absent flag as well as for a false one.
    EXPECT_FALSE ((bool) editor->controls.knob ("reverbDecay").slider.getProperties()["bipolar"]);

    // The MODE box offers the freeze modes and moves its parameter.
    auto& mode = editor->controls.choice ("freezeMode");
    EXPECT_EQ (mode.getNumItems(), 2);
    EXPECT_EQ (mode.getItemText (0), "LAYER");
    EXPECT_EQ (mode.getItemId (0), 1);
    EXPECT_EQ (mode.getItemText (1), "REPLACE");
    EXPECT_EQ (mode.getItemId (1), 2);
    // Sent synchronously, so the parameter has moved by the time it is read: id 2 is the second
    // choice, index 1, and the parameter reads 1.0.
    mode.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (guitest::parameterValue (processor, "freezeMode"), 1.0f);

    struct HeaderSwitch { size_t section; const char* parameterId; const char* text; };
    for (const auto& h : { HeaderSwitch { 3, "reverbOn", "REVERB" }, HeaderSwitch { 5, "delayOn", "DELAY" },
                           HeaderSwitch { 6, "aquaOn", "AQUA" }, HeaderSwitch { 7, "limiterOn", "LIMITER" } })
    {
        auto& toggle = editor->controls.toggle (h.parameterId);
        EXPECT_EQ (editor->pageSections.sections[h.section]->headerToggle, &toggle) << h.text;
        EXPECT_EQ (toggle.getButtonText(), h.text);
    }
    // The label column of the LIMITER box is where the gain-reduction meter stands, which is 46
    // wide in the pixel table.
    EXPECT_EQ (editor->pageSections.sections[7]->labelColumnWidth, 46);
    EXPECT_EQ (editor->pageSections.sections[1]->columns, 3);
    EXPECT_EQ (editor->pageSections.sections[1]->rowLabels, juce::StringArray ({ "FREEZE 1", "FREEZE 2", "FREEZE 3", "FREEZE 4" }));
}

TEST_F (EditorConstruction, ControlsAreBoundToMidiLearnByParameter)
{
    auto editor = openEditor();
    auto& learn = processor.midiLearn;

    const char* const freezeIds[] = { "freeze", "freeze2", "freeze3", "freeze4" };
    for (int layer = 0; layer < 4; ++layer)
    {
        EXPECT_EQ (editor->freezeButtons[(size_t) layer].learnIndex, learn.indexOf (freezeIds[layer]));
        // indexOf gives a negative index for an id it does not know. Two unknown ids would compare
        // equal above, so the sign is checked as well.
        EXPECT_GE (editor->freezeButtons[(size_t) layer].learnIndex, 0);
        EXPECT_EQ (editor->muteSwitches[(size_t) layer]->learnIndex, learn.indexOf ("mute" + juce::String (layer + 1)));
        EXPECT_EQ (editor->soloSwitches[(size_t) layer]->learnIndex, learn.indexOf ("solo" + juce::String (layer + 1)));
        EXPECT_EQ (editor->freezeButtons[(size_t) layer].getName(), "FREEZE " + juce::String (layer + 1));
    }

    EXPECT_EQ (editor->orbitButton.learnIndex, learn.indexOf ("orbit"));
    EXPECT_EQ (editor->orbitButton.pauseLearnIndex, learn.indexOf ("orbitPause"));
    EXPECT_GE (editor->orbitButton.pauseLearnIndex, 0);

    // The editor's own knobs, one per knob row of the control table (four per row of the layer box); those
    // whose parameters MIDI learn binds (all but four) come first. Counted from the tables, so that a new
    // knob row moves the places below with it.
    size_t knobRows = 0;
    for (int i = 0; i < fxcontrols::numRows; ++i)
    {
        const auto& row = fxcontrols::rows[i];
        // A row with layerIds stands for one knob per layer: the LEVEL, DRIFT and PAN rows give 3
        // x 4 = 12. Other rows of these two kinds give one knob, rows of another kind none.
        if (row.kind == fxcontrols::Kind::knob || row.kind == fxcontrols::Kind::bipolarKnob)
            knobRows += row.layerIds != nullptr ? (size_t) params::numLayers : 1u;
    }

    std::set<juce::Component*> ownKnobs;
    size_t ownLearning = 0;
    for (const auto& control : editor->controls.controls)
    {
        if (control.knob != nullptr)
        {
            ownKnobs.insert (control.knob);
            ownLearning += learn.indexOf (control.parameterId) >= 0 ? 1u : 0u;
        }
    }
    EXPECT_EQ (ownKnobs.size(), knobRows);
    EXPECT_EQ (ownLearning, knobRows - 4u);

    // Every knob of the left column and the two pages that learns, in the editor's order; then the LFO
    // page's (seven per panel), the ENV page's (rate and division of each envelope, then the six follower
    // knobs) and the LOW, HIGH and Q knobs of the FILTERS page's panels; none twice.
    EXPECT_EQ (editor->learnKnobs.size(), ownLearning + 28u + 14u + 12u);
    EXPECT_EQ (editor->learnKnobs.front(), &editor->controls.knob ("tail"));

    for (size_t i = 0; i < ownLearning; ++i)
        EXPECT_EQ (ownKnobs.count (editor->learnKnobs[i]), 1u) << i << " " << editor->learnKnobs[i]->paramID;
    // The rest of the list falls into blocks: LFO has 4 panels x 7 knobs = 28, ENV 4 envelopes x 2
    // + 6 follower knobs = 14, FILTERS 4 panels x 3 = 12. The first and last knob of these blocks
    // are pinned below, so a moved or resized block shows at its edges. env + 7 is the fourth
    // envelope's division: three pairs come before it, then its rate at 6.
    const size_t lfo = ownLearning, env = lfo + 28u, filters = env + 14u;
    EXPECT_EQ (editor->learnKnobs[lfo], &editor->lfoPanel->panels[0]->rateKnob);
    EXPECT_EQ (editor->learnKnobs[env - 1], &editor->lfoPanel->panels[3]->fadeKnob);
    EXPECT_EQ (editor->learnKnobs[env], &editor->envPanel->controls[0]->rateKnob);
    EXPECT_EQ (editor->learnKnobs[env + 7], &editor->envPanel->controls[3]->divisionKnob);
    EXPECT_EQ (editor->learnKnobs[filters - 1], &editor->envPanel->pitchSmoothKnob);
    EXPECT_EQ (editor->learnKnobs[filters], &editor->filtersPanel->panels[0]->lowKnob);
    EXPECT_EQ (editor->learnKnobs.back(), &editor->filtersPanel->panels[3]->qKnob);
    EXPECT_EQ (std::set<FXKnob*> (editor->learnKnobs.begin(), editor->learnKnobs.end()).size(), editor->learnKnobs.size());

    for (auto* knob : editor->learnKnobs)
    {
        EXPECT_EQ (knob->midiLearn, &learn) << knob->paramID;
        EXPECT_EQ (knob->learnIndex, learn.indexOf (knob->paramID)) << knob->paramID;
    }

    for (auto* unlearned : { &editor->controls.knob ("shimmerVoices"), &editor->controls.knob ("shimmerOut"), &editor->controls.knob ("shimmerLowCut"), &editor->controls.knob ("shimmerHighCut") })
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
    all.insert (all.end(), { &editor->controls.knob ("shimmerVoices"), &editor->controls.knob ("shimmerOut"), &editor->controls.knob ("shimmerLowCut"), &editor->controls.knob ("shimmerHighCut") });

    // The knobs their page binds itself (and refreshes itself) stay out of the editor's list.
    std::set<FXKnob*> boundByPage;
    for (auto& panel : editor->lfoPanel->panels)
        boundByPage.insert ({ &panel->rateKnob, &panel->depthKnob });
    for (auto& controls : editor->envPanel->controls)
        boundByPage.insert (&controls->rateKnob);

    for (auto* knob : all)
    {
        const bool isTarget = engine.findTarget (knob->paramID) >= 0;
        // Three cases follow. A target in the editor's list has an engine and counts 1; a target
        // bound by its page has an engine and counts 0; a knob that is no target has neither.
        // Comparing with exactly 1 also catches a knob listed twice.
        const bool listed = isTarget && boundByPage.count (knob) == 0;
        EXPECT_EQ (knob->modEngine != nullptr, isTarget) << knob->paramID;
        EXPECT_EQ (std::count (editor->modulationKnobs.begin(), editor->modulationKnobs.end(), knob), listed ? 1 : 0) << knob->paramID;
    }

    EXPECT_EQ (editor->controls.knob ("macro").modEngine, nullptr) << "the macro moves others; nothing moves it";
    // reverbShimmer has a knob in the REVERB box and another in the SHIMMER box, so the lookup
    // needs the section to tell them apart.
    EXPECT_NE (editor->controls.knob ("reverbShimmer", fxcontrols::reverbSection).modEngine, nullptr);
    EXPECT_NE (editor->controls.knob ("reverbShimmer", fxcontrols::shimmerSection).modEngine, nullptr);
    EXPECT_EQ (editor->controls.knob ("reverbShimmer", fxcontrols::reverbSection).targetIndex, editor->controls.knob ("reverbShimmer", fxcontrols::shimmerSection).targetIndex) << "two knobs on one parameter";
}

TEST_F (EditorConstruction, OpensWithOrbitReadingNextInTriggerMode)
{
    // Set before the editor exists, so the button has to pick up the mode while the editor opens
    // and not from a later change.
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
    // openEditor asks for no particular view, and a first editor opens 320 wide, so 1160 has to
    // come from what the closed editor left behind.
    EXPECT_EQ (editor->getWidth(), 1160);
    EXPECT_TRUE (editor->pageTabs[MorvaneFXEditor::settingsPage].getToggleState());
    EXPECT_TRUE (editor->settingsPanel->isVisible());
    EXPECT_FALSE (editor->controls.knob ("reverbDecay").isVisible());

    // An index out of range lights the nearest tab.
    editor.reset();
    // Written while no editor is open, so it is the opening that has to cope with it: 17 lies past
    // the last page, 6, and ends up at SHIMMER.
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
        // The menu opens asynchronously, so messages are pumped until its window exists. Without
        // an open menu the closing below would prove nothing, hence ASSERT.
        ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
        editor.reset();
        guitest::pumpMessages (50);
        EXPECT_EQ (guitest::activeMenuWindow(), nullptr);
    }

    // The flag lives in the processor's modulation engine, which outlives the editor. Once the
    // editor is gone, no timer callback of its own can lower the flag, so closing has to do it.
    EXPECT_FALSE (processor.modulation.envPageVisible.load());
}

TEST_F (EditorConstruction, ManyEditorsComeAndGoOnOneProcessor)
{
    for (int i = 0; i < 5; ++i)
    {
        // Built and destroyed within one pass, so these editors follow one another and do not
        // overlap. The index written at the end of a pass is the one the next editor opens with.
        auto editor = openEditor();
        editor->timerCallback();
        processor.pageIndex = i;
    }

    auto editor = openEditor();
    EXPECT_EQ (editor->fxProcessor.pageIndex.load(), 4);
}
} // namespace
