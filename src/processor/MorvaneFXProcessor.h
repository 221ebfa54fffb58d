#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/freeze/FreezeEngine.h"
#include "engine/freeze/LayerMix.h"
#include "engine/effects/ChainSwitch.h"
#include "engine/orbit/OnsetDetector.h"
#include "engine/orbit/OrbitState.h"
#include "params/EngineParameters.h"
#include "params/FiniteParameterValue.h"
#include "params/ModulationEngine.h"
#include "params/ParameterIds.h"
#include "persistence/FXPresetManager.h"
#include "persistence/FreezeFolder.h"
#include "persistence/PresetStateFields.h"
#include "persistence/PresetTarget.h"
#include "persistence/SavedFreezeInfo.h"
#include "persistence/SessionFreezeTail.h"
#include "persistence/StateXml.h"
#include "processor/BlockSettings.h"
#include "processor/ClosingGate.h"
#include "processor/FreezeStore.h"
#include "processor/HostState.h"
#include "processor/HostSwitches.h"
#include "processor/MessageThreadHold.h"
#include "processor/MidiLearn.h"
#include "processor/MidiLearnRouter.h"
#include "processor/InputStage.h"
#include "processor/OrbitDriver.h"
#include "processor/OutputStage.h"
#include "processor/ParameterReader.h"
#include "processor/ParameterSnapshot.h"
#include "processor/ParameterWriteCount.h"
#include "processor/ProcessorDisplay.h"
#include "processor/PresetLoader.h"
#include "processor/ProcessorModes.h"
#include "processor/ProgramChanges.h"
#include "processor/SampleModulation.h"
#include "processor/SavedFreezeActions.h"
#include "processor/SessionFollow.h"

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
class MorvaneFXProcessor : public juce::AudioProcessor
{
    // The first members, so the last to go: while the processor is destroyed, the message thread runs nothing
    // of it (see the destructor).
    MessageThreadHold closingHold;
    ClosingGate closingGate;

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

    /** What the window shows of the audio thread (levels, portholes, ORBIT, meters); published every block. */
    ProcessorDisplay& getDisplay() noexcept { return display; }
    const ProcessorDisplay& getDisplay() const noexcept { return display; }

    //==============================================================================
    // Saved freezes (message thread).

    /** Saves the frozen layers of the mask (bits 0-3) as one saved-freeze file (see SavedFreezeActions). */
    void saveFrozenLayers (juce::String& error, int layerMask, int kind, fxfreezes::SavedFreezeInfo* info = nullptr)
    {
        savedFreezes.saveFrozenLayers (error, layerMask, kind, info);
    }

    /** Loads a saved freeze onto the layers and switches their FREEZE on (see SavedFreezeActions). */
    void loadSavedFreeze (juce::String& error, const juce::File& file, int target, juce::Array<int>* loadedLayers = nullptr)
    {
        savedFreezes.loadSavedFreeze (error, file, target, loadedLayers);
    }

    /** Whether the layer (0-3) holds a freeze to save (see FreezeStore). */
    bool layerHoldsFreeze (int layer) { return freezeStore.layerHoldsFreeze (layer); }

    /** The same without waiting: empty when the freeze store is busy at this moment (the window's
        refresh then keeps what it showed last). */
    std::optional<bool> tryLayerHoldsFreeze (int layer) { return freezeStore.tryLayerHoldsFreeze (layer); }

    //==============================================================================
    // The host's state (host or message thread; never two at once for one instance).

    /** The state's XML without the settings and preset marks: the parameter tree's own document (the preset
        name first), the MIDI learn assignments and the modulation with its envelopes. */
    std::unique_ptr<juce::XmlElement> createStateXml() { return presets.createStateXml(); }

    //==============================================================================
    // The default MIDI map (message thread): SAVE AS DEFAULT, LOAD DEFAULT; CLEAR is midiLearn.clearAll().

    /** Makes this instance's MIDI learn assignments the default map (see MidiLearnRouter). */
    bool saveMidiMap() { return midiLearnRouter.saveMidiMap(); }

    /** Replaces the MIDI learn assignments by the default map's (see MidiLearnRouter). */
    bool loadMidiMap() { return midiLearnRouter.loadMidiMap(); }

    //==============================================================================
    // Presets and program changes (message thread, except where said): see PresetLoader and ProgramChanges.

    using PresetSource = PresetTarget::PresetSource;
    static constexpr PresetSource presetFromFile = PresetTarget::presetFromFile;
    static constexpr PresetSource presetFromSnapshot = PresetTarget::presetFromSnapshot;

    std::unique_ptr<juce::XmlElement> createPresetXml() { return presets.createPresetXml(); }
    bool isPresetXml (const juce::XmlElement& xml) const { return presets.isPresetXml (xml); }
    void applyPresetXml (const juce::XmlElement& xml, PresetSource source) { presets.applyPresetXml (xml, source); }

    /** Makes a change of parameters one preset change for the audio thread (see PresetLoader). */
    void applyAsPresetChange (PresetSource source, const std::function<void()>& changeParameters)
    {
        presets.applyAsPresetChange (source, changeParameters);
    }

    bool isPresetEdited() { return presets.isPresetEdited(); }

    /** Also held by the host's save and restore; the audio thread never takes it. */
    juce::CriticalSection& getPresetChangeLock() const noexcept { return presets.getPresetChangeLock(); }

    /** Whether the sound differs from the default one, the performance parameters aside. */
    bool differsFromInitState() { return presets.differsFromInitState(); }

    void storePresetSnapshot() { presets.storePresetSnapshot(); }
    std::unique_ptr<juce::XmlElement> copyLoadedPresetReference() const { return presets.copyLoadedPresetReference(); }
    void setLoadedPresetReference (std::unique_ptr<juce::XmlElement> reference) { presets.setLoadedPresetReference (std::move (reference)); }
    const juce::XmlElement* getInitReference() const noexcept { return presets.getInitReference(); }
    PresetStateFields& getPresetFields() noexcept { return presets.getPresetFields(); }

    /** Loads the preset that the last program change asked for, if any (message thread). */
    void loadPendingProgram() { programChanges.loadPendingProgram(); }

    //==============================================================================
    // Settings that are not host parameters: written on the message thread (by the editor and the state
    // reader), read by the audio thread once per block.
    std::atomic<int> pageIndex { 0 };        // editor page 0-6; outlives editors, never stored
    std::atomic<SessionMode> sessionMode { SessionMode::save };
    std::atomic<OnStopMode> onStopMode { OnStopMode::hold };
    std::atomic<int> inputMode { 0 };        // 0 stereo, 1 left, 2 right, 3 sum
    std::atomic<PresetChangeMode> presetChangeMode { PresetChangeMode::spillover };
    std::atomic<float> spillSeconds { 10.0f };
    std::atomic<float> morphSeconds { 2.0f };

    /** Raised by one before and after every preset apply (message thread): odd while an apply is under way. */
    std::atomic<int> presetGeneration { 0 };

    /** Raised whenever a preset or a state with a preset category has been loaded; the editor polls it. */
    std::atomic<int> presetLoadCounter { 0 };

    //==============================================================================
    // The parts the editor uses, in construction order (the destructor releases them in reverse). Each says
    // on which threads it may be used.

    /** The saved-freeze folder ("Saved Freezes" in the data folder, created only by saving) and its
        listing cache. Message thread. */
    fxfreezes::FreezeFolder freezeFolder { getDataFolder().getChildFile ("Saved Freezes") };

    juce::AudioProcessorValueTreeState parameters;

    /** MIDI learn: the learnable parameters with their CC and note assignments, run first in every block. */
    MidiLearn midiLearn;

    /** LFOs, drawn envelopes, input followers and the macro, moving the modulation targets. */
    fxmod::ModulationEngine modulation;

    /** Presets, favourites, undo, redo and A/B; exists from construction on. Message thread. */
    std::unique_ptr<FXPresetManager> presetManager;

    /** Each modulation slot's target index in the modulation engine (see targetslot::targets). */
    static constexpr const std::array<int, targetslot::count>& targetSlots = targetslot::targets;

private:
    // The tests' and the benchmark's one door to the private parts below.
    friend struct ProcessorInternals;

    //==============================================================================
    // Written by the audio thread, read by others.

    /** What the window shows; see ProcessorDisplay. */
    ProcessorDisplay display;

    //==============================================================================
    // Set once at construction, then only read.

    /** Raw-value pointers of the parameters the audio thread reads every block, indexed by rawparams. */
    std::array<params::FiniteParameterValue, rawparams::count> rawValues {};

    /** The audio thread's stages read the parameters through here. */
    ParameterReader parameterReader { rawValues, modulation };

    /** Every change of a parameter's value, counted by whichever thread makes it (see BlockSettings). */
    ParameterWriteCount parameterWrites { parameters };

    /** The FREEZE 1-4, ORBIT and ORBIT PAUSE parameters, for changes that the host must hear about. */
    HostSwitches hostSwitches { parameters };

    //==============================================================================
    // The engine's parts: the audio thread's (and prepareToPlay's, while no block runs).

    /** The ORBIT sequencer: asks for the FREEZE parameters to be switched in turn (see OrbitDriver). */
    OrbitState orbit;

    /** Onsets and new notes of the input, which step ORBIT in its ONSET and NEW NOTE modes. */
    OnsetDetector onsetDetector;

    /** The four FREEZE layers with their voices and frame workers. */
    FreezeEngine freezeEngine;

    /** The layers' mix with the input: TAIL and DRY gains, REPLACE ducking, the dry bus. */
    LayerMix layerMix;

    /** Two complete effect chains and the switch between them after a preset change. */
    ChainSwitch chainSwitch;

    /** A learned ORBIT press and a learned CC on a modulated parameter, the learnable list, the default map. */
    MidiLearnRouter midiLearnRouter { midiLearn, parameters, modulation, orbit, rawValues, hostSwitches };

    //==============================================================================
    // The processor's parts, each a class of its own given the members it needs: the message and host
    // threads', under their own locks (except where a part says otherwise).

    /** The freezes handed to the layers from outside, and what a state or a saved freeze takes of them. */
    FreezeStore freezeStore { freezeEngine, hostSwitches.freeze };

    /** The state as a preset, the one preset change the audio thread hears, the edited and Init comparisons,
        and the preset change lock. The preset manager's PresetTarget. */
    PresetLoader presets { parameters, midiLearn, modulation, presetGeneration, presetManager };

    /** Saving the frozen layers as a file and loading one onto them. */
    SavedFreezeActions savedFreezes { freezeStore, freezeFolder, hostSwitches.freeze, presets };

    /** The host's state block, written and read back as a whole. */
    HostState hostState { parameters, midiLearn, modulation, presets, presetManager, freezeStore,
                          { inputMode, presetChangeMode, spillSeconds, morphSeconds, sessionMode, onStopMode },
                          rawValues, presetLoadCounter };

    //==============================================================================
    // The audio callback's stages, in the order a block runs them (see processBlock): the audio thread's (and
    // prepareToPlay's, while no block runs).

    /** The main bus: the input after the input mode, then the layer bus, the effects' output, the output. */
    juce::AudioBuffer<float> mainBus;

    /** The host's input onto the main bus, bounded, metered and blended by the input mode. */
    InputStage inputStage { inputMode, display };

    /** The host's start and stop under FOLLOW. */
    SessionFollow sessionFollow { { sessionMode, onStopMode }, { orbit, onsetDetector, modulation, hostSwitches },
                                  parameterReader };

    /** ORBIT's steps and the onsets that drive them. */
    OrbitDriver orbitDriver { orbit, onsetDetector, hostSwitches, parameterReader };

    /** Volume, limiter, the output guard and meters, and the copy to the host. */
    OutputStage outputStage { display };

    /** What the block takes of the parameters, and the preset changes it hears. */
    BlockSettings blockSettings { parameterReader, parameterWrites,
                                  { presetGeneration, presets, presetChangeMode, spillSeconds, morphSeconds },
                                  { freezeEngine, layerMix, chainSwitch, outputStage.getLimiter() } };

    /** The values modulated at every sample: DRY, LEVEL, PAN and SHIMMER OUT. */
    SampleModulation sampleModulation { parameterReader, blockSettings.getSnapshots(), freezeEngine, layerMix };

    /** MIDI program changes, left by the audio thread and loaded on the message thread; the first part to go,
        so that its watch and its update stop first. */
    ProgramChanges programChanges { closingGate, presetManager, presetLoadCounter };

    //==============================================================================
    void mixLayersAndDry (int numSamples) noexcept;
    void processEffects (int numSamples) noexcept;
    void publishDisplay() noexcept;

    void growBuffers (int numSamples);
    void createPresetManager();
    void cacheParameterPointers();
    void publishPortholeRings();
    void connectOrbit();
    void registerModulationTargets();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneFXProcessor)
};
