// Restoring a state as a host sees it: every parameter the plug-in held when the state was saved comes back,
// the FREEZE switches that the plug-in moved itself included, and the host is told.
//
// What is the host's to do: a VST3 host must take the values the plug-in reports moving in a block's output
// parameter changes into its own view of them. The framework's VST3 hosting (pluginval's) hands them only to
// the edit controller, so its cached value of a FREEZE that ORBIT switched stays the one it last set itself;
// a state saved then holds the FREEZE as the plug-in had it, and a restore brings that back, which such a
// host reports as a value it did not save. An LV2 host learns parameter values only from the plug-in's reports
// after a block: the framework's LV2 hosting reads none back when it restores a state, so until it runs a
// block it shows the values it set before the restore.

#include <gtest/gtest.h>

#include "PluginHost.h"
#include "Vst3DirectHost.h"

#include <array>
#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480; // 10 ms

Steinberg::Vst::ParamID idOf (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (host::parameterNamed (plugin, name));
    EXPECT_NE (p, nullptr) << name;
    return p != nullptr ? (Steinberg::Vst::ParamID) p->getParameterID().getLargeIntValue() : 0u;
}
} // namespace

TEST (Vst3HostState, FreezeSwitchesThePluginMadeItselfAreReportedSavedAndRestored)
{
    juce::String error;
    auto plugin = host::loadVst3 (rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;

    std::array<Steinberg::Vst::ParamID, 4> freezes {};
    for (int layer = 0; layer < 4; ++layer)
        freezes[(size_t) layer] = idOf (*plugin, "Freeze " + juce::String (layer + 1));
    const auto orbit = idOf (*plugin, "Orbit"), mode = idOf (*plugin, "Orbit Mode"), orbitRate = idOf (*plugin, "Orbit Rate");
    const auto reverb = idOf (*plugin, "Reverb On");

    {
        host::Vst3DirectHost daw (*plugin, blockSize);
        ASSERT_NE (daw.processor, nullptr);
        ASSERT_TRUE (daw.configure (Steinberg::Vst::SpeakerArr::kStereo, Steinberg::Vst::SpeakerArr::kStereo, rate));

        host::Vst3Bus input (2, blockSize), output (2, blockSize);
        host::Vst3ParameterChanges in, out;
        std::array<double, 4> reported { 0.0, 0.0, 0.0, 0.0 };
        int switches = 0;

        // ORBIT in ROUND at 1/4 (a step every half second at the tempo it keeps without a host's), on a tone:
        // it switches the layers' FREEZE on and off itself, and reports each switch in the block that made it.
        // The state is saved between two steps, with the layer switched on last frozen.
        for (int block = 0; block < 225; ++block)
        {
            in.clear();
            out.clear();
            if (block == 0)
            {
                in.set (reverb, 0.0);
                in.set (mode, 0.0);
                in.set (orbitRate, 1.0);
                in.set (orbit, 1.0);
            }

            for (int i = 0; i < blockSize; ++i)
            {
                const double t = (block * blockSize + i) / rate;
                input.channels[0][(size_t) i] = input.channels[1][(size_t) i] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t);
            }

            daw.process (input, output, &in, &out);

            for (size_t layer = 0; layer < freezes.size(); ++layer)
                if (const auto* queue = out.find (freezes[layer]))
                {
                    reported[layer] = queue->lastValue();
                    ++switches;
                }
        }

        ASSERT_GE (switches, 3) << "ORBIT switched no FREEZE";
        ASSERT_NE (std::find (reported.begin(), reported.end(), 1.0), reported.end());

        juce::MemoryBlock state;
        plugin->getStateInformation (state);

        auto restored = host::loadVst3 (rate, blockSize, error);
        ASSERT_NE (restored, nullptr) << error;
        restored->setStateInformation (state.getData(), (int) state.getSize());

        for (size_t layer = 0; layer < freezes.size(); ++layer)
            EXPECT_EQ (host::parameterNamed (*restored, "Freeze " + juce::String ((int) layer + 1))->getValue(), (float) reported[layer])
                << "Freeze " << layer + 1 << ": the host sees what the plug-in last reported";

        // The layers came back with their frozen audio: with no input, the tone goes on.
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double energy = 0.0;
        for (int block = 0; block < 50; ++block)
        {
            buffer.clear();
            host::render (*restored, buffer, midi);
            if (block >= 25)
                for (int i = 0; i < blockSize; ++i)
                    energy += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
        }
        EXPECT_GT (std::sqrt (energy / (25.0 * blockSize)), 0.01);
        restored->releaseResources();
    }
}

TEST (Lv2HostState, EveryValueARestoreChangesReachesTheHostAfterItsNextBlock)
{
    juce::String error;
    auto plugin = host::loadLv2 (rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto block = [&] {
        buffer.clear();
        host::render (*plugin, buffer, midi);
    };

    block();
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    // Every parameter (but the FREEZE switches, which a restore sets from the frozen layers it brings back)
    // moved after the save, to the other end of its range, and taken by the plug-in in a block.
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> saved;
    for (auto* p : plugin->getParameters())
    {
        if (p->getName (64).startsWith ("Freeze ") || p == plugin->getBypassParameter())
            continue;
        saved.emplace_back (p, p->getValue());
        p->setValue (p->getValue() < 0.5f ? 1.0f : 0.0f);
    }
    block();

    plugin->setStateInformation (state.getData(), (int) state.getSize());
    block();

    int wrong = 0;
    for (const auto& [p, value] : saved)
        if (std::abs (p->getValue() - value) > 1.0e-6f && ++wrong <= 5)
            ADD_FAILURE() << p->getName (64) << ": " << p->getValue() << " after the restore, saved " << value;

    EXPECT_EQ (wrong, 0) << "of " << saved.size();
    plugin->releaseResources();
}
