// Holding the message thread, as the processor's destructor does: at once on the message thread itself, after
// the job under way anywhere else, nothing running there while held, and never a wait without end.

#include <gtest/gtest.h>

#include "processor/MessageThreadHold.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

int millisecondsSince (Clock::time_point start)
{
    return (int) std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
}
} // namespace

TEST (MessageThreadHold, OnTheMessageThreadItselfItHoldsAtOnce)
{
    const auto start = Clock::now();
    MessageThreadHold hold;
    EXPECT_TRUE (hold.hold (10000));
    EXPECT_LT (millisecondsSince (start), 1000);
}

TEST (MessageThreadHold, ElsewhereItWaitsForTheJobUnderWayAndNothingRunsWhileHeld)
{
    std::atomic<bool> jobRunning { false }, jobDone { false }, postedRan { false }, finished { false };
    bool held = false, jobDoneWhenHeld = false, postedRanWhileHeld = true;

    // A job of the message thread that takes a while.
    juce::MessageManager::callAsync ([&]
    {
        jobRunning = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        jobDone = true;
    });

    std::thread other ([&]
    {
        while (! jobRunning.load())
            std::this_thread::yield();

        {
            MessageThreadHold hold;
            held = hold.hold (10000);
            jobDoneWhenHeld = jobDone.load();

            juce::MessageManager::callAsync ([&] { postedRan = true; });
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            postedRanWhileHeld = postedRan.load();
        }

        finished = true;
    });

    while (! finished.load() || ! postedRan.load())
    {
        testsupport::dispatchPendingMessages();
        std::this_thread::yield();
    }

    other.join();
    EXPECT_TRUE (held);
    EXPECT_TRUE (jobDoneWhenHeld) << "the hold came only after the job had ended";
    EXPECT_FALSE (postedRanWhileHeld) << "nothing runs on the message thread while it is held";
}

TEST (MessageThreadHold, AMessageThreadThatDoesNotComeIsNotWaitedForBeyondTheTimeOut)
{
    bool held = true;
    int waited = 0;

    // This thread, the message thread, is busy (it dispatches nothing) until the other has given up.
    std::thread other ([&]
    {
        const auto start = Clock::now();
        MessageThreadHold hold;
        held = hold.hold (200);
        waited = millisecondsSince (start);
    });

    other.join();
    EXPECT_FALSE (held);
    EXPECT_GE (waited, 200);
    EXPECT_LT (waited, 5000);

    // The request it left behind does not hold the message thread once it runs again.
    const auto start = Clock::now();
    testsupport::dispatchPendingMessages();
    EXPECT_LT (millisecondsSince (start), 1000);
}
