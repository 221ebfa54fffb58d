/*
 * Detects the host's starts and stops by comparing each block's playing state with the last one. A
 * start under FOLLOW resets the sequencer and detectors at once and leaves a flag, which
 * takeCleanSlate hands over later in the block.
 */
#include "processor/SessionFollow.h"

HostTransport SessionFollow::readTransport (juce::AudioPlayHead* playHead) noexcept
{
    const auto transport = HostTransport::read (playHead);
    const bool wasPlaying = hostWasPlaying;
    hostWasPlaying = transport.playing;

    // The playing state is already recorded here, so turning FOLLOW on while the host runs does
    // not count as a start.
    if (! isFollowing())
        return transport;

    if (transport.playing && ! wasPlaying)
    {
        // The sequencer and the detectors start afresh now; the layers' and effect chains' part of the clean
        // slate follows later in this block.
        parts.orbit.resetForHostStart();
        parts.onsetDetector.reset();
        parts.modulation.clearPitchDetection();
        cleanSlatePending = true;
    }
    else if (! transport.playing && wasPlaying && modes.onStop.load (std::memory_order_relaxed) == OnStopMode::release)
    {
        releaseSwitches();
    }

    return transport;
}

void SessionFollow::releaseSwitches() noexcept
{
    constexpr int triggerMode = 2;
    auto& switches = parts.hostSwitches;

    for (int layer = 0; layer < params::numLayers; ++layer)
        if (parameters.isOn (rawparams::layerIndex (rawparams::freeze, layer)))
            switches.set (switches.freeze[(size_t) layer], false);

    if (parameters.isOn (rawparams::orbit) && juce::roundToInt (parameters.raw (rawparams::orbitMode)) != triggerMode)
        switches.set (switches.orbit, false);

    if (parameters.isOn (rawparams::orbitPause))
        switches.set (switches.orbitPause, false);
}

bool SessionFollow::takeCleanSlate() noexcept
{
    // Reading clears the flag, so a second call in the same block gets false.
    const bool pending = cleanSlatePending;
    cleanSlatePending = false;
    return pending;
}
