/*
 * Runs constant-valued blocks through InputModeBlend, so that each output sample shows directly
 * how the modes are weighted. The tests call prepare first, with the rate and the starting mode,
 * then process, which works in place and fades when the mode passed with the block differs. A
 * later block carries on from the state the earlier one left.
 */
#include <gtest/gtest.h>

#include "engine/io/InputModeBlend.h"

#include <vector>

namespace
{
struct Block
{
    std::vector<float> left, right;
    Block (int n, float l, float r) : left ((size_t) n, l), right ((size_t) n, r) {}
};
} // namespace

TEST (InputModeBlend, MapsEachModeOnceSettled)
{
    struct Case { int mode; float left, right; };
    // Mode 3 averages the channels: (1.0 - 0.5) / 2 = 0.25. Mode 7 clamps to 3 and mode -3 to 0.
    const Case cases[] = { { 0, 1.0f, -0.5f }, { 1, 1.0f, 1.0f }, { 2, -0.5f, -0.5f }, { 3, 0.25f, 0.25f },
                           { 7, 0.25f, 0.25f }, { -3, 1.0f, -0.5f } }; // out of range: clamped

    for (const auto& c : cases)
    {
        InputModeBlend blend;
        // Preparing with the mode under test leaves no fade to run, so sample 10 is already
        // settled.
        blend.prepare (48000.0, c.mode);
        Block b (64, 1.0f, -0.5f);
        blend.process (b.left.data(), b.right.data(), 64, c.mode);
        EXPECT_FLOAT_EQ (b.left[10], c.left) << c.mode;
        EXPECT_FLOAT_EQ (b.right[10], c.right) << c.mode;
    }
}

TEST (InputModeBlend, ChangesFadeLinearlyOverTwentyMilliseconds)
{
    InputModeBlend blend;
    blend.prepare (48000.0, InputModeBlend::stereo);
    EXPECT_EQ (blend.inputModeFadeLength, 960);

    Block b (1200, 1.0f, 0.0f);
    blend.process (b.left.data(), b.right.data(), 1200, InputModeBlend::right);

    EXPECT_FLOAT_EQ (b.left[0], 1.0f);                      // first faded sample: all previous mode
    EXPECT_NEAR (b.left[480], 0.5f, 1.0e-6f);               // half way
    EXPECT_NEAR (b.left[959], 1.0f / 960.0f, 1.0e-6f);      // last faded sample: 1 / length of it left
    EXPECT_FLOAT_EQ (b.left[960], 0.0f);                    // settled on RIGHT
    EXPECT_FLOAT_EQ (b.right[0], 0.0f);
}

TEST (InputModeBlend, AChangeDuringAFadeStartsAFreshFadeFromTheModeInForce)
{
    InputModeBlend blend;
    blend.prepare (48000.0, InputModeBlend::left);

    Block first (240, 1.0f, -1.0f); // 5 ms
    blend.process (first.left.data(), first.right.data(), 240, InputModeBlend::right);

    Block second (960, 1.0f, -1.0f);
    // The first block stops a quarter of the way, where the mix is about 0.75 * 1.0 - 0.25 * 1.0 =
    // 0.5. The new fade still starts at -1.0 and runs towards the sum, (1.0 - 1.0) / 2 = 0.
    blend.process (second.left.data(), second.right.data(), 960, InputModeBlend::sum);

    EXPECT_EQ (blend.inputModePrevious, InputModeBlend::right);
    EXPECT_FLOAT_EQ (second.left[0], -1.0f);   // pure RIGHT at the start of the new fade, not LEFT
    EXPECT_NEAR (second.left[959], -1.0f / 960.0f, 1.0e-6f);
    EXPECT_EQ (blend.inputModeFadeRemaining, 0);
}

TEST (InputModeBlend, WithoutAHostRateTheFadeIsOneSample)
{
    InputModeBlend blend;
    blend.prepare (0.0, InputModeBlend::stereo);
    EXPECT_EQ (blend.inputModeFadeLength, 1);
}
