#include "processor/HostSwitches.h"

HostSwitches::HostSwitches (juce::AudioProcessorValueTreeState& parameters)
{
    for (int layer = 0; layer < params::numLayers; ++layer)
        freeze[(size_t) layer] = parameters.getParameter (params::layerFreezeIds[layer]);

    orbit = parameters.getParameter ("orbit");
    orbitPause = parameters.getParameter ("orbitPause");
}

void HostSwitches::set (juce::RangedAudioParameter* parameter, bool on) noexcept
{
    // Through the host-notifying setter, so that the host records it (automation in write mode), the editor
    // shows it and the next read of the raw value sees it, as if the musician had pressed the switch.
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

void HostSwitches::apply (const OrbitSwitches& switches) noexcept
{
    for (const auto& change : switches)
    {
        if (change.target >= 0 && change.target < params::numLayers)
            set (freeze[(size_t) change.target], change.on);
        else if (change.target == OrbitSwitches::orbit)
            set (orbit, change.on);
        else if (change.target == OrbitSwitches::orbitPause)
            set (orbitPause, change.on);
    }
}
