#include "BenchScenarios.h"

#include <cmath>

namespace
{
// ORBIT in ONSET mode over the benchmark's noise-and-tone input: the onset detector runs every block and
// steps the FREEZE layers, whose captures are part of the figure. Its renders leave the frames to the audio
// thread: with workers racing an unpaced render, when a new freeze's first frame arrives (and so where its
// fade-in starts) depends on the machine's load, and the render would differ from run to run.
bench::Scenario orbitOnsetScenario()
{
    bench::Scenario s { "ORBIT onset (detector + stepping layers)",
                        [] (MorvaneFXProcessor& p)
                        {
                            bench::setParameter (p, "reverbOn", 0.0f);
                            bench::setParameter (p, "orbitMode", 3.0f);
                            bench::setParameter (p, "orbit", 1.0f);
                        } };
    s.workersInRenders = false;
    return s;
}

bench::ScenarioRegistration orbitOnset (orbitOnsetScenario());

// ORBIT switched from ROUND to ONSET in the block 5, 10 or 20 ms before a click (a click every half second over a quiet
// noise floor, ORBIT's delay 0 and gap 50 ms, 256-sample blocks), and back to ROUND after it: the detectors,
// listening in ROUND too, decide whether the click right after the switch strikes.
constexpr double clickPeriodSeconds = 0.5, firstClickSeconds = 0.25;

void clicksOverNoise (juce::AudioBuffer<float>& input, double sampleRate)
{
    juce::Random random (20261216);
    const int period = (int) (clickPeriodSeconds * sampleRate), first = (int) (firstClickSeconds * sampleRate);
    const int clickLength = (int) (0.005 * sampleRate);

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const int intoClick = i < first ? -1 : (i - first) % period;
        const float click = intoClick >= 0 && intoClick < clickLength
                                ? 0.7f * std::exp (-6.0f * (float) intoClick / (float) clickLength) : 0.0f;

        for (int channel = 0; channel < 2; ++channel)
            input.setSample (channel, i, (click + 0.001f) * (random.nextFloat() * 2.0f - 1.0f));
    }
}

bench::Scenario orbitSwitchedToOnsetScenario()
{
    constexpr int blockSize = 256;
    bench::Scenario s { "ORBIT switched from ROUND to ONSET just before a click (256)",
                        [] (MorvaneFXProcessor& p)
                        {
                            bench::setParameter (p, "reverbOn", 0.0f);
                            bench::setParameter (p, "orbitMode", 0.0f);
                            bench::setParameter (p, "orbitDelay", 0.0f);
                            bench::setParameter (p, "orbitGap", 50.0f);
                            bench::setParameter (p, "orbit", 1.0f);
                        },
                        [] (MorvaneFXProcessor& p, int block)
                        {
                            // The clicks at 2.25, 4.25 and 6.25 s, each 1.5 s after ORBIT went back to ROUND.
                            constexpr double leadSeconds[] = { 0.005, 0.010, 0.020 };
                            const double start = block * blockSize / 48000.0, end = (block + 1) * blockSize / 48000.0;

                            for (int i = 0; i < 3; ++i)
                            {
                                const double click = firstClickSeconds + (4 * i + 4) * clickPeriodSeconds;
                                const double toOnset = click - leadSeconds[i], toRound = click + 0.25;

                                if (start <= toOnset && toOnset < end)
                                    bench::setParameter (p, "orbitMode", 3.0f);
                                if (start <= toRound && toRound < end)
                                    bench::setParameter (p, "orbitMode", 0.0f);
                            }
                        } };
    s.blockSize = blockSize;
    s.seconds = 8.0;
    s.workersInRenders = false;
    s.input = clicksOverNoise;
    return s;
}

bench::ScenarioRegistration orbitSwitchedToOnset (orbitSwitchedToOnsetScenario());

// All 107 targets assigned to the four LFOs, through the whole processor.
bench::ScenarioRegistration allTargets ({
    "107 targets on LFOs (processor)",
    [] (MorvaneFXProcessor& p)
    {
        bench::setParameter (p, "reverbOn", 0.0f);
        for (int t = 0; t < p.modulation.getTargetCount(); ++t)
            p.modulation.assignSource (t, 1 + t % 4, false);
    } });
} // namespace
