// The refresh timer, tick by tick, on a processor whose state the test sets as the audio thread would:
// what each poll shows, when it repaints, and the counters and countdowns it keeps.

#include "ui/editor/EditorTestSupport.h"
#include "ui/editor/MeterBallistics.h"
#include "ui/look/UiClock.h"

#include <climits>

namespace
{
using editortest::EditorTest;

// Drives the editor's timer callback by hand on a clock the fixture owns, so thresholds, fades and
// countdowns can be checked to the exact tick. A test writes the processor's display values,
// parameters or counters, calls tick(), then reads what the buttons, knobs, meters and settings
// page now hold. Where repaints matter, a RepaintCounter sits on the component and records what it
// asks for. A tick takes the meter peaks and leaves 0 behind, so a steady signal has to be written
// again before each one. The first tick after opening records the flash counters without acting on
// them, so a flash needs an earlier tick to compare with.
class RefreshTimer : public EditorTest
{
protected:
    /** One tick, 1/30 s after the previous one on the test's clock. */
    void tick (MorvaneFXEditor& editor, double ms = 1000.0 / 30.0)
    {
        // The clock moves before the callback runs, so the callback sees the new time. A large
        // step plays a stalled message thread, a negative one a clock that went back.
        now += ms;
        editor.timerCallback();
    }

    // Declared before the clock whose lambda reads it, so it is initialised first and destroyed
    // last. It starts far from 0, which leaves room for a step back in time.
    double now = 500000.0;
    fx::ScopedUiClock clock { [this] { return now; } };
};

/** Counts the repaints a component asks for, through the cached image the framework invalidates. The
    component owns it; the test keeps a pointer. */
struct RepaintCounter : juce::CachedComponentImage
{
    // Call this after the tick that sets up the starting state, or that tick's own repaints are
    // counted too. The reference stays valid only while the component keeps this cached image:
    // installing another one, or destroying the component, deletes the counter.
    static RepaintCounter& attachTo (juce::Component& component)
    {
        auto* counter = new RepaintCounter();
        component.setCachedComponentImage (counter);
        counter->count = 0; // installing it asked for one repaint
        return *counter;
    }

    void paint (juce::Graphics&) override {}
    // Returning true lets the request travel on to the parent as usual. A counter on a parent
    // therefore also sees the repaints of its visible children, as areas in the parent's
    // coordinates.
    bool invalidateAll() override { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { ++count; areas.push_back (area); return true; }
    void releaseResources() override {}

    int count = 0;
    // Holds partial repaints only. A repaint of the whole component arrives through
    // invalidateAll() and raises the count alone, so this list can be shorter than count.
    std::vector<juce::Rectangle<int>> areas;
};

// The button takes over a new level only once it differs by more than 0.004 from the one shown,
// with 0 and 1 as exceptions that must be reached exactly. Comparing the list of shown levels with
// the repaint count proves that neither happens without the other.
TEST_F (RefreshTimer, FadingLayerRepaintsByThresholdAndOnceMoreAtZero)
{
    auto editor = openEditor();
    auto& level = processor.getDisplay().layers[1].level;
    auto& button = editor->freezeButtons[1];

    level = 0.5f;
    tick (*editor);
    ASSERT_FLOAT_EQ (button.level, 0.5f);

    auto& repaints = RepaintCounter::attachTo (button);
    // Starts with the level already on screen, so the number of changes is the size less one.
    std::vector<float> shown { button.level };

    // A slow fade of 0.001 per tick down to exactly 0.
    for (int step = 1; step <= 500; ++step)
    {
        level = 0.5f - 0.001f * (float) step;
        // Set outright, so the end of the fade does not hang on how 0.5 - 0.001 * 500 rounds in
        // float.
        if (step == 500)
            level = 0.0f;
        tick (*editor);
        if (shown.back() != button.level)
            shown.push_back (button.level);
    }

    EXPECT_EQ (button.level, 0.0f) << "the fade ends on screen";
    EXPECT_EQ ((int) shown.size() - 1, repaints.count) << "one repaint per change shown";
    // The bounds follow from the step size: a change shows after 4 or 5 steps of 0.001, depending
    // on rounding around 0.004. That gives 500 / 5 = 100 to 500 / 4 = 125 repaints, plus one for a
    // last small step to 0.
    EXPECT_GE (repaints.count, 95);
    EXPECT_LE (repaints.count, 126);
    // The last drop is left out, since the step to exactly 0 may be smaller than the threshold.
    for (size_t i = 1; i + 1 < shown.size(); ++i)
        EXPECT_GT (shown[i - 1] - shown[i], 0.004f) << i;

    // A rise to exactly 1 shows 1, however small the last step; no change, no repaint.
    level = 0.998f;
    tick (*editor);
    // From 0.998 this is a rise of 0.002, below the threshold, so only the exception for full
    // level can bring it on screen.
    level = 1.0f;
    tick (*editor);
    EXPECT_EQ (button.level, 1.0f);
    const int before = repaints.count;
    tick (*editor);
    EXPECT_EQ (repaints.count, before);
}

// Parameter names count layers from 1 and the buttons from 0, so "solo1" belongs to
// freezeButtons[0]. A layer looks silenced when it is muted or when another one is soloed, and the
// two causes must not cancel each other: ending the solo frees layer 3 but leaves the muted layer
// 2 silenced.
TEST_F (RefreshTimer, MuteAndSoloFollowTheParametersAndSwitches)
{
    auto editor = openEditor();
    tick (*editor);
    EXPECT_FALSE (editor->freezeButtons[1].silenced);

    guitest::setParameter (processor, "solo1", 1.0f);
    tick (*editor);
    EXPECT_TRUE (editor->freezeButtons[1].silenced) << "another layer is soloed";
    EXPECT_FALSE (editor->freezeButtons[0].silenced);
    EXPECT_TRUE (editor->freezeButtons[0].soloOn);

    // Muting layer 2 changes nothing on its silenced look, but its M state shows.
    guitest::setParameter (processor, "mute2", 1.0f);
    tick (*editor);
    EXPECT_TRUE (editor->freezeButtons[1].silenced);
    EXPECT_TRUE (editor->freezeButtons[1].muteOn);

    guitest::setParameter (processor, "solo1", 0.0f);
    tick (*editor);
    EXPECT_TRUE (editor->freezeButtons[1].silenced) << "muted";
    EXPECT_FALSE (editor->freezeButtons[2].silenced);
}

TEST_F (RefreshTimer, OrbitModeRetitlesAndDimsWithinOneTick)
{
    auto editor = openFullEditor();
    tick (*editor);
    EXPECT_EQ (editor->pageSections.records[fxcontrols::orbitSection].title, "ORBIT");
    // A component keeps its alpha in 8 bits, so 0.35 comes back as 89 / 255, about 0.349. The
    // tolerance is one such step.
    EXPECT_NEAR (editor->controls.knob ("orbitSens").getAlpha(), 0.35f, 1.0f / 255.0f);

    struct Step { float mode; const char* title; const char* button; float alpha; };
    // The order matters for the repaint count below. Starting from "ORBIT", the title changes at
    // modes 3, 4 and 1, and stays the same at 2 and 0: three changes in five steps.
    const Step steps[] = {
        { 2.0f, "ORBIT", "NEXT", 0.35f },
        { 3.0f, "ORBIT / ONSET", "ORBIT", 1.0f },
        { 4.0f, "ORBIT / NEW NOTE", "ORBIT", 1.0f },
        { 1.0f, "ORBIT", "ORBIT", 0.35f },
        { 0.0f, "ORBIT", "ORBIT", 0.35f },
    };

    // A component that is not visible drops its repaint requests before they reach the cached
    // image, so without this the counter would stay empty.
    editor->setVisible (true);
    auto& editorRepaints = RepaintCounter::attachTo (*editor);
    for (const auto& step : steps)
    {
        guitest::setParameter (processor, "orbitMode", step.mode);
        tick (*editor);
        EXPECT_EQ (editor->pageSections.records[fxcontrols::orbitSection].title, step.title) << step.mode;
        EXPECT_EQ (editor->orbitButton.getButtonText(), step.button) << step.mode;
        for (auto* knob : { &editor->controls.knob ("orbitSens"), &editor->controls.knob ("orbitDelay"), &editor->controls.knob ("orbitGap") })
            EXPECT_NEAR (knob->getAlpha(), step.alpha, 1.0f / 255.0f) << step.mode;
    }
    const auto titleBox = editor->pageSections.records[fxcontrols::orbitSection].bounds;
    // Counts exact matches with the title's box instead of using the plain count, because the
    // buttons and knobs that change in the same ticks send their repaints through the editor as
    // well.
    EXPECT_EQ (std::count (editorRepaints.areas.begin(), editorRepaints.areas.end(), titleBox), 3)
        << "the title's box repaints on each change of text only";

    // The dry sends dim while their effect is off.
    guitest::setParameter (processor, "reverbOn", 0.0f);
    tick (*editor);
    EXPECT_NEAR (editor->controls.knob ("dryReverbMix").getAlpha(), 0.35f, 1.0f / 255.0f);
    // The expected alpha is read from the parameter, so the check holds whichever way the delay is
    // switched by default. It shows that switching the reverb off leaves the delay's send alone.
    EXPECT_NEAR (editor->controls.knob ("dryDelayMix").getAlpha(), guitest::parameterValue (processor, "delayOn") > 0.5f ? 1.0f : 0.35f, 1.0f / 255.0f);
    guitest::setParameter (processor, "reverbOn", 1.0f);
    tick (*editor);
    EXPECT_NEAR (editor->controls.knob ("dryReverbMix").getAlpha(), 1.0f, 1.0f / 255.0f);
}

// Flashes are triggered by a counter differing from the last one seen, not by it being larger, so
// a wrap to negative numbers still counts as news. The flash itself loses 5 per second.
TEST_F (RefreshTimer, OrbitStepsFlashOnceAndFadeAcrossCounterWrap)
{
    auto editor = openEditor();
    auto& button = editor->orbitButton;
    auto& steps = processor.getDisplay().orbitFlashCounter;
    auto& onsets = processor.getDisplay().onsetFlashCounter;

    // Counters near the top of their range, as after a very long session.
    steps = INT_MAX - 1;
    onsets = INT_MAX;
    tick (*editor);
    EXPECT_EQ (button.flash, 0.0f) << "the first tick only records the count";
    EXPECT_GE (button.flashCount, 0);

    // Two steps within one tick, the counter wrapping: one flash.
    steps.fetch_add (1);
    // This addition goes from INT_MAX to INT_MIN, which is well defined for an atomic integer. The
    // button's own flashCount must stay at 0 or above all the same.
    steps.fetch_add (1);
    tick (*editor);
    EXPECT_EQ (button.flash, 1.0f);
    EXPECT_GE (button.flashCount, 0);

    tick (*editor, 100.0);
    // 0.1 s at 5 per second takes away 0.5, so the next tick of the same length ends the flash at
    // 0.
    EXPECT_NEAR (button.flash, 0.5f, 1.0e-4f);
    tick (*editor, 100.0);
    EXPECT_EQ (button.flash, 0.0f) << "a flash fades out in 0.2 s";

    onsets.fetch_add (1);
    tick (*editor);
    EXPECT_EQ (button.flash, 1.0f) << "an onset flashes too";
}

TEST_F (RefreshTimer, OrbitProgressPauseAndPulse)
{
    auto editor = openEditor();
    auto& button = editor->orbitButton;
    tick (*editor);
    // A negative position means that there is no progress to draw, which keeps it apart from 0,
    // the start of a step.
    EXPECT_LT (button.stepPosition, 0.0f);

    processor.getDisplay().orbitProgressVisible = true;
    processor.getDisplay().orbitProgress = 0.25f;
    tick (*editor);
    EXPECT_FLOAT_EQ (button.stepPosition, 0.25f);
    processor.getDisplay().orbitProgress = 0.253f;
    tick (*editor);
    // The move from 0.25 to 0.253 is too small to show, so the old position stays.
    EXPECT_FLOAT_EQ (button.stepPosition, 0.25f) << "below the threshold";
    processor.getDisplay().orbitProgress = 3.0f;
    tick (*editor);
    // Progress beyond the end of the step is limited to 1.
    EXPECT_FLOAT_EQ (button.stepPosition, 1.0f);

    // Paused while on: the pulse starts; the button stops it itself once it no longer pulses.
    guitest::setParameter (processor, "orbit", 1.0f);
    guitest::setParameter (processor, "orbitPause", 1.0f);
    tick (*editor);
    EXPECT_TRUE (button.paused);
    EXPECT_TRUE (button.isTimerRunning());

    guitest::setParameter (processor, "orbit", 0.0f);
    processor.getDisplay().orbitReleasing = true;
    tick (*editor);
    EXPECT_TRUE (button.releasing);
    EXPECT_TRUE (button.isTimerRunning()) << "releasing while paused pulses too";

    // The progress value itself is still 3.0 here, so the flag alone has to take the display away.
    processor.getDisplay().orbitProgressVisible = false;
    tick (*editor);
    EXPECT_LT (button.stepPosition, 0.0f);
}

// Either channel lights the one lamp, from a peak of 0.999 upwards. The tick that sees the clip
// sets the countdown to 79 and later ticks lower it by one.
TEST_F (RefreshTimer, ClipLampStaysLitForSeventyNineTicks)
{
    auto editor = openFullEditor();
    auto& vu = editor->vuMeter;

    processor.getDisplay().outputPeak[0] = 0.998f;
    tick (*editor);
    EXPECT_EQ (vu.clipCountdown, 0);

    processor.getDisplay().outputPeak[1] = 0.999f;
    tick (*editor);
    EXPECT_EQ (vu.clipCountdown, 79);
    EXPECT_EQ (processor.getDisplay().outputPeak[1].load(), 0.0f) << "taken, leaving 0 behind";

    int litTicksAfter = 0;
    for (int i = 0; i < 100; ++i)
    {
        tick (*editor);
        litTicksAfter += vu.clipCountdown > 0 ? 1 : 0;
    }
    // The countdown reads 78 after the first of these ticks and 1 after the 78th. With the tick
    // that lit the lamp, that makes 79 lit ticks.
    EXPECT_EQ (litTicksAfter, 78);
    EXPECT_EQ (vu.clipCountdown, 0);
}

TEST_F (RefreshTimer, HiddenMetersDropTheirPeaksAndFallAtMostAQuarterSecondWhenShown)
{
    auto editor = openFullEditor();
    processor.getDisplay().outputPeak[0] = 0.7f;
    processor.getDisplay().outputPeak[1] = 0.7f;
    tick (*editor);
    const float shownLevel = editor->vuMeter.channels[0].level;
    ASSERT_GT (shownLevel, 0.9f);

    // On another page the meter is not updated, but the peaks are still taken every tick.
    editor->fxProcessor.pageIndex = MorvaneFXEditor::settingsPage;
    editor->views.updateVisibility();
    // Full scale and 9 dB of reduction, written while the meters are hidden. If these waited until
    // the page came back, the meters would jump to a peak long past.
    processor.getDisplay().outputPeak[0] = 1.0f;
    processor.getDisplay().gainReductionPeak = 9.0f;
    tick (*editor);
    EXPECT_EQ (processor.getDisplay().outputPeak[0].load(), 0.0f);
    EXPECT_EQ (processor.getDisplay().gainReductionPeak.load(), 0.0f);
    EXPECT_EQ (editor->vuMeter.clipCountdown, 0) << "a hidden meter lights nothing";
    EXPECT_EQ (editor->gainReductionMeter.hold, 0.0f);

    now += 10000.0;
    editor->fxProcessor.pageIndex = MorvaneFXEditor::mainPage;
    editor->views.updateVisibility();
    tick (*editor);
    // More than ten seconds have gone by since the meter's last update, but the step is capped at
    // 0.25 s. At 1.5 per second the level falls by 0.375 instead of dropping straight to 0.
    EXPECT_NEAR (editor->vuMeter.channels[0].level, shownLevel - 1.5f * 0.25f, 1.0e-4f);
}

TEST_F (RefreshTimer, MetersRepaintOnlyWhenWhatTheyDrawChanges)
{
    auto editor = openFullEditor();
    auto& vuRepaints = RepaintCounter::attachTo (editor->vuMeter);
    auto& grRepaints = RepaintCounter::attachTo (editor->gainReductionMeter);

    // A steady tone: the level settles, the same segments stay lit, the meter stops repainting.
    for (int i = 0; i < 60; ++i)
    {
        // Written anew in each round because the tick takes the peak; left alone, the second tick
        // would already see silence and the level would fall.
        processor.getDisplay().outputPeak[0] = 0.3f;
        processor.getDisplay().outputPeak[1] = 0.3f;
        tick (*editor);
    }
    const int settled = vuRepaints.count;
    EXPECT_GT (settled, 0);
    for (int i = 0; i < 30; ++i)
    {
        // Cycles through 0.3, 0.3001 and 0.3002, which moves the level slightly without lighting
        // or darkening a segment, so the meter has no reason to repaint.
        processor.getDisplay().outputPeak[0] = 0.3f + 0.0001f * (float) (i % 3);
        processor.getDisplay().outputPeak[1] = 0.3f;
        tick (*editor);
    }
    EXPECT_EQ (vuRepaints.count, settled);
    EXPECT_EQ (grRepaints.count, 0) << "no reduction, nothing to draw";

    processor.getDisplay().gainReductionPeak = 3.0f;
    tick (*editor);
    EXPECT_EQ (grRepaints.count, 1);
    EXPECT_EQ (editor->gainReductionMeter.shownState().readout, "-3.0 dB");
}

// Calls the ballistics on a bare meter, without editor or clock: this meter counts calls, not
// time. A new maximum sets the hold and a countdown of 30, and once that runs out the hold shrinks
// by a factor of 0.88 per call.
TEST_F (RefreshTimer, GainReductionHoldsThenFollowsAndItsCountdownStopsAtZero)
{
    fxmeters::GainReductionMeter meter;
    meterballistics::advanceGainReductionMeter (meter, 6.0f);
    EXPECT_EQ (meter.value, 6.0f);
    EXPECT_EQ (meter.hold, 6.0f);
    EXPECT_EQ (meter.holdCountdown, 30);

    for (int i = 0; i < 29; ++i)
        meterballistics::advanceGainReductionMeter (meter, 0.0f);
    EXPECT_EQ (meter.hold, 6.0f) << "held for 30 ticks";
    // The 30th call after the peak brings the countdown to 0 and the hold to 6 * 0.88 = 5.28.
    meterballistics::advanceGainReductionMeter (meter, 0.0f);
    EXPECT_NEAR (meter.hold, 6.0f * 0.88f, 1.0e-4f);

    for (int i = 0; i < 100000; ++i)
        meterballistics::advanceGainReductionMeter (meter, 0.0f);
    // The countdown has to rest at 0 through the long silence rather than run on into negative
    // numbers.
    EXPECT_EQ (meter.holdCountdown, 0);
    EXPECT_LT (meter.hold, 0.01f);

    // Values that are not numbers count as no reduction.
    meterballistics::advanceGainReductionMeter (meter, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isfinite (meter.value));
    EXPECT_TRUE (std::isfinite (meter.hold));
}

TEST_F (RefreshTimer, VuCurveAndHold)
{
    struct Case { float peak, target; };
    // Silence gives 0 and about 0.717 already reaches the top. Louder peaks are limited to 1,
    // while negative ones and NaN give 0.
    for (const auto c : { Case { 0.0f, 0.0f }, Case { 0.717f, 1.0f }, Case { 2.0f, 1.0f }, Case { -1.0f, 0.0f },
                          Case { std::numeric_limits<float>::quiet_NaN(), 0.0f } })
        EXPECT_NEAR (meterballistics::vuTarget (c.peak), c.target, 2.0e-3f) << c.peak;
    // The subtracted constant is the curve's own value at silence, (ln 0.25 + 2) / 2.5, so a peak
    // of 0 lands on 0 and the rest is stretched back to reach 1. A peak of 0.1 comes out near
    // 0.306.
    EXPECT_NEAR (meterballistics::vuTarget (0.1f), ((std::log (1.95f * 0.1f + 0.25f) + 2.0f) / 2.5f - 0.2454822556f) / (1.0f - 0.2454822556f), 1.0e-5f);

    fxmeters::VuMeter vu;
    meterballistics::advanceVuMeter (vu, 0.5f, 0.0f, 10.0);
    const float peak = vu.channels[0].level;
    EXPECT_EQ (vu.channels[0].hold, peak);

    // The hold stays 1.2 s, then falls at 0.6 per second; the level falls at 1.5 per second.
    double t = 10.0;
    // 36 steps of 1/30 s end right at the 1.2 s edge, where the hold must not have moved yet. The
    // level, at 1.5 per second, needs at most 0.67 s to reach 0.
    for (int i = 0; i < 36; ++i)
        meterballistics::advanceVuMeter (vu, 0.0f, 0.0f, t += 1.0 / 30.0);
    EXPECT_EQ (vu.channels[0].hold, peak);
    EXPECT_EQ (vu.channels[0].level, 0.0f);
    meterballistics::advanceVuMeter (vu, 0.0f, 0.0f, t += 0.1);
    // The first 0.1 s past the edge takes 0.6 * 0.1 = 0.06 off the hold.
    EXPECT_NEAR (vu.channels[0].hold, peak - 0.06f, 1.0e-4f);
}

// Controls don't hear of MIDI learn directly: the tick compares a change counter and then passes
// the state to knobs, freeze buttons and switches. Several requests can be open at the same time.
TEST_F (RefreshTimer, LearnStateReachesEveryControlWhenTheCounterMoves)
{
    auto editor = openFullEditor();
    auto& learn = processor.midiLearn;
    tick (*editor);

    learn.requestLearn (editor->controls.knob ("reverbDecay").learnIndex);
    learn.requestLearn (editor->freezeButtons[2].learnIndex);
    learn.requestLearn (editor->soloSwitches[0]->learnIndex);
    EXPECT_FALSE (editor->controls.knob ("reverbDecay").slider.learning) << "not before the tick";
    tick (*editor);
    EXPECT_TRUE (editor->controls.knob ("reverbDecay").slider.learning);
    EXPECT_TRUE (editor->freezeButtons[2].learning);
    EXPECT_TRUE (editor->soloSwitches[0]->learning);

    // Loading replaces the whole state, so the open requests end with it, including that of freeze
    // button 3, which the XML does not name. The parsed document is a temporary that lives until
    // the call returns.
    learn.loadFromXml (juce::parseXML ("<MidiLearn><CC param=\"reverbDecay\" cc=\"21\"/><Note param=\"orbitPause\" note=\"60\"/></MidiLearn>").get());
    tick (*editor);
    EXPECT_FALSE (editor->controls.knob ("reverbDecay").slider.learning);
    EXPECT_EQ (editor->controls.knob ("reverbDecay").slider.learnedCC, 21);
    EXPECT_TRUE (editor->orbitButton.pauseLearnText.isNotEmpty());
    EXPECT_FALSE (editor->freezeButtons[2].learning);
}

TEST_F (RefreshTimer, ModulationRefreshesKnobsShownUpToTheEditorEvenOffScreen)
{
    // The editor is not on screen (no window yet, as in a host that has not shown it): the MAIN page's knobs
    // still follow their modulation; the SHIMMER page's, hidden, do not.
    auto editor = openFullEditor();
    ASSERT_FALSE (editor->isShowing());

    auto& engine = processor.modulation;
    auto& widthTarget = engine.targets[(size_t) editor->controls.knob ("reverbWidth").targetIndex];
    auto& stereoTarget = engine.targets[(size_t) editor->controls.knob ("shimmerStereo").targetIndex];
    for (auto* target : { &widthTarget, &stereoTarget })
    {
        target->source = fxmod::sourceLfo1;
        target->displayValue = 0.6f;
    }
    // The targets were written directly, so the counter has to be raised by hand for the tick to
    // notice them.
    engine.changeCounter.fetch_add (1);

    tick (*editor);
    EXPECT_TRUE (editor->controls.knob ("reverbWidth").slider.active);
    EXPECT_FALSE (editor->controls.knob ("shimmerStereo").slider.active);

    editor->fxProcessor.pageIndex = MorvaneFXEditor::shimmerPage;
    editor->views.updateVisibility();
    // The counter has not moved since the last tick. A knob that was hidden during the change has
    // to catch up merely because its page is now shown.
    tick (*editor);
    EXPECT_TRUE (editor->controls.knob ("shimmerStereo").slider.active);
}

TEST_F (RefreshTimer, EnvPageFlagFollowsThePageEveryTick)
{
    auto editor = openFullEditor (MorvaneFXEditor::envPage);
    tick (*editor);
    EXPECT_TRUE (processor.modulation.envPageVisible.load());

    editor->fxProcessor.pageIndex = MorvaneFXEditor::lfoPage;
    editor->views.updateVisibility();
    tick (*editor);
    EXPECT_FALSE (processor.modulation.envPageVisible.load());
}

// Levels are kept in decibels with a floor of -80, and oneSidedTime adds up how long a stereo
// input has had signal on one side only.
TEST_F (RefreshTimer, InputLevelsAndOneSidedInputForTheSettingsPage)
{
    auto editor = openEditor(); // compact: the page is hidden, its bookkeeping runs all the same
    auto& page = *editor->settingsPanel;
    const auto feed = [&] (float left, float right, int channels)
    {
        processor.getDisplay().inputPeak[0] = left;
        processor.getDisplay().inputPeak[1] = right;
        processor.getDisplay().inputChannelCount = channels;
        tick (*editor);
    };

    // A stereo input with its right side silent: the time grows by the ticks' length.
    for (int i = 0; i < 30; ++i)
        feed (0.1f, 0.0f, 2);
    // A peak of 0.1 is 20 * log10 (0.1) = -20 dB. The silent side would be minus infinity and
    // stops at the floor instead.
    EXPECT_NEAR (page.inputLevels[0], -20.0f, 0.01f);
    EXPECT_EQ (page.inputLevels[1], -80.0f);
    EXPECT_NEAR (page.oneSidedTime, 30.0f / 30.0f, 1.0e-3f);
    // Sides count from 1 here, so 1 is the left channel, which sits at index 0 in the level array.
    EXPECT_EQ (page.louderSide, 1);
    EXPECT_EQ (page.inputChannelCount, 2);

    // The level falls 30 dB per second and rises at once.
    feed (0.0f, 0.0f, 2);
    // 30 dB per second is 1 dB per tick of 1/30 s, so one silent tick goes from -20 to -21.
    EXPECT_NEAR (page.inputLevels[0], -21.0f, 0.01f);
    feed (1.0f, 0.0f, 2);
    EXPECT_NEAR (page.inputLevels[0], 0.0f, 1.0e-4f);

    // A mono host input never starts the time; nor does a mono input mode.
    feed (0.1f, 0.0f, 1);
    EXPECT_EQ (page.oneSidedTime, 0.0f);
    processor.inputMode = 1;
    feed (0.1f, 0.0f, 2);
    EXPECT_EQ (page.oneSidedTime, 0.0f);
}

// The values are written straight to the processor with no notice to the editor. The page finds
// them on the next tick by comparing them with its cached copies.
TEST_F (RefreshTimer, SettingsChangedElsewhereReachThePage)
{
    auto editor = openEditor();
    auto& page = *editor->settingsPanel;
    tick (*editor);

    processor.presetChangeMode = PresetChangeMode::morph;
    processor.morphSeconds = 4.0f;
    processor.sessionMode = SessionMode::follow;
    processor.onStopMode = OnStopMode::release;
    processor.midiLearn.requestLearn (0);
    tick (*editor);
    EXPECT_EQ (page.cachedPresetChangeMode, PresetChangeMode::morph);
    EXPECT_EQ (page.cachedMorphSeconds, 4.0f);
    EXPECT_EQ (page.cachedSessionMode, SessionMode::follow);
    EXPECT_EQ (page.cachedOnStopMode, OnStopMode::release);
    EXPECT_EQ (page.seenLearnCounter, processor.midiLearn.getChangeCounter());
}

TEST_F (RefreshTimer, CategoryFoldersAddedOrRemovedOnDiskReachThePresetBarWithinTwoSeconds)
{
    const auto root = processor.presetManager->getPresetsRoot();
    auto editor = openEditor();
    auto& bar = *editor->presetBar;
    ASSERT_EQ (bar.categoryItemTexts(), processor.presetManager->getCategoryNames());

    // Another instance adds a category between two checks: it shows at the next one, 60 ticks apart.
    for (int i = 0; i < 10; ++i)
        tick (*editor);
    const auto added = root.getChildFile ("Drones From Elsewhere");
    ASSERT_TRUE (added.createDirectory());

    int ticks = 0;
    // The limit of 200 ticks ends the loop when the folder never shows up, so the test fails on
    // the count below instead of hanging.
    while (! bar.categoryItemTexts().contains ("Drones From Elsewhere") && ticks < 200)
    {
        tick (*editor);
        ++ticks;
    }
    // Ten ticks ran before the folder was made, so the check at tick 60 is 50 further on.
    EXPECT_EQ (ticks, 50) << "the check runs every 60th tick";
    EXPECT_EQ (editor->refresh.tickCount % 60, 0u);

    // Removed by hand: gone at the next check as well.
    ASSERT_TRUE (added.deleteRecursively());
    // The last check was at a multiple of 60, so exactly 60 more ticks reach the next one.
    for (int i = 0; i < 60; ++i)
        tick (*editor);
    EXPECT_FALSE (bar.categoryItemTexts().contains ("Drones From Elsewhere"));
    EXPECT_EQ (bar.categoryItemTexts(), processor.presetManager->getCategoryNames());
}

// The counter is set before the editor opens, so its starting value must be copied at opening.
// Starting from 0 instead would make the first tick take the old loads for a new one.
TEST_F (RefreshTimer, PresetLoadsElsewhereAreSeenFromTheCountAtOpening)
{
    processor.presetLoadCounter = 5;
    auto editor = openEditor();
    EXPECT_EQ (editor->refresh.seenPresetLoadCounter, 5u) << "a load before the editor opened is not acted on";

    processor.presetLoadCounter.fetch_add (1);
    tick (*editor);
    EXPECT_EQ (editor->refresh.seenPresetLoadCounter, 6u);
}

TEST_F (RefreshTimer, FirstTickAndLongGapsUseBoundedSteps)
{
    auto editor = openEditor();
    auto& button = editor->orbitButton;
    // The first tick only records this step. The second step, after it, is the one that flashes.
    processor.getDisplay().orbitFlashCounter.fetch_add (1);
    tick (*editor);
    processor.getDisplay().orbitFlashCounter.fetch_add (1);
    tick (*editor);
    ASSERT_EQ (button.flash, 1.0f);

    // A stall of ten seconds fades the flash by one step of 0.1 s only.
    tick (*editor, 10000.0);
    // The capped step of 0.1 s takes 0.5 off; the full ten seconds would have ended the flash at
    // once.
    EXPECT_NEAR (button.flash, 0.5f, 1.0e-4f);

    // A clock that goes back does not brighten it.
    tick (*editor, -5000.0);
    // The elapsed time would be negative here and is taken as 0, so the flash neither grows nor
    // fades.
    EXPECT_NEAR (button.flash, 0.5f, 1.0e-4f);
}
} // namespace
