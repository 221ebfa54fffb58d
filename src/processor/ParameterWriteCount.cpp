/*
 * Registers the counter with the state for each ranged parameter when it is made, and removes it
 * by the same walk when it is destroyed, so that the state keeps no pointer to a dead listener.
 */
#include "processor/ParameterWriteCount.h"

namespace
{
template <typename Function>
void forEachParameterId (juce::AudioProcessorValueTreeState& state, Function&& function)
{
    for (auto* parameter : state.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            function (ranged->getParameterID());
}
} // namespace

ParameterWriteCount::ParameterWriteCount (juce::AudioProcessorValueTreeState& s) : state (s)
{
    forEachParameterId (state, [this] (const juce::String& id) { state.addParameterListener (id, this); });
}

ParameterWriteCount::~ParameterWriteCount()
{
    forEachParameterId (state, [this] (const juce::String& id) { state.removeParameterListener (id, this); });
}
