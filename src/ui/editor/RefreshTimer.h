#pragma once

#include "params/ParameterIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class FXKnob;
class MorvaneFXEditor;
class MorvaneFXProcessor;

/** The editor's 30 Hz refresh: the only road from the processor into the window. One tick is a fixed
    sequence of polls; each compares what it reads with what a control shows and repaints only what changed,
    counters are compared with the value last acted on, and the meter peaks are taken by exchange. It reads
    the editor's controls and pages and writes their display members. Message thread only. */
class RefreshTimer
{
public:
    /** On an editor whose controls are built; the seen values are taken by start(). */
    explicit RefreshTimer (MorvaneFXEditor& editor);

    /** Takes the FREEZE switches and the preset-load count as they are when the window opens. */
    void start();

    /** One tick: the polls in their fixed order. */
    void tick();

    unsigned int seenLearnCounter = 0;
    bool learnCounterSeen = false;       // the first tick refreshes every learn display
    unsigned int seenPresetLoadCounter = 0;
    std::uint64_t tickCount = 0;
    double lastTickMs = 0.0;
    std::array<bool, params::numLayers> freezeSeenOn {}; // a FREEZE turning on, for the muted-input warning

private:
    // The polls, in the order a tick runs them.
    double advanceClock();
    void pollLayerLevels();
    void pollFreezesOfAMutedInput();
    void pollMuteAndSolo();
    void pollOrbit (double dt);
    void startPausePulseIfDue();
    void pollDimmedKnobs();
    void pollOrbitTitle();
    void pollMidiLearn();
    void pollModulation();
    void refreshVisiblePages();
    void pollMeters();
    void publishEnvPageFlag();
    void pollSettingsPage (double dt);
    void pollPresetLoads();
    void runSlowWork();
    void checkPresetCategories();

    /** Whether a component and every parent up to the editor are visible (on screen or not). */
    bool isVisibleWithinEditor (const juce::Component& component) const;

    /** A raw value of the processor's cached parameters, rounded to the nearest integer. */
    int roundedRaw (int rawIndex) const;
    bool rawIsOn (int rawIndex) const;

    /** The processor's count of preset loads made outside the editor (program changes, restored states). */
    int readPresetLoadCounter() const;

    MorvaneFXEditor& editor;
    MorvaneFXProcessor& processor;

    // The knobs dimmed while what they act on is off.
    std::vector<FXKnob*> orbitListeningKnobs;   // SENS, DELAY and GAP of ORBIT
    FXKnob* dryReverbMixKnob = nullptr;
    FXKnob* dryDelayMixKnob = nullptr;
    const std::atomic<float>* reverbOnValue = nullptr;
    const std::atomic<float>* delayOnValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RefreshTimer)
};
