#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorInternals.h"

#include <functional>

using testsupport::ProcessorHarness;

namespace
{
/** Sample indices where a signal peaks (local maxima above a level), to read an amplitude modulation's rate. */
std::vector<int> peaksOf (const std::vector<float>& x, int begin, int end, float above)
{
    std::vector<int> peaks;
    for (int i = begin + 1; i < end - 1; ++i)
        if (x[(size_t) i] > above && x[(size_t) i] >= x[(size_t) (i - 1)] && x[(size_t) i] > x[(size_t) (i + 1)])
            if (peaks.empty() || i - peaks.back() > 1000)
                peaks.push_back (i);
    return peaks;
}

void assign (ProcessorHarness& host, const char* targetId, int source)
{
    host->modulation.assignSource (host->modulation.findTarget (targetId), source, false);
}
} // namespace

TEST (ModulationCallback, AnLfoOnDryIsHeardAsAmplitudeModulationAtItsRate)
{
    ProcessorHarness host (48000.0, 256);
    host.set ("limiterOn", 0.0f);
    host.set ("reverbOn", 0.0f);
    host.set ("dry", -60.0f);       // the window runs from silence ...
    host.set ("modEnd_dry", 0.8f);  // ... up towards the top of DRY's travel
    host.set ("lfo1Rate", 4.0f);
    assign (host, "dry", fxmod::sourceLfo1);

    const auto out = host.renderFunction (48000 * 2, [] (int) { return 0.25f; });
    const auto peaks = peaksOf (out[0], 12000, 96000, 0.05f);

    ASSERT_GE (peaks.size(), 5u);
    const double period = (double) (peaks.back() - peaks.front()) / (double) (peaks.size() - 1);
    EXPECT_NEAR (period, 48000.0 / 4.0, 150.0);
}

TEST (ModulationCallback, RemovingTheDryModulationGlidesBackWithoutAClick)
{
    ProcessorHarness host (48000.0, 256);
    host.set ("limiterOn", 0.0f);
    host.set ("reverbOn", 0.0f);
    host.set ("dry", -6.0f);
    host.set ("lfo1Rate", 2.0f);
    assign (host, "dry", fxmod::sourceLfo1);
    host.renderFunction (24000, [] (int) { return 0.25f; });

    assign (host, "dry", fxmod::sourceNone);
    const auto out = host.renderFunction (4800, [] (int) { return 0.25f; });

    float largestStep = 0.0f;
    for (int i = 1; i < 4800; ++i)
        largestStep = std::max (largestStep, std::abs (out[0][(size_t) i] - out[0][(size_t) (i - 1)]));

    EXPECT_LT (largestStep, 0.01f);                                          // a 10 ms glide, no jump
    EXPECT_NEAR (out[0][4700], 0.25f * std::pow (10.0f, -6.0f / 20.0f), 1.0e-4f); // back on the ramp's value
}

TEST (ModulationCallback, SnapshotReadsModulatedValuesAndTheCallbackStaysAllocationFree)
{
    ProcessorHarness host (48000.0, 512);
    host.set ("tail", 0.0f);
    host.set ("modEnd_tail", 0.0f);  // the window of TAIL runs down to silence
    host.set ("lfo2Rate", 1.0f);
    for (const char* id : { "tail", "level1", "pan2", "volume", "shimmerOut", "delayTime" })
        assign (host, id, fxmod::sourceLfo2);

    host.renderFunction (24000, [] (int) { return 0.1f; });
    EXPECT_LT (internals (*host).morphSnapshots.current[morphfield::tail], 0.0f) << "the snapshot follows the LFO, not the raw 0 dB";
    EXPECT_TRUE (internals (*host).shimmerOutModulated);
    EXPECT_NE (internals (*host).freezeEngine.layers[0].levelModBase, nullptr);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    long allocations = 0;

    for (int block = 0; block < 100; ++block)
    {
        buffer.clear();
        testsupport::ScopedAllocationCount count;
        host->processBlock (buffer, midi);
        allocations += count.allocations();
    }

    EXPECT_EQ (allocations, 0);
}

TEST (ModulationCallback, ChangesBetweenTwoSmallBlocksAreHeardInTheNextOne)
{
    // 32-sample blocks. TAIL goes through the snapshot; LEVEL 1 and shimmer OUT through the per-sample arrays.
    // ENV1 holds 0.25, so TAIL's modulated value is exact: a quarter of the way from the knob to modEnd.
    ProcessorHarness host (48000.0, 32);
    auto& engine = host->modulation;
    std::vector<fxmod::EnvelopeNode> flat { { 0.0f, 0.25f, 0.5f, 0.25f }, { 1.0f, 0.25f, 1.0f, 0.25f } };
    engine.envelopes[0].setNodes (flat);
    host.set ("modEnd_tail", 0.0f);

    auto* tail = host->parameters.getParameter ("tail");
    const auto modulatedTail = [tail] (float knobDb)
    {
        const float knob = tail->convertTo0to1 (knobDb);
        return tail->convertFrom0to1 (knob + (0.0f - knob) * 0.25f);
    };

    auto& tailTarget = engine.targets[(size_t) engine.findTarget ("tail")];
    auto& levelTarget = engine.targets[(size_t) engine.findTarget ("level1")];
    auto& outTarget = engine.targets[(size_t) engine.findTarget ("shimmerOut")];

    struct Step
    {
        const char* what;
        std::function<void()> change;
        float tailDb;
        bool mixModulated;
    };

    const Step steps[] = {
        { "automation, unmodulated", [&] { host.set ("tail", -12.0f); }, -12.0f, false },
        { "assigned through the menu", [&] { engine.assignSource (engine.findTarget ("tail"), fxmod::sourceEnv1, false); },
          modulatedTail (-12.0f), false },
        { "automation, modulated", [&] { host.set ("tail", -3.0f); }, modulatedTail (-3.0f), false },
        { "assigned in the matrix", [&]
          {
              levelTarget.source.exchange (fxmod::sourceLfo1);
              outTarget.source.exchange (fxmod::sourceLfo2);
              engine.changeCounter.fetch_add (1);
          }, modulatedTail (-3.0f), true },
        { "a preset change", [&]
          {
              host->applyAsPresetChange (MorvaneFXProcessor::presetFromFile, [&]
              {
                  host.set ("tail", -20.0f);
                  engine.assignSource (engine.findTarget ("level1"), fxmod::sourceNone, false);
                  engine.assignSource (engine.findTarget ("shimmerOut"), fxmod::sourceNone, false);
              });
          }, modulatedTail (-20.0f), false },
        { "a state's modulation loaded", [&]
          {
              auto xml = juce::parseXML ("<Modulation><Target param=\"level1\" source=\"LFO1\" invert=\"0\"/>"
                                         "<Target param=\"shimmerOut\" source=\"LFO3\" invert=\"0\"/></Modulation>");
              engine.loadModulationXml (xml.get());
          }, -20.0f, true },
        { "removed in the matrix", [&]
          {
              levelTarget.source.exchange (fxmod::sourceNone);
              outTarget.source.exchange (fxmod::sourceNone);
              engine.changeCounter.fetch_add (1);
          }, -20.0f, false },
    };

    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    const auto block = [&]
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.1f, 32);
        host->processBlock (buffer, midi);
    };

    for (int b = 0; b < 20; ++b)
        block();

    for (const auto& step : steps)
    {
        step.change();
        block();

        EXPECT_NEAR (internals (*host).morphSnapshots.current[morphfield::tail], step.tailDb, 1.0e-4f) << step.what;
        EXPECT_EQ (internals (*host).shimmerOutModulated, step.mixModulated) << step.what;
        EXPECT_EQ (internals (*host).freezeEngine.layers[0].levelModBase != nullptr, step.mixModulated) << step.what;
        EXPECT_EQ (tailTarget.displayValue.load() >= 0.0f, engine.isModulated (engine.findTarget ("tail"))) << step.what;
    }

    // A learned controller moves TAIL inside the block that carries it.
    host->midiLearn.loadFromXml (juce::parseXML (R"(<MidiLearn><CC param="tail" cc="21"/></MidiLearn>)").get());
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 100), 0);
    block();
    midi.clear();
    const float learned = host->parameters.getRawParameterValue ("tail")->load();
    EXPECT_GT (std::abs (learned + 20.0f), 0.5f);
    EXPECT_NEAR (internals (*host).morphSnapshots.current[morphfield::tail], learned, 1.0e-4f);
}
