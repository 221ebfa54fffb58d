#pragma once

#include "engine/freeze/FreezeVoice.h"
#include "engine/freeze/SpectralScratch.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace voicetest
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** A voice with its own scratch, driven directly as the layer and the workers will drive it. */
struct VoiceFixture
{
    explicit VoiceFixture (double sampleRate, int maxBlock = 512)
    {
        voice.prepare (sampleRate, maxBlock, scratch);
    }

    /** Fills the voice's own buffer with `length` samples of generate (channel, index) and points the
        voice at it with its largest FFT order (or `order` when given). */
    void load (int length, const std::function<float (int, int)>& generate, int order = 0)
    {
        voice.sourceBuffer.setSize (2, length);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                voice.sourceBuffer.setSample (c, i, generate (c, i));

        voice.source = &voice.sourceBuffer;
        voice.sourceOffset = 0;
        voice.sourceLength = length;
        voice.setOrder (order > 0 ? order : voice.maxOrder);
    }

    bool start (std::uint32_t seed = 0x2468ACEu, double handover = 0.0)
    {
        return voice.start (seed, handover);
    }

    /** Reads `samples` of one channel's tail, rendering frames as the layer would. */
    std::vector<float> render (int samples, int channel = 0)
    {
        std::vector<float> left, right;
        renderStereo (samples, left, right);
        return channel == 0 ? left : right;
    }

    void renderStereo (int samples, std::vector<float>& left, std::vector<float>& right)
    {
        left.clear();
        right.clear();
        const int chunk = voice.hop;

        while ((int) left.size() < samples)
        {
            const int wanted = std::min (chunk, samples - (int) left.size());

            while (voice.availableSamples() < wanted)
                voice.renderFrame (true);

            auto read = voice.ringRead.load();
            for (int i = 0; i < wanted; ++i, ++read)
            {
                left.push_back (voice.ringLeft[(size_t) (read & voice.ringMask)]);
                right.push_back (voice.ringRight[(size_t) (read & voice.ringMask)]);
            }

            voice.ringRead.store (read);
        }
    }

    /** Renders and throws away `samples` of tail. */
    void skip (int samples)
    {
        std::vector<float> left, right;
        renderStereo (samples, left, right);
    }

    SpectralScratch scratch;
    FreezeVoice voice;
};

inline std::function<float (int, int)> sine (double hz, double sampleRate, float amplitude = 0.5f)
{
    return [=] (int, int i) { return amplitude * (float) std::sin (twoPi * hz * i / sampleRate); };
}

inline double rms (const std::vector<float>& x, size_t from = 0, size_t to = 0)
{
    if (to == 0)
        to = x.size();

    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];

    return std::sqrt (sum / (double) std::max<size_t> (1, to - from));
}

inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-12)); }

/** Power spectrum (Hann window) of 2^order samples of x starting at `from`. */
inline std::vector<double> powerSpectrum (const std::vector<float>& x, size_t from, int order)
{
    const int n = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> buffer ((size_t) n * 2, 0.0f);

    for (int i = 0; i < n; ++i)
        buffer[(size_t) i] = x[from + (size_t) i] * (float) (0.5 - 0.5 * std::cos (twoPi * i / n));

    fft.performRealOnlyForwardTransform (buffer.data(), true);
    std::vector<double> power ((size_t) n / 2 + 1);

    for (int k = 0; k <= n / 2; ++k)
    {
        const double re = buffer[(size_t) (2 * k)], im = buffer[(size_t) (2 * k + 1)];
        power[(size_t) k] = re * re + im * im;
    }

    return power;
}

/** Frequency (Hz) of the strongest component between loHz and hiHz, refined by a parabola through
    the log power of the peak bin and its neighbours. */
inline double strongestFrequency (const std::vector<float>& x, size_t from, int order, double sampleRate,
                                  double loHz = 20.0, double hiHz = 20000.0)
{
    const auto power = powerSpectrum (x, from, order);
    const double binHz = sampleRate / (1 << order);
    size_t best = 1;

    for (size_t k = (size_t) std::max (1.0, loHz / binHz); k + 1 < power.size() && (double) k * binHz <= hiHz; ++k)
        if (power[k] > power[best])
            best = k;

    const double a = std::log (power[best - 1] + 1e-30), b = std::log (power[best] + 1e-30),
                 c = std::log (power[best + 1] + 1e-30);
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return ((double) best + offset) * binHz;
}

/** Mean power of the spectrum between two frequencies. */
inline double bandPower (const std::vector<double>& power, double loHz, double hiHz, double binHz)
{
    double sum = 0;
    int bins = 0;

    for (auto k = (size_t) std::ceil (loHz / binHz); k < power.size() && (double) k * binHz <= hiHz; ++k, ++bins)
        sum += power[k];

    return sum / std::max (1, bins);
}
} // namespace voicetest
