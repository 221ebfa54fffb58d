#pragma once

namespace fxmod
{
/** One analysis of the input-pitch follower within a block. */
struct PitchEvent
{
    float note = -1.0f; // the pitch found, as a fractional MIDI note; -1 when this analysis found none
    int sample = 0;     // index within the block of the input sample at which the analysis ran
};

constexpr int maxPitchEventsPerBlock = 64;
} // namespace fxmod
