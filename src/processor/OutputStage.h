#pragma once

#include "engine/io/OutputLimiter.h"
#include "engine/io/OutputVolume.h"
#include "processor/ProcessorDisplay.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The last stages of a block: the output VOLUME, the LIMITER, the guard that lets nothing but finite, normal
    samples reach the host, the output and gain-reduction meters, and the copy into the host's buffer (both
    sides' average on a mono output, silence on any further channel). Audio thread (and prepareToPlay). */
class OutputStage
{
public:
    explicit OutputStage (ProcessorDisplay& processorDisplay) noexcept : display (processorDisplay) {}

    /** The limiter at the working rate, and the volume's ramp at the host's (<= 0: no ramp), starting
        settled at a volume in dB. */
    void prepare (double sampleRate, double hostSampleRate, float volumeDb);

    /** The limiter's look-ahead, which the host is told as the plug-in's latency. */
    int getLatencySamples() const noexcept { return limiter.getLatencySamples(); }

    /** The limiter: the block settings set its settings. */
    OutputLimiter& getLimiter() noexcept { return limiter; }

    /** A FOLLOW start resets the limiter, but only once the old effect chain has faded out, so that its fade
        is not limited afresh (resetLimiterIfAsked). */
    void askForLimiterReset() noexcept { limiterResetRequested = true; }
    void resetLimiterIfAsked() noexcept;

    /** Volume, limiter, guard and meters on the two channels of the main bus. */
    void process (juce::AudioBuffer<float>& bus, int numSamples, float volumeDb) noexcept;

    /** Copies the main bus into the first hostOutputs channels of the host's buffer and clears the rest. */
    static void write (const juce::AudioBuffer<float>& bus, juce::AudioBuffer<float>& hostBuffer, int hostOutputs,
                       int numSamples) noexcept;

private:
    // The tests' and the benchmark's door (see the processor).
    friend struct ProcessorInternals;

    ProcessorDisplay& display;
    OutputVolume outputVolume;
    OutputLimiter limiter;
    bool limiterResetRequested = false;

    JUCE_DECLARE_NON_COPYABLE (OutputStage)
};
