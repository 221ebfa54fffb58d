#include <gtest/gtest.h>

#include "engine/freeze/FastMath.h"

#include <cmath>
#include <functional>

// The freeze voice's partial loops run on these instead of the library's functions: they must agree
// with them closely over the ranges the voice uses.
TEST (FastMath, AgreesWithTheLibraryOverTheRangesUsed)
{
    struct Case
    {
        const char* name;
        double from, to, tolerance;
        bool relative;
        std::function<double (float)> fast, exact;
    };

    const Case cases[] = {
        { "atan2 (x, 1)", -50.0, 50.0, 4e-7, false, [] (float x) { return fastmath::atan2 (x, 1.0f); }, [] (float x) { return std::atan2 ((double) x, 1.0); } },
        { "atan2 (1, x)", -50.0, 50.0, 4e-7, false, [] (float x) { return fastmath::atan2 (1.0f, x); }, [] (float x) { return std::atan2 (1.0, (double) x); } },
        { "atan2 (-0.3, x)", -2.0, 2.0, 4e-7, false, [] (float x) { return fastmath::atan2 (-0.3f, x); }, [] (float x) { return std::atan2 (-0.3, (double) x); } },
        { "sin", -40.0, 40.0, 2e-7, false, [] (float x) { float s, c; fastmath::sinCos (x, s, c); return s; }, [] (float x) { return std::sin ((double) x); } },
        { "cos", -40.0, 40.0, 2e-7, false, [] (float x) { float s, c; fastmath::sinCos (x, s, c); return c; }, [] (float x) { return std::cos ((double) x); } },
        { "cos over half a turn", 0.0, 3.14159265, 2e-7, false, [] (float x) { return fastmath::cosineOfHalfTurn (x); }, [] (float x) { return std::cos ((double) x); } },
        { "1 / sqrt", 1e-20, 1e20, 3e-7, true, [] (float x) { return fastmath::inverseSqrt (x); }, [] (float x) { return 1.0 / std::sqrt ((double) x); } },
        // (a float holds log2 values near ±20 to about 1e-6)
        { "log2", 1e-6, 1e6, 1.2e-6, false, [] (float x) { return fastmath::log2 (x); }, [] (float x) { return std::log2 ((double) x); } },
        { "exp2", -60.0, 60.0, 3e-7, true, [] (float x) { return fastmath::exp2 (x); }, [] (float x) { return std::exp2 ((double) x); } },
        { "floor", -1000.0, 1000.0, 0.0, false, [] (float x) { return fastmath::floor (x); }, [] (float x) { return std::floor ((double) x); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        double worst = 0;
        constexpr int steps = 200001;

        for (int i = 0; i < steps; ++i)
        {
            // Geometric steps for the ranges over many decades, linear otherwise.
            const double t = (double) i / (steps - 1);
            const auto x = (float) (c.relative && c.from > 0 ? c.from * std::pow (c.to / c.from, t) : c.from + (c.to - c.from) * t);
            const double exact = c.exact (x);
            const double error = std::abs (c.fast (x) - exact) / (c.relative ? std::abs (exact) : 1.0);
            worst = std::max (worst, error);
        }

        EXPECT_LE (worst, c.tolerance);
    }

    // Choices on the bits pick exactly one side.
    EXPECT_EQ (fastmath::choose (true, -0.0f, 1.0f), -0.0f);
    EXPECT_EQ (fastmath::choose (false, 2.0f, 3.5f), 3.5f);
    EXPECT_EQ (fastmath::limit (7.0f, -1.0f, 1.0f), 1.0f);
    EXPECT_EQ (fastmath::limit (-7.0f, -1.0f, 1.0f), -1.0f);
    EXPECT_EQ (fastmath::limit (0.25f, -1.0f, 1.0f), 0.25f);

    // Rounding halves to even, as the library's nearest integer does.
    for (const float x : { -2.5f, -1.5f, -0.5f, 0.5f, 1.5f, 2.5f, 3.49f, -3.51f, 1000.5f })
        EXPECT_EQ (fastmath::roundToInt (x), (int) std::nearbyint (x)) << x;
}
