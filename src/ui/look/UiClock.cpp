/*
 * Gives the controls their time from a replacement function when one is installed, else from the
 * platform's monotonic clock.
 */
#include "ui/look/UiClock.h"

#include "platform/MonotonicClock.h"

namespace fx
{
namespace
{
std::function<double()>& clockOverride()
{
    static std::function<double()> clock;
    return clock;
}
} // namespace

double nowMs()
{
    if (auto& clock = clockOverride())
        return clock();

    return platform::monotonicSeconds() * 1000.0;
}

ScopedUiClock::ScopedUiClock (std::function<double()> clock)
    : previous (std::move (clockOverride()))
{
    clockOverride() = std::move (clock);
}

ScopedUiClock::~ScopedUiClock()
{
    // Nested replacements have to end in reverse order for the right clock to return.
    clockOverride() = std::move (previous);
}
} // namespace fx
