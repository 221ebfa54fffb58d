#pragma once

#include "engine/effects/OnePoleValue.h"
#include "engine/effects/PitchShifter.h"
#include "engine/effects/ShimmerChorus.h"

#include <array>

/** The REVERB's shimmer: it takes the tank's output taps, transposes them by one or two intervals (each side
    its own voices when the stereo shimmer is on), band-limits them, thickens them with a chorus, and hands
    back the shimmer, for the output, and its soft-limited feedback, for the tank's next diffusion. A second
    interval joins and leaves at equal power over 20 ms; the right side starts from rest and fades in with the
    stereo amount. Audio thread only. */
class ShimmerVoices
{
public:
    /** Samples of a chunk at most. */
    static constexpr int maxChunk = 64;

    /** The shimmer's settings in the parameters' own units; clamped here when they are used. */
    struct Settings
    {
        int pitchIndex = 2;        // 0-6: "-12", "+7", "+12", "+19", "+24", "+12 +19", "-12 +12"
        int voices = 2;            // 2-4 taps per voice
        float lowCutHz = 200.0f;   // 50-1000 Hz
        float highCutHz = 7000.0f; // 2000-12000 Hz
        float chorusPercent = 0.0f;
        float timbrePercent = 50.0f; // chorus detune
        float filterPercent = 60.0f; // chorus lowpass
        float stereoPercent = 0.0f;  // independent right-side shimmer
    };

    /** Sizes the voices and choruses for the rate. With `secondIntervalsOnOwnLines`, each side's second
        interval gets a line of its own, written with the same samples as the first interval's line: the
        same sound, the older way (for comparing the two). Allocates: call while no audio runs. */
    void prepare (double sampleRate, bool secondIntervalsOnOwnLines);

    /** Makes the coefficients anew from the next settings taken (after a preparation or a fresh start). */
    void forgetSettings() noexcept;

    /** Takes the settings of a block: the intervals, filters, taps, stereo amount and chorus. */
    void takeSettings (const Settings& settings) noexcept;

    /** Puts the second interval's gain and the stereo amount at their targets. */
    void snap() noexcept;

    /** Empties the voices, choruses and filters and the feedback. The voices read anything older than the clear
        as silence. No allocation. */
    void clear() noexcept;

    /** The shimmer of a chunk (at most maxChunk samples) from the tank's output taps, each sample's shimmer
        feedback gain given: then getLeft() and getRight() hold the shimmer of each side (the right one the
        left one without the stereo shimmer), and getFeedbackLeft() and getFeedbackRight() the feedback into
        each side's diffusion, entry i from sample i - 1 and entry 0 from the chunk before. The arrays given
        hold room for the next multiple of four samples. */
    void process (const float* tapLeft, const float* tapRight, const float* feedbackGain, int count) noexcept;

    const float* getLeft() const noexcept { return left; }
    const float* getRight() const noexcept { return right; }
    const float* getFeedbackLeft() const noexcept { return feedbackLeft; }
    const float* getFeedbackRight() const noexcept { return feedbackRight; }

    /** At a block's end: the right side stops once the stereo amount has faded out. */
    void finishBlock() noexcept;

    bool isStereoActive() const noexcept { return stereoActive; }
    float getStereoTarget() const noexcept { return stereoAmount.target; }

    /** The ways of running, each the same sound (see ShimmerReverb's flags of the same names). */
    bool loadsOneByOne = false;
    bool stepsSettledValues = false;
    bool runsStagesApart = false;

private:
    /** Filters of one side of the shimmer path. */
    struct Filters
    {
        float preLow[4] {};  // lowpass before the voices
        float lowCut = 0.0f; // state of the low cut's one-pole
        float highCut[2] {}; // lowpass after the voices
    };

    // The stages of a shimmer side over a chunk: the limiting lowpass, the interval voices, the filters, the chorus.
    struct SideFilters;
    struct BothSideFilters;
    template <typename Loads>
    void runVoicesWith (int count) noexcept;
    void runVoicesGathered (int count) noexcept;
    bool voicesWithinGatherReach() const noexcept;
    template <typename Loads>
    void runSidesTogether (int count) noexcept;
    void limitBeforeVoices (const float* input, float* output, int count, int side) noexcept;
    template <typename Loads>
    float runIntervals (float x, int side, float secondAmount) noexcept;
    template <typename Loads>
    void runBothIntervals (float* samples, int count, int side) noexcept;
    template <typename Loads>
    void runFirstInterval (float* samples, int count) noexcept;
    void filterSide (float* samples, int count, int side) noexcept;
    template <typename Loads>
    void runChoruses (int count) noexcept;

    double sampleRate = 44100.0;
    std::array<PitchShifter, 4> voices; // left first interval, left second, right first, right second
    std::array<ShimmerChorus, 2> choruses;
    Filters filters[2];
    float preLowCoef = 1.0f, lowCutCoef = 1.0f, highCutCoef = 1.0f;
    float lastFeedbackLeft = 0.0f, lastFeedbackRight = 0.0f;
    bool stereoActive = false;
    OnePoleValue stereoAmount;
    float stereoCoef = 1.0f;
    float secondGain = 0.0f, secondGainTarget = 0.0f, secondGainStep = 1.0f;
    int chorusRamp = 0;

    // What the stages of one chunk hand each other, sample by sample: the voices' inputs, the stereo amount,
    // the shimmer of each side (in place of the inputs through the stages), and the feedback each sample's
    // diffusion takes: entry i comes from sample i - 1, entry 0 from the chunk before. Four more than a chunk:
    // the last group of four computes past its end.
    float inLeft[maxChunk + 4] {}, inRight[maxChunk + 4] {}, stereo[maxChunk + 4] {};
    float left[maxChunk + 4] {}, right[maxChunk + 4] {};
    float feedbackLeft[maxChunk + 4] {}, feedbackRight[maxChunk + 4] {};

    // Settings for which the coefficients were last made (-1: make them again), and the chorus's values made
    // from its settings through the costly functions (its balance, detune and cutoff).
    int lastPitch = -1;
    float lastLowCut = -1.0f, lastHighCut = -1.0f;
    float chorusMadeFor[3] {};
    bool chorusValuesValid = false;
    ShimmerChorus::GainPair chorusGains;
    float chorusUpStep = 0.0f, chorusDownStep = 0.0f;
};
