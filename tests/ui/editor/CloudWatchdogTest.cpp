// When the editor gives up the spectral cloud's OpenGL context: only one that never rendered while on screen.

#include "ui/editor/CloudWatchdog.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using fxcloud::CloudWatchdog;

// One call to the watchdog and the answer expected of it. Times are absolute milliseconds, and
// frames is a running count, so a rendered frame shows as a change in it, not as a value above
// zero.
struct Tick
{
    double ms;
    bool attached, showing;
    std::uint64_t frames;
    bool givesUp;
};

TEST (CloudWatchdog, GivesUpOnlyAContextThatNeverRenderedOnScreen)
{
    constexpr double grace = CloudWatchdog::graceMs;

    // Ticks just before and exactly at the deadline pin the limit as inclusive. Time off screen
    // restarts the wait instead of pausing it: showing again at 2 * grace moves the deadline to 3
    // * grace. Attaching again also drops the trust earned earlier, so the frame seen at 50 does
    // not help after the detach at 60.
    const struct
    {
        const char* what;
        std::vector<Tick> ticks;
    } cases[] = {
        { "no frame for the grace time on screen",
          { { 0, true, true, 7, false }, { grace - 1, true, true, 7, false }, { grace, true, true, 7, true } } },
        { "a frame came: trusted for good",
          { { 0, true, true, 7, false }, { 100, true, true, 8, false }, { 10 * grace, true, true, 8, false } } },
        { "time off screen does not count",
          { { 0, true, true, 0, false }, { grace - 100, true, false, 0, false }, { 2 * grace, true, true, 0, false },
            { 3 * grace - 1, true, true, 0, false }, { 3 * grace, true, true, 0, true } } },
        { "detached: nothing to watch",
          { { 0, false, true, 0, false }, { 10 * grace, false, true, 0, false } } },
        { "attached again: watched afresh from the frames it had",
          { { 0, true, true, 3, false }, { 50, true, true, 4, false }, { 60, false, true, 4, false },
            { 70, true, true, 4, false }, { 80, true, true, 4, false }, { 80 + grace, true, true, 4, true } } },
        { "given up once, then attached again: a new grace time",
          { { 0, true, true, 0, false }, { grace, true, true, 0, true }, { grace + 1, true, true, 0, false },
            { 2 * grace, true, true, 0, false }, { 2 * grace + 1, true, true, 0, true } } },
    };

    for (const auto& c : cases)
    {
        // The watchdog remembers earlier checks, so each case starts with a new one and feeds its
        // ticks in time order.
        CloudWatchdog watchdog;
        int step = 0;

        for (const auto& tick : c.ticks)
            EXPECT_EQ (watchdog.check (tick.attached, tick.showing, tick.frames, tick.ms), tick.givesUp)
                << c.what << ", tick " << step++;
    }
}
} // namespace
