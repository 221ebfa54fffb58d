#pragma once

#include <array>

/** One setting of the shimmer's pitch ("shimmerPitch"): the interval or intervals by which every trip
    through the reverb's shimmer loop transposes the tail. */
struct ShimmerInterval
{
    const char* label;
    float firstRatio, secondRatio; // frequency ratios; secondRatio 0: one interval only
    float feedbackGain;            // evens out how fast each interval climbs
};

/** The seven settings in "shimmerPitch" order. The reverb reads the ratios and the gain; the SHIMMER page's
    climb graph reads the labels and the ratios. */
inline constexpr std::array<ShimmerInterval, 7> shimmerIntervals { {
    { "-12", 0.5f, 0.0f, 0.719f },
    { "+7", 1.498307f, 0.0f, 0.829f },
    { "+12", 2.0f, 0.0f, 1.0f },
    { "+19", 2.996614f, 0.0f, 1.0f },
    { "+24", 4.0f, 0.0f, 1.0f },
    { "+12 +19", 2.0f, 2.996614f, 1.0f },
    { "-12 +12", 0.5f, 2.0f, 0.196f },
} };
