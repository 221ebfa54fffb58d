#pragma once

#include "engine/freeze/FreezeEngine.h"
#include "engine/freeze/LayerMix.h"
#include "processor/ParameterReader.h"
#include "processor/ParameterSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** The parameters heard at every sample rather than once per block, while a modulation source moves them: DRY
    and the layers' LEVEL as gains, their PAN (-1..1) and SHIMMER OUT. Each is rendered for the block and handed
    to its stage; without a source this block, the stage's own ramp carries the value. While a preset morph
    runs, a modulated value glides from where the morph began. Audio thread (and prepareToPlay). */
class SampleModulation
{
public:
    SampleModulation (const ParameterReader& reader, MorphSnapshots& snapshots, FreezeEngine& freezeEngine,
                      LayerMix& layerMix) noexcept
        : parameters (reader), morphSnapshots (snapshots), layers (freezeEngine), mix (layerMix)
    {
    }

    /** Room for blocks of up to the given length. */
    void prepare (int capacity);

    /** Renders the block's values and hands them to the layers and the layer mix, and advances a running morph.
        A block that keeps the previous settings (useStored) hands none. Writes each value at the block's last
        sample into the snapshot. */
    void render (bool useStored, int numSamples) noexcept;

    /** SHIMMER OUT at every sample of the block (percent), or null when no source moves it. */
    const float* getShimmerOut() const noexcept { return shimmerOutModulated ? shimmerOutValues.data() : nullptr; }

private:
    // The tests' and the benchmark's door (see the processor).
    friend struct ProcessorInternals;

    const float* renderChannel (int channel, targetslot::Slot slot, int field, bool isGain, int numSamples) noexcept;

    const ParameterReader& parameters;
    MorphSnapshots& morphSnapshots;
    FreezeEngine& layers;
    LayerMix& mix;

    /** Channel 0 DRY gain, 1-4 LEVEL gains, 5-8 PAN (-1..1). */
    juce::AudioBuffer<float> modulationArrays;
    std::vector<float> shimmerOutValues;
    bool shimmerOutModulated = false;

    JUCE_DECLARE_NON_COPYABLE (SampleModulation)
};
