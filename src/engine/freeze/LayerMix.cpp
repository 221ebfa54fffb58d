#include "engine/freeze/LayerMix.h"

#include "engine/dsp/ModulationBlend.h"
#include "engine/dsp/Ramps.h"
#include "engine/dsp/VectorClones.h"

#include <limits>

namespace
{
constexpr double rampSeconds = 0.03;

/** The steady split of a chunk: the input, ducked where the layers sound, onto the dry bus, and the layers'
    bus at the tail gain onto the main bus. The buses are separate buffers (the main bus is read at a sample
    before it is written there): told so, the compiler runs the loop as vector code. */
MORVANE_AVX2_CLONES
void splitSteady (float* __restrict mainL, float* __restrict mainR, float* __restrict dryL, float* __restrict dryR,
                  const float* __restrict layerL, const float* __restrict layerR, const float* __restrict activity,
                  float dry, float duck, float tail, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const float d = dry * (1.0f - duck * activity[j]);
        dryL[j] = mainL[j] * d;
        dryR[j] = mainR[j] * d;
        mainL[j] = layerL[j] * tail;
        mainR[j] = layerR[j] * tail;
    }
}
} // namespace

void LayerMix::prepare (double sampleRate, int capacity)
{
    for (auto* bus : { &dryBus, &releasedBus })
    {
        bus->setSize (2, capacity, false, false, true);
        bus->clear();
    }

    releasedUsed = false;
    dryModulation = nullptr;

    const int rampSamples = (int) std::floor (rampSeconds * sampleRate);

    for (auto* ramp : { &tailGain, &dryGain, &replaceDuck })
    {
        ramp->reset (rampSamples);
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());
    }

    dryModBlend = 0.0f;
}

void LayerMix::setParameters (Mode newMode, float tailDb, float dryDb, float newFadeSeconds) noexcept
{
    mode = newMode;
    setRampTarget (tailGain, gainFromDb (tailDb));
    setRampTarget (dryGain, gainFromDb (dryDb));
    fadeSeconds = newFadeSeconds;
}

void LayerMix::growBuses (int n) noexcept
{
    // Only a block longer than any before (and than the prepared headroom) gets here.
    for (auto* bus : { &dryBus, &releasedBus })
        if (bus->getNumSamples() < n || bus->getNumChannels() < 2)
            bus->setSize (2, n, true, true, true);
}

void LayerMix::beginBlock (FreezeEngine& engine, int n) noexcept
{
    growBuses (n);
    releasedBus.clear (0, n);
    engine.fadeBusUsed = false;
}

void LayerMix::process (FreezeEngine& engine, float* mainL, float* mainR, int n) noexcept
{
    const int maxChunk = engine.maxBlock;

    layerBusSilent = false;

    if (maxChunk <= 0)
    {
        // Before the first preparation the main bus reaches the effects as the plain input.
        dryBus.clear (0, n);
        releasedUsed = false;
        return;
    }

    bool silent = true;

    setRampTarget (replaceDuck, mode == Mode::replace ? 1.0f : 0.0f);

    const double sr = engine.sampleRate;
    const float blendStep = (float) (1.0 / std::max (1.0, 0.01 * sr));                // 10 ms blend
    const float smooth = (float) (1.0 - std::exp (-1.0 / std::max (1.0, 0.001 * sr))); // 1 ms one-pole

    float* dryL = dryBus.getWritePointer (0);
    float* dryR = dryBus.getWritePointer (1);
    float* releasedL = releasedBus.getWritePointer (0);
    float* releasedR = releasedBus.getWritePointer (1);

    for (int c = 0; c < n; c += maxChunk)
    {
        const int length = std::min (n - c, maxChunk);

        // The layers render this chunk from the input (after the input mode) into their layer bus.
        for (auto& layer : engine.layers)
        {
            layer.levelMod = layer.levelModBase != nullptr ? layer.levelModBase + c : nullptr;
            layer.panMod = layer.panModBase != nullptr ? layer.panModBase + c : nullptr;
        }

        const bool releasedWritten = engine.processChunk (mainL + c, mainR + c, length, fadeSeconds);
        const float* layerL = engine.layerBus.getReadPointer (0);
        const float* layerR = engine.layerBus.getReadPointer (1);
        const float* activity = engine.activity.data();
        const float* engineReleasedL = engine.fadeOutBus.getReadPointer (0);
        const float* engineReleasedR = engine.fadeOutBus.getReadPointer (1);

        if (! tailGain.isSmoothing() && ! dryGain.isSmoothing() && ! replaceDuck.isSmoothing()
            && dryModulation == nullptr && dryModBlend <= 0.0f)
        {
            // No ramp or blend running: the gains are their targets at every sample.
            const float t = tailGain.getTargetValue();
            const float dry = dryGain.getTargetValue();
            const float r = replaceDuck.getTargetValue();

            if (engine.layersSilentThisChunk && t >= 0.0f && t <= std::numeric_limits<float>::max())
            {
                // No layer had a voice: their bus and activity are 0, so the input takes the DRY gain alone
                // (unducked) and the main bus is silence, as the loop below would make them.
                for (int i = c; i < c + length; ++i)
                {
                    dryL[i] = mainL[i] * dry;
                    dryR[i] = mainR[i] * dry;
                }

                std::fill_n (mainL + c, length, 0.0f);
                std::fill_n (mainR + c, length, 0.0f);
                continue;
            }

            silent = false;

            splitSteady (mainL + c, mainR + c, dryL + c, dryR + c, layerL, layerR, activity, dry, r, t, length);

            if (releasedWritten)
                for (int j = 0; j < length; ++j)
                {
                    releasedL[c + j] = engineReleasedL[j] * t;
                    releasedR[c + j] = engineReleasedR[j] * t;
                }

            continue;
        }

        silent = false;

        for (int j = 0; j < length; ++j)
        {
            const int i = c + j;
            const float t = tailGain.getNextValue();
            float d = blendModulation (dryGain.getNextValue(), dryModulation, i, dryModBlend, dryModLast, dryModSmoothed,
                                       blendStep, smooth);

            const float r = replaceDuck.getNextValue();
            d *= 1.0f - r * activity[j];

            dryL[i] = mainL[i] * d;
            dryR[i] = mainR[i] * d;
            mainL[i] = layerL[j] * t;
            mainR[i] = layerR[j] * t;

            if (releasedWritten)
            {
                releasedL[i] = engineReleasedL[j] * t;
                releasedR[i] = engineReleasedR[j] * t;
            }
        }
    }

    engine.countDownHoldOffs (n);
    releasedUsed = engine.fadeBusUsed;
    layerBusSilent = silent;
}
