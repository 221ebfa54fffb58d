#pragma once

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
    may not finish: pass it by value or keep it alive. */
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

    std::unique_lock<std::mutex> lock (shared->mutex);
    return shared->finished.wait_for (lock, limit, [&] { return shared->done; });
}

/** Long enough for any read of the test corpus under the sanitizers, far shorter than a hang. */
constexpr std::chrono::seconds readLimit { 30 };
} // namespace testsupport
