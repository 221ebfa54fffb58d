#pragma once

#include <functional>

namespace fx
{
/** Milliseconds on the monotonic clock, for the controls' press-and-hold timing, fades and transitions
    (message thread). Tests may stand a clock of their own in for it. */
double nowMs();

/** Replaces the controls' clock while it lives (tests only; message thread). */
class ScopedUiClock
{
public:
    explicit ScopedUiClock (std::function<double()> clock);
    ~ScopedUiClock();

    ScopedUiClock (const ScopedUiClock&) = delete;
    ScopedUiClock& operator= (const ScopedUiClock&) = delete;

private:
    std::function<double()> previous;
};
} // namespace fx
