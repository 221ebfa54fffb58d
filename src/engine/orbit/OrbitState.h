#pragma once

#include "params/FiniteParameterValue.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

/** The parameters ORBIT reads, handed over once by the processor.

    Values are read from the parameters' raw values (their own units: 0/1 for switches, the choice index for
    "orbitMode"), the last finite one while a host has set a value to NaN; a missing pointer reads as 0. */
struct OrbitParameters
{
    static constexpr int numLayers = 4;

    using Value = params::FiniteParameterValue;

    std::array<const Value*, numLayers> freeze {}; // "freeze" … "freeze4"
    std::array<const Value*, numLayers> mute {};   // "mute1" … "mute4"
    std::array<const Value*, numLayers> solo {};   // "solo1" … "solo4"
    const Value* orbit = nullptr;
    const Value* orbitMode = nullptr;
    const Value* orbitPause = nullptr;
};

/** The switches ORBIT asks to be set, in the order they are to be set.

    The sequencer never writes a parameter itself: the processor sets each of these through the parameter's
    host-notifying setter as soon as the call that returned them ends, so the host, the editor and the next
    read of the raw values see them like a user's change. Fixed in size: made and copied on the audio thread
    without allocating. */
struct OrbitSwitches
{
    /** FREEZE 1-4 are targets 0-3 (the layer's index); then ORBIT and ORBIT PAUSE. */
    enum Target { orbit = OrbitParameters::numLayers, orbitPause };

    struct Switch
    {
        int target;
        bool on;
    };

    /** A block's FREEZE switches at most, then ORBIT off and ORBIT PAUSE off. */
    static constexpr int maxFreezeSwitches = 16;
    static constexpr int capacity = maxFreezeSwitches + 2;

    /** Appends a switch; one beyond the capacity is dropped. */
    void add (int target, bool on) noexcept
    {
        if (count < capacity)
            switches[(size_t) count++] = { target, on };
    }

    const Switch* begin() const noexcept { return switches.data(); }
    const Switch* end() const noexcept { return switches.data() + count; }

    std::array<Switch, capacity> switches {};
    int count = 0;
};

/** The ORBIT sequencer: switches the four FREEZE parameters on in turn, driven by time (the host's grid or
    a free-running clock), by presses of ORBIT, or by onsets and new notes heard in the input.

    It never touches audio, and never a parameter: the calls that switch return the switches for the processor
    to set before anything else reads the parameters. The audio thread runs, once per block and in this order,
    runPendingNoteAction, advanceBlock and detectFreezePresses; later in the block the onset stage appends step
    triggers, which the next block's advanceBlock takes. The processor publishes the display values for the window once
    per block. */
class OrbitState
{
public:
    enum Mode { round = 0, oneShot = 1, trigger = 2, onset = 3, newNote = 4 };
    enum class State { off, running, done, releasing };
    enum NoteAction { noteActionOn = 1, noteActionToggle = 2, noteActionTogglePause = 3, noteActionOff = 4 };

    static constexpr int numLayers = OrbitParameters::numLayers;
    static constexpr int maxEventsPerBlock = OrbitSwitches::maxFreezeSwitches;
    static constexpr int maxTriggers = 64;
    static constexpr int numRates = 7;

    /** Steps per bar of each "orbitRate" choice, "4BAR" … "1/4". */
    static constexpr double stepsPerBar[numRates] = { 0.25, 0.5, 1.0, 4.0 / 3.0, 2.0, 8.0 / 3.0, 4.0 };

    /** The host's transport as the audio callback reads it from the play head for this block. */
    struct Transport
    {
        double tempoBpm = 120.0;           // the host's tempo; 0 or less when it gives none (120 is used)
        double positionQuarterNotes = 0.0; // host position at the block start
        bool playing = false;              // playing or recording, with a position in quarter notes
        bool followSession = false;        // the session mode is "follow"
    };

    OrbitState() = default;

    /** Binds the parameters ORBIT reads and writes; call before the first block. */
    void connect (const OrbitParameters& parametersToUse) noexcept { parameters = parametersToUse; }

    /** The processor's sample rate; does not disturb a running sequence (preparation keeps ORBIT as it is). */
    void setSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }

    /** Resets the running sequence when the host starts playing in "follow" session mode. */
    void resetForHostStart() noexcept;

    /** Runs the MIDI-note action waiting since a learned note press, once half a second has passed: the
        ORBIT or ORBIT PAUSE switch it makes, if any. */
    [[nodiscard]] OrbitSwitches runPendingNoteAction (int numSamples) noexcept;

    /** The sequencer's block stage: rules for start, stop, pause and mode, then the steps due in this block:
        the FREEZE switches they make, then ORBIT or ORBIT PAUSE switched off where a rule says so. rateValue
        is "orbitRate" as modulated at the end of the previous block. */
    [[nodiscard]] OrbitSwitches advanceBlock (int numSamples, float rateValue, const Transport& transport) noexcept;

    /** True when any FREEZE parameter rose from off to on since the previous call (ORBIT's own steps too). */
    bool detectFreezePresses() noexcept;

    //==============================================================================
    // The switch hook of a learned MIDI note.

    /** Records a MIDI-note action (a NoteAction) pressed at a sample of the current block; it runs 0.5 s later. */
    void schedulePendingNoteAction (int kind, int samplePosition) noexcept;

    /** Drops a waiting MIDI-note action (a new press replaces it). */
    void cancelPendingNoteAction() noexcept { pendingNoteAction = false; }

    /** The note's release at a sample of the current block: a waiting action runs now, as a toggle of ORBIT
        PAUSE when the press lasted less than half a second, else as recorded; returns its switch. */
    [[nodiscard]] OrbitSwitches releasePendingNoteAction (int samplePosition) noexcept;

    bool hasPendingNoteAction() const noexcept { return pendingNoteAction; }

    //==============================================================================
    // The onset stage, later in the same block.

    /** Whether step triggers are taken now: running, not paused, in ONSET or NEW NOTE mode. */
    bool acceptsTriggers() const noexcept;

    /** Appends a step trigger at a sample offset from the start of the next block; false when the list is full. */
    bool queueTrigger (double offsetSamples) noexcept;

    int getTriggerCount() const noexcept { return triggerCount; }
    double getTrigger (int index) const noexcept { return triggers[(size_t) index]; }

    /** The length of the block that advanceBlock last ran. */
    int getBlockLength() const noexcept { return blockLength; }

    //==============================================================================
    /** Samples per step for a rate index at a tempo (120 BPM when it is 0 or less) and sample rate. */
    static double stepLengthSamples (int rateIndex, double tempoBpm, double sampleRate) noexcept;

    State getState() const noexcept { return state; }
    bool isPaused() const noexcept { return paused; }
    int getLastMode() const noexcept { return lastMode; }
    /** The "orbitRate" choice the last advanceBlock stepped at (the modulated value, rounded). */
    int getLastRate() const noexcept { return lastRate; }
    int getStepIndex() const noexcept { return stepIndex; }

    //==============================================================================
    // What the window shows of the sequencer; the processor publishes them once per block.
    std::atomic<float> progress { 0.0f };          // position inside the current step, 0..1
    std::atomic<bool> progressVisible { false };   // a timed sequence or a release is under way
    std::atomic<bool> releasing { false };         // the sequence is releasing its layers (also read by the MIDI switch hook)
    std::atomic<int> orbitFlashCounter { 0 };      // one increment per TRIGGER step

private:
    struct Event
    {
        int layer;
        bool on;
    };

    /** What a block reads of the parameters and the transport. */
    struct Block
    {
        bool orbitOn = false, pauseOn = false;
        int mode = 0, rate = 2;
        std::array<bool, numLayers> enabled {}; // not muted, and soloed when any layer is
        double perBar = 1.0, tempo = 120.0, stepLength = 0.0;
    };

    // The steps of advanceBlock, in the order they run.
    Block readBlock (float rateValue, const Transport& transport) noexcept;
    bool startOrStop (Block& block) noexcept;
    void reArmLayers() noexcept;
    void runTriggerMode (bool triggerStepDue) noexcept;
    void takeInputTriggers (int numSamples, int mode) noexcept;
    void advanceSteps (int numSamples, const Block& block, const Transport& transport) noexcept;

    bool readSwitch (const OrbitParameters::Value* value) const noexcept;
    OrbitSwitches carryOutNoteAction (int kind) const noexcept;

    void rebuildOrderList (const std::array<bool, numLayers>& nowEnabled) noexcept;
    void queue (int layer, bool on) noexcept;
    void switchOnEntering (int layer) noexcept;
    void stepRound (bool oneShotStep) noexcept;
    void manualStep() noexcept;
    void releaseStep() noexcept;
    void timedStep (bool oneShotMode) noexcept;
    bool timedStepsRun (int mode) const noexcept;
    void advanceOnGrid (int numSamples, int mode) noexcept;
    void advanceFreeRunning (int numSamples, int mode, double stepLength) noexcept;
    OrbitSwitches takeSwitches() noexcept;
    double effectiveSampleRate() const noexcept;

    OrbitParameters parameters;
    double sampleRate = 0.0;

    bool gridActive = false;
    bool gridValid = false;
    bool gridResync = true;
    bool stepNow = false;
    double gridPosition = 0.0;
    double stepsPerSample = 0.0;
    double quarterNotesPerStep = 4.0;
    double gridEndPosition = 0.0;
    std::int64_t lastGridStep = -1;

    State state = State::off;
    bool wasOn = false;
    int stepIndex = 0;
    int lastLayer = -1;
    int releaseLayer = 0;
    double elapsed = 0.0;
    std::array<bool, numLayers> reArm {};
    std::array<bool, numLayers> enabled { true, true, true, true };
    std::array<int, numLayers> order { 0, 1, 2, 3 };
    int orderCount = numLayers;
    int lastMode = round;
    int lastRate = 2;
    bool stopRequest = false;
    bool paused = false;
    bool pauseClearRequest = false;

    std::array<double, maxTriggers> triggers {};
    int triggerCount = 0;
    int blockLength = 0;

    std::array<bool, numLayers> freezeWasOn {};

    bool pendingNoteAction = false;
    double pendingNoteElapsed = 0.0;
    int pendingNoteKind = noteActionOff;

    // The block's working copy of the four layers' on/off and the FREEZE switches queued in it.
    std::array<bool, numLayers> freezeOn {};
    std::array<Event, maxEventsPerBlock> events {};
    int eventCount = 0;
};
