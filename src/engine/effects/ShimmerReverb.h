#pragma once

#include "engine/effects/OnePoleValue.h"
#include "engine/effects/ReverbPreDelay.h"
#include "engine/effects/ReverbTank.h"
#include "engine/effects/ShimmerVoices.h"

/** The shimmer REVERB, last effect of an effect chain. It sends the layer bus and the dry bus, each at its
    own level, through a pre-delay (ReverbPreDelay) into one tank (ReverbTank): eight allpass diffusers and an
    eight-line feedback delay network with modulated lines, orthonormal Hadamard mixing and a two-band decay
    with damping. The shimmer (ShimmerVoices) takes the tank's output, transposes it by one or two intervals,
    band-limits it, thickens it with a chorus and feeds it back, so the tail climbs. The result, plus the
    direct part of both buses, is written over the layer bus: this is also where the dry input joins the
    output. Audio thread only. */
class ShimmerReverb
{
public:
    static constexpr int numLines = ReverbTank::numLines;

    /** The REVERB's settings in the parameters' own units, written by the effect chain before a block;
        clamped here when they are used. Defaults are the parameters' defaults. A change never steps the
        tank: size, decay, low decay and damping glide sample by sample, a new pre-delay is cross-faded in. */
    struct Settings
    {
        bool on = true;
        float mixPercent = 30.0f;         // "space": main wet/dry balance
        float dryMixPercent = 30.0f;      // wet/dry balance of the dry bus
        float preDelayMs = 20.0f;         // 0-200 ms
        float decaySeconds = 4.0f;        // T60, at least 0.1 s
        float dampingPercent = 40.0f;
        float sizePercent = 50.0f;
        float widthPercent = 100.0f;
        float shimmerPercent = 35.0f;
        int pitchIndex = 2;               // 0-6: "-12", "+7", "+12", "+19", "+24", "+12 +19", "-12 +12"
        float chorusPercent = 0.0f;
        float timbrePercent = 50.0f;      // chorus detune
        float filterPercent = 60.0f;      // chorus lowpass
        float lowDecay = 1.0f;            // 0.1-2: decay-time multiplier below the crossover
        float crossoverHz = 200.0f;       // 20-2000 Hz
        int voices = 2;                   // 2-4 taps per shimmer voice
        float lowCutHz = 200.0f;          // 50-1000 Hz, shimmer path
        float highCutHz = 7000.0f;        // 2000-12000 Hz, shimmer path
        float stereoPercent = 0.0f;       // independent right-side shimmer
        float outPercent = 0.0f;          // shimmer added straight to the output
    };

    Settings settings;

    /** Sizes every line for the rate (<= 0 counts as 44100), takes the settings at once and empties the
        tank. Allocates: call while no audio runs. */
    void prepare (double sampleRate);

    /** Fresh start for a cleared chain: coefficients from the settings, every smoothed value at its target,
        then an empty tank. Does nothing before prepare. No allocation. */
    void reset() noexcept;

    /** Empties every line, diffuser, filter, voice and chorus, the pre-delay and the silence counters. Costs
        little however high the rate: the long buffers are not swept here; each block clears just the part
        it is about to read for the first time, and the voices read anything older than the clear as
        silence. No allocation. */
    void clear() noexcept;

    /** Puts every line's modulation back to its starting phase, so that playback started from the same
        place sounds the same every time. */
    void restartModulation() noexcept;

    /** Hands over the block's per-sample shimmer output values in percent (at least numSamples of them) for
        the next process call only; without them the block-rate setting is used. */
    void setShimmerOutValues (const float* valuesPercent) noexcept { shimmerOutArray = valuesPercent; }

    /** Processes one block: the layer bus (both pointers required) is replaced by the reverb's output plus
        the direct part of both buses. The dry bus is read only; pass null pointers when there is none. */
    void process (float* layerLeft, float* layerRight, const float* dryLeft, const float* dryRight, int numSamples) noexcept;

    /** Whether the next process, with the settings as they are, would find the REVERB bypassed: prepared, off
        and faded out, so that it would only make the layer bus safe and add the dry bus, made safe. */
    bool restsNextBlock() const noexcept { return prepared && ! settings.on && isBypassed(); }

    /** Instead of process in a block for which restsNextBlock() holds and whose buses the caller passes
        itself: takes the settings and drops the per-sample values as that process would. */
    void restBlock() noexcept;

    bool isPrepared() const noexcept { return prepared; }
    /** True while input and tail have both been silent long enough that the tank does not run. */
    bool isAsleep() const noexcept { return prepared && silentInput >= sleepThreshold && silentTail >= sleepThreshold; }
    /** True once REVERB is off and its wet gains have faded below hearing: the tank has been emptied and
        the block only adds the dry bus to the layer bus. */
    bool isBypassed() const noexcept { return ! onLatched && bypassed; }
    /** Largest |left tap| + |right tap| of the last block that ran the tank. */
    float getTailLevel() const noexcept { return tailLevel; }

    int getBaseLength (int line) const noexcept { return tank.getBaseLength (line); }
    int getLineBufferLength (int line) const noexcept { return tank.getLineBufferLength (line); }
    /** Full-band gain of a line per pass, as used in the last block (before the 1/sqrt 8 of the mixing). */
    float getLineGain (int line) const noexcept;
    float getShimmerFeedbackTarget() const noexcept { return shimmerFeedback.target; }
    int getSleepThreshold() const noexcept { return sleepThreshold; }
    bool isStereoShimmerActive() const noexcept { return shimmer.isStereoActive(); }

    /** Reads the lines and the voices one float at a time even where the machine could gather them: the
        same sound, the older way (for comparing the two). */
    bool loadsOneByOne = false;

    /** Steps every smoothed value at every sample even once it has settled: the same sound, the older way
        (for comparing the two). */
    bool stepsSettledValues = false;

    /** From the next prepare on, gives each side's second interval a line of its own, written with the same
        samples as the first interval's line: the same sound, the older way (for comparing the two). */
    bool secondIntervalsOnOwnLines = false;

    /** Runs the pre-delay sample by sample, each shimmer side's filters on their own, the mono shimmer's
        voice, the balance of the two buses' sends, the DC blockers and the tank's mixing sample by sample,
        even where a chunk could take the pre-delay in stretches, both sides' filters and DC blockers side by
        side, the mono voice in lanes and the sends and the mixing eight samples at a time: the same sound,
        the older way (for comparing the two). */
    bool runsStagesApart = false;

private:
    // The steps of process: the block's gains, then chunk by chunk (each no longer than the shortest line
    // read) the sends with the pre-delay and the DC blockers, the tank's line reads, the shimmer, the tank's
    // diffusion with the mixing back into the lines, and the output, each stage a loop over the chunk.
    void passWaysOfRunning() noexcept;
    void startBlock (bool hasDry, int numSamples) noexcept;
    void processChunk (float* layerLeft, float* layerRight, const float* dryLeft, const float* dryRight,
                       const float* outValues, int count, float& blockTail) noexcept;
    void updateCoefficients() noexcept;
    void snapSmoothedValues() noexcept;
    float largestTapSum (int count) const noexcept;
    void finishBlock (int numSamples, float blockTail) noexcept;
    void clearAheadOfReads (int numSamples) noexcept;

    bool prepared = false;
    double sampleRate = 44100.0;

    ReverbPreDelay preDelay;
    ReverbTank tank;
    ShimmerVoices shimmer;

    // What the stages of one chunk hand each other, sample by sample.
    static constexpr int maxChunk = 64;
    static_assert (maxChunk <= ReverbTank::maxChunk && maxChunk <= ShimmerVoices::maxChunk);
    struct ChunkValues
    {
        float dryGain[maxChunk], width[maxChunk], feedbackGain[maxChunk], scale[maxChunk], shimmerOutGain[maxChunk];
        float wetGain[maxChunk], dryBusDryGain[maxChunk], dryBusWetGain[maxChunk], layerSend[maxChunk], drySend[maxChunk];
        float directLeft[maxChunk], directRight[maxChunk], sendLeft[maxChunk], sendRight[maxChunk];
        float lines[maxChunk][numLines]; // each line's damped and weighed read, before the mixing
        float tapLeft[maxChunk], tapRight[maxChunk];
    };
    ChunkValues chunkValues {};

    // The DC blockers of the sends into the tank.
    float dcCoef = 0.0f;
    float dcState[2] {};

    // Since the last clear, whether the tank or the pre-delay still hold positions from before it that a
    // block will read (see clearAheadOfReads).
    bool clearPending = false;

    // Smoothed values.
    OnePoleValue mainDry, mainWet, dryBusDry, dryBusWet, width, shimmerFeedback, shimmerOut;
    float fastCoef = 1.0f, gainCoef = 1.0f;
    float dryTarget = 1.0f, wetTarget = 0.0f, dryBusDryTarget = 1.0f, dryBusWetTarget = 0.0f; // when on

    // Sleep and bypass.
    int silentInput = 0, silentTail = 0, sleepThreshold = 0;
    bool onLatched = true;
    bool bypassed = false; // switched off and faded out: the tank is empty and the buses only pass
    float tailLevel = 0.0f;
    const float* shimmerOutArray = nullptr;

    /** What the settings alone make, through the costly functions (the balances, the shimmer feedback, the
        pre-delay in frames ...). At small blocks these would otherwise be worked out every block for settings
        that have not moved: they are made again only when a setting differs to the bit from the ones they
        were made for, and after prepare and reset. The tank and the shimmer keep theirs. */
    struct SettingValues
    {
        float dry = 1.0f, wet = 0.0f, dryBusDry = 1.0f, dryBusWet = 0.0f;
        int preDelay = 0;
        float width = 1.0f, shimmerOut = 0.0f, shimmerFeedback = 0.0f;
    };
    void makeSettingValues() noexcept;
    static bool sameSettings (const Settings& a, const Settings& b) noexcept;
    SettingValues settingValues;
    Settings settingValuesMadeFor;
    bool settingValuesValid = false;
    bool settingsTakenAtRest = false; // the last block rested and took settingValuesMadeFor; nothing since
};
