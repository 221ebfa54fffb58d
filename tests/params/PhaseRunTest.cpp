#include <gtest/gtest.h>

#include "params/PhaseRun.h"

#include <juce_core/juce_core.h>

#include <cmath>

using fxmod::PhaseRun;

namespace
{
/** What a run says against the additions themselves, made one after the other as a sample loop makes them:
    every phase of the run, and that the addition after a run cut short does not land below the top. */
void expectTheAdditions (double p, double increment, int count, const char* name)
{
    const auto run = PhaseRun::within (p, increment, count);
    ASSERT_GE (run.steps, 0) << name;
    ASSERT_LE (run.steps, count) << name;

    int exponent = 0;
    std::frexp (p, &exponent);
    const double top = std::ldexp (1.0, exponent);
    double added = p;

    for (int i = 1; i <= run.steps; ++i)
    {
        added = added + increment;
        ASSERT_EQ (added, p + (double) i * run.step) << name << ", addition " << i;
        ASSERT_LT (added, top) << name << ", addition " << i;
    }

    if (run.steps > 0 && run.steps < count)
    {
        EXPECT_GE (added + increment, top) << name << ": the run stopped before a sum that stays in its binade";
    }
}
} // namespace

TEST (PhaseRun, GivesTheAdditionsTheSampleLoopMakes)
{
    // A step of three units of 2^-20, and an increment just below it: rounded in the binade below 1,
    // where the spacing is 2^-53, the sum one step below 1 lands on 1 itself.
    const double step = 3.0 * std::ldexp (1.0, -20);
    const double spacingBelowOne = std::ldexp (1.0, -53);

    struct Case
    {
        const char* name;
        double p, increment;
        int count, steps; // steps -1: not fixed, only checked against the additions
    };
    const Case cases[] = {
        { "a slow LFO halfway", 0.7, 1.0 / 48000.0, 64, 64 },
        { "near a binade's top", 0.5 - 10.5 / 48000.0, 1.0 / 48000.0, 64, 10 },
        { "a sum that rounds up to a whole cycle", 1.0 - 10.0 * step, step - std::ldexp (1.0, -60), 64, 9 },
        { "an increment halfway between two spacings", 0.75, 2.5 * spacingBelowOne, 64, 0 },
        { "an increment below half a spacing: every sum rounds back", 0.75, 0.25 * spacingBelowOne, 64, 64 },
        { "an increment beyond the binade", 0.001, 0.01, 64, 0 },
        { "phase 0", 0.0, 1.0 / 48000.0, 64, 0 },
        { "a phase at the bottom of the range", 1.0e-300, 1.0e-310, 64, 0 },
        { "the slowest rate at 192 kHz", 3.0e-6, 0.0001 / 192000.0, 4096, -1 },
    };

    for (const auto& c : cases)
    {
        expectTheAdditions (c.p, c.increment, c.count, c.name);
        if (c.steps >= 0)
        {
            EXPECT_EQ (PhaseRun::within (c.p, c.increment, c.count).steps, c.steps) << c.name;
        }
    }

    // Random phases and increments over the ranges the modulators meet.
    juce::Random random (46);
    for (int trial = 0; trial < 20000; ++trial)
    {
        const double p = std::ldexp (0.5 + 0.5 * random.nextDouble(), -random.nextInt (40));
        const double increment = std::pow (10.0, -10.0 + 8.0 * random.nextDouble());
        expectTheAdditions (p, increment, 1 + random.nextInt (512), "random");
    }
}
