#include "BenchScenarios.h"

namespace
{
bench::ScenarioRegistration dryPath ({ "dry path with limiter", bench::dryWithLimiter });

// The same at a live device's small blocks: little audio work, so what the callback pays once per block
// (parameter intake, modulation, snapshot, layer settings, meters) shows.
bench::ScenarioRegistration dryPath32 ({ "dry path with limiter (32)", bench::dryWithLimiter, {}, 48000.0, 32 });

// Nothing frozen and nothing on that keeps a tail: the instance only passes its input through. What is
// left is the callback's floor, the work every instance on a track pays while it idles.
void passThrough (MorvaneFXProcessor& processor)
{
    bench::setParameter (processor, "reverbOn", 0.0f);
    bench::setParameter (processor, "limiterOn", 0.0f);
}

bench::ScenarioRegistration passing ({ "pass-through", passThrough });
bench::ScenarioRegistration passing32 ({ "pass-through (32)", passThrough, {}, 48000.0, 32 });

// The same instance with REVERB switched off a second into the render, while its input goes on: the tank
// stops being fed once faded, its tail dies away and the reverb rests as if it had been off from the start.
void switchReverbOffAfterASecond (MorvaneFXProcessor& processor, int blockIndex)
{
    if (blockIndex == 48000 / 512)
        bench::setParameter (processor, "reverbOn", 0.0f);
}

bench::ScenarioRegistration reverbSwitchedOff ({ "pass-through, REVERB switched off while playing",
                                                 [] (MorvaneFXProcessor& p) { bench::setParameter (p, "limiterOn", 0.0f); },
                                                 switchReverbOffAfterASecond });
} // namespace
