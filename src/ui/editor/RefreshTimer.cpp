/*
 * Pulls the processor's state into the editor once per tick, so the audio side never has to call a
 * component. Each poll compares a fresh value with the one its component last showed and usually
 * repaints only on a difference, which keeps an idle editor cheap. start() must run before the
 * first tick to record what is already on. tick() then measures the elapsed time, runs the polls
 * and ends with slower work counted in ticks. Parameters and display values are read as single
 * values, mostly relaxed atomics.
 */
#include "ui/editor/RefreshTimer.h"

#include "ui/editor/MeterBallistics.h"
#include "ui/editor/MorvaneFXEditor.h"
#include "ui/editor/StandaloneInput.h"
#include "ui/look/UiClock.h"
#include "ui/pages/EnvPage.h"
#include "ui/pages/FiltersPage.h"
#include "ui/pages/LfoPage.h"
#include "ui/pages/MatrixPage.h"
#include "ui/pages/PresetPanel.h"
#include "ui/pages/SettingsPage.h"
#include "ui/pages/ShimmerClimb.h"

#include <cmath>

namespace
{
// Caps what one tick can do after a stall: a flash fades by at most 0.5 and an input level falls
// by at most 3 dB.
constexpr double maxTickSeconds = 0.1;
constexpr double firstTickSeconds = 1.0 / 30.0;
constexpr float levelThreshold = 0.004f;      // of a layer's level or of ORBIT's step: smaller moves are not drawn
constexpr float flashFadePerSecond = 5.0f;    // a flash fades out in 0.2 s
constexpr int pausePulseHz = 30;
constexpr float dimmedAlpha = 0.35f;
// At the rate where 60 ticks last 2 s, this is about half a second.
constexpr int presetNameTicks = 15;
constexpr int categoryCheckTicks = 60;        // the category folders are listed on disk every 2 s

// The input levels of the SETTINGS page.
constexpr float silentDb = -80.0f;
constexpr float inputFallDbPerSecond = 30.0f;
constexpr float oneSidedLoudDb = -50.0f;      // the louder side must be above this
constexpr float oneSidedSpreadDb = 40.0f;     // and this much louder than the other

/** Whether a displayed value should take a new one: it moved past the threshold, or reached an end. */
bool movedEnough (float shown, float now) noexcept
{
    return std::abs (now - shown) > levelThreshold || (now == 0.0f && shown != 0.0f) || (now == 1.0f && shown != 1.0f);
}

/** Sets a component's opacity when it differs from what it has (kept in 8 bits by the framework). */
void setAlphaIfDifferent (juce::Component& component, float alpha)
{
    if (juce::roundToInt (component.getAlpha() * 255.0f) != juce::roundToInt (alpha * 255.0f))
        component.setAlpha (alpha);
}
} // namespace

// Looks the knobs and parameter values up by name once and keeps the pointers. The editor's
// controls must therefore exist before this object and stay in place, and the two parameter ids
// must exist, since the ticks use the pointers without a null test.
RefreshTimer::RefreshTimer (MorvaneFXEditor& editorToRefresh)
    : editor (editorToRefresh), processor (editorToRefresh.fxProcessor)
{
    auto& controls = editor.controls;
    orbitListeningKnobs = { &controls.knob ("orbitSens"), &controls.knob ("orbitDelay"), &controls.knob ("orbitGap") };
    dryReverbMixKnob = &controls.knob ("dryReverbMix");
    dryDelayMixKnob = &controls.knob ("dryDelayMix");
    reverbOnValue = processor.parameters.getRawParameterValue ("reverbOn");
    delayOnValue = processor.parameters.getRawParameterValue ("delayOn");
}

// Takes the present state as already seen. Otherwise a session opened with a FREEZE on would look
// like a fresh press, and earlier preset loads like a new one.
void RefreshTimer::start()
{
    seenPresetLoadCounter = (unsigned int) readPresetLoadCounter();

    for (int layer = 0; layer < params::numLayers; ++layer)
        freezeSeenOn[(size_t) layer] = rawIsOn (rawparams::layerIndex (rawparams::freeze, layer));
}

void RefreshTimer::tick()
{
    // Called once per tick and shared by the polls that need it: a second call would measure
    // almost nothing.
    const double dt = advanceClock();
    pollLayerLevels();
    pollFreezesOfAMutedInput();
    pollMuteAndSolo();
    pollOrbit (dt);
    pollDimmedKnobs();
    pollOrbitTitle();
    pollMidiLearn();
    pollModulation();
    refreshVisiblePages();
    pollMeters();
    publishEnvPageFlag();
    pollSettingsPage (dt);
    pollPresetLoads();
    runSlowWork();
}

double RefreshTimer::advanceClock()
{
    const double now = fx::nowMs();
    // 33 ms gives 0.033, a 5 s pause gives 0.1, and a clock that steps back gives 0.
    const double dt = lastTickMs > 0.0 ? juce::jlimit (0.0, maxTickSeconds, (now - lastTickMs) / 1000.0) : firstTickSeconds;
    lastTickMs = now;
    return dt;
}

void RefreshTimer::pollLayerLevels()
{
    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        const float level = processor.getDisplay().layerLevel (layer);
        auto& button = editor.freezeButtons[(size_t) layer];

        // The comparison is with the level last drawn, not with the last tick's, so slow drift
        // adds up: from 0.500, a move to 0.503 is skipped and one to 0.505 is drawn.
        if (movedEnough (button.level, level))
        {
            button.level = level;
            button.repaint();
        }
    }
}

void RefreshTimer::pollFreezesOfAMutedInput()
{
    // The standalone application starts with its input muted (against a loop through a microphone and the
    // speakers), so a FREEZE there takes silence: the musician is told why, and where to change it.
    bool frozeNow = false;

    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        const bool on = rawIsOn (rawparams::layerIndex (rawparams::freeze, layer));
        // Only the change from off to on counts. The loop has no early exit because each layer's
        // seen state must be updated, or its press would be reported a tick late. Several presses
        // in one tick give one message.
        frozeNow = frozeNow || (on && ! freezeSeenOn[(size_t) layer]);
        freezeSeenOn[(size_t) layer] = on;
    }

    if (frozeNow && fxstandalone::isInputMuted (processor))
        editor.toast.show (MorvaneFXEditor::mutedInputMessage, true);
}

void RefreshTimer::pollMuteAndSolo()
{
    // Solo is gathered over all layers first, since one soloed layer decides whether the others
    // are heard.
    bool anySolo = false;
    for (int layer = 0; layer < params::numLayers; ++layer)
        anySolo = anySolo || rawIsOn (rawparams::layerIndex (rawparams::solo, layer));

    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        const bool muted = rawIsOn (rawparams::layerIndex (rawparams::mute, layer));
        const bool soloed = rawIsOn (rawparams::layerIndex (rawparams::solo, layer));
        // Mute wins over solo: a layer with both on is silenced. With solo on layer 2 alone, every
        // other layer is silenced too, even though its own mute is off.
        const bool silenced = muted || (anySolo && ! soloed);
        const bool muteOn = editor.muteSwitches[(size_t) layer]->getToggleState();
        const bool soloOn = editor.soloSwitches[(size_t) layer]->getToggleState();
        auto& button = editor.freezeButtons[(size_t) layer];

        if (silenced != button.silenced || muteOn != button.muteOn || soloOn != button.soloOn)
        {
            button.silenced = silenced;
            button.muteOn = muteOn;
            button.soloOn = soloOn;
            button.repaint();
        }
    }
}

void RefreshTimer::pollOrbit (double dt)
{
    const auto& display = processor.getDisplay();
    auto& button = editor.orbitButton;

    // -1 stands for no progress to show, which keeps it apart from a real step at position 0.
    const float progress = display.orbitProgressVisible.load (std::memory_order_relaxed)
                               ? juce::jlimit (0.0f, 1.0f, display.orbitProgress.load (std::memory_order_relaxed))
                               : -1.0f;

    if (std::abs (progress - button.stepPosition) > levelThreshold || ((progress < 0.0f) != (button.stepPosition < 0.0f)))
    {
        button.stepPosition = progress;
        button.repaint();
    }

    // Must come before the pause pulse is considered, because that test reads the button's trigger
    // mode.
    button.setTriggerMode (roundedRaw (rawparams::orbitMode) == OrbitState::trigger);

    // Steps and onsets flash the glass; the sum is taken in unsigned arithmetic, so it wraps instead of
    // turning negative (which would read as "nothing seen yet").
    const auto steps = (std::uint32_t) display.orbitFlashCounter.load (std::memory_order_relaxed)
                       + (std::uint32_t) display.onsetFlashCounter.load (std::memory_order_relaxed);

    if ((std::int64_t) steps != button.flashCount)
    {
        // A negative count means nothing has been seen yet. The first tick then only records the
        // sum, so opening the editor does not flash for steps already played.
        const bool seenBefore = button.flashCount >= 0;
        button.flashCount = (std::int64_t) steps;

        if (seenBefore)
        {
            button.flash = 1.0f;
            button.repaint();
        }
    }
    else if (button.flash > 0.0f)
    {
        // The fade starts on the tick after the flash. At 30 ticks a second each one takes off
        // about 0.17, so it is gone after about six.
        button.flash = juce::jmax (0.0f, button.flash - flashFadePerSecond * (float) dt);
        button.repaint();
    }

    const bool paused = rawIsOn (rawparams::orbitPause);
    if (paused != button.paused)
    {
        button.paused = paused;
        button.repaint();
    }

    startPausePulseIfDue();

    const bool releasing = display.orbitReleasing.load (std::memory_order_relaxed);
    if (releasing != button.releasing)
    {
        button.releasing = releasing;
        button.repaint();
    }

    // Asked again because releasing may have just turned true, which can make the pulse due while
    // the button itself is off.
    startPausePulseIfDue();
}

// A paused button pulses when it is on or still releasing, but not in trigger mode. The running
// test matters: starting a JUCE timer again restarts its interval, so doing that on every tick
// could keep it from firing.
void RefreshTimer::startPausePulseIfDue()
{
    auto& button = editor.orbitButton;

    // The button stops its own timer once it no longer pulses.
    if (button.paused && ! button.triggerMode && (button.getToggleState() || button.releasing) && ! button.isTimerRunning())
        button.startTimerHz (pausePulseHz);
}

void RefreshTimer::pollDimmedKnobs()
{
    // SENS, DELAY and GAP act only while ORBIT listens to the input.
    const int mode = juce::jlimit (0, 4, roundedRaw (rawparams::orbitMode));
    // Full opacity in the two listening modes, dimmed in the others. This changes only the look:
    // the knobs are not disabled.
    const float orbitAlpha = mode == OrbitState::onset || mode == OrbitState::newNote ? 1.0f : dimmedAlpha;

    for (auto* knob : orbitListeningKnobs)
        setAlphaIfDifferent (*knob, orbitAlpha);

    // These two follow the reverb and delay switches, whose raw values count as on above 0.5.
    setAlphaIfDifferent (*dryReverbMixKnob, reverbOnValue->load (std::memory_order_relaxed) > 0.5f ? 1.0f : dimmedAlpha);
    setAlphaIfDifferent (*dryDelayMixKnob, delayOnValue->load (std::memory_order_relaxed) > 0.5f ? 1.0f : dimmedAlpha);
}

void RefreshTimer::pollOrbitTitle()
{
    const int mode = roundedRaw (rawparams::orbitMode);
    const char* const title = mode == OrbitState::onset ? "ORBIT / ONSET" : mode >= OrbitState::newNote ? "ORBIT / NEW NOTE" : "ORBIT";
    auto& section = editor.pageSections.records[fxcontrols::orbitSection];

    if (section.title != title)
    {
        section.title = title;
        // The title is painted by the editor itself rather than by a child component, so the
        // section's area is repainted, cut to the editor's bounds.
        editor.repaint (section.bounds.getIntersection (editor.getLocalBounds()));
    }
}

void RefreshTimer::pollMidiLearn()
{
    const auto counter = (unsigned int) processor.midiLearn.getChangeCounter();

    // The counter tells that something changed but not what, so everything showing an assignment
    // is refreshed. The separate flag forces one refresh on the first tick, even if the counter
    // equals the stored start value. Equality is the only test, so a wrapped counter does no harm.
    if (learnCounterSeen && counter == seenLearnCounter)
        return;

    learnCounterSeen = true;
    seenLearnCounter = counter;

    for (auto* knob : editor.learnKnobs)
        knob->refreshLearnState();

    for (auto& button : editor.freezeButtons)
        button.refreshLearnLabel();

    editor.orbitButton.refreshLearnLabels();

    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        editor.muteSwitches[(size_t) layer]->refreshMidiTooltip();
        editor.soloSwitches[(size_t) layer]->refreshMidiTooltip();
    }

    // Panels may be absent, so they are tested before use.
    if (editor.filtersPanel != nullptr)
        editor.filtersPanel->refreshLearnSwitches();
}

// Hidden knobs are skipped and catch up on the first tick after they appear.
void RefreshTimer::pollModulation()
{
    for (auto* knob : editor.modulationKnobs)
        if (isVisibleWithinEditor (*knob))
            knob->refreshModulation();
}

// Each panel may not exist yet, so the null test has to precede the visibility test, which needs a
// component to start from.
void RefreshTimer::refreshVisiblePages()
{
    if (editor.lfoPanel != nullptr && isVisibleWithinEditor (*editor.lfoPanel))
        editor.lfoPanel->refresh();

    if (editor.envPanel != nullptr && isVisibleWithinEditor (*editor.envPanel))
        editor.envPanel->refresh();

    if (editor.matrixPanel != nullptr && isVisibleWithinEditor (*editor.matrixPanel))
        editor.matrixPanel->refresh();

    if (editor.filtersPanel != nullptr && isVisibleWithinEditor (*editor.filtersPanel))
        editor.filtersPanel->refresh();

    if (editor.climbGraph != nullptr && isVisibleWithinEditor (*editor.climbGraph))
        editor.climbGraph->refresh();
}

void RefreshTimer::pollMeters()
{
    // Taken every tick, shown or not, so that peaks never pile up while the meters are hidden.
    auto& display = processor.getDisplay();
    const float left = ProcessorDisplay::take (display.outputPeak[0]);
    const float right = ProcessorDisplay::take (display.outputPeak[1]);
    const float reduction = ProcessorDisplay::take (display.gainReductionPeak);

    // Each meter repaints when what it draws changed: a steady level lights the same segments tick after tick.
    if (isVisibleWithinEditor (editor.vuMeter))
    {
        // Copied beforehand because the advance changes the meter in place; comparing the copy
        // with the result tells whether anything visible moved.
        const auto before = editor.vuMeter.shownState();
        meterballistics::advanceVuMeter (editor.vuMeter, left, right, fx::nowMs() / 1000.0);
        if (editor.vuMeter.shownState() != before)
            editor.vuMeter.repaint();
    }

    if (isVisibleWithinEditor (editor.gainReductionMeter))
    {
        const auto before = editor.gainReductionMeter.shownState();
        meterballistics::advanceGainReductionMeter (editor.gainReductionMeter, reduction);
        if (editor.gainReductionMeter.shownState() != before)
            editor.gainReductionMeter.repaint();
    }
}

// Written on every tick, so hiding the page reaches the audio thread by the next one. A panel that
// does not exist counts as hidden.
void RefreshTimer::publishEnvPageFlag()
{
    // The ENV page shows the input pitch: while it is visible the audio thread keeps the pitch follower running.
    processor.modulation.envPageVisible.store (editor.envPanel != nullptr && editor.envPanel->isVisible(), std::memory_order_relaxed);
}

void RefreshTimer::pollSettingsPage (double dt)
{
    if (editor.settingsPanel == nullptr)
        return;

    auto& page = *editor.settingsPanel;
    auto& display = processor.getDisplay();

    for (int side = 0; side < 2; ++side)
    {
        const float peak = ProcessorDisplay::take (display.inputPeak[(size_t) side]);
        // A peak of 1 gives 0 dB, 0.1 gives -20 dB, and 0.00001 would give -100 dB but stops at
        // the -80 dB floor. Zero is handled apart because its logarithm is minus infinity.
        const float db = peak > 0.0f ? juce::jmax (20.0f * std::log10 (peak), silentDb) : silentDb;
        auto& level = page.inputLevels[(size_t) side];
        // Rises at once and falls by 30 dB per second, about 1 dB per tick at 30 Hz. An infinite
        // peak is shown as 0 dB. As the new value is never below -80 dB, neither is the level.
        level = juce::jmax (level - inputFallDbPerSecond * (float) dt, std::isfinite (db) ? db : 0.0f);
    }

    const int channels = display.inputChannelCount.load (std::memory_order_relaxed);
    const int inputMode = processor.inputMode.load (std::memory_order_relaxed);
    page.inputChannelCount = channels;
    page.showInputMode (inputMode);

    // The page remembers the values its controls show. They are rebuilt only when the processor
    // holds others, so an open page is not disturbed on every tick.
    if (processor.presetChangeMode.load (std::memory_order_relaxed) != page.cachedPresetChangeMode
        || processor.spillSeconds.load (std::memory_order_relaxed) != page.cachedSpillSeconds
        || processor.morphSeconds.load (std::memory_order_relaxed) != page.cachedMorphSeconds)
        page.refreshPresetChange();

    if (processor.sessionMode.load (std::memory_order_relaxed) != page.cachedSessionMode
        || processor.onStopMode.load (std::memory_order_relaxed) != page.cachedOnStopMode)
        page.refreshSessionControls();

    // The page keeps its own seen counter, apart from the one in pollMidiLearn, so a page made
    // after that poll has noted a change still gets its refresh.
    if (processor.midiLearn.getChangeCounter() != page.seenLearnCounter)
        page.refreshMidiLearnButtons (false);

    // A stereo input with one side silent: most likely a mono microphone on one input.
    const float leftDb = page.inputLevels[0], rightDb = page.inputLevels[1];
    // Left at -20 dB and right at -75 dB qualify: -20 is above -50 and the spread is 55. At -45
    // and -80 dB the spread of 35 is too small. Since the levels fall slowly, a short gap between
    // notes does not end the condition: from -20 dB it takes a second to reach -50.
    if (channels >= 2 && inputMode == 0 && juce::jmax (leftDb, rightDb) > oneSidedLoudDb
        && std::abs (leftDb - rightDb) >= oneSidedSpreadDb)
    {
        page.oneSidedTime += (float) dt;
        page.louderSide = leftDb > rightDb ? 1 : 0;
    }
    else
    {
        // One tick without the condition starts the count again, so the time is that of an
        // unbroken stretch.
        page.oneSidedTime = 0.0f;
    }

    // The levels above are kept up while the page is hidden; only the drawing is saved, and it is
    // limited to the input area.
    if (isVisibleWithinEditor (page))
        page.repaint (page.audioInputArea());
}

void RefreshTimer::pollPresetLoads()
{
    const auto counter = (unsigned int) readPresetLoadCounter();

    // Tests for a difference, not an increase, so a wrapped counter still works and several loads
    // between two ticks cause one sync.
    if (counter != seenPresetLoadCounter)
    {
        seenPresetLoadCounter = counter;
        if (editor.presetBar != nullptr)
            editor.presetBar->syncWithManager();
    }
}

void RefreshTimer::runSlowWork()
{
    // Counted before the null test, so the rhythm goes on without a preset bar. The name is
    // updated on ticks 15, 30, 45 and so on, the folders are checked on 60, 120 and so on.
    ++tickCount;

    if (editor.presetBar == nullptr)
        return;

    if (tickCount % presetNameTicks == 0)
        editor.presetBar->updatePresetName();

    if (tickCount % categoryCheckTicks == 0)
        checkPresetCategories();
}

int RefreshTimer::readPresetLoadCounter() const
{
    return processor.presetLoadCounter.load (std::memory_order_relaxed);
}

// The caller has already made sure that the preset bar exists; this method uses it without a test.
void RefreshTimer::checkPresetCategories()
{
    // Another instance, or the user by hand, may have added or removed a category folder on disk.
    auto& manager = *processor.presetManager;

    // The lists are compared whole, so an untouched folder leaves the bar alone. After a
    // difference the manager's current category is selected again.
    if (editor.presetBar->categoryItemTexts() != manager.getCategoryNames())
        editor.presetBar->selectCategory (manager.getCurrentCategoryName());
}

//==============================================================================
int RefreshTimer::roundedRaw (int rawIndex) const
{
    return juce::roundToInt (processor.raw (rawIndex));
}

bool RefreshTimer::rawIsOn (int rawIndex) const
{
    return processor.raw (rawIndex) > 0.5f;
}

// Walks up from the component and fails at the first hidden one. It stops at the editor without
// asking whether that is visible, so the answer does not depend on the window. A component outside
// the editor's tree runs out of parents and counts as not visible.
bool RefreshTimer::isVisibleWithinEditor (const juce::Component& component) const
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (c == &editor)
            return true;

        if (! c->isVisible())
            return false;
    }

    return false;
}
