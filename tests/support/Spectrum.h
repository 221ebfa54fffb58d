#pragma once

#include <cmath>
#include <vector>

namespace testsupport
{
/** Amplitude of the component at one frequency in a stretch of signal (a single-bin DFT with a Hann
    window, scaled so a sine of amplitude a reads a). */
inline float amplitudeAt (const std::vector<float>& x, int begin, int end, double hz, double sampleRate)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    const int n = end - begin;

    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * 3.141592653589793 * i / (n - 1));
        const double phase = 2.0 * 3.141592653589793 * hz * (begin + i) / sampleRate;
        re += w * x[(size_t) (begin + i)] * std::cos (phase);
        im += w * x[(size_t) (begin + i)] * std::sin (phase);
        windowSum += w;
    }

    return (float) (2.0 * std::sqrt (re * re + im * im) / windowSum);
}

inline float decibels (float ratio) { return 20.0f * std::log10 (std::max (ratio, 1.0e-12f)); }
} // namespace testsupport
