#pragma once

#include "engine/effects/AquaEffect.h"
#include "engine/effects/DelayEffect.h"
#include "engine/effects/ShimmerReverb.h"

/** The effect parameters of a block, scaled as an effect chain uses them. */
struct FxSettings
{
    bool aquaOn = false;
    float aquaDepth = 0.5f;       // 0-1
    bool delayOn = false;
    float delayTime = 350.0f;     // ms
    float delayFeedback = 35.0f;  // percent
    float delayTone = 65.0f;      // percent
    float delayMix = 25.0f;       // percent
    bool reverbOn = true;
    float space = 30.0f;          // percent: REVERB mix
    float reverbPreDelay = 20.0f; // ms
    float reverbDecay = 4.0f;     // s
    float reverbDamping = 40.0f;  // percent
    float reverbSize = 50.0f;     // percent
    float reverbWidth = 100.0f;   // percent
    float reverbShimmer = 35.0f;  // percent
    float dryReverbMix = 30.0f;   // percent
    float dryDelayMix = 25.0f;    // percent
    float reverbLow = 1.0f;       // multiplier
    float reverbLowXover = 200.0f; // Hz
    int shimmerPitch = 2;         // choice index 0-6
    int shimmerVoices = 2;        // voice count 2-4
    float shimmerLowCut = 200.0f; // Hz, whole
    float shimmerHighCut = 7000.0f; // Hz, multiple of 10
    float shimmerStereo = 0.0f;   // percent
    float shimmerOut = 0.0f;      // percent
    float shimmerChorus = 0.0f;   // percent
    float shimmerTimbre = 50.0f;  // percent
    float shimmerFilter = 60.0f;  // percent, rounded to 0.1
};

/** One complete effect chain: AQUA and a DELAY on the layer bus, a DELAY on the dry bus, and the shimmer
    REVERB, which joins both buses into the chain's output. The processor owns two, so that a preset change
    can start on a clean chain while the other one's tails ring out or cross-fade. Audio thread only,
    except prepare. */
class FxChain
{
public:
    /** Copies the effect settings into the chain's effects; they take them at their next block (each one
        smooths what needs smoothing). */
    void applySettings (const FxSettings& settings) noexcept;

    /** Sizes every effect for the rate (<= 0 counts as 44100) and starts them empty. Allocates. */
    void prepare (double sampleRate);

    /** Empties the chain for a fresh start without allocating. A full reset (a FOLLOW start) also puts
        AQUA's sway and the REVERB's line modulation back to their starting phases, so that playback
        started from the same place sounds the same every time. */
    void reset (bool full) noexcept;

    /** Runs one block: AQUA and the layer DELAY on the main bus, the dry DELAY on the dry bus, then the
        REVERB, which writes the chain's output (with the dry bus mixed in) over the main bus. */
    void process (float* mainLeft, float* mainRight, float* dryLeft, float* dryRight, int numSamples) noexcept;

    AquaEffect aqua;
    DelayEffect layerDelay;
    DelayEffect dryDelay;
    ShimmerReverb reverb;
};
