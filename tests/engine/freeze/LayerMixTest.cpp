#include <gtest/gtest.h>

#include "engine/freeze/LayerMix.h"

#include <cmath>
#include <vector>

TEST (LayerMix, ASilentLayerBusIsSaidOnlyWhileNoLayerSounds)
{
    // The effect chain skips its resting stages on the word of isLayerBusSilent(): it must be said only
    // when the main bus holds nothing but +0, and it must come back once a released layer has faded. A
    // FREEZE pressed and released in blocks of several chunks (the engine's chunk is smaller than a block).
    constexpr double rate = 48000.0;
    constexpr int blockSize = 96;
    FreezeEngine engine;
    engine.useWorkers = false;
    engine.prepare (rate, 64);
    LayerMix mix;
    mix.prepare (rate, blockSize);
    mix.setParameters (LayerMix::Mode::layer, 0.0f, -6.0f, 0.05f);

    LayerSettings settings;
    std::vector<float> mainL (blockSize), mainR (blockSize);
    int silentBlocks = 0, soundingBlocks = 0;
    bool silentAtTheEnd = false;

    for (int block = 0; block < 400; ++block)
    {
        settings.freeze = block >= 200 && block < 300;

        for (int layer = 0; layer < 4; ++layer)
            engine.applyLayerParameters (layer, settings);

        for (int i = 0; i < blockSize; ++i)
        {
            mainL[(size_t) i] = 0.5f * (float) std::sin (0.07 * (block * blockSize + i));
            mainR[(size_t) i] = -0.5f * mainL[(size_t) i];
        }

        const auto input = mainL;
        mix.beginBlock (engine, blockSize);
        mix.process (engine, mainL.data(), mainR.data(), blockSize);
        const bool silent = mix.isLayerBusSilent();
        (silent ? silentBlocks : soundingBlocks)++;
        silentAtTheEnd = silent;

        if (silent)
            for (int i = 0; i < blockSize; ++i)
            {
                ASSERT_TRUE (mainL[(size_t) i] == 0.0f && ! std::signbit (mainL[(size_t) i])) << block << " " << i;
                ASSERT_TRUE (mainR[(size_t) i] == 0.0f && ! std::signbit (mainR[(size_t) i])) << block << " " << i;
                ASSERT_EQ (mix.getDryLeft()[i], input[(size_t) i] * mix.getDryGainTarget()) << block << " " << i;
            }

        if (block >= 200 && block < 300)
            ASSERT_FALSE (silent) << "a frozen layer sounds: block " << block;
    }

    EXPECT_GE (silentBlocks, 250);
    EXPECT_TRUE (silentAtTheEnd); // the released layer has faded
}
