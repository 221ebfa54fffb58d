// The blocks in which FREEZE is pressed, at a live device's pace and with everything on: three layers
// frozen with all partial effects, AQUA, DELAY, a stereo shimmer with the chorus and the limiter, while
// the fourth layer's FREEZE is pressed again and again. The press blocks are reported apart ("worst
// special"); the 99.9th-percentile block covers the blocks after them, in which the new freeze plays.

#include "BenchScenarios.h"

#include <algorithm>

namespace
{
void everythingOn (MorvaneFXProcessor& p)
{
    bench::setParameter (p, "aquaOn", 1.0f);
    bench::setParameter (p, "delayOn", 1.0f);
    bench::setParameter (p, "delayFeedback", 50.0f);
    bench::setParameter (p, "shimmerStereo", 50.0f);
    bench::setParameter (p, "shimmerChorus", 50.0f);
    bench::setParameter (p, "limiterOn", 1.0f);

    for (const char* id : { "loopBeats", "loopSparkle", "loopSnap", "loopDarken" })
        bench::setParameter (p, id, 0.7f);
    bench::setParameter (p, "loopStretch", 0.3f);
}

/** Layers 1-3 freeze in the first second; from 2 s on, layer 4's FREEZE goes on every 0.4 s and off 0.2 s
    later, so that each press captures anew (the old voice is still fading when the next press comes). */
struct Presses
{
    int blockSize;

    int blocksPer (double seconds) const { return (int) (seconds * 48000.0 / blockSize); }

    /** The press block and those after it in which the capture runs: it may wait a chunk for a voice, and
        with workers it is spread over the chunks of the next 10-15 ms. */
    bool isPress (int block) const
    {
        const int first = blocksPer (2.0), period = blocksPer (0.4);
        return block >= first && (block - first) % period < std::max (4, blocksPer (0.015));
    }

    void drive (MorvaneFXProcessor& p, int block) const
    {
        for (int layer = 0; layer < 3; ++layer)
            if (block == blocksPer (0.2 + 0.2 * layer))
                bench::setParameter (p, params::layerFreezeIds[layer], 1.0f);

        const int first = blocksPer (2.0), period = blocksPer (0.4);

        if (block >= first && (block - first) % period == 0)
            bench::setParameter (p, params::layerFreezeIds[3], 1.0f);
        else if (block >= first && (block - first) % period == blocksPer (0.2))
            bench::setParameter (p, params::layerFreezeIds[3], 0.0f);
    }
};

bench::Scenario pressScenario (const char* name, int blockSize)
{
    const Presses presses { blockSize };
    bench::Scenario s { name, everythingOn, [presses] (MorvaneFXProcessor& p, int block) { presses.drive (p, block); } };
    s.blockSize = blockSize;
    s.seconds = 12.0;
    s.warmUpBlocks = presses.blocksPer (2.0); // the first three captures are left out
    s.isSpecialBlock = [presses] (int block) { return presses.isPress (block); };
    s.realTimePacing = true;
    s.workersInRenders = false;
    return s;
}

bench::ScenarioRegistration press32 (pressScenario ("FREEZE press, everything on, live pace (32)", 32));
bench::ScenarioRegistration press64 (pressScenario ("FREEZE press, everything on, live pace (64)", 64));
bench::ScenarioRegistration press128 (pressScenario ("FREEZE press, everything on, live pace (128)", 128));
} // namespace
