/*
 * Feeds a fake play head through HostTransport::read and checks the tempo, position and playing
 * flag that come out. Each table row sets up a fresh head, so no row depends on another. An
 * unusable tempo must fall back to 120 BPM and an unusable position to 0, and playing also needs a
 * usable position.
 */
#include <gtest/gtest.h>

#include "engine/io/HostTransport.h"
#include "support/ProcessorHarness.h"

#include <limits>

TEST (HostTransport, ReadsThePlayHeadAndDistrustsNonsense)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* what;
        bool hasPosition, hasPpq, playing, recording;
        // Empty means that the host reports no tempo, a different input from a tempo of 0, though
        // both must read as 120.
        juce::Optional<double> bpm;
        double ppq;
        double expectedBpm, expectedPpq;
        bool expectedPlaying;
    };

    // The fallbacks are separate: a NaN position at 90 BPM keeps the 90 but gives position 0 and
    // not playing, while a tempo of 1.0e9 becomes 120, not some upper limit, and leaves position
    // 2.0 playing.
    const Case cases[] = {
        { "playing at 90 BPM", true, true, true, false, 90.0, 8.5, 90.0, 8.5, true },
        { "recording counts as playing", true, true, false, true, 140.0, 1.0, 140.0, 1.0, true },
        { "stopped", true, true, false, false, 100.0, 3.0, 100.0, 3.0, false },
        { "no tempo", true, true, true, false, {}, 0.0, 120.0, 0.0, true },
        { "no position at all", false, false, true, false, 90.0, 0.0, 120.0, 0.0, false },
        { "playing without quarter notes", true, false, true, false, 90.0, 0.0, 90.0, 0.0, false },
        { "NaN tempo", true, true, true, false, nan, 2.0, 120.0, 2.0, true },
        { "infinite tempo", true, true, true, false, inf, 2.0, 120.0, 2.0, true },
        { "zero tempo", true, true, true, false, 0.0, 2.0, 120.0, 2.0, true },
        { "negative tempo", true, true, true, false, -60.0, 2.0, 120.0, 2.0, true },
        { "absurd tempo", true, true, true, false, 1.0e9, 2.0, 120.0, 2.0, true },
        { "NaN position", true, true, true, false, 90.0, nan, 90.0, 0.0, false },
        { "negative position (pre-roll)", true, true, true, false, 90.0, -2.0, 90.0, -2.0, true },
    };

    for (const auto& c : cases)
    {
        testsupport::FakePlayHead head;
        head.hasPosition = c.hasPosition;
        head.hasPpq = c.hasPpq;
        head.playing = c.playing;
        head.recording = c.recording;
        head.bpm = c.bpm;
        head.ppq = c.ppq;

        const auto t = HostTransport::read (&head);
        EXPECT_DOUBLE_EQ (t.bpm, c.expectedBpm) << c.what;
        EXPECT_DOUBLE_EQ (t.ppqPosition, c.expectedPpq) << c.what;
        EXPECT_EQ (t.playing, c.expectedPlaying) << c.what;
    }

    const auto none = HostTransport::read (nullptr);
    EXPECT_DOUBLE_EQ (none.bpm, 120.0);
    EXPECT_FALSE (none.playing);
}
