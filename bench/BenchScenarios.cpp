/*
 * Keeps the lists of scenarios and sections that static registration objects fill before main
 * walks them, plus the parameter set-ups and thread clock the benchmarks share. The set-ups build
 * on one another, from busyEffects up to everythingOn.
 */
#include "BenchScenarios.h"

#include <ctime>

namespace bench
{
std::vector<Scenario>& scenarios()
{
    // Built on the first call, so a registration in another source file finds a live list whatever
    // the order of static initialisation.
    static std::vector<Scenario> all;
    return all;
}

std::vector<Section>& sections()
{
    static std::vector<Section> all;
    return all;
}

ScenarioRegistration::ScenarioRegistration (Scenario s)                          { scenarios().push_back (std::move (s)); }
SectionRegistration::SectionRegistration (const char* name, std::function<void()> run) { sections().push_back ({ name, std::move (run) }); }

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

void setParameter (MorvaneFXProcessor& processor, const char* id, float value)
{
    // An id without a parameter is skipped silently, so after a rename the scenario still runs,
    // with that setting unchanged.
    if (auto* p = processor.parameters.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

void dryWithLimiter (MorvaneFXProcessor& processor)
{
    setParameter (processor, "reverbOn", 0.0f);
    setParameter (processor, "limiterOn", 1.0f);
}

void busyEffects (MorvaneFXProcessor& processor)
{
    // reverbOn is not set here, so its current value stands.
    setParameter (processor, "aquaOn", 1.0f);
    setParameter (processor, "delayOn", 1.0f);
    setParameter (processor, "delayFeedback", 50.0f);
    setParameter (processor, "shimmerStereo", 50.0f);
    setParameter (processor, "shimmerChorus", 50.0f);
}

void busyEffectsAndLimiter (MorvaneFXProcessor& processor)
{
    busyEffects (processor);
    setParameter (processor, "limiterOn", 1.0f);
}

void everythingOn (MorvaneFXProcessor& processor)
{
    busyEffectsAndLimiter (processor);

    for (const char* id : { "loopBeats", "loopSparkle", "loopSnap", "loopDarken" })
        setParameter (processor, id, 0.7f);
    setParameter (processor, "loopStretch", 0.3f);
}
} // namespace bench
