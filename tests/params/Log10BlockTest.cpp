#include <gtest/gtest.h>

#include "params/Log10Block.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
/** Distance in representable floats between a result and the exact logarithm rounded to float. */
int ulpsFromExact (float result, float x)
{
    const float exact = (float) std::log10 ((double) x);
    std::int32_t a, b;
    std::memcpy (&a, &result, sizeof (a));
    std::memcpy (&b, &exact, sizeof (b));
    // Both carry the same sign here except around log10 (1) = 0, where the distance is taken by value.
    if ((a < 0) != (b < 0))
        return std::abs (result - exact) <= std::numeric_limits<float>::denorm_min() ? 0 : std::numeric_limits<int>::max();
    return std::abs (a - b);
}
} // namespace

TEST (Log10Block, StaysWithinOneRoundingStepOfTheExactLogarithm)
{
    // Every 97th float from the smallest normal number up to the largest finite one: all exponents and
    // mantissas the decibel stages meet, including the reduction's seam at sqrt(2).
    std::vector<float> in;
    for (std::int64_t bits = 0x00800000; bits < 0x7f800000; bits += 97 * 1024 + 13)
    {
        const auto b = (std::int32_t) bits;
        float x;
        std::memcpy (&x, &b, sizeof (x));
        in.push_back (x);
    }
    for (float x : { 1.0f, 10.0f, 0.1f, 1.4142135f, 0.70710677f, 1.0e-7f, 1000.0f })
        in.push_back (x);

    std::vector<float> out (in.size());
    fxmod::log10Block (in.data(), out.data(), (int) in.size());

    int worst = 0;
    for (size_t i = 0; i < in.size(); ++i)
        worst = std::max (worst, ulpsFromExact (out[i], in[i]));

    EXPECT_LE (worst, 1);
    EXPECT_EQ (out[out.size() - 7], 0.0f);
}

TEST (Log10Block, ValuesOutsideThePositiveNormalsGiveWhatStdLog10Gives)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> in { 0.0f, -1.0f, 1.0e-40f, inf, std::numeric_limits<float>::quiet_NaN(), 100.0f };
    std::vector<float> out (in.size());
    fxmod::log10Block (in.data(), out.data(), (int) in.size()); // six values: one group of four and a tail

    EXPECT_EQ (out[0], -inf);
    EXPECT_TRUE (std::isnan (out[1]));
    EXPECT_NEAR (out[2], -40.0f, 1.0e-5f);
    EXPECT_EQ (out[3], inf);
    EXPECT_TRUE (std::isnan (out[4]));
    EXPECT_NEAR (out[5], 2.0f, 1.0e-6f);
}
