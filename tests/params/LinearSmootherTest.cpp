#include <gtest/gtest.h>

#include "params/LinearSmoother.h"

#include <cmath>

// The framework's smoother restarts its ramp on any new target that is not bit-identical; the modulators
// need one that ignores rounding noise in a target read back through a parameter range every block.
TEST (LinearSmoother, RampsOverItsStepsAndIgnoresRoundingNoise)
{
    fxmod::LinearSmoother smoother;
    smoother.reset (4);
    smoother.setCurrentAndTargetValue (1.0f);

    smoother.setTargetValue (3.0f);
    EXPECT_TRUE (smoother.isSmoothing());
    EXPECT_FLOAT_EQ (smoother.getNextValue(), 1.5f);
    EXPECT_FLOAT_EQ (smoother.getNextValue(), 2.0f);

    // Within a float epsilon of the target: the running ramp is not restarted.
    smoother.setTargetValue (std::nextafter (3.0f, 4.0f));
    EXPECT_FLOAT_EQ (smoother.getNextValue(), 2.5f);
    EXPECT_FLOAT_EQ (smoother.getNextValue(), 3.0f);
    EXPECT_FALSE (smoother.isSmoothing());
    EXPECT_FLOAT_EQ (smoother.getNextValue(), 3.0f);

    // A real change restarts it from where it is.
    smoother.setTargetValue (2.0f);
    EXPECT_FLOAT_EQ (smoother.getNextValue(), 2.75f);

    // Zero steps: jump.
    smoother.reset (0);
    smoother.setTargetValue (-1.0f);
    EXPECT_FLOAT_EQ (smoother.getCurrentValue(), -1.0f);
    EXPECT_FALSE (smoother.isSmoothing());
}
