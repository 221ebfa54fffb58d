#pragma once

// A DAW's own VST3 host, which calls the plug-in's interfaces itself instead of going through the
// framework's hosting: it configures the processor in the order it chooses, hands each block its buses and
// the host's parameter changes, and reads back the changes the plug-in reports.

#include "PluginHost.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <deque>
#include <vector>

namespace host
{
/** One bus of a host's process data, with channels of its own. */
struct Vst3Bus
{
    Vst3Bus (int numChannels, int numSamples)
        : channels ((size_t) numChannels, std::vector<float> ((size_t) numSamples)), pointers ((size_t) numChannels)
    {
        for (size_t c = 0; c < channels.size(); ++c)
            pointers[c] = channels[c].data();

        buffers.numChannels = numChannels;
        buffers.channelBuffers32 = pointers.data();
    }

    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;
    Steinberg::Vst::AudioBusBuffers buffers {};
};

/** The changes of one parameter in one block: the host's automation points, or what the plug-in reports. */
class Vst3ValueQueue : public Steinberg::Vst::IParamValueQueue
{
public:
    explicit Vst3ValueQueue (Steinberg::Vst::ParamID idIn) : id (idIn) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }

    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Steinberg::Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return Steinberg::kInvalidArgument;

        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 offset, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override
    {
        index = getPointCount();
        points.emplace_back (offset, value);
        return Steinberg::kResultTrue;
    }

    /** The last point's value (the one a block ends with). */
    double lastValue() const { return points.empty() ? -1.0 : points.back().second; }

private:
    Steinberg::Vst::ParamID id;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;
};

/** The parameter changes of one block, in either direction. */
class Vst3ParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[(size_t) index] : nullptr;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i].getParameterId() == id)
            {
                index = (Steinberg::int32) i;
                return &queues[i];
            }
        }

        index = getParameterCount();
        return &queues.emplace_back (id);
    }

    /** Adds a host's change at the start of the block. */
    void set (Steinberg::Vst::ParamID id, double value)
    {
        Steinberg::int32 index = 0;
        addParameterData (id, index)->addPoint (0, value, index);
    }

    /** The changes of a parameter; null when there are none. */
    Vst3ValueQueue* find (Steinberg::Vst::ParamID id)
    {
        for (auto& queue : queues)
            if (queue.getParameterId() == id)
                return &queue;

        return nullptr;
    }

    void clear() { queues.clear(); }

private:
    std::deque<Vst3ValueQueue> queues; // a deque keeps the queues where they are as it grows
};

/** Calls the plug-in's component and processor directly: buses activated, an arrangement set, the processor
    set up and activated (without setProcessing, as Ardour does). */
struct Vst3DirectHost
{
    Vst3DirectHost (juce::AudioPluginInstance& pluginIn, int blockSizeIn) : plugin (pluginIn), blockSize (blockSizeIn)
    {
        // This host configures the plug-in itself: whatever the framework's hosting set up is undone first.
        plugin.releaseResources();
        component = vst3Component (plugin);

        if (component != nullptr)
            component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor));
    }

    ~Vst3DirectHost()
    {
        if (processor != nullptr)
        {
            component->setActive (false);
            processor->release();
        }
    }

    bool configure (Steinberg::Vst::SpeakerArrangement input, Steinberg::Vst::SpeakerArrangement output, double rate)
    {
        namespace Vst = Steinberg::Vst;
        component->activateBus (Vst::kEvent, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

        if (processor->setBusArrangements (&input, 1, &output, 1) != Steinberg::kResultTrue)
            return false;

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, rate };
        return processor->setupProcessing (setup) == Steinberg::kResultOk && component->setActive (true) == Steinberg::kResultOk;
    }

    void process (Vst3Bus& input, Vst3Bus& output, Vst3ParameterChanges* changesIn = nullptr, Vst3ParameterChanges* changesOut = nullptr)
    {
        Steinberg::Vst::ProcessData data;
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &input.buffers;
        data.outputs = &output.buffers;
        data.inputParameterChanges = changesIn;
        data.outputParameterChanges = changesOut;
        processor->process (data);
    }

    juce::AudioPluginInstance& plugin;
    int blockSize;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
};
} // namespace host
