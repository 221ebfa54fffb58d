#pragma once

// Tiny fixtures and measurements shared by the effect-stage tests: signals are made in code and the
// results are judged by level, frequency and time of arrival.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace effecttest
{
constexpr double pi = 3.14159265358979323846;

inline std::vector<float> sine (double hz, double sampleRate, int numSamples, float amplitude = 0.5f)
{
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * hz * i / sampleRate);
    return out;
}

inline std::vector<float> impulse (int numSamples, int at = 0, float value = 1.0f)
{
    std::vector<float> out ((size_t) numSamples, 0.0f);
    out[(size_t) at] = value;
    return out;
}

/** Deterministic white noise in [-amplitude, amplitude]. */
inline std::vector<float> noise (int numSamples, uint32_t seed = 12345u, float amplitude = 0.5f)
{
    std::vector<float> out ((size_t) numSamples);
    for (auto& x : out)
    {
        seed = seed * 1664525u + 1013904223u;
        x = amplitude * ((float) (seed >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

/** Amplitude of the component at hz in signal[from, to), by correlation with a Hann-windowed sine/cosine. */
inline double toneLevel (const std::vector<float>& signal, int from, int to, double hz, double sampleRate)
{
    double re = 0, im = 0, windowSum = 0;
    const int n = to - from;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (i + 0.5) / n);
        const double phase = 2.0 * pi * hz * i / sampleRate;
        re += w * signal[(size_t) (from + i)] * std::cos (phase);
        im += w * signal[(size_t) (from + i)] * std::sin (phase);
        windowSum += w;
    }
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

/** toneLevel averaged over consecutive short windows (1024 samples): wide enough in frequency to catch a
    tone that wanders by a few hertz, as a pitch shifter's output does. */
inline double shortTimeToneLevel (const std::vector<float>& signal, int from, int to, double hz, double sampleRate)
{
    constexpr int window = 1024;
    double sum = 0;
    int count = 0;
    for (int start = from; start + window <= to; start += window, ++count)
        sum += toneLevel (signal, start, start + window, hz, sampleRate);
    return count > 0 ? sum / count : 0.0;
}

inline double rms (const std::vector<float>& signal, int from, int to)
{
    double sum = 0;
    for (int i = from; i < to; ++i)
        sum += (double) signal[(size_t) i] * signal[(size_t) i];
    return std::sqrt (sum / std::max (1, to - from));
}

inline float peak (const std::vector<float>& signal, int from, int to)
{
    float level = 0;
    for (int i = from; i < to; ++i)
        level = std::max (level, std::abs (signal[(size_t) i]));
    return level;
}

/** Largest second difference in [from, to): a click (a step or a spike) shows here at its full size, while
    a smooth tone or a gain ramp of several milliseconds gives a few ten-thousandths at most. */
inline float largestKink (const std::vector<float>& signal, int from, int to)
{
    float level = 0;
    for (int i = std::max (from, 2); i < to; ++i)
        level = std::max (level, std::abs (signal[(size_t) i] - 2.0f * signal[(size_t) i - 1] + signal[(size_t) i - 2]));
    return level;
}

/** A step this large (40 dB under a 0.5 tone) is heard as a click; a 10 ms ramp across a full-scale
    difference bends the signal by a fifth of it at most (1 / 480 per sample at 48 kHz). */
constexpr float clickThreshold = 0.005f;

/** Time of arrival as the magnitude-weighted centre of signal[from, to). */
inline double centroid (const std::vector<float>& signal, int from, int to)
{
    double weighted = 0, total = 0;
    for (int i = from; i < to; ++i)
    {
        weighted += i * (double) std::abs (signal[(size_t) i]);
        total += std::abs (signal[(size_t) i]);
    }
    return total > 0 ? weighted / total : -1.0;
}

/** Finite and either zero or a normal number: what every stage must put out. */
inline bool isClean (float x)
{
    return std::isfinite (x) && (x == 0.0f || std::abs (x) >= std::numeric_limits<float>::min());
}

inline bool allClean (const std::vector<float>& signal)
{
    return std::all_of (signal.begin(), signal.end(), [] (float x) { return isClean (x); });
}

/** A block of everything a broken host or plug-in upstream could send. */
inline std::vector<float> hostileBlock (int numSamples)
{
    auto out = noise (numSamples, 99u, 0.5f);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.0e30f, -3.0e38f,
                          std::numeric_limits<float>::denorm_min(), 1.0e-40f };
    for (size_t i = 0; i < out.size(); i += 3)
        out[i] = bad[(i / 3) % (sizeof (bad) / sizeof (bad[0]))];
    return out;
}
} // namespace effecttest
