#include "BenchScenarios.h"

namespace
{
bench::ScenarioRegistration dryPath ({ "dry path with limiter", [] (MorvaneFXProcessor& p)
                                       {
                                           bench::setParameter (p, "reverbOn", 0.0f);
                                           bench::setParameter (p, "limiterOn", 1.0f);
                                       } });
} // namespace
