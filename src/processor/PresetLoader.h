#pragma once

#include "params/ModulationEngine.h"
#include "persistence/FXPresetManager.h"
#include "persistence/PresetStateFields.h"
#include "persistence/PresetTarget.h"
#include "processor/MidiLearn.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

/** The plug-in's side of presets, as the preset manager sees it (PresetTarget): the state as XML and as a
    preset, the one apply that the audio thread hears as a single preset change, the loaded preset's reference
    and the Init reference with the edited and Init comparisons, and the lock that makes a preset change and a
    host's save or restore each whole. Message thread, except where said. */
class PresetLoader : public PresetTarget
{
public:
    /** The parameters, MIDI learn and modulation a state is made of, the preset generation the audio thread
        watches (raised by one before and after every apply), and the preset manager (null until the
        processor has made it). */
    PresetLoader (juce::AudioProcessorValueTreeState& parameterState, MidiLearn& learn, fxmod::ModulationEngine& modulationEngine,
                  std::atomic<int>& generation, const std::unique_ptr<FXPresetManager>& manager) noexcept
        : parameters (parameterState), midiLearn (learn), modulation (modulationEngine), presetGeneration (generation),
          presetManager (manager)
    {
    }

    /** Takes the preset XML of the default state, for the Init comparison; once, right after the preset
        manager is made. */
    void takeInitReference();

    /** The state's XML without the settings and preset marks: the parameter tree's own document (the preset
        name first), the MIDI learn assignments and the modulation with its envelopes. Host or message thread. */
    std::unique_ptr<juce::XmlElement> createStateXml();

    std::unique_ptr<juce::XmlElement> createPresetXml() override;
    bool isPresetXml (const juce::XmlElement& xml) const override;
    void applyPresetXml (const juce::XmlElement& xml, PresetSource source) override;

    /** Makes a change of parameters one preset change for the audio thread: the preset generation is raised
        before and after it, so that no block sees it half done, and the effect chains switch as the preset
        change setting says. A load also restarts the free-running modulators. */
    void applyAsPresetChange (PresetSource source, const std::function<void()>& changeParameters);

    bool isPresetEdited() override;

    /** Whether the state (of this moment, or made here when null) differs from the loaded preset; with the
        preset change lock held. */
    bool isPresetEditedIn (const juce::XmlElement* state);

    /** Whether the sound differs from the default one, the performance parameters aside. */
    bool differsFromInitState();

    /** Also held by the host's save and restore; the audio thread never takes it, and tells an apply under
        way by the preset generation. */
    juce::CriticalSection& getPresetChangeLock() const noexcept override { return presetChangeLock; }

    void storePresetSnapshot() override;
    std::unique_ptr<juce::XmlElement> copyLoadedPresetReference() const override;
    void setLoadedPresetReference (std::unique_ptr<juce::XmlElement> reference) override;

    /** Taken once at construction. */
    const juce::XmlElement* getInitReference() const noexcept override { return initReference.get(); }

    PresetStateFields& getPresetFields() noexcept override { return presetFields; }

    /** Whether the last apply came from undo, redo or A/B (audio thread, once it has seen the apply end). */
    bool lastApplyWasSnapshot() const noexcept { return presetApplyFromSnapshot.load (std::memory_order_relaxed) == 1; }

    /** How a saved freeze made now names the preset: its name, marked "*" when edited, or "Init" ("Init*"
        when the sound differs from the default one); with the category of a named preset. */
    void labelPreset (juce::String& label, juce::String& category);

private:
    // The tests' and the benchmark's door (see the processor).
    friend struct ProcessorInternals;

    juce::AudioProcessorValueTreeState& parameters;
    MidiLearn& midiLearn;
    fxmod::ModulationEngine& modulation;
    std::atomic<int>& presetGeneration;
    const std::unique_ptr<FXPresetManager>& presetManager;

    /** The preset XML of the default state, without a preset name; taken once at construction. */
    std::unique_ptr<const juce::XmlElement> initReference;

    /** See getPresetChangeLock. */
    mutable juce::CriticalSection presetChangeLock;
    /** The loaded preset's unedited state, the basis of the edited test. Guarded by presetChangeLock. */
    std::unique_ptr<juce::XmlElement> loadedPresetReference;

    /** The loaded preset's name (and whether one was ever set), which the state writes first; the preset
        manager keeps it (getPresetFields). The edited mark and the category are worked out when the state
        is written. */
    PresetStateFields presetFields;

    /** 1 when the last apply came from undo, redo or A/B; written between the two raises of the generation. */
    std::atomic<int> presetApplyFromSnapshot { 0 };

    JUCE_DECLARE_NON_COPYABLE (PresetLoader)
};
