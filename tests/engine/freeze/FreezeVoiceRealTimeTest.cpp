#include <gtest/gtest.h>

#include "FreezeVoiceFixture.h"
#include "support/AllocationCounter.h"

using namespace voicetest;

TEST (FreezeVoiceRealTime, StartAndFramesAllocateNothingAtEveryOrder)
{
    // 96 kHz prepares the largest order; a freeze may use any order from 11 up to it.
    VoiceFixture f (96000.0, 4096);
    ASSERT_EQ (f.voice.maxOrder, 15);

    for (int order = 11; order <= 15; ++order)
    {
        SCOPED_TRACE (order);
        const int n = 1 << order;
        f.load (3 * n, [] (int c, int i) { return 0.3f * (float) std::sin (0.01 * i * (c + 1)) + 0.05f * (float) ((i * 7919) % 101) / 101.0f; }, order);

        // At the oldest audio the window travels; at the newest it stands still, and its analysis is kept
        // and reused from the third frame on.
        const double newest = 3 * n - n - n / 4;

        for (const auto& [effects, handover] : { std::pair { 0.0f, 0.0 }, std::pair { 1.0f, 0.0 }, std::pair { 1.0f, newest } })
        {
            SCOPED_TRACE (handover);
            auto& v = f.voice;
            v.beats = v.beatsAmp = v.sparkle = v.snap = v.darken = effects;
            v.stretch = -effects;
            long allocations = 0;
            bool started = false;

            {
                testsupport::ScopedAllocationCount count;
                started = v.start (99, handover);

                for (int frame = 0; frame < 6 && started; ++frame)
                {
                    v.ringRead.store (v.ringWrite.load());
                    v.renderFrame (true);
                }

                allocations = count.allocations();
            }

            ASSERT_TRUE (started);
            EXPECT_EQ (v.effectsActive, effects > 0.0f);
            EXPECT_EQ (v.reusedAnalyses > 0, handover > 0.0);
            EXPECT_EQ (allocations, 0);
        }
    }
}

TEST (FreezeVoiceRealTime, StartGivesUpWhileAnotherThreadRendersTheVoice)
{
    VoiceFixture f (48000.0);
    f.load (48000, sine (440.0, 48000.0));
    auto worker = f.voice.lock.tryLock (VoiceLock::Holder::worker); // a worker is rendering
    ASSERT_TRUE (worker);

    EXPECT_FALSE (f.start());
    EXPECT_FALSE (f.voice.active.load());
    EXPECT_EQ (f.voice.lock.getHolder(), VoiceLock::Holder::worker);
    EXPECT_EQ (f.voice.givenSeed, 0u);

    worker.release();
    EXPECT_TRUE (f.start());
    EXPECT_TRUE (f.voice.active.load());
    EXPECT_TRUE (f.voice.canRender());
    EXPECT_EQ (f.voice.lock.getHolder(), VoiceLock::Holder::none);
    EXPECT_EQ (f.voice.availableSamples(), f.voice.hop);
}

TEST (FreezeVoiceRealTime, FrameWithoutAFittingScratchIsASilentHop)
{
    // A renderer whose scratch was prepared for smaller frames must not crash the voice, and a caller
    // rendering until enough samples are there must still get them.
    VoiceFixture f (48000.0);
    f.load (48000, sine (440.0, 48000.0));
    ASSERT_TRUE (f.start());

    SpectralScratch small;
    small.prepare (11);
    f.voice.scratch = &small;
    const auto before = f.voice.ringWrite.load();
    f.voice.renderFrame (true);

    EXPECT_EQ (f.voice.ringWrite.load(), before + f.voice.hop);
    for (int j = 0; j < f.voice.hop; ++j)
        ASSERT_EQ (f.voice.ringLeft[(size_t) ((before + j) & f.voice.ringMask)], 0.0f);
}
