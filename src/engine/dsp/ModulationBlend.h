#pragma once

#include <algorithm>

/** Follows a per-sample modulated value with a 10 ms blend and a 1 ms one-pole: switching modulation of a
    gain or pan on or off cross-fades between its ramp and the modulated value instead of jumping.
    `ramp` is the ramp's value at this sample; `modulated` is the block's modulated values (null when the
    parameter has no source this block). Returns the value to use. */
inline float blendModulation (float ramp, const float* modulated, int sample, float& blend, float& last,
                              float& smoothed, float blendStep, float smooth) noexcept
{
    if (modulated != nullptr)
    {
        if (blend <= 0.0f)
            smoothed = ramp;

        last = modulated[sample];
        blend = std::min (1.0f, blend + blendStep);
    }
    else if (blend > 0.0f)
    {
        blend = std::max (0.0f, blend - blendStep);
    }
    else
    {
        return ramp;
    }

    smoothed += (last - smoothed) * smooth;
    return ramp + (smoothed - ramp) * blend;
}
