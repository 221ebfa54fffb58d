#pragma once

#include <cstdint>
#include <limits>
#include <vector>

/** The look-ahead output limiter: one gain for both channels that keeps every sample under the ceiling.

    For each incoming sample it computes the gain that keeps that sample under the ceiling, takes the
    smallest such gain over a 5 ms window, smooths it with two 2.5 ms moving averages, lets it recover
    through a 40 ms and a 400 ms release blended by the depth of the reduction, and applies it to the
    signal delayed by 5 ms less one sample, so the gain has reached its floor when a peak comes out. */
class OutputLimiter
{
public:
    /** Sizes the queues and delay lines for a sample rate and resets; allocates. */
    void prepare (double sampleRate);

    /** Starts again with no gain reduction. From a block, samples already in the look-ahead are clamped
        so that nothing can leave above the ceiling. */
    void reset (bool fromBlock) noexcept;

    /** Limits a stereo block in place (channels may alias for mono). Until prepared there is no look-ahead:
        each sample gets at once the gain that keeps it under the ceiling. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** Samples by which the output lags the input: the latency the plug-in reports. */
    int getLatencySamples() const noexcept { return delayLength; }

    /** Gain reduction of the last block in dB (0 or more). */
    float getGainReductionDb() const noexcept { return gainReductionDb; }

    bool isPrepared() const noexcept { return delayLength > 0; }

    static constexpr float defaultCeiling = 0.96605088f; // -0.3 dB

    /** The limiter's settings, written once per block from the parameter snapshot. A ceiling or make-up gain
        that is not a positive finite number counts as its default. A new make-up gain (or switching the
        limiter, which aims at unity when off) glides there exponentially over 50 ms. */
    struct Settings
    {
        bool enabled = true;
        float ceiling = defaultCeiling;
        float makeup = 1.0f; // from THRESHOLD: lowering it by x dB raises the signal by x dB
    };

    Settings settings;

private:
    float peakGainLimit() const noexcept { return settings.enabled ? settings.makeup : 1.0f; }
    void followPeakGainLimit() noexcept;

    void takeUsableSettings() noexcept;
    void processUnprepared (float* left, float* right, int numSamples) const noexcept;
    bool stateIsFinite() const noexcept;

    /** The block when no sample needs reduction and the limiter has come to rest; false (and nothing
        touched) otherwise. */
    bool processAtRest (float* left, float* right, int numSamples) noexcept;
    float restingPeakLimit() const noexcept;
    void setGainReduction (float smallestGain) noexcept;

    /** Pushes one chunk (at most chunkLength samples and at most a window) through every stage; returns
        the smallest gain of the chunk and smallest before it. */
    float processChunk (float* left, float* right, int numSamples, float smallest) noexcept;

    /** The window's minimum of the last window targets, or infinity before the first. */
    float windowMinimum() const noexcept;

    /** The target taken last (meaningful only once the window's minimum is finite). */
    float newestTarget() const noexcept;

    /** Closes the current stretch of the window's length: its suffix minima become the previous ones. */
    void closeSegment() noexcept;

    static constexpr int chunkLength = 128;

    // The minimum over the last window targets, in stretches of the window's length: the running minimum
    // of the current stretch, and the minima of the previous stretch from each position to its end
    // (infinity for targets not yet taken). A window spans the end of the one and the start of the other.
    std::vector<float> segment, previousSuffix;
    int segmentPosition = 0;
    float segmentPrefix = 0.0f;
    int window = 0;

    std::vector<float> average1, average2;
    double sum1 = 0.0, sum2 = 0.0;
    float averagesHeld = std::numeric_limits<float>::quiet_NaN(); // what every slot of both averages is known to hold
    int length1 = 1, length2 = 1;
    int index1 = 0, index2 = 0;

    std::vector<float> delayLines;     // numChannels lines of delayLength samples, one after the other
    int delayIndex = 0;

    double sampleRate = 44100.0;
    static constexpr int numChannels = 2;
    int half = 0;
    int delayLength = 0;

    // The gain aimed for when nothing needs limiting, gliding to peakGainLimit().
    float restingGain = 1.0f, restingTarget = 1.0f, restingStep = 1.0f;
    int restingLeft = 0, restingRampLength = 0;

    float fastGain = 1.0f, slowGain = 1.0f;
    float fastRelease = 1.0f, slowRelease = 1.0f;
    float gainReductionDb = 0.0f;
};
