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
        {
            for (int i = 0; i < blockSize; ++i)
            {
                ASSERT_TRUE (mainL[(size_t) i] == 0.0f && ! std::signbit (mainL[(size_t) i])) << block << " " << i;
                ASSERT_TRUE (mainR[(size_t) i] == 0.0f && ! std::signbit (mainR[(size_t) i])) << block << " " << i;
                ASSERT_EQ (mix.getDryLeft()[i], input[(size_t) i] * mix.getDryGainTarget()) << block << " " << i;
            }
        }

        if (block >= 200 && block < 300)
        {
            ASSERT_FALSE (silent) << "a frozen layer sounds: block " << block;
        }
    }

    EXPECT_GE (silentBlocks, 250);
    EXPECT_TRUE (silentAtTheEnd); // the released layer has faded
}

TEST (LayerMix, SteadyGainsSplitTheBusAsPerSampleGainsDo)
{
    // With no ramp running the split takes its gains as values over the whole chunk; a modulated DRY whose
    // every value is the ramp's settled target sends the same split sample by sample. Both must give the same bits
    // on the dry and the main bus, in both modes, with blocks around the vector widths and longer than the
    // engine's chunk.
    constexpr double rate = 48000.0;
    constexpr int engineChunk = 64;

    for (const auto mode : { LayerMix::Mode::layer, LayerMix::Mode::replace })
        for (const int blockSize : { 7, 8, 9, 64, 100 })
        {
            FreezeEngine engines[2];
            LayerMix mixes[2];

            for (int k = 0; k < 2; ++k)
            {
                engines[k].useWorkers = false;
                engines[k].prepare (rate, engineChunk);
                mixes[k].prepare (rate, blockSize);
                mixes[k].setParameters (mode, -3.0f, -6.0f, 0.05f);
            }

            const std::vector<float> dryGains ((size_t) blockSize, mixes[1].getDryGainTarget());
            std::vector<float> mainL[2], mainR[2];
            LayerSettings settings;

            for (int block = 0, start = 0; start < 16000; ++block, start += blockSize)
            {
                settings.freeze = start >= 6000;

                for (int k = 0; k < 2; ++k)
                {
                    for (int layer = 0; layer < 4; ++layer)
                        engines[k].applyLayerParameters (layer, settings);

                    mainL[k].resize ((size_t) blockSize);
                    mainR[k].resize ((size_t) blockSize);
                    for (int i = 0; i < blockSize; ++i)
                    {
                        mainL[k][(size_t) i] = 0.5f * (float) std::sin (0.07 * (start + i));
                        mainR[k][(size_t) i] = 0.3f * (float) std::sin (0.011 * (start + i));
                    }

                    // Once the ramps towards the settings have arrived.
                    mixes[k].setDryModulation (k == 1 && start >= 3000 ? dryGains.data() : nullptr);
                    mixes[k].beginBlock (engines[k], blockSize);
                    mixes[k].process (engines[k], mainL[k].data(), mainR[k].data(), blockSize);
                }

                for (int i = 0; i < blockSize; ++i)
                {
                    ASSERT_EQ (mainL[0][(size_t) i], mainL[1][(size_t) i]) << blockSize << " " << block << " " << i;
                    ASSERT_EQ (mainR[0][(size_t) i], mainR[1][(size_t) i]) << blockSize << " " << block << " " << i;
                    ASSERT_EQ (mixes[0].getDryLeft()[i], mixes[1].getDryLeft()[i]) << blockSize << " " << block << " " << i;
                    ASSERT_EQ (mixes[0].getDryRight()[i], mixes[1].getDryRight()[i]) << blockSize << " " << block << " " << i;
                }
            }

            EXPECT_FALSE (mixes[0].isLayerBusSilent()) << "the layers sounded at the end: block " << blockSize;
        }
}
