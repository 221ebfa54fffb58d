#pragma once

#include <cstring>

namespace dsp
{
/** Compared by representation, for values kept until their inputs move: two alike NaNs match, and 0 does not
    match -0, so a kept result is only ever reused for exactly the inputs it was made from. */
template <typename T>
bool sameBits (const T& a, const T& b) noexcept
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}
} // namespace dsp
