#include "BenchScenarios.h"
#include "support/ProcessorInternals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
bench::ScenarioRegistration dryPath ({ "dry path with limiter", bench::dryWithLimiter });

// The same at a live device's small blocks: little audio work, so what the callback pays once per block
// (parameter intake, modulation, snapshot, layer settings, meters) shows.
bench::ScenarioRegistration dryPath32 ({ "dry path with limiter (32)", bench::dryWithLimiter, {}, 48000.0, 32 });

// Nothing frozen and nothing on that keeps a tail: the instance only passes its input through. What is
// left is the callback's floor, the work every instance on a track pays while it idles.
void passThrough (MorvaneFXProcessor& processor)
{
    bench::setParameter (processor, "reverbOn", 0.0f);
    bench::setParameter (processor, "limiterOn", 0.0f);
}

bench::ScenarioRegistration passing ({ "pass-through", passThrough });
bench::ScenarioRegistration passing32 ({ "pass-through (32)", passThrough, {}, 48000.0, 32 });

// The same instance with REVERB switched off a second into the render, while its input goes on: once its wet
// has faded (about a quarter of a second) the reverb empties its tank and rests as if it had been off from the
// start.
void switchReverbOffAfterASecond (MorvaneFXProcessor& processor, int blockIndex)
{
    if (blockIndex == 48000 / 512)
        bench::setParameter (processor, "reverbOn", 0.0f);
}

bench::ScenarioRegistration reverbSwitchedOff ({ "pass-through, REVERB switched off while playing",
                                                 [] (MorvaneFXProcessor& p) { bench::setParameter (p, "limiterOn", 0.0f); },
                                                 switchReverbOffAfterASecond });

/** The audio thread's CPU time of each block (least of three runs, in microseconds) of an instance with the
    LIMITER off that plays a tone with noise for 13 s, with REVERB switched off after `offBlock` blocks (-1:
    off from the start) and on again after `onBlock`, and the block at whose end the REVERB emptied its tank
    and began to pass. */
struct BlockCosts
{
    std::vector<double> microseconds;
    int emptiedIn = -1;
};

BlockCosts blockCosts (int offBlock, int onBlock)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512, blocks = (int) (13.0 * rate) / blockSize, runs = 3;
    BlockCosts costs;
    costs.microseconds.assign ((size_t) blocks, 1.0e30);

    for (int run = 0; run < runs; ++run)
    {
        MorvaneFXProcessor processor;
        processor.setPlayConfigDetails (2, 2, rate, blockSize);
        processor.setNonRealtime (false);
        bench::setParameter (processor, "limiterOn", 0.0f);
        if (offBlock < 0)
            bench::setParameter (processor, "reverbOn", 0.0f);
        processor.prepareToPlay (rate, blockSize);

        const auto& reverb = internals (processor).chainSwitch.getActiveChain().reverb;
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (20261216);
        const double phaseStep = juce::MathConstants<double>::twoPi * 220.0 / rate;

        for (int index = 0; index < blocks; ++index)
        {
            for (int i = 0; i < blockSize; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    block.setSample (channel, i, 0.25f * (float) std::sin (phaseStep * (index * blockSize + i)) + 0.1f * (random.nextFloat() * 2.0f - 1.0f));

            if (index == offBlock || index == onBlock)
                bench::setParameter (processor, "reverbOn", index == onBlock ? 1.0f : 0.0f);

            const bool passedBefore = reverb.isBypassed();
            const double before = bench::threadCpuMicroseconds();
            processor.processBlock (block, midi);
            auto& least = costs.microseconds[(size_t) index];
            least = std::min (least, bench::threadCpuMicroseconds() - before);

            if (! passedBefore && reverb.isBypassed())
                costs.emptiedIn = index;
        }

        processor.releaseResources();
    }

    return costs;
}

// What a REVERB switched off while its input plays costs in the seconds after the switch, against one off from
// the start: once its wet has faded it costs what passing costs. Then the block of the switch (the new setting
// taken), the one that empties the tank and the dearest after switching on again (the lines are zeroed
// lazily, just ahead of their first reads), against a block of the running REVERB.
bench::SectionRegistration switchedOffSecondBySecond ("REVERB switched off while playing, second by second", [] {
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512, offBlock = (int) rate / blockSize, onBlock = 11 * offBlock; // 1 s and 10 s later
    const auto switched = blockCosts (offBlock, onBlock), offFromStart = blockCosts (-1, -1);
    const double blockSeconds = blockSize / rate;

    // CPU milliseconds per audio second over the blocks from `from` to `to` seconds after the switch.
    const auto perSecond = [&] (const BlockCosts& costs, double from, double to) {
        const int first = offBlock + (int) std::lround (from / blockSeconds);
        const int last = offBlock + (int) std::lround (to / blockSeconds);
        double sum = 0.0;
        for (int index = first; index < last; ++index)
            sum += costs.microseconds[(size_t) index];
        return 1.0e-3 * sum / ((last - first) * blockSeconds);
    };

    std::printf ("48 kHz, blocks of %d, LIMITER off, tone and noise in; CPU ms per audio second, least of 3 runs\n", blockSize);
    std::printf ("%-30s %14s %16s\n", "seconds after the switch-off", "switched off", "off from start");
    const std::pair<double, double> windows[] = { { -1.0, 0.0 }, { 0.0, 0.25 }, { 0.25, 0.5 }, { 0.5, 1.0 }, { 1.0, 2.0 }, { 2.0, 5.0 }, { 5.0, 10.0 } };
    for (const auto& [from, to] : windows)
        std::printf ("%5.2f to %5.2f %16s %14.2f %16.2f\n", from, to, "", perSecond (switched, from, to), perSecond (offFromStart, from, to));

    const auto& us = switched.microseconds;
    std::vector<double> running (us.begin() + 4, us.begin() + offBlock);
    std::sort (running.begin(), running.end());
    std::printf ("block of the switch-off %.1f us; the tank emptied in the block ending %.3f s after it, %.1f us; "
                 "the dearest of the first 0.5 s on again %.1f us;\n"
                 "a running REVERB's median block %.1f us, a passing one's %.1f us\n",
                 us[(size_t) offBlock], (switched.emptiedIn + 1 - offBlock) * blockSeconds,
                 switched.emptiedIn >= 0 ? us[(size_t) switched.emptiedIn] : 0.0,
                 *std::max_element (us.begin() + onBlock, us.begin() + onBlock + (int) (0.5 / blockSeconds)),
                 running[running.size() / 2], offFromStart.microseconds[(size_t) offBlock]);
});

// REVERB switched off while it rings and on again: after half a second off (its tail still sounding) and
// after six. What a REVERB switched on again starts from (the tank as the switch-off left it, or silent) is
// heard here; no other render switches it on again.
void switchReverbOffAndOn (MorvaneFXProcessor& processor, int blockIndex)
{
    const double seconds = blockIndex * 512 / 48000.0, next = (blockIndex + 1) * 512 / 48000.0;

    for (auto [at, on] : { std::pair { 1.0, false }, { 1.5, true }, { 6.0, false }, { 12.0, true } })
        if (seconds <= at && at < next)
            bench::setParameter (processor, "reverbOn", on ? 1.0f : 0.0f);
}

bench::ScenarioRegistration reverbOffAndOn ({ "REVERB switched off and on again while ringing",
                                              [] (MorvaneFXProcessor& p) { bench::setParameter (p, "limiterOn", 0.0f); },
                                              switchReverbOffAndOn });
} // namespace
