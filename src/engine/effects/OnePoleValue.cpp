#include "engine/effects/OnePoleValue.h"

#include "engine/dsp/SameBits.h"
#include "engine/dsp/VectorClones.h"

#include <algorithm>
#include <cmath>

float OnePoleValue::coefficientFor (double seconds, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

bool OnePoleValue::settled (float coefficient) const noexcept
{
    OnePoleValue stepped = *this;
    stepped.next (coefficient);
    return dsp::sameBits (stepped.current, current);
}

MORVANE_AVX2_CLONES
void OnePoleValue::stepOver (float coefficient, float* values, int count, bool everyStep) noexcept
{
    // A step that leaves the value as it is, to the bit, leaves everything it depends on as it is too: every
    // step of the chunk would give that value again. Most of the time the gains stand still like this.
    if (! everyStep && settled (coefficient))
    {
        std::fill_n (values, count, current);
        return;
    }

    OnePoleValue now = *this; // in a register for the loop (the stores could alias the member)
    for (int i = 0; i < count; ++i)
        values[i] = now.next (coefficient);
    *this = now;
}
