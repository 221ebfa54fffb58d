#pragma once

#include "params/EngineParameters.h"
#include "params/FiniteParameterValue.h"
#include "params/ModulationEngine.h"
#include "persistence/FXPresetManager.h"
#include "persistence/StateXml.h"
#include "processor/FreezeStore.h"
#include "processor/MidiLearn.h"
#include "processor/PresetLoader.h"
#include "processor/ProcessorModes.h"

#include <array>
#include <atomic>
#include <memory>

/** The host's state: the block written from the parameter tree, MIDI learn, modulation, settings, preset marks
    and frozen layers, and the same read back as a whole.

    Both calls run on a host or message thread while the audio thread plays on: they take the preset change
    lock (a preset load on the message thread holds it too) and the freeze store's lock, never taken by the
    audio thread, the parameter tree's own lock, and the freeze engine's store spin lock only for a few
    pointer writes (the audio thread only tries it and leaves the hand-over to a later block). Never two at
    once for one instance. */
class HostState
{
public:
    /** The processor's settings that are not host parameters, which the state stores. */
    struct Settings
    {
        std::atomic<int>& inputMode;
        std::atomic<PresetChangeMode>& presetChangeMode;
        std::atomic<float>& spillSeconds;
        std::atomic<float>& morphSeconds;
        std::atomic<SessionMode>& sessionMode;
        std::atomic<OnStopMode>& onStopMode;
    };

    using RawValues = std::array<params::FiniteParameterValue, rawparams::count>;

    /** What a state is made of and goes back into; the preset manager is null until the processor has made
        it, and a raised load counter tells the editor a state with a preset category was loaded. */
    HostState (juce::AudioProcessorValueTreeState& parameterState, MidiLearn& learn, fxmod::ModulationEngine& modulationEngine,
               PresetLoader& presetLoader, const std::unique_ptr<FXPresetManager>& manager, FreezeStore& store,
               const Settings& settingFields, const RawValues& rawParameterValues, std::atomic<int>& loadCounter) noexcept
        : parameters (parameterState), midiLearn (learn), modulation (modulationEngine), presets (presetLoader),
          presetManager (manager), freezeStore (store), settings (settingFields), rawValues (rawParameterValues),
          presetLoadCounter (loadCounter)
    {
    }

    /** Writes the whole state block. */
    void save (juce::MemoryBlock& destData);

    /** Reads a whole state block; a refused one changes nothing. */
    void restore (const void* data, int sizeInBytes);

private:
    fxstate::StateSettings currentSettings() const noexcept;
    void applySettings (const fxstate::StateSettings& settings) noexcept;
    void replaceParameterTree (juce::XmlElement& document, const std::array<bool, params::numLayers>& frozen);

    juce::AudioProcessorValueTreeState& parameters;
    MidiLearn& midiLearn;
    fxmod::ModulationEngine& modulation;
    PresetLoader& presets;
    const std::unique_ptr<FXPresetManager>& presetManager;
    FreezeStore& freezeStore;
    Settings settings;
    const RawValues& rawValues;
    std::atomic<int>& presetLoadCounter;

    JUCE_DECLARE_NON_COPYABLE (HostState)
};
