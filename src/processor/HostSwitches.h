#pragma once

#include "engine/orbit/OrbitState.h"
#include "params/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** The FREEZE 1-4, ORBIT and ORBIT PAUSE parameters, and the audio thread's one way to switch them (ON STOP,
    ORBIT's steps, a learned ORBIT press): through the host-notifying setter, as if the musician had pressed
    the switch. The handles are found once at construction and only read after. */
class HostSwitches
{
public:
    /** Finds the switches among the state's parameters. */
    explicit HostSwitches (juce::AudioProcessorValueTreeState& parameters);

    /** Sets a switch, telling the host (audio thread, or any). Does nothing without a parameter. */
    void set (juce::RangedAudioParameter* parameter, bool on) noexcept;

    /** Sets the switches ORBIT asked for, in order, each with host notification (audio thread). */
    void apply (const OrbitSwitches& switches) noexcept;

    /** FREEZE 1-4, per layer. */
    std::array<juce::RangedAudioParameter*, params::numLayers> freeze {};
    juce::RangedAudioParameter* orbit = nullptr;
    juce::RangedAudioParameter* orbitPause = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE (HostSwitches)
};
