#pragma once

#include <cmath>

// Small constants and curves that several stages share, named once.

namespace dsp
{
/** π as a float (the same value as juce::MathConstants<float>::pi). */
inline constexpr float pi = 3.14159265358979f;

/** The level at and below which every decibel control counts as silence (and shows "-inf dB"). */
inline constexpr float silenceDb = -59.95f;

/** The raised-cosine weight of a fade at progress p (0-1): it starts and ends with zero slope, so that a
    cross-fade or a ramp built on it never clicks. */
inline float raisedCosine (float progress) noexcept
{
    return 0.5f - 0.5f * std::cos (pi * progress);
}
} // namespace dsp
