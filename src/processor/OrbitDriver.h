#pragma once

#include "engine/io/HostTransport.h"
#include "engine/orbit/OnsetDetector.h"
#include "engine/orbit/OrbitState.h"
#include "processor/HostSwitches.h"
#include "processor/ParameterReader.h"

/** What moves ORBIT in a block: first a learned press waiting from the MIDI, then its steps by the host's clock
    or its own (at the rate the modulation engine gave at the end of the previous block), the FREEZE switches
    they ask for reaching the host through HostSwitches; later in the block, the input's onsets and new notes,
    which step ORBIT in its ONSET and NEW NOTE modes. Audio thread. */
class OrbitDriver
{
public:
    OrbitDriver (OrbitState& orbitState, OnsetDetector& detector, HostSwitches& switches,
                 const ParameterReader& reader) noexcept
        : orbit (orbitState), onsetDetector (detector), hostSwitches (switches), parameters (reader)
    {
    }

    /** Runs ORBIT's steps of the block; true when a FREEZE switched on since the previous block (ORBIT's own
        steps too), which restarts the modulation sources that follow FREEZE presses. */
    bool step (const HostTransport& transport, bool followSession, int numSamples) noexcept;

    /** Listens to the block's input (after the input mode) and to the modulation engine's new notes. */
    void detectOnsets (const float* left, const float* right, int numSamples) noexcept;

private:
    OrbitState& orbit;
    OnsetDetector& onsetDetector;
    HostSwitches& hostSwitches;
    const ParameterReader& parameters;

    JUCE_DECLARE_NON_COPYABLE (OrbitDriver)
};
