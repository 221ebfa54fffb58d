// The effect chains inside the whole processor: one chain with every effect busy, two chains through a
// spillover, and the blocks in which a preset change starts a switch (the new chain is reset there) at
// 48 and 192 kHz in blocks of 64. Prints figures; asserts nothing.

#include "BenchScenarios.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
/** A preset apply as the message thread makes it: one value changes inside one preset change. */
void applyPreset (MorvaneFXProcessor& p, int index)
{
    p.applyAsPresetChange (MorvaneFXProcessor::presetFromFile,
                           [&] { bench::setParameter (p, "reverbSize", (index & 1) != 0 ? 60.0f : 50.0f); });
}

bench::ScenarioRegistration fullChain ({ "effect chain: AQUA, DELAY, REVERB stereo+chorus", bench::busyEffects });

// The shimmer at its most expensive: two intervals through four taps on each side, the chorus, and the shimmer
// also sent straight to the output, so that every voice is heard in the render.
bench::ScenarioRegistration heaviestShimmer ({ "effect chain: shimmer +12 +19, 4 taps, stereo, chorus, out",
                                               [] (MorvaneFXProcessor& p)
                                               {
                                                   bench::busyEffects (p);
                                                   bench::setParameter (p, "shimmerPitch", 5.0f);
                                                   bench::setParameter (p, "shimmerVoices", 2.0f); // 4 taps
                                                   bench::setParameter (p, "shimmerOut", 60.0f);
                                                   bench::setParameter (p, "reverbShimmer", 70.0f);
                                               } });

// Two intervals through two taps, mono, with the chorus, the shimmer also sent straight to the output.
bench::ScenarioRegistration monoIntervals ({ "effect chain: shimmer +12 +19, 2 taps, mono, chorus, out",
                                             [] (MorvaneFXProcessor& p) {
                                                 bench::busyEffects (p);
                                                 bench::setParameter (p, "shimmerStereo", 0.0f);
                                                 bench::setParameter (p, "shimmerPitch", 5.0f);
                                                 bench::setParameter (p, "shimmerOut", 60.0f);
                                                 bench::setParameter (p, "reverbShimmer", 70.0f);
                                             } });

// The shimmer's own changes, one every quarter second: the interval (the second interval fading in and out),
// the tap count (cross-faded layouts), the stereo path starting and stopping, and the chorus ramping.
bench::ScenarioRegistration movingShimmer ({ "effect chain: shimmer pitch, taps, stereo and chorus moving",
                                             [] (MorvaneFXProcessor& p)
                                             {
                                                 bench::busyEffects (p);
                                                 bench::setParameter (p, "shimmerOut", 40.0f);
                                             },
                                             [] (MorvaneFXProcessor& p, int block)
                                             {
                                                 constexpr int interval = 24;
                                                 if (block % interval != 0)
                                                     return;
                                                 const int step = block / interval;
                                                 bench::setParameter (p, "shimmerPitch", (float) ((step * 3) % 7));
                                                 bench::setParameter (p, "shimmerVoices", (float) (step % 3)); // 2, 3, 4 taps
                                                 bench::setParameter (p, "shimmerStereo", (step / 5) % 2 == 0 ? 50.0f : 0.0f);
                                                 bench::setParameter (p, "shimmerChorus", (step / 3) % 2 == 0 ? 50.0f : 0.0f);
                                             } });

// A change every 3 s with a spill time of 10 s: two chains run nearly all the time, and every change hurries
// the running spill out before its own switch starts.
constexpr int spillChangeBlocks = (int) (3.0 * 48000.0 / 512.0);

bench::ScenarioRegistration spillover ({ "effect chain: spillover, two chains",
                                         bench::busyEffects,
                                         [] (MorvaneFXProcessor& p, int block)
                                         {
                                             if (block > 0 && block % spillChangeBlocks == 0)
                                                 applyPreset (p, block / spillChangeBlocks);
                                         } });

// The same changes in MORPH mode: each glides over 2 s, and the next one hurries the running morph out.
bench::ScenarioRegistration morph ({ "effect chain: morph, two chains",
                                     [] (MorvaneFXProcessor& p)
                                     {
                                         bench::busyEffects (p);
                                         p.presetChangeMode = PresetChangeMode::morph;
                                     },
                                     [] (MorvaneFXProcessor& p, int block)
                                     {
                                         if (block > 0 && block % spillChangeBlocks == 0)
                                             applyPreset (p, block / spillChangeBlocks);
                                     } });

/** A change every half second with a short spill, so that each change starts a switch in the very block
    that sees it: those blocks are reported as special. */
bench::Scenario switchBlocks (const char* name, double sampleRate)
{
    const int interval = (int) (0.5 * sampleRate / 64.0);
    bench::Scenario s { name, [] (MorvaneFXProcessor& p)
                        {
                            bench::busyEffects (p);
                            p.spillSeconds = 0.2f;
                        },
                        [interval] (MorvaneFXProcessor& p, int block)
                        {
                            if (block > 0 && block % interval == 0)
                                applyPreset (p, block / interval);
                        } };
    s.sampleRate = sampleRate;
    s.blockSize = 64;
    s.seconds = 10.0;
    s.warmUpBlocks = 16;
    s.isSpecialBlock = [interval] (int block) { return block > 0 && block % interval == 0; };
    return s;
}

bench::ScenarioRegistration switch48 (switchBlocks ("effect chain: switch blocks, 48 kHz / 64", 48000.0));
bench::ScenarioRegistration switch192 (switchBlocks ("effect chain: switch blocks, 192 kHz / 64", 192000.0));

/** The same switches measured apart: the block that starts a switch (and resets the new chain) beside the
    blocks just after it, which run both chains, and the blocks of one chain before it. Medians resist the
    noise of a busy machine better than the single worst block. */
void measureSwitchBlocks()
{
    using Clock = std::chrono::steady_clock;
    constexpr int blockSize = 64, switches = 40;

    for (double sampleRate : { 48000.0, 192000.0 })
    {
        MorvaneFXProcessor p;
        p.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        bench::busyEffects (p);
        p.spillSeconds = 0.2f;
        p.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (20261216);
        std::vector<double> single, start, both;
        const int interval = (int) (0.5 * sampleRate / blockSize);

        const auto render = [&]
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (channel, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));

            const auto began = Clock::now();
            p.processBlock (block, midi);
            return std::chrono::duration<double> (Clock::now() - began).count();
        };

        for (int n = 0; n < switches; ++n)
        {
            for (int b = 0; b < interval - 11; ++b)
            {
                const double took = render();
                if (b >= interval - 21)
                    single.push_back (took);
            }

            applyPreset (p, n);
            start.push_back (render());

            for (int b = 0; b < 10; ++b)
                both.push_back (render());
        }

        const auto median = [] (std::vector<double> v) { std::sort (v.begin(), v.end()); return v[v.size() / 2]; };
        const double blockSeconds = blockSize / sampleRate;
        const auto line = [&] (const char* what, const std::vector<double>& v)
        {
            std::printf ("  %-34s median %7.1f us (%5.1f%%)  max %7.1f us (%5.1f%%)\n", what, 1.0e6 * median (v),
                         100.0 * median (v) / blockSeconds, 1.0e6 * *std::max_element (v.begin(), v.end()),
                         100.0 * *std::max_element (v.begin(), v.end()) / blockSeconds);
        };

        std::printf ("%.0f kHz, blocks of %d (%.0f us), %d switches\n", sampleRate / 1000.0, blockSize, 1.0e6 * blockSeconds, switches);
        line ("one chain", single);
        line ("block that starts a switch", start);
        line ("two chains, just after", both);
    }
}

bench::SectionRegistration switchCost ("effect chain switch blocks", measureSwitchBlocks);

// DELAY at times that fall between samples (350.3 ms is 16814.4 samples at 48 kHz), steady and then gliding
// to 420.7 ms: every tap is interpolated, which the busy chain's 350 ms (a whole number of samples) never is.
// REVERB and the limiter are off, so that the DELAY's reads reach the output as they are.
bench::ScenarioRegistration delayBetweenSamples ({ "DELAY between samples, steady and gliding",
                                                   [] (MorvaneFXProcessor& p)
                                                   {
                                                       bench::setParameter (p, "reverbOn", 0.0f);
                                                       bench::setParameter (p, "limiterOn", 0.0f);
                                                       bench::setParameter (p, "delayOn", 1.0f);
                                                       bench::setParameter (p, "delayFeedback", 50.0f);
                                                       bench::setParameter (p, "delayTime", 350.3f);
                                                   },
                                                   [] (MorvaneFXProcessor& p, int block)
                                                   {
                                                       if (block == 10 * 48000 / 512)
                                                           bench::setParameter (p, "delayTime", 420.7f);
                                                   } });

// REVERB SIZE moved every 1.5 s: while the tank's line lengths glide its lines are read by cubic
// interpolation, a path that no render with a standing size takes.
bench::ScenarioRegistration sizeGliding ({ "REVERB SIZE moving, the tank's lengths gliding",
                                           [] (MorvaneFXProcessor& p) { bench::setParameter (p, "limiterOn", 0.0f); },
                                           [] (MorvaneFXProcessor& p, int block)
                                           {
                                               constexpr int interval = (int) (1.5 * 48000.0 / 512.0);
                                               constexpr float sizes[] = { 80.0f, 35.0f, 100.0f, 55.0f };
                                               if (block > 0 && block % interval == 0)
                                                   bench::setParameter (p, "reverbSize", sizes[block / interval % 4]);
                                           } });
} // namespace
