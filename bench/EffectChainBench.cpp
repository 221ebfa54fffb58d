// The effect chains inside the whole processor: one chain with every effect busy, two chains through a
// spillover, and the blocks in which a preset change starts a switch (the new chain is reset there) at
// 48 and 192 kHz in blocks of 64. Prints figures; asserts nothing.

#include "BenchScenarios.h"

namespace
{
/** AQUA and DELAY on, REVERB with a stereo shimmer and the chorus. */
void busyEffects (MorvaneFXProcessor& p)
{
    bench::setParameter (p, "aquaOn", 1.0f);
    bench::setParameter (p, "delayOn", 1.0f);
    bench::setParameter (p, "delayFeedback", 50.0f);
    bench::setParameter (p, "shimmerStereo", 50.0f);
    bench::setParameter (p, "shimmerChorus", 50.0f);
}

/** What the message thread does for a preset apply: raise the generation, change a value, raise it again. */
void applyPreset (MorvaneFXProcessor& p, int index)
{
    p.presetGeneration += 1;
    bench::setParameter (p, "reverbSize", (index & 1) != 0 ? 60.0f : 50.0f);
    p.presetGeneration += 1;
}

bench::ScenarioRegistration fullChain ({ "effect chain: AQUA, DELAY, REVERB stereo+chorus", busyEffects });

// A change every 3 s with a spill time of 10 s: two chains run nearly all the time, and every change hurries
// the running spill out before its own switch starts.
constexpr int spillChangeBlocks = (int) (3.0 * 48000.0 / 512.0);

bench::ScenarioRegistration spillover ({ "effect chain: spillover, two chains",
                                         busyEffects,
                                         [] (MorvaneFXProcessor& p, int block)
                                         {
                                             if (block > 0 && block % spillChangeBlocks == 0)
                                                 applyPreset (p, block / spillChangeBlocks);
                                         } });

/** A change every half second with a short spill, so that each change starts a switch in the very block
    that sees it: those blocks are reported as special. */
bench::Scenario switchBlocks (const char* name, double sampleRate)
{
    const int interval = (int) (0.5 * sampleRate / 64.0);
    bench::Scenario s { name, [] (MorvaneFXProcessor& p)
                        {
                            busyEffects (p);
                            p.spillSeconds = 0.2f;
                        },
                        [interval] (MorvaneFXProcessor& p, int block)
                        {
                            if (block > 0 && block % interval == 0)
                                applyPreset (p, block / interval);
                        } };
    s.sampleRate = sampleRate;
    s.blockSize = 64;
    s.seconds = 10.0;
    s.warmUpBlocks = 16;
    s.isSpecialBlock = [interval] (int block) { return block > 0 && block % interval == 0; };
    return s;
}

bench::ScenarioRegistration switch48 (switchBlocks ("effect chain: switch blocks, 48 kHz / 64", 48000.0));
bench::ScenarioRegistration switch192 (switchBlocks ("effect chain: switch blocks, 192 kHz / 64", 192000.0));
} // namespace
