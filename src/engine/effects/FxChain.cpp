#include "engine/effects/FxChain.h"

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

void FxChain::process (float* mainLeft, float* mainRight, float* dryLeft, float* dryRight, int numSamples) noexcept
{
    aqua.process (mainLeft, mainRight, numSamples);
    layerDelay.process (mainLeft, mainRight, numSamples);
    dryDelay.process (dryLeft, dryRight, numSamples);
    reverb.process (mainLeft, mainRight, dryLeft, dryRight, numSamples);
}
