#include "BenchScenarios.h"
#include "support/ProcessorInternals.h"

namespace
{
// FREEZE 1-4 switch on one after another early in the render; the blocks that capture are reported apart,
// since a capture analyses its first frame on the audio thread.
constexpr int firstFreezeBlock[] = { 20, 40, 60, 80 };

void freezeInTurn (MorvaneFXProcessor& p, int block, int blocksPerStep)
{
    for (int layer = 0; layer < 4; ++layer)
        if (block == firstFreezeBlock[layer] * blocksPerStep)
            bench::setParameter (p, params::layerFreezeIds[layer], 1.0f);
}

bool isCaptureBlock (int block, int blocksPerStep)
{
    for (int start : firstFreezeBlock)
        if (block >= start * blocksPerStep && block < start * blocksPerStep + 2)
            return true;
    return false;
}

bench::ScenarioRegistration fourLayersNoWorkers ({
    "4 layers frozen, no workers (512)",
    [] (MorvaneFXProcessor& p)
    {
        internals (p).freezeEngine.useWorkers = false;
        bench::setParameter (p, "reverbOn", 0.0f);
    },
    [] (MorvaneFXProcessor& p, int block) { freezeInTurn (p, block, 1); },
    48000.0, 512, 20.0, 4,
    [] (int block) { return isCaptureBlock (block, 1); } });

// Workers need the time a live host gives them: this one runs in real time.
bench::ScenarioRegistration fourLayersWorkers ({
    "4 layers frozen, workers, live pace (128)",
    [] (MorvaneFXProcessor& p) { bench::setParameter (p, "reverbOn", 0.0f); },
    [] (MorvaneFXProcessor& p, int block) { freezeInTurn (p, block, 4); },
    48000.0, 128, 20.0, 16,
    [] (int block) { return isCaptureBlock (block, 4); },
    true,
    false });

void allPartialEffects (MorvaneFXProcessor& p)
{
    internals (p).freezeEngine.useWorkers = false;
    bench::setParameter (p, "reverbOn", 0.0f);
    for (const char* id : { "loopBeats", "loopSparkle", "loopSnap", "loopDarken" })
        bench::setParameter (p, id, 0.7f);
    bench::setParameter (p, "loopStretch", 0.3f);
}

bench::ScenarioRegistration fourLayersAllEffects ({
    "4 layers, all partial effects, no workers (512)",
    allPartialEffects,
    [] (MorvaneFXProcessor& p, int block) { freezeInTurn (p, block, 1); },
    48000.0, 512, 20.0, 4,
    [] (int block) { return isCaptureBlock (block, 1); } });

// At 96 kHz a frame is twice as long (32768 points): the transforms' share of a frame is larger.
bench::ScenarioRegistration fourLayersAllEffects96 ({
    "4 layers, all partial effects, 96 kHz, no workers (512)",
    allPartialEffects,
    [] (MorvaneFXProcessor& p, int block) { freezeInTurn (p, block, 2); },
    96000.0, 512, 20.0, 8,
    [] (int block) { return isCaptureBlock (block, 2); } });

// DRIFT at 0: every window stands still from the start, as a tail's does once its travel is over.
bench::ScenarioRegistration fourLayersAllEffectsSettled ({
    "4 layers, all partial effects, windows settled (512)",
    [] (MorvaneFXProcessor& p)
    {
        allPartialEffects (p);
        for (const char* id : params::layerDriftIds)
            bench::setParameter (p, id, 0.0f);
    },
    [] (MorvaneFXProcessor& p, int block) { freezeInTurn (p, block, 1); },
    48000.0, 512, 20.0, 4,
    [] (int block) { return isCaptureBlock (block, 1); } });
// The whole plug-in as the host benchmark plays it beside a hall reverb: four layers frozen with the partial
// effects, AQUA, DELAY, a stereo shimmer with the chorus and the limiter. Without workers the frames fall on
// the audio thread; a profile tells them apart from the playback, the effects and the output.
void everythingOnWithoutWorkers (MorvaneFXProcessor& p)
{
    internals (p).freezeEngine.useWorkers = false;
    bench::everythingOn (p);
}

bench::ScenarioRegistration everythingOnFrozen ({ "everything on, 4 layers frozen, no workers (512)",
                                                  everythingOnWithoutWorkers,
                                                  [] (MorvaneFXProcessor& p, int block) { freezeInTurn (p, block, 1); },
                                                  48000.0, 512, 20.0, 4,
                                                  [] (int block) { return isCaptureBlock (block, 1); } });

// REPLACE mode with DRY, the LEVELs and the PANs moved per sample by the LFOs: the layer mix's busiest path.
bench::ScenarioRegistration replaceModulated ({
    "4 layers, REPLACE, modulated mix (512)",
    [] (MorvaneFXProcessor& p)
    {
        internals (p).freezeEngine.useWorkers = false;
        bench::setParameter (p, "freezeMode", 1.0f);
        for (const char* id : { "dry", "level1", "level2", "level3", "level4", "pan1", "pan2", "pan3", "pan4" })
            p.modulation.assignSource (p.modulation.findTarget (id), 1 + (int) (id[0] % 4), false);
    },
    [] (MorvaneFXProcessor& p, int block) { freezeInTurn (p, block, 1); },
    48000.0, 512, 20.0, 4,
    [] (int block) { return isCaptureBlock (block, 1); } });
} // namespace

// Small odd blocks: every voice's ring is read across its end at changing places, the IN and OUT filters
// run on every layer, and the reverb's and the layers' per-block work counts as much as at a live device's
// smallest buffers. The layers' levels and a filter move now and then, as automation would.
bench::ScenarioRegistration fourLayersSmallOddBlocks ({
    "4 layers frozen, filters in and out, reverb, no workers (37)",
    [] (MorvaneFXProcessor& p)
    {
        internals (p).freezeEngine.useWorkers = false;
        for (int layer = 0; layer < 4; ++layer)
        {
            bench::setParameter (p, params::layerFilterTypeIds[layer], 3.0f);
            bench::setParameter (p, params::layerFilterOutIds[layer], 1.0f);
        }
    },
    [] (MorvaneFXProcessor& p, int block)
    {
        freezeInTurn (p, block, 14);
        if (block % 1500 == 700)
            bench::setParameter (p, params::layerLevelIds[block / 1500 % 4], -6.0f - (float) (block / 1500 % 3));
        if (block % 2100 == 1000)
            bench::setParameter (p, params::layerFilterHighIds[block / 2100 % 4], 3000.0f + 100.0f * (float) (block / 2100 % 5));
        if (block % 3000 == 2000)
            bench::setParameter (p, "reverbDecay", 3.0f + (float) (block / 3000 % 3));
    },
    48000.0, 37, 20.0, 56,
    [] (int block) { return isCaptureBlock (block, 14); } });
