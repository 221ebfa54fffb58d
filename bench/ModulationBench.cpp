// The modulation engine driven directly, block by block, as the audio callback will drive it.

#include "BenchScenarios.h"

#include "params/ModulationEngine.h"

#include <chrono>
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
};

void runEngine (const EngineRun& run)
{
    MorvaneFXProcessor processor; // only for its parameter tree
    auto engine = std::make_unique<fxmod::ModulationEngine>();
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
        const auto began = std::chrono::steady_clock::now();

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

        const double took = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
        busy += took;
        worst = std::max (worst, took);
    }

    const double blockSeconds = run.blockSize / run.sampleRate;
    std::printf ("%-58s %9.1f x real time %8.3f CPU ms / audio s   worst block %5.2f%%%s\n", run.name,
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
    };

    for (const auto& run : runs)
        runEngine (run);
});
} // namespace
