#include "processor/OrbitDriver.h"

bool OrbitDriver::step (const HostTransport& transport, bool followSession, int n) noexcept
{
    OrbitState::Transport orbitTransport;
    orbitTransport.tempoBpm = transport.bpm;
    orbitTransport.positionQuarterNotes = transport.ppqPosition;
    orbitTransport.playing = transport.playing;
    orbitTransport.followSession = followSession;

    // Each call's switches are set before the next call reads the parameters.
    hostSwitches.apply (orbit.runPendingNoteAction (n));
    // The rate as the modulation engine gave it at the end of the previous block.
    hostSwitches.apply (orbit.advanceBlock (n, parameters.modulated (targetslot::orbitRate), orbitTransport));
    return orbit.detectFreezePresses();
}

void OrbitDriver::detectOnsets (const float* left, const float* right, int n) noexcept
{
    OnsetDetector::Settings settings;
    settings.orbitOn = parameters.isOn (rawparams::orbit);
    settings.orbitMode = parameters.raw (rawparams::orbitMode);
    settings.sensitivity = parameters.modulated (targetslot::orbitSens);
    settings.delayMs = parameters.modulated (targetslot::orbitDelay);
    settings.gapMs = parameters.modulated (targetslot::orbitGap);

    const auto& modulation = parameters.getModulation();
    onsetDetector.detectBlock (left, right, n, modulation.getPitchEvents(), modulation.getPitchEventCount(), settings, orbit);
}
