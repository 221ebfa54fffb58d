#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace fxmod
{
/** A linear ramp towards a target over a fixed number of steps. Unlike the framework's smoothed value,
    a new target only restarts the ramp when it differs from the current target by more than rounding
    noise, so a value read back through a parameter's range every block does not keep restarting it. */
class LinearSmoother
{
public:
    /** Stores the ramp length and jumps to the current target. */
    void reset (int numSteps) noexcept
    {
        stepsToTarget = numSteps;
        setCurrentAndTargetValue (target);
    }

    /** Jumps to a value: no ramp runs afterwards. */
    void setCurrentAndTargetValue (float newValue) noexcept
    {
        current = target = newValue;
        countdown = 0;
    }

    /** Starts a ramp from the current value to a new target, or jumps when the ramp length is 0. */
    void setTargetValue (float newValue) noexcept
    {
        if (approximatelyEqual (newValue, target))
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (newValue);
            return;
        }

        target = newValue;
        countdown = stepsToTarget;
        step = (target - current) / (float) countdown;
    }

    /** Advances the ramp by one step and returns the value reached. */
    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;

        if (countdown > 0)
            current += step;
        else
            current = target;

        return current;
    }

    bool isSmoothing() const noexcept       { return countdown > 0; }
    float getCurrentValue() const noexcept  { return current; }
    float getTargetValue() const noexcept   { return target; }
    int getStepsToTarget() const noexcept   { return stepsToTarget; }

    /** Equal within the smallest normal float, or within a float epsilon relative to the larger magnitude. */
    static bool approximatelyEqual (float a, float b) noexcept
    {
        const float difference = std::abs (a - b);
        return difference <= std::numeric_limits<float>::min()
            || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

private:
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0, stepsToTarget = 0;
};
} // namespace fxmod
