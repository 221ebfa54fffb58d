#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"
#include "support/ProcessorInternals.h"

using testsupport::ProcessorHarness;

namespace
{
std::string frozen (ProcessorHarness& host)
{
    std::string s;
    for (int layer = 0; layer < 4; ++layer)
        s += host->raw (rawparams::layerIndex (rawparams::freeze, layer)) > 0.5f ? '1' : '0';
    return s;
}
} // namespace

// ORBIT runs inside the audio callback and switches FREEZE as the host sees it.
TEST (OrbitCallback, RoundStepsEveryQuarterWithoutAHostTempo)
{
    ProcessorHarness host (48000.0, 480);
    host.playHead.hasPosition = false; // no host tempo: free-running at 120 BPM
    host.set ("orbitRate", 6.0f);      // "1/4": 24000 samples
    host.set ("orbit", 1.0f);

    std::vector<std::string> seen;
    for (int block = 0; block < 300; ++block)
    {
        host.renderFunction (480, [] (int) { return 0.0f; });
        const auto now = frozen (host);
        if (seen.empty() || seen.back() != now)
            seen.push_back (now);
    }

    ASSERT_GE (seen.size(), 4u);
    // Each step changes which layers are frozen; ROUND keeps n - 1 = 3 layers on once it is full.
    EXPECT_EQ (std::count (seen.back().begin(), seen.back().end(), '1'), 3);
}

TEST (OrbitCallback, OnsetModeStepsOnClicksInTheInput)
{
    ProcessorHarness host (48000.0, 512);
    host.playHead.hasPosition = false;
    host.set ("orbitMode", 3.0f);  // ONSET
    host.set ("orbitDelay", 0.0f);
    host.set ("orbitGap", 100.0f);
    host.set ("orbit", 1.0f);

    const auto before = frozen (host);
    int changes = 0;
    std::string last = before;

    for (int block = 0; block < 400; ++block)
    {
        // A click every 9600 samples (0.2 s).
        host.renderFunction (512, [block] (int i) { return (block * 512 + i) % 9600 == 100 ? 1.0f : 0.0f; });
        const auto now = frozen (host);
        changes += now != last ? 1 : 0;
        last = now;
    }

    EXPECT_GE (changes, 15);
    EXPECT_GT (internals (*host).onsetDetector.onsetFlashCounter.load(), 15);
}
