#pragma once

#include "engine/io/HostTransport.h"
#include "engine/orbit/OnsetDetector.h"
#include "engine/orbit/OrbitState.h"
#include "params/ModulationEngine.h"
#include "processor/HostSwitches.h"
#include "processor/ParameterReader.h"
#include "processor/ProcessorModes.h"

#include <atomic>

/** The host's transport as the session mode hears it, read once per block. Under FOLLOW a start gives a clean
    slate: ORBIT and the detectors start afresh at once, the layers and the effect chains later in the same
    block (takeCleanSlate); a stop with ON STOP at RELEASE switches FREEZE, ORBIT (outside TRIGGER) and ORBIT
    PAUSE off, telling the host. Audio thread (and prepareToPlay). */
class SessionFollow
{
public:
    struct Modes
    {
        const std::atomic<SessionMode>& session;
        const std::atomic<OnStopMode>& onStop;
    };

    struct Listeners
    {
        OrbitState& orbit;
        OnsetDetector& onsetDetector;
        fxmod::ModulationEngine& modulation;
        HostSwitches& hostSwitches;
    };

    SessionFollow (Modes sessionModes, Listeners listeners, const ParameterReader& reader) noexcept
        : modes (sessionModes), parts (listeners), parameters (reader)
    {
    }

    /** A preparation drops a clean slate not yet given. */
    void prepare() noexcept { cleanSlatePending = false; }

    /** The block's transport from the host's play head, after acting on a start or a stop. */
    HostTransport readTransport (juce::AudioPlayHead* playHead) noexcept;

    /** Whether a start under FOLLOW has yet to clear the layers and effect chains; true once per start. */
    bool takeCleanSlate() noexcept;

    bool isFollowing() const noexcept { return modes.session.load (std::memory_order_relaxed) == SessionMode::follow; }

private:
    void releaseSwitches() noexcept;

    Modes modes;
    Listeners parts;
    const ParameterReader& parameters;

    bool hostWasPlaying = false;    // the host played or recorded in the previous block
    bool cleanSlatePending = false; // FOLLOW saw the host start; the layers' and chains' part runs later

    JUCE_DECLARE_NON_COPYABLE (SessionFollow)
};
