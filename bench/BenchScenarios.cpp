#include "BenchScenarios.h"

namespace bench
{
void setParameter (MorvaneFXProcessor& processor, const char* id, float value)
{
    if (auto* p = processor.parameters.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

std::vector<Scenario> scenarios()
{
    std::vector<Scenario> all;

    all.push_back ({ "dry path with limiter", [] (MorvaneFXProcessor& p)
                     {
                         setParameter (p, "reverbOn", 0.0f);
                         setParameter (p, "limiterOn", 1.0f);
                     } });

    return all;
}
} // namespace bench
