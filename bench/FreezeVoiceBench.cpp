// Cost of one stereo freeze frame next to the cost of its FFTs alone (two forward and one inverse
// transform per channel): the floor that no implementation of the voice can go below.

#include "BenchScenarios.h"

#include "engine/FreezeVoice.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

namespace
{
using Clock = std::chrono::steady_clock;

/** The benchmark's usual input: a 220 Hz tone with noise, so that frames hold thousands of partials. */
float toneWithNoise (juce::Random& random, int i, double rate)
{
    return 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / rate)
           + 0.1f * (random.nextFloat() * 2.0f - 1.0f);
}

/** A clean harmonic tone: a few dozen partials. */
float harmonicTone (juce::Random&, int i, double rate)
{
    float x = 0.0f;
    for (int h = 1; h <= 12; ++h)
        x += 0.2f / (float) h * (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * h * i / rate);
    return x;
}

/** Microseconds per call of `work`, the best of a few rounds of `calls` calls. */
double microsecondsPerCall (int calls, const std::function<void()>& work)
{
    double best = 1.0e30;

    for (int round = 0; round < 5; ++round)
    {
        const auto began = Clock::now();
        for (int i = 0; i < calls; ++i)
            work();
        const double took = std::chrono::duration<double, std::micro> (Clock::now() - began).count();
        best = std::min (best, took / calls);
    }

    return best;
}

void measure (double rate, const char* inputName, float (*input) (juce::Random&, int, double))
{
    SpectralScratch scratch;
    FreezeVoice voice;
    voice.prepare (rate, 512, scratch);

    const int length = (int) std::ceil (3.0 * rate);
    voice.sourceBuffer.setSize (2, length);
    juce::Random random (20261216);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            voice.sourceBuffer.setSample (c, i, input (random, i, rate));

    voice.source = &voice.sourceBuffer;
    voice.sourceLength = length;
    voice.setOrder (voice.maxOrder);

    const int n = voice.fftSize;
    const auto* fft = scratch.getFft (voice.order);
    constexpr int calls = 60;

    // The floor: the frame's six transforms on the same buffers.
    const double floorMicros = microsecondsPerCall (calls, [&]
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            fft->performRealOnlyForwardTransform (scratch.spectrum.data(), true);
            fft->performRealOnlyForwardTransform (scratch.delayedSpectrum.data(), true);
            fft->performRealOnlyInverseTransform (scratch.spectrum.data());
        }
    });

    const auto frameMicros = [&] (float effects)
    {
        voice.beats = voice.sparkle = voice.snap = voice.darken = voice.stretch = effects;
        voice.beatsAmp = effects > 0 ? 1.0f : 0.0f;
        voice.start (1234, 0.0);

        // Past the effects' one-second fade-in.
        const auto renderOne = [&]
        {
            voice.ringRead.store (voice.ringWrite.load());
            voice.renderFrame (true);
        };

        while ((double) voice.frameIndex * voice.hop / rate < 1.5)
            renderOne();

        return microsecondsPerCall (calls, renderOne);
    };

    const double plain = frameMicros (0.0f);
    const int partials = scratch.peakCount;
    const double effected = frameMicros (0.5f);

    std::printf ("%6.0f Hz  N = %5d  %-15s  %5d partials/ch   FFT floor %7.1f us   frame %7.1f us (x%.2f)"
                 "   with effects %7.1f us (x%.2f)   frame budget %7.0f us\n",
                 rate, n, inputName, partials, floorMicros, plain, plain / floorMicros, effected,
                 effected / floorMicros, 1.0e6 * voice.hop / rate);
}

bench::SectionRegistration freezeVoiceFrames ("freeze voice frames", []
{
    for (const double rate : { 48000.0, 96000.0 })
    {
        measure (rate, "tone + noise", toneWithNoise);
        measure (rate, "harmonic tone", harmonicTone);
    }
});
} // namespace
