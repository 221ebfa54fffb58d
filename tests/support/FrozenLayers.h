#pragma once

// A processor set up to hear its frozen layers as they are, and the steps that freeze a tone on one: shared
// by the tests of the state, the saved freezes and the saved-freeze library window.

#include "params/ParameterIds.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorInternals.h"
#include "support/Spectrum.h"

#include <cmath>
#include <functional>
#include <memory>

namespace testsupport
{
inline float silence (int) { return 0.0f; }

/** A sine at hz for the harness's sample-by-sample input. */
inline std::function<float (int)> tone (double hz, double rate, float amplitude = 0.5f)
{
    return [=] (int i) { return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate); };
}

/** A prepared processor with the effects and limiter out of the way and no worker threads, so the layers are
    heard as they are, the same on every run. */
inline std::unique_ptr<ProcessorHarness> plainHost (double rate)
{
    auto host = std::make_unique<ProcessorHarness> (rate, 512);
    internals (**host).freezeEngine.useWorkers = false;
    (*host)->prepareToPlay (rate, 512);
    host->set ("limiterOn", 0.0f);
    host->set ("reverbOn", 0.0f);
    host->set ("fade", 0.1f);
    for (const char* drift : { "drift", "drift2", "drift3", "drift4" })
        host->set (drift, 0.0f);
    return host;
}

/** Freezes a tone on a layer (0-3) and lets it settle. */
inline void freezeTone (ProcessorHarness& host, int layer, double hz)
{
    host.renderFunction ((int) host.sampleRate / 2, tone (hz, host.sampleRate));
    host.set (params::layerFreezeIds[layer], 1.0f);
    host.renderFunction (2048, tone (hz, host.sampleRate));
    host.renderFunction ((int) host.sampleRate / 5, silence);
}

/** The output's amplitude at a frequency, over the second half of a second of silent input. */
inline float amplitudeAfter (ProcessorHarness& host, double hz)
{
    const int n = (int) host.sampleRate;
    const auto out = host.renderFunction (n, silence);
    return amplitudeAt (out[0], n / 2, n, hz, host.sampleRate);
}

/** The FREEZE parameter of a layer (0-3), 0 or 1. */
inline float freezeValue (MorvaneFXProcessor& p, int layer)
{
    return internals (p).freezeParams[(size_t) layer]->getValue();
}
} // namespace testsupport
