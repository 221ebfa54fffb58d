// The onset and new-note detector alone, on a fixed mix of noise and a tone at 48 kHz in blocks of 512:
// both detectors run in every block (the spectral one every 256 samples), whatever the mode.

#include "BenchScenarios.h"

#include "engine/orbit/OnsetDetector.h"
#include "engine/orbit/OrbitState.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double seconds = 20.0;
constexpr int runs = 5;

void measure (const char* what, float orbitMode, const std::vector<float>& left, const std::vector<float>& right)
{
    OnsetDetector detector;
    detector.prepare (sampleRate);
    OrbitState orbit; // unconnected: ORBIT off, so onsets only count

    OnsetDetector::Settings settings;
    settings.orbitMode = orbitMode;

    // Two pitch events per block, as a follower analysing every 256 samples would leave.
    fxmod::PitchEvent events[2] = { { 60.0f, 0 }, { 60.2f, 256 } };

    std::vector<double> perAudioSecond;

    for (int run = 0; run < runs; ++run)
    {
        detector.reset();
        const auto began = std::chrono::steady_clock::now();

        for (size_t start = 0; start + blockSize <= left.size(); start += blockSize)
            detector.detectBlock (left.data() + start, right.data() + start, blockSize, events, 2, settings, orbit);

        const double took = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
        perAudioSecond.push_back (took / seconds);
    }

    std::sort (perAudioSecond.begin(), perAudioSecond.end());
    const auto median = perAudioSecond[perAudioSecond.size() / 2];
    std::printf ("%-34s %10.3f CPU ms / audio s %10.0f x real time   (best %.3f ms)\n", what, 1000.0 * median,
                 1.0 / std::max (median, 1e-12), 1000.0 * perAudioSecond.front());
}

bench::SectionRegistration onsetDetector ("onset detector", []
{
    const auto total = (size_t) (seconds * sampleRate);
    std::vector<float> left (total), right (total);
    juce::Random random (20261216);
    const double phaseStep = juce::MathConstants<double>::twoPi * 220.0 / sampleRate;

    for (size_t i = 0; i < total; ++i)
    {
        const float tone = 0.25f * (float) std::sin (phaseStep * (double) i);
        left[i] = tone + 0.1f * (random.nextFloat() * 2.0f - 1.0f);
        right[i] = tone + 0.1f * (random.nextFloat() * 2.0f - 1.0f);
    }

    std::printf ("48 kHz, blocks of 512, median of %d runs over %.0f s of noise and a 220 Hz tone\n", runs, seconds);
    measure ("ONSET mode", 3.0f, left, right);
    measure ("NEW NOTE mode (2 pitch events)", 4.0f, left, right);
    measure ("ROUND (the detectors listen too)", 0.0f, left, right);
});
} // namespace
