#pragma once

#include "engine/dsp/DspConstants.h"

#include <algorithm>
#include <cmath>
#include <limits>

/** Whether two ramp targets are the same for all practical purposes: within the smallest normal float,
    or within a float epsilon of their size. A ramp is only restarted for a target that differs. */
inline bool isSameTarget (float a, float b) noexcept
{
    const float difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

/** Gives a smoothed value a new target, leaving a running ramp alone when the target has not really moved. */
template <typename Smoothed>
void setRampTarget (Smoothed& ramp, float target) noexcept
{
    if (! isSameTarget (ramp.getTargetValue(), target))
        ramp.setTargetValue (target);
}

/** A gain from decibels, where the silence level and below count as silence. */
inline float gainFromDb (float decibels) noexcept
{
    return decibels > dsp::silenceDb ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
}
