#include "BenchScenarios.h"

namespace
{
bench::ScenarioRegistration dryPath ({ "dry path with limiter", bench::dryWithLimiter });

// The same at a live device's small blocks: little audio work, so what the callback pays once per block
// (parameter intake, modulation, snapshot, layer settings, meters) shows.
bench::ScenarioRegistration dryPath32 ({ "dry path with limiter (32)", bench::dryWithLimiter, {}, 48000.0, 32 });
} // namespace
