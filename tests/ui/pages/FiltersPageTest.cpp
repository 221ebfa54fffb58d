// The FILTERS page as the user meets it: the type buttons, knobs and switches of each layer's panel write
// their parameters and tell the host; the panels follow automation and modulation through the refresh
// timer while the page shows, and cost nothing while it does not.

#include "ui/pages/PageTestSupport.h"

namespace
{
using pagetest::RepaintCounter;

// The tests work on the fixture's own processor, either by sending mouse input through a window or
// by writing parameters and calling the editor's timerCallback by hand. The manual tick makes the
// moment of each refresh explicit, so a check can sit just before or just after it.
class FiltersPage : public editortest::EditorTest
{
protected:
    std::unique_ptr<MorvaneFXEditor> openFilters() { return openFullEditor (MorvaneFXEditor::filtersPage); }

    // Layers count from 0 here, while parameter ids count from 1, so panel (editor, 2) goes with
    // "filtType3". The editor owns the panel, so the reference must not outlive it.
    static fxpanels::LayerFilterPanel& panel (MorvaneFXEditor& editor, int layer)
    {
        return *editor.filtersPanel->panels[(size_t) layer];
    }
};

TEST_F (FiltersPage, TypeButtonsWriteTheTypeAndTellTheHostEvenWhenItIsChosenAlready)
{
    auto editor = openFilters();
    guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());
    guitest::Mouse mouse (window);
    auto& third = panel (*editor, 2);
    guitest::HostListener host (processor, "filtType3");

    // No tick is called in this loop, so the shownState check rests on the click path and not on a
    // manual refresh.
    for (int type = 0; type < 4; ++type)
    {
        pagetest::clickMiddle (mouse, third.typeButtons[(size_t) type]);
        EXPECT_EQ (guitest::parameterValue (processor, "filtType3"), (float) type);
        EXPECT_EQ (third.shownState.type, type) << "the click refreshes its panel at once";

        // Exactly one button may be lit: after the click on type 2, buttons 0, 1 and 3 must read
        // false.
        for (int other = 0; other < 4; ++other)
            EXPECT_EQ (third.typeButtons[(size_t) other].getToggleState(), other == type) << type;
    }

    EXPECT_EQ (host.changes, 4) << "LOW CUT was chosen already: the host hears it all the same";
    EXPECT_EQ (host.gestureBegins, 4);
    EXPECT_EQ (host.gestureEnds, 4);

    // A second click on the lit button is written again, inside its own gesture.
    pagetest::clickMiddle (mouse, third.typeButtons[3]);
    // The counts run on from the loop: 4 gestures before, 5 after this click.
    EXPECT_EQ (host.gestureBegins, 5);
    EXPECT_EQ (host.gestureEnds, 5);
    EXPECT_TRUE (third.typeButtons[3].getToggleState());

    // Index 2 is left out because it is the layer just edited. The other three must still hold 1,
    // the type they start with.
    for (int layer : { 0, 1, 3 })
        EXPECT_EQ (guitest::parameterValue (processor, params::layerFilterTypeIds[layer]), 1.0f) << "other layers untouched";
}

TEST_F (FiltersPage, KnobsAndSwitchesReachTheirParametersAndTheHost)
{
    auto editor = openFilters();
    guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());
    guitest::Mouse mouse (window);
    auto& second = panel (*editor, 1);

    struct Case { juce::Button* control; const char* id; };
    const Case switches[] = { { &second.inSwitch, "filtIn2" }, { &second.outSwitch, "filtOut2" },
                              { &second.muteSwitch, "mute2" }, { &second.soloSwitch, "solo2" } };

    for (const auto& c : switches)
    {
        // A listener made anew for each control starts its counts at zero, so the expected gesture
        // count is 1 on each pass and doesn't grow with the loop.
        guitest::HostListener host (processor, c.id);
        const float before = guitest::parameterValue (processor, c.id);
        pagetest::clickMiddle (mouse, *c.control);
        // Comparing with the value read beforehand avoids assuming whether the switch starts on or
        // off.
        EXPECT_NE (guitest::parameterValue (processor, c.id), before) << c.id;
        EXPECT_EQ (host.gestureBegins, 1) << c.id;
        EXPECT_EQ (host.gestureEnds, 1) << c.id;
        EXPECT_GE (host.changes, 1) << c.id;
    }

    for (auto* knob : { &second.lowKnob, &second.highKnob, &second.qKnob })
    {
        guitest::HostListener host (processor, knob->paramID);
        const float before = guitest::parameterValue (processor, knob->paramID);
        // A knob already at its maximum cannot go higher, so an upward drag would change nothing
        // and fail the check below. Such a knob is dragged down instead.
        const bool atTop = before >= (float) knob->slider.getMaximum();
        const auto centre = knob->slider.getLocalBounds().toFloat().getCentre();
        mouse.press (knob->slider, centre);
        // Screen y grows downwards, so -40 drags up and raises the value, while +40 lowers it.
        mouse.dragTo (knob->slider, centre.translated (0.0f, atTop ? 40.0f : -40.0f));
        mouse.release();
        EXPECT_NE (guitest::parameterValue (processor, knob->paramID), before) << knob->paramID;
        EXPECT_EQ (host.gestureBegins, 1) << knob->paramID;
        EXPECT_EQ (host.gestureEnds, 1) << knob->paramID;
        // One drag may send several values, so only a minimum is set for changes, while the
        // gesture around them must begin and end exactly once.
        EXPECT_GE (host.changes, 1) << knob->paramID;
    }

    // The loop takes each id from the knob itself and would pass even if two knobs were swapped.
    // These checks tie each knob to its parameter.
    EXPECT_EQ (second.lowKnob.paramID, "filtLow2");
    EXPECT_EQ (second.highKnob.paramID, "filtHigh2");
    EXPECT_EQ (second.qKnob.paramID, "filtQ2");
}

TEST_F (FiltersPage, AutomationLightsTheTypeAndDimsTheUnusedKnobsAtTheNextTick)
{
    auto editor = openFilters();
    auto& fourth = panel (*editor, 3);

    struct Case { int type; float low, high, q; };
    // Each row gives a type and the expected opacity of the low, high and Q knobs, 0.35 meaning
    // dimmed. Type 1, for example, keeps low and Q at full strength and dims high; type 0 dims all
    // three.
    const Case cases[] = { { 0, 0.35f, 0.35f, 0.35f }, { 1, 1.0f, 0.35f, 1.0f }, { 2, 0.35f, 1.0f, 1.0f }, { 3, 1.0f, 1.0f, 1.0f } };

    for (const auto& c : cases)
    {
        guitest::setParameter (processor, "filtType4", (float) c.type);
        // Attached after the test's own write, so that only what the refresh might send is
        // counted.
        guitest::HostListener host (processor, "filtType4");
        editor->timerCallback();

        EXPECT_TRUE (fourth.typeButtons[(size_t) c.type].getToggleState()) << c.type;
        EXPECT_EQ (fourth.response.type, c.type);
        // JUCE keeps a component's alpha in 8 bits, so 0.35 reads back as 89 / 255, about 0.349.
        // An exact comparison would fail.
        EXPECT_NEAR (fourth.lowKnob.getAlpha(), c.low, 0.01f) << c.type;
        EXPECT_NEAR (fourth.highKnob.getAlpha(), c.high, 0.01f) << c.type;
        EXPECT_NEAR (fourth.qKnob.getAlpha(), c.q, 0.01f) << c.type;
        EXPECT_EQ (host.changes + host.gestureBegins, 0) << "following automation writes nothing";
    }
}

TEST_F (FiltersPage, TheCurveFollowsModulationWhileTheKnobStaysWhereTheUserSetIt)
{
    auto editor = openFilters();
    auto& first = panel (*editor, 0);
    guitest::setParameter (processor, "filtLow1", 100.0f);
    editor->timerCallback();
    ASSERT_FLOAT_EQ (first.response.lowHz, 100.0f);

    // targetSlots turns the parameter's slot constant into its index in the modulation targets.
    auto& target = processor.modulation.targets[(size_t) processor.targetSlots[targetslot::filtLow1]];
    auto* parameter = processor.parameters.getParameter ("filtLow1");
    target.source = fxmod::sourceLfo1;
    // The position is normalised, so the curve is expected at whatever frequency the parameter's
    // own range gives for 0.8. Writing it directly stands in for rendering a block.
    target.displayValue = 0.8f;
    editor->timerCallback();

    EXPECT_FLOAT_EQ (first.response.lowHz, parameter->convertFrom0to1 (0.8f));
    EXPECT_FLOAT_EQ ((float) first.lowKnob.slider.getValue(), 100.0f);

    // A source without a position yet (no block rendered) shows the parameter's own value.
    target.displayValue = -1.0f;
    editor->timerCallback();
    EXPECT_FLOAT_EQ (first.response.lowHz, 100.0f);

    // The processor belongs to the fixture and outlives this body, so the source set by hand is
    // taken off again.
    target.source = fxmod::sourceNone;
}

TEST_F (FiltersPage, RefreshRepaintsOnlyWhatChangedAndHiddenPanelsCatchUpWhenShown)
{
    auto editor = openFilters();
    auto& first = panel (*editor, 0);
    // This tick brings the panel up to date before the counter is attached, so the first refresh
    // is not counted as idle work.
    editor->timerCallback();
    auto& repaints = RepaintCounter::attachTo (first.response);

    for (int i = 0; i < 10; ++i)
        editor->timerCallback();
    EXPECT_EQ (repaints.count, 0) << "an idle page costs nothing but comparisons";

    guitest::setParameter (processor, "filtQ1", 3.0f);
    editor->timerCallback();
    EXPECT_EQ (repaints.count, 1);
    EXPECT_FLOAT_EQ (first.response.q, 3.0f);

    // On another tab the panels are not refreshed; they catch up at the first tick after being shown.
    pagetest::tabOf (*editor, MorvaneFXEditor::mainPage).setToggleState (true, juce::sendNotificationSync);
    // The tab was switched with a synchronous notification, so the page must already be hidden
    // here. Without that the next tick would refresh it and the checks below would mean nothing.
    ASSERT_FALSE (editor->filtersPanel->isVisible());
    guitest::setParameter (processor, "filtType1", 3.0f);
    guitest::setParameter (processor, "filtQ1", 5.0f);
    editor->timerCallback();
    EXPECT_EQ (repaints.count, 1);
    // The parameter is already 3, but the panel still holds the type from its last visible
    // refresh.
    EXPECT_EQ (first.shownState.type, 1);

    pagetest::tabOf (*editor, MorvaneFXEditor::filtersPage).setToggleState (true, juce::sendNotificationSync);
    editor->timerCallback();
    EXPECT_EQ (first.shownState.type, 3);
    EXPECT_FLOAT_EQ (first.response.q, 5.0f);
    EXPECT_TRUE (first.typeButtons[3].getToggleState());
}

TEST_F (FiltersPage, TheCurveUsesTheHostsRateAndFortyEightKilohertzBeforeOne)
{
    // A processor of its own, which no host has given a rate, and a panel built without an editor.
    // The panel is declared second and so destroyed first, while its processor still exists.
    MorvaneFXProcessor fresh;
    fxpanels::LayerFilterPanel panel (fresh, 0);
    // shownState keeps the rate as reported, 0 here, and only the curve gets the 48000 substitute.
    EXPECT_EQ (panel.shownState.sampleRate, 0.0);
    EXPECT_EQ (panel.response.sampleRate, 48000.0);

    // This sets the rate without preparing playback. With no editor there is no timer either, so
    // the refresh is called directly.
    fresh.setRateAndBufferSizeDetails (96000.0, 256);
    panel.refresh (false);
    EXPECT_EQ (panel.response.sampleRate, 96000.0);
}

TEST_F (FiltersPage, SwitchesShowTheirLearnedControllers)
{
    auto editor = openFilters();
    auto& first = panel (*editor, 0);
    editor->timerCallback();
    // Empty before the mappings are loaded, which shows that the texts below come from them.
    EXPECT_TRUE (first.outSwitch.assignmentText.isEmpty());

    processor.midiLearn.loadFromXml (juce::parseXML ("<MidiLearn><CC param=\"filtOut1\" cc=\"20\"/>"
                                                      "<Note param=\"mute1\" note=\"60\"/></MidiLearn>").get());
    editor->timerCallback();
    EXPECT_TRUE (first.outSwitch.assignmentText.isNotEmpty());
    EXPECT_TRUE (first.muteSwitch.assignmentText.isNotEmpty());
    EXPECT_TRUE (first.inSwitch.assignmentText.isEmpty());
    EXPECT_TRUE (first.outSwitch.getTooltip().startsWith ("OUT: the filter on what this channel's layer plays"));
    // The solo switch has no mapping in the XML above, yet its index must be valid too: the index
    // doesn't depend on a controller being assigned.
    EXPECT_GE (first.outSwitch.learnIndex, 0);
    EXPECT_GE (first.soloSwitch.learnIndex, 0);
}

TEST_F (FiltersPage, PanelsShareThePageAndLayOutAsSpecified)
{
    auto editor = openFilters();
    auto& page = *editor->filtersPanel;
    // The numbers below all derive from this size, so a mismatch stops the test here.
    ASSERT_EQ (page.getBounds(), juce::Rectangle<int> (330, 44, 818, 456));

    // Four panels of (818 - 24) / 4 = 198, 8 apart.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (page.panels[(size_t) i]->getBounds(), juce::Rectangle<int> (i * 206, 0, 198, 456)) << i;

    // Bounds from here on are relative to the panel. Its width of 198 less a margin of 10 on each
    // side leaves the 178 used below.
    auto& p = *page.panels[0];
    EXPECT_EQ (p.captionArea, juce::Rectangle<int> (10, 8, 178, 20));
    // Placed from the right: solo ends at 168 + 20 = 188, the inner edge, and mute ends at 165, 3
    // before solo.
    EXPECT_EQ (p.soloSwitch.getBounds(), juce::Rectangle<int> (168, 10, 20, 16));
    EXPECT_EQ (p.muteSwitch.getBounds(), juce::Rectangle<int> (145, 10, 20, 16));
    // The pair is centred: 64 + 8 + 64 = 136, and (198 - 136) / 2 = 31. OUT then starts at 31 + 64
    // + 8 = 103.
    EXPECT_EQ (p.inSwitch.getBounds(), juce::Rectangle<int> (31, 426, 64, 22));
    EXPECT_EQ (p.outSwitch.getBounds(), juce::Rectangle<int> (103, 426, 64, 22));
    // Three knob columns of 178 / 3 = 59 and four type cells of 178 / 4 = 44, the last ones no wider.
    EXPECT_EQ (p.lowKnob.getBounds(), juce::Rectangle<int> (10, 354, 59, 62));
    EXPECT_EQ (p.highKnob.getBounds(), juce::Rectangle<int> (69, 354, 59, 62));
    EXPECT_EQ (p.qKnob.getBounds(), juce::Rectangle<int> (128, 354, 59, 62));
    // Each button sits 1 inside its 44 wide cell, giving 42. The fourth starts at 10 + 3 * 44 + 1
    // = 143.
    EXPECT_EQ (p.typeButtons[0].getBounds(), juce::Rectangle<int> (11, 324, 42, 22));
    EXPECT_EQ (p.typeButtons[3].getBounds(), juce::Rectangle<int> (143, 324, 42, 22));
    // The curve ends at 34 + 280 = 314, 10 above the type buttons.
    EXPECT_EQ (p.response.getBounds(), juce::Rectangle<int> (10, 34, 178, 280));
}
} // namespace
