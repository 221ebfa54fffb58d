#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"
#include "support/ProcessorInternals.h"

#include <array>
#include <cmath>
#include <memory>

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

TEST (OrbitCallback, ASwitchToOnsetOrNewNoteJustBeforeAStrikeStepsOnIt)
{
    // ORBIT runs in ROUND over a strike every 0.5 s (GAP 50 ms, DELAY 0, blocks of 256) and the musician
    // switches to ONSET or NEW NOTE 5, 10 or 20 ms before one: a click, or the start of a new note. Every strike
    // from the switch on steps ORBIT, a click in the block after its own; and the instance steps at the same
    // blocks and puts out the same bits as one whose pitch follower analysed throughout (the envelope page open).
    constexpr double sr = 48000.0;
    constexpr int blockSize = 256;
    constexpr int switchAt = 96000, strikeEvery = 24000, length = 168192; // whole blocks

    for (float mode : { 3.0f, 4.0f })
        for (double leadMs : { 5.0, 10.0, 20.0 })
        {
            const int lead = (int) std::lround (leadMs * 0.001 * sr);
            const int firstStrike = (switchAt + lead) % strikeEvery;
            std::vector<float> input ((size_t) length, 0.0f);

            if (mode == 3.0f)
            {
                juce::Random random (7);

                for (int at = firstStrike; at < length; at += strikeEvery)
                    for (int i = 0; i < 1440 && at + i < length; ++i) // a click: 30 ms of noise decaying in 5 ms
                        input[(size_t) (at + i)] = i == 0 ? 1.0f : (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / 240.0f);
            }
            else
            {
                // Notes of 0.5 s, the first started before the render, with a continuous phase.
                const double notes[] = { 220.0, 261.6, 329.6, 392.0, 293.7 };
                double phase = 0.0;

                for (int i = 0; i < length; ++i)
                {
                    input[(size_t) i] = 0.25f * (float) std::sin (phase);
                    phase += juce::MathConstants<double>::twoPi * notes[(size_t) ((i - firstStrike + strikeEvery) / strikeEvery) % 5] / sr;
                }
            }

            std::array<std::unique_ptr<ProcessorHarness>, 2> hosts;
            std::array<std::vector<float>, 2> outputs;
            std::array<std::vector<std::string>, 2> switches; // the FREEZE switches after every block

            for (size_t h = 0; h < 2; ++h)
            {
                auto& host = hosts[h];
                host = std::make_unique<ProcessorHarness> (sr, blockSize);
                internals (**host).freezeEngine.useWorkers = false; // frames on the audio thread: the same on every run
                (*host)->prepareToPlay (sr, blockSize);
                host->playHead.hasPosition = false;
                host->set ("orbitGap", 50.0f);
                host->set ("orbitDelay", 0.0f);
                host->set ("orbit", 1.0f);

                if (h == 1)
                    (*host)->modulation.envPageVisible = true; // the pitch follower analyses throughout

                for (int start = 0; start < length; start += blockSize)
                {
                    if (start == switchAt)
                        host->set ("orbitMode", mode);

                    const std::vector<float> block (input.begin() + start, input.begin() + start + blockSize);
                    const auto out = host->render ({ block, block });
                    outputs[h].insert (outputs[h].end(), out[0].begin(), out[0].end());
                    outputs[h].insert (outputs[h].end(), out[1].begin(), out[1].end());
                    switches[h].push_back (frozen (*host));
                }
            }

            const auto what = "mode " + std::to_string (mode) + ", " + std::to_string (leadMs) + " ms";
            const auto flashes = [&] (size_t h) { return internals (**hosts[h]).onsetDetector.onsetFlashCounter.load(); };

            EXPECT_EQ (flashes (0), (length - switchAt - lead + strikeEvery - 1) / strikeEvery) << what;
            EXPECT_EQ (flashes (0), flashes (1)) << what;
            EXPECT_EQ (switches[0], switches[1]) << what;
            EXPECT_TRUE (outputs[0] == outputs[1]) << what;

            if (mode == 3.0f)
            {
                const int clickBlock = (switchAt + lead) / blockSize;
                EXPECT_EQ (switches[0][(size_t) clickBlock], switches[0][(size_t) clickBlock - 1]) << what;
                EXPECT_NE (switches[0][(size_t) clickBlock + 1], switches[0][(size_t) clickBlock]) << what;
            }
        }
}
