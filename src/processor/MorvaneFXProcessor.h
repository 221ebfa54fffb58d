#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/FreezeEngine.h"
#include "engine/FxChain.h"
#include "engine/HostTransport.h"
#include "engine/InputModeBlend.h"
#include "engine/OnsetDetector.h"
#include "engine/OrbitState.h"
#include "engine/OutputLimiter.h"
#include "params/FiniteParameterValue.h"
#include "params/ModulationEngine.h"
#include "params/ParameterIds.h"
#include "persistence/FXPresetManager.h"
#include "persistence/FreezeFolder.h"
#include "persistence/PresetStateFields.h"
#include "persistence/SavedFreezeInfo.h"
#include "persistence/SessionFreezeTail.h"
#include "persistence/StateXml.h"
#include "processor/MidiLearn.h"
#include "processor/ParameterSnapshot.h"
#include "processor/ProgramChangeWatch.h"
#include "processor/RawParameters.h"

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

/** The folder shared by presets and saved freezes: the data folder / "Tallowen" / "Morvane FX". Creates nothing. */
juce::File getDataFolder();

/** The plug-in object: owns every engine and manager, declares the buses and fixed properties, and runs
    the audio callback as a pipeline of stages.

    Members are declared in construction order; the destructor releases them in reverse. */
class MorvaneFXProcessor : public juce::AudioProcessor,
                           private juce::AsyncUpdater
{
public:
    MorvaneFXProcessor();
    ~MorvaneFXProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    /** Builds the 485 host-visible parameters in their fixed order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The current raw value of a cached parameter (see rawparams), in the parameter's own units; the last
        finite one while the host has set it to something that is not a number. */
    float raw (int index) const noexcept { return rawValues[(size_t) index].load(); }

    //==============================================================================
    // Parameter snapshot (once per block, on the audio thread).

    /** Turns the parameters into what the engine uses during a block: the snapshot (blended while a preset
        morph runs, or the previous block's while a preset is being applied), the layer-mix gains and FADE,
        and the limiter's settings. */
    void updateParameters (bool useStored, int numSamples) noexcept;

    /** The 35 snapshot values of the moment, unblended. */
    MorphSnapshot gatherMorphSnapshot() const noexcept;

    /** The effect parameters of the moment, scaled for an effect chain. */
    FxSettings gatherFxSettings() const noexcept;

    /** Starts (or restarts) a preset morph from the values heard now, over morphSeconds at the given rate. */
    void startSnapshotMorph (double sampleRate) noexcept;

    /** A parameter the snapshot reads modulated, in its own units, at the last sample of the block. */
    float modulatedValue (targetslot::Slot slot) const noexcept;

    //==============================================================================
    // Saved freezes (message thread).

    /** Saves the frozen layers of the mask (bits 0-3) as one saved-freeze file: a set (kind 1) or a slot
        (any other kind). A layer gives the freeze waiting to start on it, else the freeze it plays. The
        error text is empty on success; the info, when asked for, describes the new file. */
    void saveFrozenLayers (juce::String& error, int layerMask, int kind, fxfreezes::SavedFreezeInfo* info = nullptr);

    /** Loads a saved freeze onto the layers through the stored-freeze hand-over and switches their FREEZE
        on: onto the layers it was saved from (target -1; a set also switches the other layers off), or,
        for a file of one layer, onto layer target (0-3). The error text names the file; loadedLayers, when
        given, receives the layer numbers 1-4 loaded, in the file's order (none when nothing fitted). */
    void loadSavedFreeze (juce::String& error, const juce::File& file, int target, juce::Array<int>* loadedLayers = nullptr);

    /** Whether the layer (0-3) holds a freeze to save: a stored freeze it has not started yet, else the
        freeze it plays. Waits for the freeze store when another thread holds it. */
    bool layerHoldsFreeze (int layer);

    /** The same without waiting: empty when the freeze store is busy at this moment (the window's
        refresh then keeps what it showed last). */
    std::optional<bool> tryLayerHoldsFreeze (int layer);

    //==============================================================================
    // The host's state (host or message thread; never two at once for one instance).

    /** The state's XML without the settings and preset marks: the parameter tree's own document (the preset
        name first), the MIDI learn assignments and the modulation with its envelopes. */
    std::unique_ptr<juce::XmlElement> createStateXml();

    /** In session mode save, appends the frozen layers to a state block: per layer the stored freeze it has
        not started yet, else the freeze it plays. Compresses only when the set of freezes changed. */
    void appendSessionFreezes (juce::MemoryBlock& block);

    /** Replaces the stored freezes with those of a whole state block's tail (none when data is null or the
        tail is refused, whose reason is returned). */
    juce::String restoreSessionFreezes (const void* data, size_t size);

    /** Hands every stored freeze, converted to the prepared rate, to its layer (a layer without one has its
        pending freeze cleared); nothing before the first preparation. Without force, a stored freeze that
        its layer has already started is dropped from the store instead. The hold-off keeps a new freeze
        pending for that many samples while its layer's FREEZE is still off. */
    void installStoredFreezes (bool force, int holdOffSamples = 0);

    //==============================================================================
    // The default MIDI map (message thread): SAVE AS DEFAULT, LOAD DEFAULT; CLEAR is midiLearn.clearAll().

    /** Makes this instance's MIDI learn assignments the default map, or removes the default map when there are
        none; false when the file could not be written or removed (the old map then stays as it was). */
    bool saveMidiMap();

    /** Replaces the MIDI learn assignments by the default map's; false (and no change) when there is no
        readable map. */
    bool loadMidiMap();

    //==============================================================================
    // Presets (message thread, except where said).

    /** Where an applied preset state comes from: a preset load (or Init), which a MORPH setting glides to, or
        an undo, redo or A/B snapshot, which always switches as SPILLOVER does. */
    enum PresetSource { presetFromFile = 0, presetFromSnapshot = 1 };

    /** The state as a preset: without MIDI learn and without the performance parameters; null when the
        parameter tree gives no state. */
    std::unique_ptr<juce::XmlElement> createPresetXml();

    /** Whether the element is a state or preset of this plug-in (its tag, ignoring case). */
    bool isPresetXml (const juce::XmlElement& xml) const;

    /** Applies a preset XML (of another root tag: nothing happens): its parameters, its modulation and its
        preset name; the performance parameters and the MIDI map stay as they are. */
    void applyPresetXml (const juce::XmlElement& xml, PresetSource source);

    /** Makes a change of parameters one preset change for the audio thread: the preset generation is raised
        before and after it, so that no block sees it half done, and the effect chains switch as the preset
        change setting says. A load also restarts the free-running modulators. */
    void applyAsPresetChange (PresetSource source, const std::function<void()>& changeParameters);

    /** Whether the sound differs from the loaded preset (false while none is loaded). Any thread but audio. */
    bool isPresetEdited();

    /** Whether the sound differs from the default one, the performance parameters aside. */
    bool differsFromInitState();

    /** Makes the current state the loaded preset's unedited reference. */
    void storePresetSnapshot();

    /** The unedited reference of the loaded preset (a copy), or null. Any thread but audio. */
    std::unique_ptr<juce::XmlElement> copyLoadedPresetReference() const;
    void setLoadedPresetReference (std::unique_ptr<juce::XmlElement> reference);

    /** The preset XML of the default state, without a preset name; taken once at construction. */
    const juce::XmlElement* getInitReference() const noexcept { return initReference.get(); }

    /** Loads the preset that the last program change asked for, if any (message thread). */
    void loadPendingProgram();

    /** The program number waiting to be loaded (0-127), -1 when none; written by the audio thread. */
    std::atomic<int> pendingProgram { -1 };

    /** Wakes the message thread's preset load for a pending program number. */
    ProgramChangeWatch programChangeWatch { pendingProgram, [this] { triggerAsyncUpdate(); } };

    //==============================================================================
    // Settings that are not host parameters. The editor and the state reader write them on the message
    // thread; the audio thread reads them once per block.
    std::atomic<int> pageIndex { 0 };        // editor page 0-6; outlives editors, never stored
    std::atomic<int> sessionMode { 2 };      // 0 off, 1 follow, 2 save
    std::atomic<int> onStopMode { 0 };       // 0 hold, 1 release

    bool hostWasPlaying = false;             // the host played or recorded in the previous block
    bool cleanSlatePending = false;          // FOLLOW saw the host start; the layers' and chains' part runs later

    /** Guards the stored freezes; taken on the message and host threads only, never by the audio thread. */
    juce::CriticalSection freezeStoreLock;

    /** Per layer, the last freeze handed in from outside (a loaded saved freeze, or a frozen layer of a
        restored state) at its own sample rate. Until the layer has started it (its id is the layer's
        installedId), it counts as the layer's freeze and each preparation hands it over again. Guarded by
        freezeStoreLock. */
    std::array<std::unique_ptr<FreezeRecord>, params::numLayers> storedFreezes;

    /** The last frozen-audio tail written, reused while the same freezes are saved again. Guarded by
        freezeStoreLock. */
    fxstate::SessionTailCache sessionBlobCache;

    double preparedSampleRate = 0.0;         // rate of the last preparation, to which stored freezes convert

    /** The saved-freeze folder ("Saved Freezes" in the data folder, created only by saving) and its
        listing cache. Message thread. */
    fxfreezes::FreezeFolder freezeFolder { getDataFolder().getChildFile ("Saved Freezes") };

    juce::AudioProcessorValueTreeState parameters;

    /** MIDI learn: the learnable parameters with their CC and note assignments, run first in every block. */
    MidiLearn midiLearn;

    /** LFOs, drawn envelopes, input followers and the macro, moving the modulation targets. */
    fxmod::ModulationEngine modulation;

    /** Target indices (into the engine's targets) of the parameters the snapshot reads modulated. */
    std::array<int, targetslot::count> targetSlots {};

    /** For each MIDI learn entry, the index of the modulation target of the same parameter, or -1. */
    std::array<int, MidiLearn::maxEntries> learnTargetIndex {};

    // Meters: the editor takes each with an exchange that leaves 0.
    std::array<std::atomic<float>, 2> outputPeak {};
    std::atomic<float> gainReductionPeak { 0.0f };

    std::atomic<int> inputMode { 0 };        // 0 stereo, 1 left, 2 right, 3 sum
    std::atomic<int> inputChannelCount { 0 };
    std::array<std::atomic<float>, 2> inputPeak {};
    InputModeBlend inputModeBlend;

    /** Per-sample modulated values of the block: channel 0 DRY gain, 1-4 LEVEL gains, 5-8 PAN (-1..1). */
    juce::AudioBuffer<float> modulationArrays;
    std::vector<float> shimmerOutValues;
    bool shimmerOutModulated = false;

    /** The ORBIT sequencer: switches the FREEZE parameters in turn, always with host notification. */
    OrbitState orbit;

    /** The FREEZE 1-4, ORBIT and ORBIT PAUSE parameters, for changes that the host must hear about. */
    std::array<juce::RangedAudioParameter*, params::numLayers> freezeParams {};
    juce::RangedAudioParameter* orbitParam = nullptr;
    juce::RangedAudioParameter* orbitPauseParam = nullptr;

    /** The MIDI learn entry of "orbit", whose learned note or CC starts, pauses and stops ORBIT; -1 if none. */
    int orbitLearnIndex = -1;

    /** Onsets and new notes of the input, which step ORBIT in its ONSET and NEW NOTE modes. */
    OnsetDetector onsetDetector;

    /** The loaded preset's name (and whether one was ever set), which the state writes first; the preset
        manager keeps it. The edited mark and the category are worked out when the state is written. */
    PresetStateFields presetFields;
    /** Raised whenever a preset or a state with a preset category has been loaded; the editor polls it. */
    std::atomic<int> presetLoadCounter { 0 };

    /** Presets, favourites, undo, redo and A/B; exists from construction on. */
    std::unique_ptr<FXPresetManager> presetManager;

    /** The four FREEZE layers with their voices and frame workers. */
    FreezeEngine freezeEngine;

    // Layer mix: the block's freeze mode and fade time, and the gain ramps of the final mix.
    int freezeMode = 0;                      // 0 LAYER, 1 REPLACE
    float fadeSeconds = 1.5f;
    juce::SmoothedValue<float> tailGain { 1.0f }, dryGain { 1.0f }, replaceDuck { 0.0f };
    const float* dryModulation = nullptr;
    float dryModBlend = 0.0f, dryModLast = 1.0f, dryModSmoothed = 1.0f;

    OutputLimiter limiter;

    std::atomic<int> presetChangeMode { 1 }; // 0 off, 1 spillover, 2 morph
    std::atomic<float> spillSeconds { 10.0f };
    std::atomic<float> morphSeconds { 2.0f };

    /** Two complete effect chains: the audio runs through the active one; after a preset change the other
        one rings out (SPILLOVER) or cross-fades (MORPH) while the new settings start on a clean chain. */
    std::array<FxChain, 2> fxChains;

    /** Kinds of chain switch (runningSwitch, pendingSwitch). */
    enum ChainSwitch { noSwitch = 0, morphSwitch = 1, spillSwitch = 2 };

    int activeChain = 0;
    /** Raised by one before and after every preset apply: odd while an apply is under way. */
    std::atomic<int> presetGeneration { 0 };
    /** 1 when the last apply came from undo, redo or A/B; written between the two raises of the generation. */
    std::atomic<int> presetApplyFromSnapshot { 0 };
    int runningSwitch = noSwitch;            // the chain switch under way
    int pendingSwitch = noSwitch;            // a change waiting for the running switch to end
    int lastGeneration = 0;                  // last even generation acted on
    float handOver = 1.0f, handOverStep = 0.0f;     // the 20 ms input hand-over to the new chain
    float morphFade = 1.0f, morphFadeStep = 0.0f;   // the MORPH cross-fade
    int spillHold = 0;                       // samples the old chain still sounds at full level
    float spillFade = 0.0f, spillFadeStep = 0.0f;   // the SPILLOVER fade-out of the old chain
    int spillQuiet = 0;                      // samples the old chain has been quiet since the hand-over

    juce::AudioBuffer<float> previousMainBus, dryBus, previousDryBus, fadeOutBus;
    bool fadeOutBusUsed = false, limiterResetRequested = false;
    double switchSampleRate = 44100.0;

    MorphSnapshots morphSnapshots;
    FxSettings blockFxSettings;              // the effect settings of the current block

    /** The main bus: the input after the input mode, then the layer bus, the effects' output, the output. */
    juce::AudioBuffer<float> inputScratch;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> volumeRamp { 1.0f };

    /** Raw-value pointers of the parameters the audio thread reads every block, indexed by rawparams. */
    std::array<params::FiniteParameterValue, rawparams::count> rawValues {};

private:
    //==============================================================================
    // Stages of the audio callback, in the order they run.
    void handleProgramChanges (const juce::MidiBuffer& midi) noexcept;
    void runInputStage (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    HostTransport applyTransportRules() noexcept;
    bool runOrbit (const HostTransport& transport, int numSamples) noexcept;
    void detectOnsets (int numSamples) noexcept;
    bool checkPresetChange() noexcept;
    void startChainSwitch (const FxSettings& settings) noexcept;
    void fillModulatedArrays (bool useStored, int numSamples) noexcept;
    void prepareFadeOutBus (int numSamples) noexcept;
    void mixLayersAndDry (int numSamples) noexcept;
    void chainCleanSlate() noexcept;
    void processEffects (int numSamples) noexcept;
    /** The buses of a chain switch: the new chain's main and dry buses, then the old chain's. */
    void takeIdleChain (const FxSettings& settings, bool fullReset) noexcept;
    struct SwitchBuses { float *mainL, *mainR, *dryL, *dryR, *oldL, *oldR, *oldDryL, *oldDryR; };
    SwitchBuses switchBuses() noexcept;
    void morphChains (int numSamples) noexcept;
    void spillChains (int numSamples) noexcept;
    void applyOutputVolume (juce::AudioBuffer<float>& bus, int numSamples) noexcept;
    void runLimiterAndMeters (int numSamples) noexcept;
    void writeOutput (juce::AudioBuffer<float>& buffer, int numSamples) const noexcept;

    void growBuffers (int numSamples);
    fxstate::StateSettings currentSettings() const noexcept;
    void applySettings (const fxstate::StateSettings& settings) noexcept;
    std::array<bool, params::numLayers> installRestoredFreezes();
    void replaceParameterTree (juce::XmlElement& document, const std::array<bool, params::numLayers>& frozen);
    void keepPlayingFreezes (std::array<std::unique_ptr<FreezeRecord>, params::numLayers>& kept);
    void reinstallFreezes (std::array<std::unique_ptr<FreezeRecord>, params::numLayers>& kept, double newRate);
    bool isStoredFreezeWaiting (int layer);
    void handleAsyncUpdate() override;
    void createPresetManager();
    void cacheParameterPointers();
    void connectOrbit();
    void registerModulationTargets();
    void registerLearnableParameters();
    void connectControllerHook();
    bool pressLearnedOrbit (int entry, bool pressed, int samplePosition) noexcept;
    bool moveModulationWindow (int entry, float value01) noexcept;
    bool isModulatedThisBlock (targetslot::Slot slot) const noexcept;
    const float* fillModulatedChannel (int channel, targetslot::Slot slot, float morphFrom, float& snapshotValue,
                                       bool isGain, int numSamples) noexcept;

    // The loaded preset's unedited state, the basis of the edited test; the host may save the state (and so
    // ask whether the preset is edited) on its own thread.
    mutable juce::CriticalSection presetReferenceLock;
    std::unique_ptr<juce::XmlElement> loadedPresetReference;
    std::unique_ptr<const juce::XmlElement> initReference;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneFXProcessor)
};
