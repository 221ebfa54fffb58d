#pragma once

#include <cmath>

namespace fxmod
{
/** What the host's play head said at a block's first sample, as the modulators use it. */
struct ModulatorTransport
{
    double tempoBpm = 120.0;
    double positionQuarterNotes = 0.0;
    bool playing = false; // playing or recording

    /** A copy that the modulators can trust: a tempo that is missing, not finite or absurd reads as
        120 BPM and a position that is not finite (or absurdly far) as 0, so a confused host cannot
        stall the synced modulators or push their cycle counters out of range. */
    ModulatorTransport sanitised() const noexcept
    {
        constexpr double defaultTempoBpm = 120.0;
        constexpr double maxTempoBpm = 1000.0;             // beyond any host's tempo control
        constexpr double maxPositionQuarterNotes = 1.0e15; // a million years at 1000 BPM

        ModulatorTransport t = *this;

        if (! (tempoBpm > 0.0 && tempoBpm <= maxTempoBpm))
            t.tempoBpm = defaultTempoBpm;

        if (! (std::abs (positionQuarterNotes) <= maxPositionQuarterNotes))
            t.positionQuarterNotes = 0.0;

        return t;
    }
};
} // namespace fxmod
