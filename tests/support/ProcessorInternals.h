#pragma once

// The tests' and the benchmark's one door into a processor's private parts: the engine's stages, the freeze
// store, the cached parameter handles and the audio thread's own state. Production code never includes
// this; the processor names ProcessorInternals its friend for it alone.

#include "processor/MorvaneFXProcessor.h"

struct ProcessorInternals
{
    explicit ProcessorInternals (MorvaneFXProcessor& p) noexcept
        : processor (p),
          pendingProgram (p.programChanges.pendingProgram),
          orbit (p.orbit),
          onsetDetector (p.onsetDetector),
          freezeEngine (p.freezeEngine),
          layerMix (p.layerMix),
          chainSwitch (p.chainSwitch),
          limiter (p.outputStage.limiter),
          outputVolume (p.outputStage.outputVolume),
          rawValues (p.rawValues),
          freezeParams (p.hostSwitches.freeze),
          orbitParam (p.hostSwitches.orbit),
          orbitPauseParam (p.hostSwitches.orbitPause),
          learnTargetIndex (p.midiLearnRouter.learnTargetIndex),
          orbitLearnIndex (p.midiLearnRouter.orbitLearnIndex),
          freezeStoreLock (p.freezeStore.lock),
          storedFreezes (p.freezeStore.storedFreezes),
          sessionBlobCache (p.freezeStore.sessionBlobCache),
          presetApplyFromSnapshot (p.presets.presetApplyFromSnapshot),
          morphSnapshots (p.blockSettings.morphSnapshots),
          limiterResetRequested (p.outputStage.limiterResetRequested),
          shimmerOutModulated (p.sampleModulation.shimmerOutModulated),
          settingsSettled (p.blockSettings.settingsSettled)
    {
    }

    // The parameter snapshot's steps, which the audio thread runs once per block.
    void updateParameters (bool useStored, int numSamples) noexcept { processor.blockSettings.updateParameters (useStored, numSamples); }
    FxSettings gatherFxSettings() const noexcept { return processor.blockSettings.gatherFxSettings(); }
    void startSnapshotMorph (double sampleRate) noexcept { processor.blockSettings.startSnapshotMorph (sampleRate); }
    void applyOrbitSwitches (const OrbitSwitches& switches) noexcept { processor.hostSwitches.apply (switches); }

    MorvaneFXProcessor& processor;

    std::atomic<int>& pendingProgram;

    OrbitState& orbit;
    OnsetDetector& onsetDetector;
    FreezeEngine& freezeEngine;
    LayerMix& layerMix;
    ChainSwitch& chainSwitch;
    OutputLimiter& limiter;
    OutputVolume& outputVolume;

    std::array<params::FiniteParameterValue, rawparams::count>& rawValues;
    std::array<juce::RangedAudioParameter*, params::numLayers>& freezeParams;
    juce::RangedAudioParameter*& orbitParam;
    juce::RangedAudioParameter*& orbitPauseParam;
    std::array<int, MidiLearn::maxEntries>& learnTargetIndex;
    int& orbitLearnIndex;

    juce::CriticalSection& freezeStoreLock;
    std::array<std::unique_ptr<FreezeRecord>, params::numLayers>& storedFreezes;
    fxstate::SessionTailCache& sessionBlobCache;

    std::atomic<int>& presetApplyFromSnapshot;

    MorphSnapshots& morphSnapshots;
    bool& limiterResetRequested;
    bool& shimmerOutModulated;
    /** False: the next block takes its settings again whether or not anything moved. */
    bool& settingsSettled;
};

/** The private parts of a processor, for a test or the benchmark. */
inline ProcessorInternals internals (MorvaneFXProcessor& processor) noexcept
{
    return ProcessorInternals { processor };
}

/** The same for a test that holds the processor const, to read what it shows. */
inline ProcessorInternals internals (const MorvaneFXProcessor& processor) noexcept
{
    return ProcessorInternals { const_cast<MorvaneFXProcessor&> (processor) };
}
