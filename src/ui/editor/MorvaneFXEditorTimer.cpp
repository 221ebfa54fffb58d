// The refresh timer: 30 times a second, one fixed sequence of polls of the processor. Each compares what it
// reads with what the control shows and repaints only what changed; counters are compared with the value
// last acted on; the meter peaks are taken by exchange, leaving 0 behind.

#include "ui/editor/MorvaneFXEditor.h"

#include "ui/editor/MeterBallistics.h"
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
constexpr double maxTickSeconds = 0.1;
constexpr double firstTickSeconds = 1.0 / 30.0;
constexpr float levelThreshold = 0.004f;      // of a layer's level or of ORBIT's step: smaller moves are not drawn
constexpr float flashFadePerSecond = 5.0f;    // a flash fades out in 0.2 s
constexpr int pausePulseHz = 30;
constexpr float dimmedAlpha = 0.35f;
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

void MorvaneFXEditor::timerCallback()
{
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

double MorvaneFXEditor::advanceClock()
{
    const double now = fx::nowMs();
    const double dt = lastTickMs > 0.0 ? juce::jlimit (0.0, maxTickSeconds, (now - lastTickMs) / 1000.0) : firstTickSeconds;
    lastTickMs = now;
    return dt;
}

void MorvaneFXEditor::pollLayerLevels()
{
    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        const float level = fxProcessor.getDisplay().layerLevel (layer);
        auto& button = freezeButtons[(size_t) layer];

        if (movedEnough (button.level, level))
        {
            button.level = level;
            button.repaint();
        }
    }
}

const juce::String MorvaneFXEditor::mutedInputMessage { "INPUT MUTED: UNMUTE IT IN OPTIONS" };

void MorvaneFXEditor::pollFreezesOfAMutedInput()
{
    // The standalone application starts with its input muted (against a loop through a microphone and the
    // speakers), so a FREEZE there takes silence: the musician is told why, and where to change it.
    bool frozeNow = false;

    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        const bool on = rawIsOn (rawparams::layerIndex (rawparams::freeze, layer));
        frozeNow = frozeNow || (on && ! freezeSeenOn[(size_t) layer]);
        freezeSeenOn[(size_t) layer] = on;
    }

    if (frozeNow && fxstandalone::isInputMuted (fxProcessor))
        toast.show (mutedInputMessage, true);
}

void MorvaneFXEditor::pollMuteAndSolo()
{
    bool anySolo = false;
    for (int layer = 0; layer < params::numLayers; ++layer)
        anySolo = anySolo || rawIsOn (rawparams::layerIndex (rawparams::solo, layer));

    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        const bool muted = rawIsOn (rawparams::layerIndex (rawparams::mute, layer));
        const bool soloed = rawIsOn (rawparams::layerIndex (rawparams::solo, layer));
        const bool silenced = muted || (anySolo && ! soloed);
        const bool muteOn = muteSwitches[(size_t) layer]->getToggleState();
        const bool soloOn = soloSwitches[(size_t) layer]->getToggleState();
        auto& button = freezeButtons[(size_t) layer];

        if (silenced != button.silenced || muteOn != button.muteOn || soloOn != button.soloOn)
        {
            button.silenced = silenced;
            button.muteOn = muteOn;
            button.soloOn = soloOn;
            button.repaint();
        }
    }
}

void MorvaneFXEditor::pollOrbit (double dt)
{
    const auto& display = fxProcessor.getDisplay();
    auto& button = orbitButton;

    const float progress = display.orbitProgressVisible.load (std::memory_order_relaxed)
                               ? juce::jlimit (0.0f, 1.0f, display.orbitProgress.load (std::memory_order_relaxed))
                               : -1.0f;

    if (std::abs (progress - button.stepPosition) > levelThreshold || ((progress < 0.0f) != (button.stepPosition < 0.0f)))
    {
        button.stepPosition = progress;
        button.repaint();
    }

    button.setTriggerMode (roundedRaw (rawparams::orbitMode) == OrbitState::trigger);

    // Steps and onsets flash the glass; the sum is taken in unsigned arithmetic, so it wraps instead of
    // turning negative (which would read as "nothing seen yet").
    const auto steps = (std::uint32_t) display.orbitFlashCounter.load (std::memory_order_relaxed)
                       + (std::uint32_t) display.onsetFlashCounter.load (std::memory_order_relaxed);

    if ((std::int64_t) steps != button.flashCount)
    {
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

    startPausePulseIfDue();
}

void MorvaneFXEditor::startPausePulseIfDue()
{
    auto& button = orbitButton;

    // The button stops its own timer once it no longer pulses.
    if (button.paused && ! button.triggerMode && (button.getToggleState() || button.releasing) && ! button.isTimerRunning())
        button.startTimerHz (pausePulseHz);
}

void MorvaneFXEditor::pollDimmedKnobs()
{
    // SENS, DELAY and GAP act only while ORBIT listens to the input.
    const int mode = juce::jlimit (0, 4, roundedRaw (rawparams::orbitMode));
    const float orbitAlpha = mode == OrbitState::onset || mode == OrbitState::newNote ? 1.0f : dimmedAlpha;

    for (auto* knob : { &sensKnob, &orbitDelayKnob, &gapKnob })
        setAlphaIfDifferent (*knob, orbitAlpha);

    setAlphaIfDifferent (dryReverbMixKnob, reverbOnValue->load (std::memory_order_relaxed) > 0.5f ? 1.0f : dimmedAlpha);
    setAlphaIfDifferent (dryDelayMixKnob, delayOnValue->load (std::memory_order_relaxed) > 0.5f ? 1.0f : dimmedAlpha);
}

void MorvaneFXEditor::pollOrbitTitle()
{
    const int mode = roundedRaw (rawparams::orbitMode);
    const char* const title = mode == OrbitState::onset ? "ORBIT / ONSET" : mode >= OrbitState::newNote ? "ORBIT / NEW NOTE" : "ORBIT";
    auto& section = sectionRecords[orbitSection];

    if (section.title != title)
    {
        section.title = title;
        repaint (section.bounds.getIntersection (getLocalBounds()));
    }
}

void MorvaneFXEditor::pollMidiLearn()
{
    const auto counter = (unsigned int) fxProcessor.midiLearn.getChangeCounter();

    if (learnCounterSeen && counter == seenLearnCounter)
        return;

    learnCounterSeen = true;
    seenLearnCounter = counter;

    for (auto* knob : learnKnobs)
        knob->refreshLearnState();

    for (auto& button : freezeButtons)
        button.refreshLearnLabel();

    orbitButton.refreshLearnLabels();

    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        muteSwitches[(size_t) layer]->refreshMidiTooltip();
        soloSwitches[(size_t) layer]->refreshMidiTooltip();
    }

    if (filtersPanel != nullptr)
        filtersPanel->refreshLearnSwitches();
}

void MorvaneFXEditor::pollModulation()
{
    for (auto* knob : modulationKnobs)
        if (isVisibleWithinEditor (*knob))
            knob->refreshModulation();
}

void MorvaneFXEditor::refreshVisiblePages()
{
    if (lfoPanel != nullptr && isVisibleWithinEditor (*lfoPanel))
        lfoPanel->refresh();

    if (envPanel != nullptr && isVisibleWithinEditor (*envPanel))
        envPanel->refresh();

    if (matrixPanel != nullptr && isVisibleWithinEditor (*matrixPanel))
        matrixPanel->refresh();

    if (filtersPanel != nullptr && isVisibleWithinEditor (*filtersPanel))
        filtersPanel->refresh();

    if (climbGraph != nullptr && isVisibleWithinEditor (*climbGraph))
        climbGraph->refresh();
}

void MorvaneFXEditor::pollMeters()
{
    // Taken every tick, shown or not, so that peaks never pile up while the meters are hidden.
    auto& display = fxProcessor.getDisplay();
    const float left = ProcessorDisplay::take (display.outputPeak[0]);
    const float right = ProcessorDisplay::take (display.outputPeak[1]);
    const float reduction = ProcessorDisplay::take (display.gainReductionPeak);

    // Each meter repaints when what it draws changed: a steady level lights the same segments tick after tick.
    if (isVisibleWithinEditor (vuMeter))
    {
        const auto before = vuMeter.shownState();
        meterballistics::advanceVuMeter (vuMeter, left, right, fx::nowMs() / 1000.0);
        if (vuMeter.shownState() != before)
            vuMeter.repaint();
    }

    if (isVisibleWithinEditor (gainReductionMeter))
    {
        const auto before = gainReductionMeter.shownState();
        meterballistics::advanceGainReductionMeter (gainReductionMeter, reduction);
        if (gainReductionMeter.shownState() != before)
            gainReductionMeter.repaint();
    }
}

void MorvaneFXEditor::publishEnvPageFlag()
{
    // The ENV page shows the input pitch: while it is visible the audio thread keeps the pitch follower running.
    fxProcessor.modulation.envPageVisible.store (envPanel != nullptr && envPanel->isVisible(), std::memory_order_relaxed);
}

void MorvaneFXEditor::pollSettingsPage (double dt)
{
    if (settingsPanel == nullptr)
        return;

    auto& page = *settingsPanel;
    auto& display = fxProcessor.getDisplay();

    for (int side = 0; side < 2; ++side)
    {
        const float peak = ProcessorDisplay::take (display.inputPeak[(size_t) side]);
        const float db = peak > 0.0f ? juce::jmax (20.0f * std::log10 (peak), silentDb) : silentDb;
        auto& level = page.inputLevels[(size_t) side];
        level = juce::jmax (level - inputFallDbPerSecond * (float) dt, std::isfinite (db) ? db : 0.0f);
    }

    const int channels = display.inputChannelCount.load (std::memory_order_relaxed);
    const int inputMode = fxProcessor.inputMode.load (std::memory_order_relaxed);
    page.inputChannelCount = channels;
    page.showInputMode (inputMode);

    if (fxProcessor.presetChangeMode.load (std::memory_order_relaxed) != page.cachedPresetChangeMode
        || fxProcessor.spillSeconds.load (std::memory_order_relaxed) != page.cachedSpillSeconds
        || fxProcessor.morphSeconds.load (std::memory_order_relaxed) != page.cachedMorphSeconds)
        page.refreshPresetChange();

    if (fxProcessor.sessionMode.load (std::memory_order_relaxed) != page.cachedSessionMode
        || fxProcessor.onStopMode.load (std::memory_order_relaxed) != page.cachedOnStopMode)
        page.refreshSessionControls();

    if (fxProcessor.midiLearn.getChangeCounter() != page.seenLearnCounter)
        page.refreshMidiLearnButtons (false);

    // A stereo input with one side silent: most likely a mono microphone on one input.
    const float leftDb = page.inputLevels[0], rightDb = page.inputLevels[1];
    if (channels >= 2 && inputMode == 0 && juce::jmax (leftDb, rightDb) > oneSidedLoudDb
        && std::abs (leftDb - rightDb) >= oneSidedSpreadDb)
    {
        page.oneSidedTime += (float) dt;
        page.louderSide = leftDb > rightDb ? 1 : 0;
    }
    else
    {
        page.oneSidedTime = 0.0f;
    }

    if (isVisibleWithinEditor (page))
        page.repaint (page.audioInputArea());
}

void MorvaneFXEditor::pollPresetLoads()
{
    const auto counter = (unsigned int) readPresetLoadCounter();

    if (counter != seenPresetLoadCounter)
    {
        seenPresetLoadCounter = counter;
        if (presetBar != nullptr)
            presetBar->syncWithManager();
    }
}

void MorvaneFXEditor::runSlowWork()
{
    ++tickCount;

    if (presetBar == nullptr)
        return;

    if (tickCount % presetNameTicks == 0)
        presetBar->updatePresetName();

    if (tickCount % categoryCheckTicks == 0)
        checkPresetCategories();
}

int MorvaneFXEditor::readPresetLoadCounter() const
{
    return fxProcessor.presetLoadCounter.load (std::memory_order_relaxed);
}

void MorvaneFXEditor::checkPresetCategories()
{
    // Another instance, or the user by hand, may have added or removed a category folder on disk.
    auto& manager = *fxProcessor.presetManager;

    if (presetBar->categoryItemTexts() != manager.getCategoryNames())
        presetBar->selectCategory (manager.getCurrentCategoryName());
}
