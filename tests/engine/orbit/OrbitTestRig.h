#pragma once

#include "engine/orbit/OrbitState.h"
#include "processor/MorvaneFXProcessor.h"
#include "support/ProcessorInternals.h"

#include <string>
#include <vector>

namespace orbittest
{
/** A parameter change that the sequencer made, as the host is told of it. */
struct HostChange
{
    int block;
    int parameterIndex;
    float value;
};

/** The sequencer wired to a real processor's parameters, driven block by block as the audio callback will,
    while a host listener records every parameter change it makes. */
class OrbitRig : private juce::AudioProcessorListener
{
public:
    explicit OrbitRig (double sampleRateToUse = 48000.0) : sampleRate (sampleRateToUse)
    {
        OrbitParameters p;

        for (int layer = 0; layer < OrbitState::numLayers; ++layer)
        {
            p.freeze[(size_t) layer] = &internals (processor).rawValues[(size_t) rawparams::layerIndex (rawparams::freeze, layer)];
            p.mute[(size_t) layer] = &internals (processor).rawValues[(size_t) rawparams::layerIndex (rawparams::mute, layer)];
            p.solo[(size_t) layer] = &internals (processor).rawValues[(size_t) rawparams::layerIndex (rawparams::solo, layer)];
        }

        p.orbit = &internals (processor).rawValues[rawparams::orbit];
        p.orbitMode = &internals (processor).rawValues[rawparams::orbitMode];
        p.orbitPause = &internals (processor).rawValues[rawparams::orbitPause];

        orbit.connect (p);
        orbit.setSampleRate (sampleRate);

        changes.reserve (8192);
        processor.addListener (this);
    }

    ~OrbitRig() override { processor.removeListener (this); }

    /** Sets a parameter in its own units, as a user or the host's automation would between blocks. */
    void set (const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float value (const char* id) const { return processor.parameters.getRawParameterValue (id)->load(); }

    /** One block of the callback's ORBIT stages, the processor setting the switches each asks for; the rate is
        read as the modulation engine will hand it. */
    void runBlock (int numSamples)
    {
        recording = true;
        internals (processor).applyOrbitSwitches (orbit.runPendingNoteAction (numSamples));
        internals (processor).applyOrbitSwitches (orbit.advanceBlock (numSamples, processor.raw (rawparams::orbitRate), transport));
        lastPressed = orbit.detectFreezePresses();
        recording = false;
        ++block;
    }

    void runBlocks (int count, int numSamples)
    {
        for (int i = 0; i < count; ++i)
            runBlock (numSamples);
    }

    /** The four FREEZE switches as the host sees them, layer 1 first, e.g. "1101". */
    std::string frozen() const
    {
        std::string s;
        for (auto* p : internals (processor).freezeParams)
            s += p->getValue() > 0.5f ? '1' : '0';
        return s;
    }

    int numFrozen() const
    {
        int n = 0;
        for (auto c : frozen())
            n += c == '1';
        return n;
    }

    /** FREEZE switches of one block, in order: "-1+4" is FREEZE 1 off, then FREEZE 4 on. */
    std::string freezeSwitchesIn (int blockIndex) const
    {
        std::string s;
        for (const auto& c : changes)
            if (c.block == blockIndex && layerOf (c.parameterIndex) >= 0)
                s += (c.value > 0.5f ? "+" : "-") + std::to_string (layerOf (c.parameterIndex) + 1);
        return s;
    }

    /** The blocks in which FREEZE switched, with what switched, in block order. */
    std::vector<std::pair<int, std::string>> freezeSwitchLog() const
    {
        std::vector<std::pair<int, std::string>> log;
        for (const auto& c : changes)
            if (layerOf (c.parameterIndex) >= 0 && (log.empty() || log.back().first != c.block))
                log.push_back ({ c.block, freezeSwitchesIn (c.block) });
        return log;
    }

    /** The switch texts of freezeSwitchLog alone. */
    std::vector<std::string> freezeSteps() const
    {
        std::vector<std::string> steps;
        for (const auto& entry : freezeSwitchLog())
            steps.push_back (entry.second);
        return steps;
    }

    /** The sequencer's changes of one parameter. */
    std::vector<HostChange> changesOf (juce::AudioProcessorParameter* parameter) const
    {
        std::vector<HostChange> found;
        for (const auto& c : changes)
            if (c.parameterIndex == parameter->getParameterIndex())
                found.push_back (c);
        return found;
    }

    MorvaneFXProcessor processor;
    OrbitState orbit;
    OrbitState::Transport transport;
    double sampleRate;
    int block = 0;
    bool lastPressed = false;
    std::vector<HostChange> changes;

private:
    int layerOf (int parameterIndex) const
    {
        for (int layer = 0; layer < OrbitState::numLayers; ++layer)
            if (internals (processor).freezeParams[(size_t) layer]->getParameterIndex() == parameterIndex)
                return layer;
        return -1;
    }

    // Recording stays within the reserved storage, so that it allocates nothing on the audio path.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        if (recording && changes.size() < changes.capacity())
            changes.push_back ({ block, index, newValue });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    bool recording = false;
};
} // namespace orbittest
