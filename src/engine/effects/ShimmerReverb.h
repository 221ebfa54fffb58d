#pragma once

#include "engine/effects/PitchShifter.h"
#include "engine/effects/ShimmerChorus.h"

#include <array>
#include <cstddef>
#include <vector>

/** The shimmer REVERB, last effect of an effect chain. It sends the layer bus and the dry bus, each at its
    own level, into one tank: a pre-delay, eight allpass diffusers and an eight-line feedback delay network
    with modulated lines, orthonormal Hadamard mixing and a two-band decay with damping. The shimmer takes
    the tank's output, transposes it by one or two intervals, band-limits it, thickens it with a chorus and
    feeds it back, so the tail climbs. The result, plus the direct part of both buses, is written over the
    layer bus: this is also where the dry input joins the output. Audio thread only. */
class ShimmerReverb
{
public:
    static constexpr int numLines = 8;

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

    int getBaseLength (int line) const noexcept { return (int) baseLength[(std::size_t) line]; }
    int getLineBufferLength (int line) const noexcept { return lineMask[line] + 1; }
    /** Full-band gain of a line per pass, as used in the last block (before the 1/sqrt 8 of the mixing). */
    float getLineGain (int line) const noexcept;
    float getShimmerFeedbackTarget() const noexcept { return shimmerFeedback.target; }
    int getSleepThreshold() const noexcept { return sleepThreshold; }
    bool isStereoShimmerActive() const noexcept { return stereoActive; }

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
    struct Smoothed
    {
        float current = 0.0f, target = 0.0f;
        void snap() noexcept { current = target; }
        float next (float coefficient) noexcept { return current += (target - current) * coefficient; }
        /** Whether a step would leave the value where it is, to the bit: then every later one does too. */
        bool settled (float coefficient) const noexcept;
    };

    /** A smoothed value's next `count` steps into `values`; a settled one only repeats its value. */
    void stepOver (Smoothed& value, float coefficient, float* values, int count) const noexcept;

    struct Diffuser
    {
        std::vector<float> buffer;
        int index = 0;
        int staleLeft = 0; // samples from index on not yet passed since the last clear
    };

    /** Filters of one side of the shimmer path. */
    struct ShimmerFilters
    {
        float preLow[4] {};   // lowpass before the voices
        float lowCut = 0.0f;  // state of the low cut's one-pole
        float highCut[2] {};  // lowpass after the voices
    };

    // The steps of process: the block's gains, then chunk by chunk (each no longer than the shortest line
    // read) the sends with the pre-delay, the line reads, the shimmer, the diffusers with the mixing back into
    // the lines, and the output, each stage a loop over the chunk.
    void startBlock (bool hasDry, int numSamples) noexcept;
    int shortestReadAhead() const noexcept;
    void processChunk (float* layerLeft, float* layerRight, const float* dryLeft, const float* dryRight,
                       const float* outValues, int count, float& blockTail) noexcept;
    void preDelay (float& left, float& right) noexcept;
    void preDelayChunk (int count) noexcept;
    void readLines (int count) noexcept;
    void readLinesOneByOne (int count) noexcept;
    void readLinesGathered (int count) noexcept;
    template <typename Loads>
    void readLinesWith (int count) noexcept;
    void readGlidingLines (float* outputs, float* feedback, int ahead) noexcept;
    void dampAndWeigh (const float* outputs, float* feedback, int line) noexcept;
    void runShimmer (int count) noexcept;
    void mixIntoLines (int count) noexcept;

    /** What the tank's lines use at one moment: lengths, gains per pass and the damping coefficient. */
    struct TankValues
    {
        float length[numLines] {};
        float fullGain[numLines] {};      // per pass, divided by sqrt 8
        float lowExtraGain[numLines] {};  // extra low-band gain per pass, divided by sqrt 8
        float damping = 1.0f;             // one-pole coefficient of every line's damping
    };

    void updateCoefficients() noexcept;
    void snapSmoothedValues() noexcept;
    void makeBlockGains() noexcept;
    void makeTankValues (TankValues& values) noexcept;
    void startTankGlide (int numSamples) noexcept;
    void stepTankGlide() noexcept;
    void startPreDelayFade() noexcept;
    void fadeToNextPreDelay (float& left, float& right) noexcept;
    template <typename Loads>
    void runShimmerVoicesWith (int count) noexcept;
    void runShimmerVoicesGathered (int count) noexcept;
    bool voicesWithinGatherReach() const noexcept;
    // The stages of a shimmer side over a chunk: the limiting lowpass, the interval voices, the filters, the chorus.
    struct SideFilters;
    struct BothSideFilters;
    template <typename Loads>
    void runSidesTogether (int count) noexcept;
    void limitBeforeVoices (const float* input, float* output, int count, int side) noexcept;
    template <typename Loads>
    float runIntervals (float x, int side, float secondAmount) noexcept;
    template <typename Loads>
    void runBothIntervals (float* samples, int count, int side) noexcept;
    template <typename Loads>
    void runFirstInterval (float* samples, int count) noexcept;
    void filterShimmerSide (float* samples, int count, int side) noexcept;
    template <typename Loads>
    void runChoruses (int count) noexcept;
    float largestTapSum (int count) const noexcept;
    void finishBlock (int numSamples, float blockTail) noexcept;
    void clearAheadOfReads (int numSamples) noexcept;

    bool prepared = false;
    double sampleRate = 44100.0;

    // What the stages of one chunk hand each other, sample by sample.
    static constexpr int maxChunk = 64;
    struct ChunkValues
    {
        float dryGain[maxChunk], width[maxChunk], feedbackGain[maxChunk], scale[maxChunk], shimmerOutGain[maxChunk];
        float wetGain[maxChunk], dryBusDryGain[maxChunk], dryBusWetGain[maxChunk], layerSend[maxChunk], drySend[maxChunk];
        float directLeft[maxChunk], directRight[maxChunk], sendLeft[maxChunk], sendRight[maxChunk];
        float lines[maxChunk][numLines]; // each line's damped and weighed read, before the mixing
        float tapLeft[maxChunk], tapRight[maxChunk], stereo[maxChunk];
        float shimmerInLeft[maxChunk], shimmerInRight[maxChunk], shimmerLeft[maxChunk], shimmerRight[maxChunk];
        // The shimmer feedback each sample's diffusion takes: entry i comes from sample i - 1, entry 0 from
        // the chunk before. Four more than a chunk: the shimmer's last group of four writes past its end.
        float feedbackLeft[maxChunk + 4], feedbackRight[maxChunk + 4];
    };
    ChunkValues chunkValues {};

    // Tank. The eight lines lie one after another in one block, so that a gather reaches every line from
    // the block's start by an index fixed when they are sized, wherever the allocator puts the block.
    std::vector<float> lineBlock;
    int lineStart[numLines] {};        // each line's first float in the block
    float* lineData[numLines] {};
    int lineMask[numLines] {};
    int lineWrite[numLines] {};        // index of each line's latest write
    float modPhase[numLines] {};       // cycles
    float modIncrement[numLines] {};   // cycles per sample
    float modDepth = 0.0f;             // samples
    float allpassState[numLines] {};
    float baseLength[numLines] {};
    float effectiveLength[numLines] {};
    float dampCoef[numLines] {};
    TankValues glideEnd, glideStep;    // a glide of the line values over the block, to where the settings are
    int glideLeft = 0;                 // samples of the glide still to go; 0 when the values stand still
    bool lengthsGlide = false;         // the glide moves the lengths: the lines are read by cubic interpolation
    double glidingLength[numLines] {}; // the lengths during a glide, finer than a float holds them
    double glidingLengthStep[numLines] {};
    float dampState[numLines] {};
    float crossoverCoef[numLines] {};
    float crossoverState[numLines] {};
    float fullGain[numLines] {};       // per pass, divided by sqrt 8
    float lowExtraGain[numLines] {};   // extra low-band gain per pass, divided by sqrt 8
    std::array<Diffuser, 8> diffusers; // four per side, left first
    float dcCoef = 0.0f;
    float dcState[2] {};
    std::vector<float> preDelayLine;   // interleaved stereo frames
    int preDelayLength = 0;
    int preDelayWrite = 0;
    int preDelaySamples = 0;           // the delay being read
    int preDelayTarget = 0;            // the delay the setting asks for
    int preDelayNext = 0;              // during a cross-fade: the delay faded to
    float preDelayFade = 1.0f;         // progress of the cross-fade from preDelaySamples to preDelayNext (1: none)
    float preDelayFadeStep = 1.0f;

    // Since the last clear (see clearAheadOfReads): samples the tank has run, up to its longest line, and
    // per line the stretch of positions from before the clear that has been zeroed, counted from the write
    // position at the clear (0) backwards; the pre-delay frames written, up to its length.
    bool clearPending = false;
    int tankSamples = 0;
    int zeroedFrom[numLines] {}, zeroedTo[numLines] {};
    int preDelayWritten = 0;

    // Shimmer.
    std::array<PitchShifter, 4> shimmerVoices; // left first interval, left second, right first, right second
    std::array<ShimmerChorus, 2> choruses;
    ShimmerFilters shimmerFilters[2];
    float preLowCoef = 1.0f, lowCutCoef = 1.0f, highCutCoef = 1.0f;
    float feedbackLeft = 0.0f, feedbackRight = 0.0f;
    bool stereoActive = false;
    float secondGain = 0.0f, secondGainTarget = 0.0f, secondGainStep = 1.0f;
    int chorusRamp = 0;

    // Smoothed values.
    Smoothed mainDry, mainWet, dryBusDry, dryBusWet, width, shimmerFeedback, sizeScale, stereoAmount, shimmerOut;
    Smoothed decayGlide, lowDecayGlide, dampingGlide; // T60 (s), low-band multiplier, damping (0-1)
    Smoothed sizeLead;                 // first of the size's two smoothing stages; sizeScale follows it
    float stereoCoef = 1.0f, fastCoef = 1.0f, gainCoef = 1.0f, sizeCoef = 1.0f, tankCoef = 1.0f;
    float dryTarget = 1.0f, wetTarget = 0.0f, dryBusDryTarget = 1.0f, dryBusWetTarget = 0.0f; // when on

    // Values made from the settings.
    float t60 = 4.0f;

    // Sleep and bypass.
    int silentInput = 0, silentTail = 0, sleepThreshold = 0;
    bool onLatched = true;
    bool bypassed = false; // switched off and faded out: the tank is empty and the buses only pass
    float tailLevel = 0.0f;
    const float* shimmerOutArray = nullptr;

    /** What the settings alone make, through the costly functions (the balances, the chorus's detune and
        cutoff, the pre-delay in samples ...). At small blocks these would otherwise be worked out every
        block for settings that have not moved: they are made again only when a setting differs to the bit
        from the ones they were made for, and after prepare and reset. */
    struct SettingValues
    {
        float dry = 1.0f, wet = 0.0f, dryBusDry = 1.0f, dryBusWet = 0.0f;
        int preDelay = 0;
        float t60 = 4.0f, size = 1.0f, width = 1.0f, stereo = 0.0f, shimmerOut = 0.0f, shimmerFeedback = 0.0f;
        float damping = 0.0f, lowDecay = 1.0f;
        ShimmerChorus::GainPair chorusGains;
        float chorusUpStep = 0.0f, chorusDownStep = 0.0f;
    };
    void makeSettingValues() noexcept;
    static bool sameSettings (const Settings& a, const Settings& b) noexcept;
    SettingValues settingValues;
    Settings settingValuesMadeFor;
    bool settingValuesValid = false;
    bool settingsTakenAtRest = false; // the last block rested and took settingValuesMadeFor; nothing since

    // The tank's lengths and gains last made, and the size, decay and low decay they were made from (they
    // stand still most of the time; sixteen pow per block otherwise).
    TankValues madeTankValues;
    float tankValuesMadeFor[3] {};
    bool tankValuesValid = false;

    // Settings for which the coefficients were last made (-1: make them again).
    int lastPitch = -1;
    float lastDampingCoef = 1.0f;      // the damping coefficient made for lastDamping
    float lastDamping = -1.0f, lastCrossover = -1.0f, lastLowCut = -1.0f, lastHighCut = -1.0f;
};
