#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** DELAY: a stereo feedback delay of up to two seconds placed before the reverb. Its time glides (60 ms)
    when it changes; the repeats lose highs through a tone lowpass and lows through a 90 Hz cut inside the
    feedback path, while the first echo is heard unfiltered. Switching it on or off and jumps of mix,
    feedback and tone are ramped so that nothing clicks. Works on a bus in place; audio thread only. */
class DelayEffect
{
public:
    /** Sizes the lines for two seconds at the rate (<= 0 counts as 44100) and starts clean, fully on or
        fully off as `settings.on` says. Allocates: call while no audio runs. */
    void prepare (double sampleRate);

    /** Empties the lines and filters for a fresh start. Costs no more than resetting a few counters: the
        lines are not swept, old samples are simply never read again. */
    void reset() noexcept;

    /** Processes a stereo bus in place; a null channel is skipped (its line runs on silence), and with both
        null nothing happens. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** Processes two DELAYs on two buses, each exactly as process would; while both are steady at delays
        of like length, their loop filters run together. */
    static void processTwo (DelayEffect& first, float* firstLeft, float* firstRight, DelayEffect& second,
                            float* secondLeft, float* secondRight, int numSamples) noexcept;

    /** True while the effect changes the signal or holds echoes (on, or still fading out). */
    bool isActive() const noexcept { return active; }
    int getLineLength() const noexcept { return lineLength; }

    /** DELAY's settings, written by the effect chain before each block; clamped here when used. */
    struct Settings
    {
        bool on = true;
        float delayTimeMs = 350.0f;     // 1-2000 ms
        float feedbackPercent = 35.0f;  // 0-100
        float tonePercent = 65.0f;      // 0-100: loop lowpass from 300 Hz to 18 kHz
        float mixPercent = 25.0f;       // 0-100
    };

    Settings settings;

private:
    struct DelayChannel
    {
        std::vector<float> line;
        float toneState = 0.0f;
        float dcState = 0.0f;
    };

    enum class BlockKind
    {
        nothing, // no bus or no line: nothing to do
        passing, // off and empty: the bus only made safe
        steady,  // the time settled and no ramp moving: both channels present
        ramping  // anything else, sample by sample
    };

    struct BlockPlan
    {
        BlockKind kind = BlockKind::nothing;
        double time = 0.0, lastPosition = 0.0, delay = 0.0;
    };

    static constexpr int steadyChunkLength = 64; // samples of a steady chunk at most
    static constexpr int minimumSteadyChunk = 8; // shorter chunks go sample by sample

    /** One DELAY's part of a steady block in chunks: its bus, its line and write position in locals, and a
        chunk's taps and inputs. */
    struct SteadyPart
    {
        SteadyPart (DelayEffect& effect, float* left, float* right, double delay) noexcept;

        /** A chunk's taps and inputs, and its output on the bus. */
        void readChunk (int start, int numSamples) noexcept;

        /** A chunk's sends (left in the taps) into the lines. */
        void writeChunk (int numSamples) noexcept;

        DelayEffect& effect;
        float* left;
        float* right;
        double delay;
        int length;
        float* lineL;
        float* lineR;
        int w, valid;
        float wet;
        float tapsL[steadyChunkLength], tapsR[steadyChunkLength], inL[steadyChunkLength], inR[steadyChunkLength];
    };

    /** The settings of a block taken in, its smoothers aimed, and how it runs. */
    BlockPlan beginBlock (float* left, float* right, int numSamples) noexcept;
    void runBlock (const BlockPlan& plan, float* left, float* right, int numSamples) noexcept;
    void endBlock() noexcept;

    static int longestSteadyChunk (double delay) noexcept;
    template <int numParts>
    static void runSteadyChunks (SteadyPart* parts, int numSamples) noexcept;

    void startSmoothersAtTargets (float feedback, float toneCoef, float mix) noexcept;
    /** A block in which the time has settled and no ramp moves: both channels present. */
    void processSteady (float* left, float* right, int numSamples, double delay) noexcept;
    /** Any other block, sample by sample with the glides and ramps. */
    void processRamping (float* const* outputs, int numSamples, double time, double lastPosition) noexcept;

    DelayChannel channels[2];
    double sampleRate = 44100.0;
    int lineLength = 8;
    int writeIndex = 0;
    int validLength = 0;    // samples at the start of the lines written since the last clear
    double smoothedTime = 0.0;
    double timeCoef = 1.0;
    float dcCoef = 1.0f;
    bool timeReady = false;
    bool active = true;
    juce::SmoothedValue<float> feedbackGain, toneCoefficient, wetAmount, switchGain;
};
