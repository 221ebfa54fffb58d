#pragma once

#include "engine/effects/FxChain.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** The two effect chains and the switch between them after a preset change. The audio runs through the
    active chain. A switch loads the new settings into the other chain, clears it and makes it the active
    one: the input moves over to it within 20 ms while the old chain either rings out at full level and then
    fades (SPILLOVER) or is cross-faded into the new one (MORPH), so that no tail is cut. Without a switch
    the new values simply reach the running chain. Audio thread only, except prepare. */
class ChainSwitch
{
public:
    /** Kinds of switch: the one under way, and one waiting for it to end. */
    enum class Kind { none, morph, spill };

    /** How long a switch takes, from the processor's preset-change settings; read when a switch starts. */
    struct Timing
    {
        float spillSeconds = 10.0f;
        float morphSeconds = 2.0f;
    };

    /** Sizes the old chain's buses for blocks of up to capacity samples, prepares both chains for the rate
        (<= 0 counts as 44100) with the settings, and ends any switch. Allocates. */
    void prepare (double sampleRate, int capacity, const FxSettings& settings);

    /** A preset change seen by the audio thread: MORPH or SPILLOVER start a switch at the next update (after
        a running one ends); none drops a waiting switch, so that the new values reach the running chain. */
    void requestSwitch (Kind kind) noexcept { pendingSwitch = kind; }

    /** Once per block, with the block's effect settings: the running chain takes them, or a waiting switch
        starts with them, or (while one still runs) the running switch is hurried to its end. Before the first
        block since prepare both chains simply start afresh with them, as if prepared with them. */
    void update (const FxSettings& settings, const Timing& timing) noexcept;

    /** A FOLLOW start: the idle chain starts completely fresh with the settings and takes the input at once;
        the other one fades out within 20 ms, fed only by the voices the clean slate released. */
    void cleanSlate (const FxSettings& settings) noexcept;

    /** Runs the block through the chains: the main bus (the layers) and the dry bus in, the output over the
        main bus. `released` is the bus of the voices a FOLLOW start released (null when there were none);
        `shimmerOut`, when not null, the block's per-sample shimmer-out values for the active chain;
        `mainSilent`, that the main bus holds nothing but +0 (see FxChain::process). */
    void process (float* mainLeft, float* mainRight, float* dryLeft, float* dryRight, const float* releasedLeft,
                  const float* releasedRight, const float* shimmerOut, int numSamples, bool mainSilent = false) noexcept;

    bool isSwitching() const noexcept { return runningSwitch != Kind::none; }
    Kind getRunningSwitch() const noexcept { return runningSwitch; }
    Kind getPendingSwitch() const noexcept { return pendingSwitch; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getActiveIndex() const noexcept { return activeChain; }
    const FxChain& getActiveChain() const noexcept { return chains[(size_t) activeChain]; }
    const FxChain& getChain (int index) const noexcept { return chains[(size_t) index]; }

private:
    struct Buses { float *mainL, *mainR, *dryL, *dryR, *oldL, *oldR, *oldDryL, *oldDryR; };

    void start (const FxSettings& settings, const Timing& timing) noexcept;
    void takeIdleChain (const FxSettings& settings, bool fullReset) noexcept;
    void growOldBuses (int numSamples) noexcept;
    void morphChains (const Buses& b, int numSamples) noexcept;
    void spillChains (const Buses& b, const float* releasedLeft, const float* releasedRight, int numSamples) noexcept;

    std::array<FxChain, 2> chains;
    int activeChain = 0;
    Kind runningSwitch = Kind::none;
    Kind pendingSwitch = Kind::none;
    double sampleRate = 44100.0;
    bool untouched = true; // no block has run through the chains since prepare

    float handOver = 1.0f, handOverStep = 0.0f;   // the 20 ms input hand-over to the new chain
    float morphFade = 1.0f, morphFadeStep = 0.0f; // the MORPH cross-fade
    int spillHold = 0;                            // samples the old chain still sounds at full level
    float spillFade = 0.0f, spillFadeStep = 0.0f; // the SPILLOVER fade-out of the old chain
    int spillQuiet = 0;                           // samples the old chain has been quiet since the hand-over

    /** The old chain's main and dry buses during a switch. */
    juce::AudioBuffer<float> oldMainBus, oldDryBus;
};
