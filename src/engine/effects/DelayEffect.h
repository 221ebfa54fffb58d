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
