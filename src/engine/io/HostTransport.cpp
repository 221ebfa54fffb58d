/*
 * Turns the host's play head into a snapshot for one block, starting from the defaults and
 * overwriting only the values that pass their checks.
 */
#include "engine/io/HostTransport.h"

#include <cmath>

namespace
{
constexpr double maximumPlausibleBpm = 1000.0;
}

HostTransport HostTransport::read (juce::AudioPlayHead* playHead)
{
    HostTransport transport;

    if (playHead == nullptr)
        return transport;

    const auto position = playHead->getPosition();

    if (! position.hasValue())
        return transport;

    // Tempo and position are judged apart: a rejected tempo leaves 120, yet playing can still be
    // true.
    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0 && *bpm <= maximumPlausibleBpm)
        transport.bpm = *bpm;

    if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
    {
        transport.ppqPosition = *ppq;
        transport.playing = position->getIsPlaying() || position->getIsRecording();
    }

    return transport;
}
