#pragma once

#include <cstdint>
#include <vector>

/** AQUA: makes the frozen layers sound as if heard under water. A short stereo delay (6 ms) whose time sways
    with a slow sine and a smoothed random walk gives a gentle pitch wobble; a state-variable lowpass whose
    cutoff falls with depth and wanders with the same walk dulls the sound. Switching it on or off
    cross-fades dry and wet over 30 ms. Works on a stereo bus in place; audio thread only. */
class AquaEffect
{
public:
    /** Sizes the lines for the rate (<= 0 counts as 44100) and starts clean, fully on or fully off as `settings.on`
        says. The sway and the random walk run on. Allocates: call while no audio runs. A new depth glides
        there per sample through two 50 ms stages: it moves the delay's read position, which must speed up
        gently. */
    void prepare (double sampleRate);

    /** Empties the lines and the filter, without allocating; the wet amount jumps to `settings.on` and the
        depth to its setting. */
    void reset() noexcept;

    /** Puts the sway, the random walk and its generator back to their starting values, so that playback
        started from the same place sways the same way every time. */
    void restartMotion() noexcept;

    /** Processes a stereo bus in place; either pointer may be null (that side is skipped). */
    void process (float* left, float* right, int numSamples) noexcept;

    /** Instead of process for a block of silence while the effect is not audible: what process would do,
        the lines taking the silence in, without a pass over the bus. */
    void passSilence (int numSamples) noexcept;

    /** True while the effect changes the signal (on, or still fading out). */
    bool isAudible() const noexcept { return settings.on || mix > 0.0f; }
    int getLineSize() const noexcept { return lineSize; }

    /** AQUA's settings, written by the effect chain before each block; clamped here when used. */
    struct Settings
    {
        bool on = false;
        float depth = 0.5f; // 0..1
    };

    Settings settings;

    /** Reads the lines one float at a time even where the machine could gather them: the same sound, the
        older way (for comparing the two). */
    bool loadsOneByOne = false;

private:
    // The steps of process: a bypassed block passes; otherwise, chunk by chunk, the delayed reads (the chunk
    // written into the lines first where no read reaches it, else sample by sample), the lowpass over the
    // wet sound, and the fade between the bus and the wet sound.
    struct BlockState;
    struct ChunkValues;
    void passBypassed (float* left, float* right, int numSamples) noexcept;
    void restartFilter() noexcept;
    void writeThenReadChunk (BlockState& state, ChunkValues& chunk, const float* chunkLeft, const float* chunkRight,
                             int count) noexcept;
    void readSampleBySample (BlockState& state, ChunkValues& chunk, const float* chunkLeft, const float* chunkRight,
                             int count) noexcept;
    void filterWet (BlockState& state, ChunkValues& chunk, int count) noexcept;
    void fadeIntoBus (BlockState& state, const ChunkValues& chunk, float* chunkLeft, float* chunkRight, int count) noexcept;

    void clearState() noexcept;
    void setCutoff (float cutoffHz) noexcept;
    float depthSetting() const noexcept;
    float nextRandom() noexcept;

    double sampleRate = 44100.0;
    float mix = 0.0f;
    float mixStep = 0.001f;
    float depthNow = 0.5f;      // the depth in use: glides to the setting, so the sway never steps
    float depthLead = 0.5f;     // first of the glide's two stages
    float depthCoef = 1.0f;
    std::vector<float> delayLeft, delayRight;
    int lineSize = 0;
    int writeIndex = 0;
    int silentRun = 0; // samples of silence written last into the lines: once lineSize, they hold nothing else
    float lfoPhase = 0.0f;
    float walkPhase = 0.0f;
    float walkFrom = 0.0f, walkTo = 0.0f;
    float filterG = 0.0f, filterK = 1.0f, filterA1 = 0.0f, filterA2 = 0.0f, filterA3 = 0.0f;
    float filterState[4] {}; // ic1eq and ic2eq of the left, then of the right filter
    int coefCounter = 0;
    uint32_t rngState = initialRngState;

    static constexpr uint32_t initialRngState = 0x2545f491u;
};
