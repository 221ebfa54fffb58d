#include "BenchScenarios.h"

namespace
{
// ORBIT in ONSET mode over the benchmark's noise-and-tone input: the onset detector runs every block and
// steps the FREEZE layers, whose captures are part of the figure. Its renders leave the frames to the audio
// thread: with workers racing an unpaced render, when a new freeze's first frame arrives (and so where its
// fade-in starts) depends on the machine's load, and the render would differ from run to run.
bench::Scenario orbitOnsetScenario()
{
    bench::Scenario s { "ORBIT onset (detector + stepping layers)",
                        [] (MorvaneFXProcessor& p)
                        {
                            bench::setParameter (p, "reverbOn", 0.0f);
                            bench::setParameter (p, "orbitMode", 3.0f);
                            bench::setParameter (p, "orbit", 1.0f);
                        } };
    s.workersInRenders = false;
    return s;
}

bench::ScenarioRegistration orbitOnset (orbitOnsetScenario());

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
