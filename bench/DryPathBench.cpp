#include "BenchScenarios.h"

namespace
{
void dryWithLimiter (MorvaneFXProcessor& p)
{
    bench::setParameter (p, "reverbOn", 0.0f);
    bench::setParameter (p, "limiterOn", 1.0f);
}

bench::ScenarioRegistration dryPath ({ "dry path with limiter", dryWithLimiter });

// The same at a live device's small blocks: little audio work, so what the callback pays once per block
// (parameter intake, modulation, snapshot, layer settings, meters) shows.
bench::ScenarioRegistration dryPath32 ({ "dry path with limiter (32)", dryWithLimiter, {}, 48000.0, 32 });
} // namespace
