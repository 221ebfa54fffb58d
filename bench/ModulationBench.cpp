// The modulation engine driven directly, block by block, as the audio callback will drive it. Times are the
// thread's CPU time.

#include "BenchScenarios.h"

#include "params/ModulationEngine.h"
#include "support/ProcessorInternals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
struct EngineRun
{
    const char* name;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double seconds = 20.0;
    std::function<void (MorvaneFXProcessor&, fxmod::ModulationEngine&)> setUp;
    /** Also read every target's end-of-block value and ten targets per sample, as the processor does. */
    bool readTargets = false;
    /** Leave the sources that nothing reads at rest, as the plug-in does. */
    bool skipUnreadSources = false;
};

void runEngine (const EngineRun& run)
{
    MorvaneFXProcessor processor; // only for its parameter tree
    auto engine = std::make_unique<fxmod::ModulationEngine>();
    engine->skipUnreadSources = run.skipUnreadSources;
    engine->bindParameters (processor.parameters);
    for (const auto* id : params::modulationTargetIds)
        engine->registerTarget (id, processor.parameters);

    run.setUp (processor, *engine);
    engine->prepare (run.sampleRate, run.blockSize);

    // A fixed mix of a 220 Hz tone and a little noise.
    const int total = (int) (run.seconds * run.sampleRate);
    std::vector<float> left ((size_t) total), right ((size_t) total);
    juce::Random random (20261216);
    for (int i = 0; i < total; ++i)
    {
        const float tone = 0.25f * (float) std::sin (2.0 * 3.141592653589793 * 220.0 * i / run.sampleRate);
        left[(size_t) i] = tone + 0.05f * (random.nextFloat() * 2.0f - 1.0f);
        right[(size_t) i] = tone + 0.05f * (random.nextFloat() * 2.0f - 1.0f);
    }

    const char* perSampleIds[] = { "dry", "level1", "level2", "level3", "level4", "pan1", "pan2", "pan3", "pan4", "shimmerOut" };
    int perSample[10];
    for (int i = 0; i < 10; ++i)
        perSample[i] = engine->findTarget (perSampleIds[i]);

    std::vector<float> scratch ((size_t) run.blockSize);
    double busy = 0.0, worst = 0.0, sink = 0.0;
    const double beatsPerSample = 120.0 / 60.0 / run.sampleRate;

    for (int start = 0; start + run.blockSize <= total; start += run.blockSize)
    {
        const fxmod::ModulatorTransport transport { 120.0, start * beatsPerSample, true };
        const double began = bench::threadCpuSeconds();

        engine->renderBlock (run.blockSize, left.data() + start, right.data() + start, transport, false, 0);

        if (run.readTargets)
        {
            for (int t = 0; t < engine->getTargetCount(); ++t)
                sink += engine->getModulatedValue (t);

            for (int t : perSample)
                if (engine->isModulated (t))
                    for (int s = 0; s < run.blockSize; ++s)
                        scratch[(size_t) s] = engine->getModulatedValueAt (t, s);

            sink += scratch[0];
        }

        const double took = bench::threadCpuSeconds() - began;
        busy += took;
        worst = std::max (worst, took);
    }

    const double blockSeconds = run.blockSize / run.sampleRate;
    std::printf ("%-62s %9.1f x real time %8.3f CPU ms / audio s   worst block %5.2f%%%s\n", run.name,
                 run.seconds / busy, 1000.0 * busy / run.seconds, 100.0 * worst / blockSeconds, sink == 1.2345 ? " " : "");
}

void assignAllToLfos (MorvaneFXProcessor& processor, fxmod::ModulationEngine& engine)
{
    for (int i = 0; i < engine.getTargetCount(); ++i)
        engine.assignSource (i, fxmod::sourceLfo1 + i % fxmod::numLfos, i % 2 == 1);

    // Four different shapes, including the noise shapes.
    const int shapes[] = { fxmod::shapeSine, fxmod::shapeDrift, fxmod::shapeBounce, fxmod::shapeSampleAndHold };
    for (int lfo = 0; lfo < fxmod::numLfos; ++lfo)
    {
        bench::setParameter (processor, fxmod::lfoParamId (lfo, "Shape").toRawUTF8(), (float) shapes[lfo]);
        bench::setParameter (processor, fxmod::lfoParamId (lfo, "Rate").toRawUTF8(), 0.5f + 2.0f * (float) lfo);
    }
}

void assignLfo1AndEnv1 (MorvaneFXProcessor&, fxmod::ModulationEngine& engine)
{
    engine.assignSource (engine.findTarget ("dry"), fxmod::sourceLfo1, false);
    engine.assignSource (engine.findTarget ("level1"), fxmod::sourceEnv1, false);
}

//==============================================================================
// The whole processor at 32-sample blocks with everything on and the modulation busy, while the host, the
// editor and preset changes move things between blocks: knobs of modulated and unmodulated targets, the
// window ends, assignments added and removed, the macro, a whole modulation replaced, a MORPH preset change
// and an undo. Its hash pins how small blocks hear all of these; the per-block work that only follows a
// change is checked by it. Rendered without workers, so that the hash is the same on every run.
int targetOf (MorvaneFXProcessor& p, const char* id) { return p.modulation.findTarget (id); }

void busyModulationSetUp (MorvaneFXProcessor& p)
{
    internals (p).freezeEngine.useWorkers = false;

    bench::busyEffectsAndLimiter (p);
    for (const char* id : { "loopBeats", "loopSparkle", "loopSnap", "loopDarken" })
        bench::setParameter (p, id, 0.7f);

    for (int lfo = 0; lfo < fxmod::numLfos; ++lfo)
        bench::setParameter (p, fxmod::lfoParamId (lfo, "Rate").toRawUTF8(), 0.7f + 1.3f * (float) lfo);

    auto& m = p.modulation;
    // The per-sample paths (DRY, LEVEL, PAN, shimmer OUT), the snapshot's targets, the effects' targets and
    // the modulators' own parameters.
    const std::pair<const char*, int> mains[] = {
        { "dry", fxmod::sourceLfo1 }, { "level1", fxmod::sourceLfo2 }, { "level3", fxmod::sourceEnv1 },
        { "pan2", fxmod::sourceLfo3 }, { "pan4", fxmod::sourceInputVolume }, { "shimmerOut", fxmod::sourceLfo4 },
        { "drift2", fxmod::sourceLfo2 }, { "filtLow1", fxmod::sourceLfo1 }, { "filtQ3", fxmod::sourceMacro },
        { "tail", fxmod::sourceLfo3 }, { "loopStretch", fxmod::sourceEnv2 }, { "volume", fxmod::sourceLfo4 },
        { "delayTime", fxmod::sourceLfo1 }, { "reverbDecay", fxmod::sourceLfo2 }, { "shimmerPitch", fxmod::sourceEnv3 },
        { "lfo1Rate", fxmod::sourceLfo2 }, { "lfo3Depth", fxmod::sourceLfo4 }, { "env1Rate", fxmod::sourceLfo3 },
        { "inVolAttack", fxmod::sourceMacro }, { "fade", fxmod::sourceLfo1 },
    };
    for (const auto& [id, source] : mains)
        m.assignSource (targetOf (p, id), source, id[0] == 'p');

    m.assignSlot (targetOf (p, "dry"), fxmod::slotRange, fxmod::sourceLfo4, false);
    m.assignSlot (targetOf (p, "delayTime"), fxmod::slotRangeStart, fxmod::sourceEnv1, true);
    m.assignSlot (targetOf (p, "delayTime"), fxmod::slotRangeEnd, fxmod::sourceLfo3, false);
    bench::setParameter (p, "modEnd_dry", 0.2f);
    bench::setParameter (p, "modRangeEnd_delayTime", 0.3f);
}

void busyModulationChanges (MorvaneFXProcessor& p, int block)
{
    auto& m = p.modulation;

    // The first layers freeze early; layer 4 is pressed later.
    for (int layer = 0; layer < 3; ++layer)
        if (block == 100 + 300 * layer)
            bench::setParameter (p, params::layerFreezeIds[layer], 1.0f);

    if (block % 37 == 0)
    {
        // Host automation of modulated and unmodulated knobs and of a window's end, every 37 blocks.
        const float phase = (float) (block % 370) / 370.0f;
        bench::setParameter (p, "dry", -20.0f + 14.0f * phase);
        bench::setParameter (p, "reverbDecay", 2.0f + 6.0f * phase);
        bench::setParameter (p, "delayMix", 20.0f + 40.0f * phase);
        bench::setParameter (p, "modEnd_level1", 0.3f + 0.5f * phase);
        bench::setParameter (p, "macro", phase);
    }

    switch (block)
    {
        case 1500: m.assignSource (targetOf (p, "space"), fxmod::sourceLfo1, false); break;     // added
        case 2000: m.assignSource (targetOf (p, "level1"), fxmod::sourceNone, false); break;    // removed
        case 2500: m.assignSlot (targetOf (p, "delayMix"), fxmod::slotRange, fxmod::sourceMacro, false); break;
        case 3000: m.assignSource (targetOf (p, "lfo1Rate"), fxmod::sourceNone, false); break;
        case 3500: bench::setParameter (p, params::layerFreezeIds[3], 1.0f); break;
        case 4000:
        {
            // A whole modulation replaced, as a state load does.
            auto xml = m.createModulationXml();
            m.loadModulationXml (nullptr);
            m.assignSource (targetOf (p, "pan1"), fxmod::sourceLfo2, false);
            m.loadModulationXml (xml.get());
            break;
        }
        case 5000:
        {
            p.presetChangeMode = PresetChangeMode::morph;
            p.morphSeconds = 0.5f;
            p.applyAsPresetChange (MorvaneFXProcessor::presetFromFile, [&]
            {
                bench::setParameter (p, "level2", -9.0f);
                bench::setParameter (p, "pan3", -40.0f);
                bench::setParameter (p, "filtHigh2", 3000.0f);
                bench::setParameter (p, "reverbSize", 80.0f);
                m.assignSource (targetOf (p, "level4"), fxmod::sourceLfo3, false);
            });
            break;
        }
        case 7000:
            p.applyAsPresetChange (MorvaneFXProcessor::presetFromSnapshot, [&]
            {
                bench::setParameter (p, "level2", 0.0f);
                m.assignSource (targetOf (p, "level4"), fxmod::sourceNone, false);
            });
            break;
        default: break;
    }
}

bench::Scenario busyModulation()
{
    bench::Scenario s { "modulation busy, everything on, host changes (32)", busyModulationSetUp, busyModulationChanges };
    s.blockSize = 32;
    s.seconds = 6.0;
    s.warmUpBlocks = 64;
    s.workersInRenders = false;
    return s;
}

bench::ScenarioRegistration busyModulation32 (busyModulation());

// A host restores a state whose modulation gives LFO 1 (0.7 Hz, free running) its first target, the output
// VOLUME, 3.2 s into the render: until then nothing read the LFO. The state carries what the instance already
// has, so the LFO's entry is the only change; a restore asks for no restart, so where the LFO comes in is
// what it did while nothing read it.
bench::Scenario lfoAssignedByRestore()
{
    auto state = std::make_shared<juce::MemoryBlock>();
    bench::Scenario s { "LFO given a target by a state restore while it rests",
                        [state] (MorvaneFXProcessor& p)
                        {
                            bench::setParameter (p, "reverbOn", 0.0f);
                            bench::setParameter (p, "limiterOn", 0.0f);
                            bench::setParameter (p, "lfo1Rate", 0.7f);
                            bench::setParameter (p, "modEnd_volume", 0.3f);

                            const int volume = targetOf (p, "volume");
                            p.modulation.assignSource (volume, fxmod::sourceLfo1, false);
                            p.getStateInformation (*state);
                            p.modulation.assignSource (volume, fxmod::sourceNone, false);
                        },
                        [state] (MorvaneFXProcessor& p, int block)
                        {
                            if (block == 300)
                                p.setStateInformation (state->getData(), (int) state->getSize());
                        } };
    s.seconds = 10.0;
    return s;
}

bench::ScenarioRegistration lfoByRestore (lfoAssignedByRestore());

//==============================================================================
// What the whole callback costs per block at a live device's small blocks, by the thread's CPU clock: each
// case renders 10 s of audio five times in a row and prints the least and the median of the five passes'
// mean per block. Nothing is frozen, so no freeze frame lands in a block: what shows is the per-block work.
struct PerBlockCase
{
    const char* name;
    std::function<void (MorvaneFXProcessor&)> setUp;
};

void perBlockCost (const PerBlockCase& c, int blockSize)
{
    constexpr double sampleRate = 48000.0, seconds = 10.0;
    constexpr int passes = 5;

    MorvaneFXProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.setNonRealtime (false);
    c.setUp (processor);
    internals (processor).freezeEngine.useWorkers = false;
    processor.prepareToPlay (sampleRate, blockSize);

    const int blocks = (int) (seconds * sampleRate) / blockSize;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (20261216);
    std::vector<double> perBlock;

    for (int pass = 0; pass < passes; ++pass)
    {
        const double began = bench::threadCpuSeconds();

        for (int b = 0; b < blocks; ++b)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, 0.1f * (random.nextFloat() * 2.0f - 1.0f));

            processor.processBlock (buffer, midi);
        }

        perBlock.push_back (1.0e6 * (bench::threadCpuSeconds() - began) / blocks);
    }

    processor.releaseResources();
    std::sort (perBlock.begin(), perBlock.end());
    const double blockMicroseconds = 1.0e6 * blockSize / sampleRate;
    std::printf ("%-52s %4d   least %7.2f us  median %7.2f us per block   (%5.2f%% of the block)\n", c.name, blockSize,
                 perBlock.front(), perBlock[passes / 2], 100.0 * perBlock[passes / 2] / blockMicroseconds);
}

bench::SectionRegistration perBlockSection ("callback per block at small blocks", []
{
    const PerBlockCase cases[] = {
        { "dry path, limiter", bench::dryWithLimiter },
        { "effects on, nothing assigned", bench::busyEffectsAndLimiter },
        { "effects on, modulation busy", busyModulationSetUp },
    };

    std::printf ("%-52s %4s   thread CPU time, input: noise\n", "case", "block");

    for (const auto& c : cases)
        for (int blockSize : { 32, 64, 512 })
            perBlockCost (c, blockSize);
});

bench::SectionRegistration modulation ("modulation engine", []
{
    const EngineRun runs[] = {
        { "107 targets on LFO1-4, 48 kHz, render only", 48000.0, 512, 20.0, assignAllToLfos, false },
        { "107 targets on LFO1-4, 48 kHz, with the processor's reads", 48000.0, 512, 20.0, assignAllToLfos, true },
        { "4 CHAOS LFOs, 192 kHz", 192000.0, 512, 20.0, [] (MorvaneFXProcessor& p, fxmod::ModulationEngine&)
          {
              for (int lfo = 0; lfo < fxmod::numLfos; ++lfo)
              {
                  bench::setParameter (p, fxmod::lfoParamId (lfo, "Shape").toRawUTF8(), (float) fxmod::shapeChaos);
                  bench::setParameter (p, fxmod::lfoParamId (lfo, "Rate").toRawUTF8(), 50.0f);
              }
          } },
        { "pitch follower running, 44.1 kHz", 44100.0, 512, 20.0, [] (MorvaneFXProcessor&, fxmod::ModulationEngine& e)
          { e.envPageVisible = true; } },
        { "pitch follower running, 48 kHz", 48000.0, 512, 20.0, [] (MorvaneFXProcessor&, fxmod::ModulationEngine& e)
          { e.envPageVisible = true; } },
        { "idle (nothing assigned), 48 kHz", 48000.0, 512, 20.0, [] (MorvaneFXProcessor&, fxmod::ModulationEngine&) {} },
        // At a live device's small blocks the work paid once per block counts most.
        { "idle (nothing assigned), 48 kHz, 32-sample blocks", 48000.0, 32, 20.0,
          [] (MorvaneFXProcessor&, fxmod::ModulationEngine&) {} },
        { "10 per-sample targets on LFOs, with the reads, 32-sample blocks", 48000.0, 32, 20.0,
          [] (MorvaneFXProcessor&, fxmod::ModulationEngine& e)
          {
              for (const char* id : { "dry", "level1", "level2", "level3", "level4", "pan1", "pan2", "pan3", "pan4", "shimmerOut" })
                  e.assignSource (e.findTarget (id), fxmod::sourceLfo1 + id[0] % fxmod::numLfos, false);
          }, true },
        { "107 targets on LFO1-4, with the reads, 32-sample blocks", 48000.0, 32, 20.0, assignAllToLfos, true },
        // The plug-in's engine leaves the sources nothing reads at rest; the same runs rendering all of them.
        { "idle, resting on", 48000.0, 512, 20.0, [] (MorvaneFXProcessor&, fxmod::ModulationEngine&) {}, false, true },
        { "idle, resting off", 48000.0, 512, 20.0, [] (MorvaneFXProcessor&, fxmod::ModulationEngine&) {}, false, false },
        { "idle, resting on, 32-sample blocks", 48000.0, 32, 20.0, [] (MorvaneFXProcessor&, fxmod::ModulationEngine&) {},
          false, true },
        { "idle, resting off, 32-sample blocks", 48000.0, 32, 20.0, [] (MorvaneFXProcessor&, fxmod::ModulationEngine&) {},
          false, false },
        { "LFO1 and ENV1 assigned, resting on", 48000.0, 512, 20.0, assignLfo1AndEnv1, true, true },
        { "LFO1 and ENV1 assigned, resting off", 48000.0, 512, 20.0, assignLfo1AndEnv1, true, false },
    };

    for (const auto& run : runs)
        runEngine (run);
});
} // namespace
