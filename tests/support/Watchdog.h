#pragma once

#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace testsupport
{
/** Runs work on a thread of its own and waits for it at most the given time: false when it has not finished
    by then. A read that loops for ever then fails its test instead of hanging the suite; its thread is left
    behind (nothing can stop it) and ends with the program. Whatever the work uses must outlive it when it
    may not finish: pass it by value or keep it alive.

    Called on the message thread, it goes on running the message loop while it waits, as a host's message
    thread does: work that closes a processor waits for the message thread to finish what it does there. */
inline bool finishesWithin (std::chrono::seconds limit, std::function<void()> work)
{
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
    };

    auto shared = std::make_shared<Shared>();

    std::thread ([shared, work = std::move (work)]
    {
        work();
        const std::lock_guard<std::mutex> lock (shared->mutex);
        shared->done = true;
        shared->finished.notify_all();
    }).detach();

    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    const bool onMessageThread = messageManager != nullptr && messageManager->isThisTheMessageThread();
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    std::unique_lock<std::mutex> lock (shared->mutex);

    while (! shared->done && std::chrono::steady_clock::now() < giveUp)
    {
        if (! onMessageThread)
        {
            shared->finished.wait_until (lock, giveUp);
            continue;
        }

        shared->finished.wait_for (lock, std::chrono::milliseconds (1));
        lock.unlock();
        dispatchPendingMessages();
        lock.lock();
    }

    return shared->done;
}

/** Long enough for any read of the test corpus under the sanitizers, far shorter than a hang. */
constexpr std::chrono::seconds readLimit { 30 };
} // namespace testsupport
