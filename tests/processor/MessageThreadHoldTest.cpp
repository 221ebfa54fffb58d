// Holding the message thread, as the processor's destructor does: at once on the message thread itself, after
// the job under way anywhere else, nothing running there while held, and never a wait without end.

#include <gtest/gtest.h>

#include "processor/MessageThreadHold.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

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

namespace
{
/** The kinds of job the processor has on the message thread: a posted message, a timer's callback (the
    program-change watch: stopping a timer elsewhere does not wait for a callback under way) and an
    asynchronous update (the program-change load). */
enum class JobKind { postedMessage, timerCallback, asyncUpdate };

/** A job of the message thread that takes a while each time it runs. */
class SlowJob : private juce::Timer,
                private juce::AsyncUpdater
{
public:
    explicit SlowJob (JobKind jobKind) : kind (jobKind) {}

    ~SlowJob() override
    {
        stopTimer();
        cancelPendingUpdate();
    }

    /** Asks for one run; any thread. */
    void start()
    {
        switch (kind)
        {
            case JobKind::postedMessage: juce::MessageManager::callAsync ([this] { run(); }); break;
            case JobKind::timerCallback: startTimer (1); break;
            case JobKind::asyncUpdate: triggerAsyncUpdate(); break;
        }
    }

    std::atomic<bool> running { false };
    std::atomic<int> runs { 0 };

private:
    void timerCallback() override
    {
        stopTimer();
        run();
    }

    void handleAsyncUpdate() override { run(); }

    void run()
    {
        running = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        ++runs;
    }

    const JobKind kind;
};
} // namespace

TEST (MessageThreadHold, ElsewhereItWaitsForTheJobUnderWayAndNothingRunsWhileHeld)
{
    struct Case
    {
        const char* what;
        JobKind kind;
    };

    const Case cases[] = {
        { "a posted message", JobKind::postedMessage },
        { "a timer's callback", JobKind::timerCallback },
        { "an asynchronous update", JobKind::asyncUpdate },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SlowJob job (c.kind);
        std::atomic<bool> finished { false };
        bool held = false;
        int runsWhenHeld = 0, runsWhileHeld = 0;

        job.start();

        std::thread other ([&]
        {
            while (! job.running.load())
                std::this_thread::yield();

            {
                MessageThreadHold hold;
                held = hold.hold (10000);
                runsWhenHeld = job.runs.load();

                job.start();
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
                runsWhileHeld = job.runs.load() - runsWhenHeld;
            }

            finished = true;
        });

        while (! finished.load() || job.runs.load() < 2)
        {
            testsupport::dispatchPendingMessages();
            std::this_thread::yield();
        }

        other.join();
        EXPECT_TRUE (held);
        EXPECT_EQ (runsWhenHeld, 1) << "the hold came only after the job had ended";
        EXPECT_EQ (runsWhileHeld, 0) << "nothing runs on the message thread while it is held";
    }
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

// Holds taken and let go one after another from several threads, through this class and through the
// framework's own lock (which the VST3 editor's calls from a host's thread take), each made and destroyed on
// the stack in turn. A lock goes on only after the message thread's signal to it has let go of it: one that
// went on as soon as the flag was up could be destroyed, and the next made in its place, under that signal
// (the next lock's mutex then looked taken by nobody, which glibc stops on). The window is a few instructions
// of the message thread, so this cannot make it happen at will; it runs the path many times, and would hang
// if a lock waited for a signal that never comes.
TEST (MessageThreadHold, HoldsTakenAndLetGoAgainAndAgainFromSeveralThreadsAllHold)
{
    constexpr int threads = 4, holdsEach = 300;
    std::atomic<int> held { 0 }, done { 0 }, jobs { 0 };
    std::vector<std::thread> others;

    for (int t = 0; t < threads; ++t)
    {
        others.emplace_back ([&, t]
        {
            for (int i = 0; i < holdsEach; ++i)
            {
                if ((i + t) % 2 == 0)
                {
                    MessageThreadHold hold;

                    if (hold.hold (10000))
                        ++held;
                }
                else
                {
                    const juce::MessageManagerLock lock;

                    if (lock.lockWasGained())
                        ++held;
                }

                if (i % 16 == 0)
                    juce::MessageManager::callAsync ([&] { ++jobs; });
            }

            ++done;
        });
    }

    while (done.load() < threads) // a hold that waited without end hangs here, and the run's time limit ends it
    {
        testsupport::dispatchPendingMessages();
        std::this_thread::yield();
    }

    for (auto& other : others)
        other.join();

    testsupport::dispatchPendingMessages();
    EXPECT_EQ (held.load(), threads * holdsEach);
    EXPECT_EQ (jobs.load(), threads * ((holdsEach + 15) / 16));
}
