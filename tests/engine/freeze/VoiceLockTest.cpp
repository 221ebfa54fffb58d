#include "engine/freeze/VoiceLock.h"

#include <gtest/gtest.h>

#include <thread>

TEST (VoiceLock, OneHolderAtATimeAndTheGuardLetsGo)
{
    VoiceLock lock;

    {
        auto audio = lock.tryLock (VoiceLock::Holder::audioThread);
        ASSERT_TRUE (audio);
        EXPECT_EQ (lock.getHolder(), VoiceLock::Holder::audioThread);
        EXPECT_FALSE (lock.tryLock (VoiceLock::Holder::worker)) << "a worker passes a busy voice by";

        // Moving the guard moves the hold: the moved-from guard lets go of nothing.
        auto moved = std::move (audio);
        EXPECT_FALSE (audio);
        EXPECT_TRUE (moved);
        EXPECT_EQ (lock.getHolder(), VoiceLock::Holder::audioThread);
    }

    EXPECT_EQ (lock.getHolder(), VoiceLock::Holder::none) << "released at the guard's end";

    auto worker = lock.tryLock (VoiceLock::Holder::worker);
    ASSERT_TRUE (worker);
    worker.release();
    EXPECT_EQ (lock.getHolder(), VoiceLock::Holder::none);
    worker.release(); // a second release lets go of nothing: another thread may hold the lock by then
    EXPECT_EQ (lock.getHolder(), VoiceLock::Holder::none);
}

TEST (VoiceLock, TheAudioThreadWaitsOnlyAsLongAsItMay)
{
    VoiceLock lock;
    auto worker = lock.tryLock (VoiceLock::Holder::worker);
    ASSERT_TRUE (worker);

    EXPECT_FALSE (lock.lockWithin (VoiceLock::Holder::audioThread, 1'000'000)) << "held for longer than 1 ms";
    EXPECT_EQ (lock.getHolder(), VoiceLock::Holder::worker);

    // A worker that lets go within the wait hands the voice to the audio thread.
    std::thread releaser ([&worker] { std::this_thread::sleep_for (std::chrono::milliseconds (2)); worker.release(); });
    const auto audio = lock.lockWithin (VoiceLock::Holder::audioThread, 2'000'000'000);
    releaser.join();
    EXPECT_TRUE (audio);
    EXPECT_EQ (lock.getHolder(), VoiceLock::Holder::audioThread);
}
