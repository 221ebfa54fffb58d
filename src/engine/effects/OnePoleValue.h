#pragma once

/** A value that follows its target through a one-pole, a step a sample: the REVERB's gains and the glides of
    its tank's shape. */
struct OnePoleValue
{
    float current = 0.0f, target = 0.0f;

    /** The coefficient of a one-pole with the time constant `seconds` at the rate. */
    static float coefficientFor (double seconds, double sampleRate) noexcept;

    void snap() noexcept { current = target; }
    float next (float coefficient) noexcept { return current += (target - current) * coefficient; }

    /** Whether a step would leave the value where it is, to the bit: then every later one does too. */
    bool settled (float coefficient) const noexcept;

    /** The next `count` steps into `values`. A settled value only repeats itself; `everyStep` takes each step
        all the same (the same values, the older way, for comparing the two). */
    void stepOver (float coefficient, float* values, int count, bool everyStep) noexcept;
};
