#include "BenchScenarios.h"

namespace
{
// ORBIT in ONSET mode over the benchmark's noise-and-tone input: the onset detector runs every block and
// steps the FREEZE layers, whose captures are part of the figure.
bench::ScenarioRegistration orbitOnset ({
    "ORBIT onset (detector + stepping layers)",
    [] (MorvaneFXProcessor& p)
    {
        bench::setParameter (p, "reverbOn", 0.0f);
        bench::setParameter (p, "orbitMode", 3.0f);
        bench::setParameter (p, "orbit", 1.0f);
    } });

// All 107 targets assigned to the four LFOs, through the whole processor.
bench::ScenarioRegistration allTargets ({
    "107 targets on LFOs (processor)",
    [] (MorvaneFXProcessor& p)
    {
        bench::setParameter (p, "reverbOn", 0.0f);
        for (int t = 0; t < p.modulation.getTargetCount(); ++t)
            p.modulation.assignSource (t, 1 + t % 4, false);
    } });
} // namespace
