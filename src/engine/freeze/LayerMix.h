#pragma once

#include "engine/freeze/FreezeEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The final mix of the freeze layers with the input: the layers render from the input into the main bus
    at the TAIL gain, the input goes on to the dry bus at the DRY gain (ducked by the playing layers in
    REPLACE mode), and the voices a FOLLOW start released collect on a bus of their own. Gains ramp over
    30 ms; a modulated DRY blends in and out of its ramp. Audio thread only, except prepare. */
class LayerMix
{
public:
    /** LAYER plays the frozen layers over the input; REPLACE ducks the input where a layer plays. */
    enum class Mode { layer, replace };

    /** Sizes the dry and released buses for blocks of up to capacity samples and sets the ramps' time for
        the rate; the gains stay at their targets. Allocates. */
    void prepare (double sampleRate, int capacity);

    /** The block's settings: freeze mode, TAIL and DRY in dB (ramped), and the FADE time of the layers. */
    void setParameters (Mode mode, float tailDb, float dryDb, float fadeSeconds) noexcept;

    /** The block's per-sample DRY gains (null when DRY has no modulation source this block). */
    void setDryModulation (const float* gains) noexcept { dryModulation = gains; }

    /** Empties the released-voices bus for the block, before the layers write to it. */
    void beginBlock (FreezeEngine& engine, int numSamples) noexcept;

    /** Renders the layers from the main bus (the input after the input mode) in chunks of the engine's
        largest block: the main bus then holds the layers, the dry bus the input at the DRY gain. Before the
        engine is prepared the main bus stays the plain input and the dry bus is silent. */
    void process (FreezeEngine& engine, float* mainLeft, float* mainRight, int numSamples) noexcept;

    float* getDryLeft() noexcept { return dryBus.getWritePointer (0); }
    float* getDryRight() noexcept { return dryBus.getWritePointer (1); }
    /** The voices a FOLLOW start released this block, or null when none sounded. */
    const float* getReleasedLeft() const noexcept { return releasedUsed ? releasedBus.getReadPointer (0) : nullptr; }
    const float* getReleasedRight() const noexcept { return releasedUsed ? releasedBus.getReadPointer (1) : nullptr; }

    /** Whether the last process left the main bus all +0: no layer had a voice, the TAIL gain steady. */
    bool isLayerBusSilent() const noexcept { return layerBusSilent; }

    Mode getMode() const noexcept { return mode; }
    float getFadeSeconds() const noexcept { return fadeSeconds; }
    float getTailGainTarget() const noexcept { return tailGain.getTargetValue(); }
    float getDryGainTarget() const noexcept { return dryGain.getTargetValue(); }

private:
    void growBuses (int numSamples) noexcept;

    Mode mode = Mode::layer;
    float fadeSeconds = 1.5f;
    juce::SmoothedValue<float> tailGain { 1.0f }, dryGain { 1.0f }, replaceDuck { 0.0f };

    const float* dryModulation = nullptr;
    float dryModBlend = 0.0f, dryModLast = 1.0f, dryModSmoothed = 1.0f;

    juce::AudioBuffer<float> dryBus, releasedBus;
    bool releasedUsed = false;
    bool layerBusSilent = false;
};
