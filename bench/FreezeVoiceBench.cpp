// Cost of one stereo freeze frame next to the cost of its FFTs alone (two forward and one inverse
// transform per channel): the floor that no implementation of the voice can go below. The floor runs on
// FFTW's measured plans for the size (aligned, out of place, real to complex and back), made here once;
// the voice's own plans (estimated, made in a few milliseconds at load) are timed beside it.

#include "BenchScenarios.h"

#include "engine/freeze/FreezeVoice.h"

#include <fftw3.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <time.h>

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

/** Where a freeze starts in its three seconds: at the oldest audio (its window travels for 30 s) or at the
    newest (its window stands still from the start, as every window does once its travel is over). */
enum class Window { travelling, settled };

/** A voice frozen on three seconds of an input, with all effects at a value, past their fade-in. Unless
    asked, every frame analyses its window afresh (as while the window travels), even where it stands still. */
struct FrozenVoice
{
    FrozenVoice (double rate, float (*input) (juce::Random&, int, double), float effects,
                 Window window = Window::travelling, bool reuseAnalysis = false)
    {
        voice.prepare (rate, 512, scratch);
        voice.reuseAnalysis = reuseAnalysis;
        const int length = (int) std::ceil (3.0 * rate);
        voice.sourceBuffer.setSize (2, length);
        juce::Random random (20261216);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                voice.sourceBuffer.setSample (c, i, input (random, i, rate));

        voice.source = &voice.sourceBuffer;
        voice.sourceLength = length;
        voice.setOrder (voice.maxOrder);
        voice.beats = voice.sparkle = voice.snap = voice.darken = voice.stretch = effects;
        voice.beatsAmp = effects > 0 ? 1.0f : 0.0f;
        voice.start (1234, window == Window::settled ? (double) (length - voice.fftSize - voice.quarter) : 0.0);

        while ((double) voice.frameIndex * voice.hop / rate < 1.5)
            renderFrame();
    }

    void renderFrame()
    {
        voice.ringRead.store (voice.ringWrite.load());
        voice.renderFrame (true);
    }

    /** Renders a frame; a travel that has ended starts over from its beginning, so the window never settles. */
    void renderTravellingFrame()
    {
        renderFrame();

        if (! voice.travelling)
        {
            voice.position = voice.travelStart;
            voice.travelling = true;
        }
    }

    SpectralScratch scratch;
    FreezeVoice voice;
};

/** FFTW's measured plans of one size, with their own aligned arrays: the floor of a frame's transforms. */
struct MeasuredTransforms
{
    explicit MeasuredTransforms (int n)
        : size (n), x (fftwf_alloc_real ((size_t) n)), y (fftwf_alloc_real ((size_t) n)), frame (fftwf_alloc_real ((size_t) n)),
          bins (fftwf_alloc_complex ((size_t) n / 2 + 1)), laterBins (fftwf_alloc_complex ((size_t) n / 2 + 1))
    {
        const auto began = Clock::now();
        forward = fftwf_plan_dft_r2c_1d (n, x, bins, FFTW_MEASURE);
        inverse = fftwf_plan_dft_c2r_1d (n, bins, frame, FFTW_MEASURE);
        planningMillis = std::chrono::duration<double, std::milli> (Clock::now() - began).count();

        juce::Random random (1);
        for (int i = 0; i < n; ++i)
            x[i] = y[i] = random.nextFloat() - 0.5f;
    }

    ~MeasuredTransforms()
    {
        fftwf_destroy_plan (forward);
        fftwf_destroy_plan (inverse);
        for (auto* p : { x, y, frame })
            fftwf_free (p);
        fftwf_free (bins);
        fftwf_free (laterBins);
    }

    void frameTransforms()
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            fftwf_execute_dft_r2c (forward, x, bins);
            fftwf_execute_dft_r2c (forward, y, laterBins);
            fftwf_execute_dft_c2r (inverse, bins, frame);
        }
    }

    int size;
    float *x, *y, *frame;
    fftwf_complex *bins, *laterBins;
    fftwf_plan forward = nullptr, inverse = nullptr;
    double planningMillis = 0;
};

/** The median of some figures (sorted in place). */
double median (std::vector<double>& values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

void measure (double rate, const char* inputName, float (*input) (juce::Random&, int, double))
{
    FrozenVoice plain (rate, input, 0.0f);
    FrozenVoice effected (rate, input, 0.5f);
    FrozenVoice settled (rate, input, 0.5f, Window::settled, true);
    auto& scratch = plain.scratch;
    const auto* fft = scratch.getFft (plain.voice.order);
    MeasuredTransforms measured (plain.voice.fftSize);

    // The frame's six transforms on the voice's own plans and buffers.
    const auto transforms = [&]
    {
        auto* X = reinterpret_cast<std::complex<float>*> (scratch.spectrum.data());
        auto* Y = reinterpret_cast<std::complex<float>*> (scratch.delayedSpectrum.data());

        for (int channel = 0; channel < 2; ++channel)
        {
            fft->forward (scratch.windowed.data(), X);
            fft->forward (scratch.windowedLater.data(), Y);
            fft->inverse (X, scratch.resynthesised.data());
        }
    };

    // Rounds of each in turn, in the thread's CPU time, so that other load on the machine affects the floor
    // and the frames alike; each figure is the median of the rounds, each ratio the median of the rounds' ratios.
    constexpr int rounds = 21, calls = 10;
    std::vector<double> floorMicros, ownMicros, plainMicros, effectedMicros, settledMicros;
    std::vector<double> ownRatios, plainRatios, effectedRatios, settledRatios;

    const auto time = [] (const std::function<void()>& work)
    {
        const double began = bench::threadCpuMicroseconds();
        for (int i = 0; i < calls; ++i)
            work();
        return (bench::threadCpuMicroseconds() - began) / calls;
    };

    for (int round = 0; round < rounds; ++round)
    {
        floorMicros.push_back (time ([&] { measured.frameTransforms(); }));
        ownMicros.push_back (time (transforms));
        plainMicros.push_back (time ([&] { plain.renderTravellingFrame(); }));
        effectedMicros.push_back (time ([&] { effected.renderTravellingFrame(); }));
        settledMicros.push_back (time ([&] { settled.renderFrame(); }));

        ownRatios.push_back (ownMicros.back() / floorMicros.back());
        plainRatios.push_back (plainMicros.back() / floorMicros.back());
        effectedRatios.push_back (effectedMicros.back() / floorMicros.back());
        settledRatios.push_back (settledMicros.back() / floorMicros.back());
    }

    std::printf ("%6.0f Hz  N = %5d  %-13s %5d partials/ch   FFT floor %7.1f us (measured plans, %4.0f ms to plan)"
                 "   voice's FFTs %7.1f us (x%.2f)   frame %7.1f us (x%.2f)   all effects at 0.5: window travelling"
                 " %7.1f us (x%.2f), settled %7.1f us (x%.2f)   real time %7.0f us\n",
                 rate, plain.voice.fftSize, inputName, plain.scratch.peakCount, median (floorMicros), measured.planningMillis,
                 median (ownMicros), median (ownRatios), median (plainMicros), median (plainRatios), median (effectedMicros),
                 median (effectedRatios), median (settledMicros), median (settledRatios), 1.0e6 * plain.voice.hop / rate);
}

// One voice's frames over and over (noise with all effects), for a profiler to look at: no planning, no other
// work in the run. At 48 and 96 kHz, with the window travelling as in the first 30 s of a tail and with the
// window settled (the analysis reused).
void frameLoop (double rate, Window window)
{
    const bool settled = window == Window::settled;
    FrozenVoice effected (rate, toneWithNoise, 0.5f, window, settled);
    constexpr int batches = 10, frames = 400;
    std::vector<double> micros;

    for (int batch = 0; batch < batches; ++batch)
    {
        const double began = bench::threadCpuMicroseconds();

        for (int i = 0; i < frames; ++i)
        {
            if (settled)
                effected.renderFrame();
            else
                effected.renderTravellingFrame();
        }

        micros.push_back ((bench::threadCpuMicroseconds() - began) / frames);
    }

    std::sort (micros.begin(), micros.end());
    std::printf ("%5.0f Hz  N = %5d  tone + noise, all effects at 0.5, window %s: %d frames, CPU %7.1f us a frame (best batch), "
                 "%7.1f (median)\n",
                 rate, effected.voice.fftSize, settled ? "settled" : "travelling", batches * frames, micros.front(),
                 micros[micros.size() / 2]);
}

bench::SectionRegistration freezeVoiceFrameLoop ("freeze voice frame loop, 48 kHz", [] { frameLoop (48000.0, Window::travelling); });
bench::SectionRegistration freezeVoiceFrameLoopSettled ("freeze voice frame loop, settled window",
                                                        [] { frameLoop (48000.0, Window::settled); });
bench::SectionRegistration freezeVoiceFrameLoop96 ("freeze voice frame loop, 96 kHz", [] { frameLoop (96000.0, Window::travelling); });
bench::SectionRegistration freezeVoiceFrameLoop96Settled ("freeze voice frame loop, settled at 96 kHz",
                                                          [] { frameLoop (96000.0, Window::settled); });

// A frame whose window stands still (the DRIFT travel over, held, or DRIFT at 0) takes the analysis the
// frame before it made of the same audio; beside it the same frame analysing afresh, and a travelling one.
bench::SectionRegistration freezeVoiceSettledFrames ("freeze voice frame, settled window", []
{
    FrozenVoice settled (48000.0, toneWithNoise, 0.5f, Window::settled, true);
    FrozenVoice settledFresh (48000.0, toneWithNoise, 0.5f, Window::settled, false);
    FrozenVoice travelling (48000.0, toneWithNoise, 0.5f, Window::travelling, true);
    constexpr int batches = 10, frames = 200;
    std::vector<double> settledMicros, freshMicros, travellingMicros;

    const auto batch = [] (std::vector<double>& micros, const std::function<void()>& frame)
    {
        const double began = bench::threadCpuMicroseconds();

        for (int i = 0; i < frames; ++i)
            frame();

        micros.push_back ((bench::threadCpuMicroseconds() - began) / frames);
    };

    // Batches of the three in turn, so that other load on the machine falls on all of them alike.
    for (int b = 0; b < batches; ++b)
    {
        batch (settledMicros, [&] { settled.renderFrame(); });
        batch (freshMicros, [&] { settledFresh.renderFrame(); });
        batch (travellingMicros, [&] { travelling.renderTravellingFrame(); });
    }

    for (auto* micros : { &settledMicros, &freshMicros, &travellingMicros })
        std::sort (micros->begin(), micros->end());

    const auto line = [] (const char* name, const std::vector<double>& micros, double against)
    {
        std::printf ("  %-44s CPU %7.1f us a frame (best batch), %7.1f (median), x%.2f\n", name, micros.front(),
                     micros[micros.size() / 2], micros.front() / against);
    };

    std::printf ("48000 Hz  N = %5d  tone + noise, all effects at 0.5, %d frames each (ratios against the travelling frame):\n",
                 settled.voice.fftSize, batches * frames);
    line ("window travelling (analysed every frame)", travellingMicros, travellingMicros.front());
    line ("window settled, analysis reused", settledMicros, travellingMicros.front());
    line ("window settled, analysed every frame", freshMicros, travellingMicros.front());
    std::printf ("  frames that reused the analysis: %d of %lld (settled), %d (travelling)\n", settled.voice.reusedAnalyses,
                 (long long) settled.voice.frameIndex, travelling.voice.reusedAnalyses);
    std::printf ("  channel frames tracked without the search: %d (settled), %d (settled, analysed), %d (travelling)\n",
                 settled.voice.directlyTracked, settledFresh.voice.directlyTracked, travelling.voice.directlyTracked);
});

bench::SectionRegistration freezeVoiceFrames ("freeze voice frames", []
{
    for (const double rate : { 48000.0, 96000.0 })
    {
        measure (rate, "tone + noise", toneWithNoise);
        measure (rate, "harmonic tone", harmonicTone);
    }
});
} // namespace
