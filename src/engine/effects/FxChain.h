#pragma once

#include "engine/effects/AquaEffect.h"
#include "engine/effects/DelayEffect.h"
#include "engine/effects/ShimmerReverb.h"

/** The effect settings of a block: each stage's own settings under the stage's name in FxChain, so that a
    setting reaches its stage as it is. Both DELAYs start off, as their parameter does. */
struct FxSettings
{
    FxSettings() noexcept { layerDelay.on = dryDelay.on = false; }

    AquaEffect::Settings aqua;
    DelayEffect::Settings layerDelay;
    DelayEffect::Settings dryDelay;
    ShimmerReverb::Settings reverb;
};

/** One complete effect chain: AQUA and a DELAY on the layer bus, a DELAY on the dry bus, and the shimmer
    REVERB, which joins both buses into the chain's output. The processor owns two, so that a preset change
    can start on a clean chain while the other one's tails ring out or cross-fade. Audio thread only,
    except prepare. */
class FxChain
{
public:
    /** Hands each effect its settings; they take them at their next block (each one smooths what needs
        smoothing). */
    void applySettings (const FxSettings& settings) noexcept;

    /** Sizes every effect for the rate (<= 0 counts as 44100) and starts them empty. Allocates. */
    void prepare (double sampleRate);

    /** Empties the chain for a fresh start without allocating. A full reset (a FOLLOW start) also puts
        AQUA's sway and the REVERB's line modulation back to their starting phases, so that playback
        started from the same place sounds the same every time. */
    void reset (bool full) noexcept;

    /** Runs one block: AQUA and the layer DELAY on the main bus, the dry DELAY on the dry bus, then the
        REVERB, which writes the chain's output (with the dry bus mixed in) over the main bus.
        `mainSilent` says that the main bus holds nothing but +0: the stages that are off and have rung out
        then skip it, and with all of them at rest the block is the dry bus made safe, the same samples. */
    void process (float* mainLeft, float* mainRight, float* dryLeft, float* dryRight, int numSamples,
                  bool mainSilent = false) noexcept;

    AquaEffect aqua;
    DelayEffect layerDelay;
    DelayEffect dryDelay;
    ShimmerReverb reverb;
};
