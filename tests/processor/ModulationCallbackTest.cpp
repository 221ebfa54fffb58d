/*
 * Runs a whole processor through ProcessorHarness and checks how assigned modulation reaches its
 * sound and its internal values. The tests set parameters, put a source on a target, render, and
 * then look at the result: the first two judge the output samples, the next two read the morph
 * snapshot, shimmer and layer state after processBlock, and the last compares two renders sample
 * by sample. Changes are made between blocks on the test's own thread, so their effect is due in
 * the block that follows.
 */
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorInternals.h"
#include "support/TemporaryHome.h"

#include <algorithm>
#include <functional>
#include <memory>

using testsupport::ProcessorHarness;

namespace
{
/** Sample indices where a signal peaks (local maxima above a level), to read an amplitude modulation's rate. */
std::vector<int> peaksOf (const std::vector<float>& x, int begin, int end, float above)
{
    // The range is narrowed by one sample at each end because each test reads both neighbours.
    // With >= on the left and > on the right, a flat top counts once, at its last sample. A peak
    // within 1000 samples of the last one kept is dropped, so ripple on one crest adds no extra
    // entries: after 12000, a maximum at 12600 is ignored and one at 24000 is kept.
    std::vector<int> peaks;
    for (int i = begin + 1; i < end - 1; ++i)
        if (x[(size_t) i] > above && x[(size_t) i] >= x[(size_t) (i - 1)] && x[(size_t) i] > x[(size_t) (i + 1)])
            if (peaks.empty() || i - peaks.back() > 1000)
                peaks.push_back (i);
    return peaks;
}

// Finds the target by its parameter id at each call, so tests need not keep indices. Passing
// fxmod::sourceNone takes the modulation off again.
void assign (ProcessorHarness& host, const char* targetId, int source)
{
    host->modulation.assignSource (host->modulation.findTarget (targetId), source, false);
}
} // namespace

// The input is a constant 0.25, so peaks in the output come from DRY's moving gain alone; the
// limiter and reverb are off so that they cannot reshape it. At 4 Hz one cycle lasts 48000 / 4 =
// 12000 samples. The first 12000 samples are left out, and the remaining 84000 hold about seven
// cycles, comfortably more than the five peaks required.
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

    // Must be an ASSERT: the lines below read front() and back() and divide by size() - 1, which
    // need at least two peaks.
    ASSERT_GE (peaks.size(), 5u);
    // The mean gap between peaks: the span from first to last over the number of gaps. Six peaks
    // from 15000 to 75000 would give 60000 / 5 = 12000.
    const double period = (double) (peaks.back() - peaks.front()) / (double) (peaks.size() - 1);
    EXPECT_NEAR (period, 48000.0 / 4.0, 150.0);
}

// A constant input makes each step in the output a step of the gain. The first render lets the LFO
// run for one full 2 Hz cycle (24000 samples), then the source is removed and the next 100 ms are
// examined.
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

    // At 48 kHz 10 ms is 480 samples, so a change of 0.1 spread over the glide moves about 0.0002
    // per sample, far below the limit, while the same change made at once would exceed it tenfold.
    EXPECT_LT (largestStep, 0.01f);                                          // a 10 ms glide, no jump
    // Sample 4700 lies about 98 ms in, long after the glide. At -6 dB the gain is about 0.501, so
    // the expected level is about 0.125.
    EXPECT_NEAR (out[0][4700], 0.25f * std::pow (10.0f, -6.0f / 20.0f), 1.0e-4f); // back on the ramp's value
}

TEST (ModulationCallback, SnapshotReadsModulatedValuesAndTheCallbackStaysAllocationFree)
{
    ProcessorHarness host (48000.0, 512);
    host.set ("tail", 0.0f);
    host.set ("modEnd_tail", 0.0f);  // the window of TAIL runs down to silence
    host.set ("lfo2Rate", 1.0f);
    // One source drives targets of several kinds, so the allocation count below covers the
    // snapshot, layer and shimmer paths together.
    for (const char* id : { "tail", "level1", "pan2", "volume", "shimmerOut", "delayTime" })
        assign (host, id, fxmod::sourceLfo2);

    host.renderFunction (24000, [] (int) { return 0.1f; });
    EXPECT_LT (internals (*host).morphSnapshots.current[morphfield::tail], 0.0f) << "the snapshot follows the LFO, not the raw 0 dB";
    EXPECT_TRUE (internals (*host).shimmerOutModulated);
    EXPECT_NE (internals (*host).freezeEngine.layers[0].levelModBase, nullptr);

    // Both buffers are built before counting starts, and the expectation stands after the loop, so
    // neither adds to the count.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    long allocations = 0;

    for (int block = 0; block < 100; ++block)
    {
        buffer.clear();
        // Declared after clear() and read before the scope closes, so it spans little more than
        // processBlock. A new counter per block keeps the sum free of the loop's own work.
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
    // Blends in the normalised 0 to 1 range, not in decibels, and converts back afterwards. A knob
    // at 0.8 gives 0.8 + (0 - 0.8) * 0.25 = 0.6; the 0.0f is the modEnd_tail set above.
    const auto modulatedTail = [tail] (float knobDb)
    {
        const float knob = tail->convertTo0to1 (knobDb);
        return tail->convertFrom0to1 (knob + (0.0f - knob) * 0.25f);
    };

    auto& tailTarget = engine.targets[(size_t) engine.findTarget ("tail")];
    auto& levelTarget = engine.targets[(size_t) engine.findTarget ("level1")];
    auto& outTarget = engine.targets[(size_t) engine.findTarget ("shimmerOut")];

    // One change and what must hold a single block later: TAIL's value in the snapshot, and
    // whether LEVEL 1 and shimmer OUT are both modulated. The two are always switched together, so
    // one flag serves for both.
    struct Step
    {
        const char* what;
        std::function<void()> change;
        float tailDb;
        bool mixModulated;
    };

    // The steps build on each other and must stay in this order. ENV1, assigned in the second,
    // still acts on TAIL in the preset change, which is why -20 dB is expected there in its
    // modulated form.
    const Step steps[] = {
        { "automation, unmodulated", [&] { host.set ("tail", -12.0f); }, -12.0f, false },
        { "assigned through the menu", [&] { engine.assignSource (engine.findTarget ("tail"), fxmod::sourceEnv1, false); },
          modulatedTail (-12.0f), false },
        { "automation, modulated", [&] { host.set ("tail", -3.0f); }, modulatedTail (-3.0f), false },
        { "assigned in the matrix", [&]
          {
              // Writes the sources directly instead of calling assignSource, so the change counter
              // has to be raised by hand, after both are in place.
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
              // TAIL is not named here, and the expected value is its plain -20 dB: loading
              // replaces the whole set of assignments, so a target left out loses its source.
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
        // processBlock works in place, so the input is written afresh each time; otherwise one
        // block's output would become the next one's input.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.1f, 32);
        host->processBlock (buffer, midi);
    };

    // 640 samples, about 13 ms, pass before the first step.
    for (int b = 0; b < 20; ++b)
        block();

    for (const auto& step : steps)
    {
        step.change();
        // Exactly one block runs between change and checks. A second would let a change that
        // arrives a block late pass unnoticed.
        block();

        EXPECT_NEAR (internals (*host).morphSnapshots.current[morphfield::tail], step.tailDb, 1.0e-4f) << step.what;
        EXPECT_EQ (internals (*host).shimmerOutModulated, step.mixModulated) << step.what;
        EXPECT_EQ (internals (*host).freezeEngine.layers[0].levelModBase != nullptr, step.mixModulated) << step.what;
        // displayValue is negative while the target has no source and lies at zero or above while
        // it has one.
        EXPECT_EQ (tailTarget.displayValue.load() >= 0.0f, engine.isModulated (engine.findTarget ("tail"))) << step.what;
    }

    // A learned controller moves TAIL inside the block that carries it.
    host->midiLearn.loadFromXml (juce::parseXML (R"(<MidiLearn><CC param="tail" cc="21"/></MidiLearn>)").get());
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 100), 0);
    block();
    midi.clear();
    const float learned = host->parameters.getRawParameterValue ("tail")->load();
    // TAIL stood at -20 dB, so adding 20 gives the distance moved. This shows that the controller
    // did act; without it the next check could pass on an unchanged value.
    EXPECT_GT (std::abs (learned + 20.0f), 0.5f);
    EXPECT_NEAR (internals (*host).morphSnapshots.current[morphfield::tail], learned, 1.0e-4f);
}

TEST (ModulationCallback, SourcesLeftAtRestSoundAsIfTheyHadRenderedAllAlong)
{
    // The plug-in leaves what nothing reads at rest; a source it wakes must sound as one that rendered in
    // every block. Two instances under the same events, one rendering every source, must give the same
    // bits while a FREEZE press or a host start falls during the rest and an assignment then arrives by
    // hand, by a state restore, by a preset file or by an A/B switch.
    TemporaryHome home; // for the preset file
    constexpr double rate = 48000.0;
    // In samples the marks are 94 * 512 = 48128, 188 * 512 = 96256 and 282 * 512 = 144384, each
    // just past its full second.
    constexpr int block = 512, eventBlock = 94, arrivalBlock = 188, blocks = 282; // 1 s, 2 s, 3 s
    enum Event { freezePress, hostStart };
    enum Arrival { byHand, byState, byPresetFile, byAB };
    using Values = std::vector<std::pair<juce::String, float>>;
    const auto lfo1 = [] (const char* suffix) { return fxmod::lfoParamId (0, suffix); };
    const auto env1 = [] (const char* suffix) { return fxmod::envParamId (0, suffix); };

    struct Case
    {
        const char* name;
        Values values;
        Event event;
        int source;
        Arrival arrival;
        bool windowOpenAroundTheEvent = false; // a view of the sources, as the open editor holds, for a second
    };
    const Case cases[] = {
        { "ENV1 ONE SHOT, FREEZE press, by hand", { { env1 ("Trig"), 2.0f }, { env1 ("Rate"), 0.3f } }, freezePress,
          fxmod::sourceEnv1, byHand },
        { "LFO1 ONE SHOT, FREEZE press, by a state restore", { { lfo1 ("Trig"), 2.0f }, { lfo1 ("Rate"), 0.3f } },
          freezePress, fxmod::sourceLfo1, byState },
        { "ENV1 RETRIG, FREEZE press, by a state restore", { { env1 ("Trig"), 1.0f }, { env1 ("Rate"), 0.7f } },
          freezePress, fxmod::sourceEnv1, byState },
        { "LFO1 FREE, host start, by a preset file", { { lfo1 ("Rate"), 0.7f } }, hostStart, fxmod::sourceLfo1,
          byPresetFile },
        { "ENV1 ONE SHOT, FREEZE press, by a preset file", { { env1 ("Trig"), 2.0f }, { env1 ("Rate"), 0.3f } },
          freezePress, fxmod::sourceEnv1, byPresetFile },
        { "ENV1 synced, host start, by an A/B switch", { { env1 ("Sync"), 1.0f } }, hostStart, fxmod::sourceEnv1, byAB },
        { "LFO1 S&H, host start, by an A/B switch", { { lfo1 ("Shape"), (float) fxmod::shapeSampleAndHold } },
          hostStart, fxmod::sourceLfo1, byAB },
        { "INPUT VOL, FREEZE press, by a state restore", {}, freezePress, fxmod::sourceInputVolume, byState },
        { "ENV1 RETRIG, FREEZE press with the window open, by hand", { { env1 ("Trig"), 1.0f }, { env1 ("Rate"), 0.7f } },
          freezePress, fxmod::sourceEnv1, byHand, true },
    };

    // The level steps through 0.05, 0.15 and 0.25, changing every 20000 samples, which gives the
    // input volume source something to follow. At i = 45000 the division gives 2, hence 0.25. The
    // index counts from the start of the run, so the sine continues unbroken across blocks.
    const auto tone = [] (int i)
    {
        const float level = 0.05f + 0.1f * (float) ((i / 20000) % 3);
        return level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate);
    };

    for (const auto& c : cases)
    {
        const auto setUp = [&] (ProcessorHarness& host)
        {
            internals (*host).freezeEngine.useWorkers = false;
            host.set ("reverbOn", 0.0f); // what is heard is DRY's window
            host.set ("dry", -30.0f);
            host.set ("modEnd_dry", 0.9f);
            for (const auto& [id, value] : c.values)
                host.set (id.toRawUTF8(), value);
        };

        // What the assignment arrives in: a state, a preset file, the other A/B side.
        ProcessorHarness author (rate, block);
        // The author gets the same settings as the hosts plus the source on DRY, so the state and
        // the preset file it writes carry the assignment under test.
        setUp (author);
        assign (author, "dry", c.source);
        juce::MemoryBlock state;
        author->getStateInformation (state);
        author->presetManager->setCurrentCategory (0);
        ASSERT_TRUE (author->presetManager->savePreset ("Wake"));

        std::vector<float> out[2];

        for (int k = 0; k < 2; ++k)
        {
            ProcessorHarness host (rate, block);
            // The first pass lets unread sources rest and the second renders them all; out[0] and
            // out[1] follow the same order.
            host->modulation.skipUnreadSources = k == 0;
            setUp (host);
            host->prepareToPlay (rate, block);

            if (c.arrival == byAB)
            {
                // The source is copied to the other side and then removed from this one, so DRY
                // starts unmodulated and switchAB() later brings the assignment in.
                assign (host, "dry", c.source);
                host->presetManager->getSnapshots().copyToOtherSide();
                assign (host, "dry", fxmod::sourceNone);
            }

            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            std::unique_ptr<fxmod::ModulationEngine::SourceView> window;

            for (int b = 0; b < blocks; ++b)
            {
                // The view lives from block 47 to block 141, about half a second either side of
                // the event, and is gone well before the assignment arrives at block 188.
                if (c.windowOpenAroundTheEvent && b == eventBlock - 47)
                    window = std::make_unique<fxmod::ModulationEngine::SourceView> (host->modulation);
                if (b == eventBlock + 47)
                    window.reset();

                if (b == eventBlock && c.event == freezePress)
                    host.set (params::layerFreezeIds[0], 1.0f);

                host.playHead.playing = c.event == hostStart && b >= eventBlock;
                // Two quarter notes a second, or 120 BPM. The position also advances while the
                // host is stopped; only the playing flag marks the start.
                host.playHead.ppq = b * block * 2.0 / rate;

                if (b == arrivalBlock)
                {
                    switch (c.arrival)
                    {
                        case byHand: assign (host, "dry", c.source); break;
                        case byState: host->setStateInformation (state.getData(), (int) state.getSize()); break;
                        case byPresetFile: ASSERT_TRUE (host->presetManager->loadPreset ("Wake")); break;
                        case byAB: host->presetManager->getSnapshots().switchAB(); break;
                    }
                }

                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (channel, i, tone (b * block + i));

                host->processBlock (buffer, midi);
                out[k].insert (out[k].end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
            }

            // Without this, an assignment that failed to arrive in either pass would leave two
            // equal renders and the comparison would prove nothing.
            EXPECT_TRUE (host->modulation.isModulated (host->modulation.findTarget ("dry"))) << c.name << ": arrived";
        }

        // Compares exactly, with no tolerance. Both vectors hold 144384 samples, so the second
        // range needs no end of its own.
        const auto firstDifference = std::mismatch (out[0].begin(), out[0].end(), out[1].begin());
        EXPECT_TRUE (firstDifference.first == out[0].end())
            << c.name << ": first differs at " << (firstDifference.first - out[0].begin()) / rate << " s";
    }
}
