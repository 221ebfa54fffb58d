#pragma once

namespace fxmod
{
/** The base-10 logarithm of every value of a block, for the stages that turn levels into decibels
    sample by sample or bin by bin. Four values at a time, within a rounding step of std::log10: the
    classic BSD log10f method (a reduction to [sqrt(1/2), sqrt(2)) and a short polynomial), written so
    that one instruction serves four values. Values that are not positive normal floats (0, negatives,
    subnormals, infinities, NaN) are handed to std::log10. out may be in. */
void log10Block (const float* in, float* out, int n) noexcept;
} // namespace fxmod
