#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** What the callback takes from the host's play head in one block. */
struct HostTransport
{
    static constexpr double defaultBpm = 120.0;

    double bpm = defaultBpm;       // the host's tempo, 120 when it gives none (or nonsense)
    double ppqPosition = 0.0;      // position in quarter notes, 0 when the host gives none
    bool playing = false;          // playing or recording, and only with a position in quarter notes

    /** Reads the play head; no play head, no position or a position without quarter notes count as stopped.
        A tempo that is not a finite number in (0, 1000] BPM counts as missing, and so does a position that
        is not finite. */
    static HostTransport read (juce::AudioPlayHead* playHead);
};
