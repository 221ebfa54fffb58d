/*
 * Renders the block's modulated values sample by sample and lends them to the layer mix and the
 * layers as pointers. render first drops the previous block's pointers, then has renderChannel
 * fill a channel for each gain or pan that has a source. The morph position moves on last, because
 * the channels must all glide from the same one.
 */
#include "processor/SampleModulation.h"

#include "engine/dsp/Ramps.h"

void SampleModulation::prepare (int capacity)
{
    modulationArrays.setSize (9, capacity, false, false, true);
    shimmerOutValues.assign ((size_t) capacity, 0.0f);
    shimmerOutModulated = false;
}

const float* SampleModulation::renderChannel (int channel, targetslot::Slot slot, int field, bool isGain, int n) noexcept
{
    float* values = modulationArrays.getWritePointer (channel);

    for (int i = 0; i < n; ++i)
        values[i] = parameters.modulatedAt (slot, i);

    if (morphSnapshots.position < 1.0f)
    {
        // While a preset morphs, the modulated value glides from where the morph began, reaching at the
        // block's last sample the weight the snapshot used.
        const float morphFrom = morphSnapshots.from[field];

        for (int i = 0; i < n; ++i)
        {
            // With position 0.5, step 0.001 and 100 samples, p runs from 0.501 to 0.6, the
            // position that render stores afterwards.
            const float p = juce::jlimit (0.0f, 1.0f, morphSnapshots.position + (float) (i + 1) * morphSnapshots.step);
            values[i] = morphFrom + (values[i] - morphFrom) * dsp::raisedCosine (p);
        }
    }

    // Taken before the conversion below, so the snapshot keeps the parameter's own unit and not a
    // gain.
    morphSnapshots.current[field] = values[n - 1];

    for (int i = 0; i < n; ++i)
        values[i] = isGain ? gainFromDb (values[i]) : values[i] * 0.01f;

    return values;
}

void SampleModulation::render (bool useStored, int n) noexcept
{
    // Growing must come before the first renderChannel, since a later resize would leave pointers
    // already handed out dangling.
    if (modulationArrays.getNumSamples() < n)
        modulationArrays.setSize (9, n, false, false, true);

    // Parameters without a source this block are carried by their ramps alone.
    mix.setDryModulation (nullptr);
    shimmerOutModulated = false;

    for (auto& layer : layers.layers)
        layer.levelModBase = layer.panModBase = nullptr;

    // Leaving here also holds the morph still and leaves the snapshot's values untouched.
    if (useStored)
        return;

    if (parameters.isModulatedThisBlock (targetslot::dry))
        mix.setDryModulation (renderChannel (0, targetslot::dry, morphfield::dry, true, n));

    for (int k = 0; k < params::numLayers; ++k)
    {
        const auto slot = (targetslot::Slot) (targetslot::level1 + k);

        if (parameters.isModulatedThisBlock (slot))
            layers.layers[(size_t) k].levelModBase = renderChannel (1 + k, slot, morphfield::level1 + k, true, n);
    }

    for (int k = 0; k < params::numLayers; ++k)
    {
        const auto slot = (targetslot::Slot) (targetslot::pan1 + k);

        if (parameters.isModulatedThisBlock (slot))
            layers.layers[(size_t) k].panModBase = renderChannel (5 + k, slot, morphfield::pan1 + k, false, n);
    }

    if (parameters.isModulatedThisBlock (targetslot::shimmerOut))
    {
        shimmerOutModulated = true;
        shimmerOutValues.resize ((size_t) n); // within the prepared capacity: no allocation

        for (int i = 0; i < n; ++i)
            shimmerOutValues[(size_t) i] = parameters.modulatedAt (targetslot::shimmerOut, i);
    }

    if (morphSnapshots.position < 1.0f)
        morphSnapshots.position = std::min (1.0f, morphSnapshots.position + (float) n * morphSnapshots.step);
}
