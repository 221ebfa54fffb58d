#include "engine/effects/FxChain.h"

#include "engine/effects/EffectDsp.h"
#include "engine/effects/SineTable.h"

#include <algorithm>

void FxChain::applySettings (const FxSettings& s) noexcept
{
    aqua.settings = s.aqua;
    aqua.settings.depth = std::clamp (s.aqua.depth, 0.0f, 1.0f);
    layerDelay.settings = s.layerDelay;
    dryDelay.settings = s.dryDelay;
    reverb.settings = s.reverb;
}

void FxChain::prepare (double sampleRate)
{
    // The shared sine table is built on its first use; build it here rather than in the first audio block.
    sineTable();

    aqua.prepare (sampleRate);
    reverb.prepare (sampleRate);
    layerDelay.prepare (sampleRate);
    dryDelay.prepare (sampleRate);
}

void FxChain::reset (bool full) noexcept
{
    aqua.reset();
    layerDelay.reset();
    dryDelay.reset();
    reverb.reset(); // an unprepared REVERB has nothing to clear and ignores this

    if (full)
    {
        aqua.restartMotion();
        reverb.restartModulation();
    }
}

void FxChain::process (float* mainLeft, float* mainRight, float* dryLeft, float* dryRight, int numSamples,
                       bool mainSilent) noexcept
{
    // A stage that is off and has rung out only makes its bus safe, which silence already is.
    const bool aquaRests = mainSilent && mainLeft != nullptr && mainRight != nullptr && ! aqua.isAudible();
    const bool layerDelayRests = aquaRests && ! layerDelay.settings.on && ! layerDelay.isActive();

    if (aquaRests)
        aqua.passSilence (numSamples);
    else
        aqua.process (mainLeft, mainRight, numSamples);

    if (layerDelayRests && ! dryDelay.settings.on && ! dryDelay.isActive() && reverb.restsNextBlock()
        && dryLeft != nullptr && dryRight != nullptr)
    {
        // Everything rests: the dry DELAY would make the dry bus safe and the REVERB add it to the silence.
        reverb.restBlock();

        for (int i = 0; i < numSamples; ++i)
        {
            mainLeft[i] = dryLeft[i] = fxdsp::guardSampleSelect (dryLeft[i]);
            mainRight[i] = dryRight[i] = fxdsp::guardSampleSelect (dryRight[i]);
        }

        return;
    }

    if (layerDelayRests)
        dryDelay.process (dryLeft, dryRight, numSamples);
    else
        DelayEffect::processTwo (layerDelay, mainLeft, mainRight, dryDelay, dryLeft, dryRight, numSamples);

    reverb.process (mainLeft, mainRight, dryLeft, dryRight, numSamples);
}
