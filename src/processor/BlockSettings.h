#pragma once

#include "engine/effects/ChainSwitch.h"
#include "engine/freeze/FreezeEngine.h"
#include "engine/freeze/LayerMix.h"
#include "engine/io/OutputLimiter.h"
#include "processor/ParameterReader.h"
#include "processor/ParameterSnapshot.h"
#include "processor/ParameterWriteCount.h"
#include "processor/PresetLoader.h"
#include "processor/ProcessorModes.h"

#include <atomic>
#include <cstdint>

/** What a block takes of the parameters, once per block on the audio thread: the snapshot (blended while a
    preset morph runs, or the previous block's while a preset is being applied), the effect settings handed to
    the chain switch, the layers' settings, the layer mix's gains and FADE, the partial effects of the voices
    and the limiter's settings. A preset change the message thread has finished applying starts the chain
    switch's spillover or morph here. A block in which nothing can have moved them skips taking them again. */
class BlockSettings
{
public:
    /** The message thread's side of a preset change: the generation it raises around each apply, the
        loader that says what the apply came from, and the PRESET CHANGE mode with its times. */
    struct PresetChanges
    {
        const std::atomic<int>& generation;
        const PresetLoader& loader;
        const std::atomic<PresetChangeMode>& mode;
        const std::atomic<float>& spillSeconds;
        const std::atomic<float>& morphSeconds;
    };

    /** The stages the settings go to. */
    struct Stages
    {
        FreezeEngine& freezeEngine;
        LayerMix& layerMix;
        ChainSwitch& chainSwitch;
        OutputLimiter& limiter;
    };

    BlockSettings (const ParameterReader& reader, const ParameterWriteCount& writes, PresetChanges changes,
                   Stages stages) noexcept
        : parameters (reader), parameterWrites (writes), presetChanges (changes), to (stages)
    {
    }

    /** Takes every setting afresh, with no morph running, for blocks of up to the given length. Before the
        stages themselves are prepared: they start from these settings. */
    void prepare (int maximumBlockSize) noexcept;

    /** Takes the settings of this block and hands them to the stages. True when the block keeps the previous
        block's snapshot and effect settings because a preset is being applied at this moment: it never hears
        half a preset. */
    bool takeForBlock (int numSamples) noexcept;

    /** The effect settings of the current block. */
    const FxSettings& getFxSettings() const noexcept { return blockFxSettings; }

    /** The snapshot of the current block and its morph; the per-sample modulation writes the values it
        renders at the block's last sample into it, and advances the morph. */
    MorphSnapshots& getSnapshots() noexcept { return morphSnapshots; }

    /** The output VOLUME of the current block, in dB. */
    float getVolumeDb() const noexcept { return morphSnapshots.current[morphfield::volume]; }

private:
    // The tests' and the benchmark's door (see the processor).
    friend struct ProcessorInternals;

    /** Whether this block's settings may differ from those taken last: a parameter changed since, a preset
        was applied, or a modulation source or a preset morph moves them now or did when they were taken. When
        not, taking them again would give the same values to the same stages, which keep them: the block skips
        that work (keepParameters). */
    bool settingsMayHaveMoved() noexcept;

    /** Takes the effect settings, unless a preset apply is under way or came between; acts on a preset change
        that has ended. True when the block must keep the previous settings. */
    bool checkPresetChange (bool settingsMoved) noexcept;

    /** Turns the parameters into what the stages use during a block: the snapshot (or the stored one), the
        layer settings, the layer-mix gains and FADE, the voices' partial effects and the limiter's settings. */
    void updateParameters (bool useStored, int numSamples) noexcept;

    /** What a block whose settings have not moved still does of updateParameters. */
    void keepParameters() noexcept;

    /** The snapshot values of the moment, unblended. */
    MorphSnapshot gatherMorphSnapshot() const noexcept;

    /** The effect parameters of the moment, scaled for an effect chain. */
    FxSettings gatherFxSettings() const noexcept;

    /** Starts (or restarts) a preset morph from the values heard now, over MORPH's time at the given rate. */
    void startSnapshotMorph (double sampleRate) noexcept;

    void takeSnapshot (int numSamples) noexcept;
    void applyLayerSettings (const MorphSnapshot& snapshot) noexcept;
    void applyVoiceEffects (const MorphSnapshot& snapshot) noexcept;
    void applyLimiterSettings (const MorphSnapshot& snapshot) noexcept;

    const ParameterReader& parameters;
    const ParameterWriteCount& parameterWrites;
    PresetChanges presetChanges;
    Stages to;

    int lastGeneration = 0;                  // last even generation acted on
    MorphSnapshots morphSnapshots;
    FxSettings blockFxSettings;              // the effect settings of the current block
    VoiceEffectValues sentEffectValues;      // the partial effects the voices were last given ...
    bool effectValuesSent = false;           // ... once any were (false again at each preparation)
    std::uint32_t settingsWriteCount = 0;    // the parameter write count at which the block settings were taken
    bool settingsSettled = false;            // they were taken with nothing modulated and no morph, and kept since

    JUCE_DECLARE_NON_COPYABLE (BlockSettings)
};
