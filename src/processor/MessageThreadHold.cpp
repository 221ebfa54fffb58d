#include "processor/MessageThreadHold.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

bool MessageThreadHold::hold (int timeoutMilliseconds)
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager())
        return true;

    // The framework's lock waits until the message thread comes or the wait is called off: a watchdog calls
    // it off at the time-out.
    std::mutex mutex;
    std::condition_variable settledChanged;
    bool settled = false;

    std::thread watchdog;

    try
    {
        watchdog = std::thread ([&]
        {
            std::unique_lock<std::mutex> guard (mutex);

            if (! settledChanged.wait_for (guard, std::chrono::milliseconds (timeoutMilliseconds), [&] { return settled; }))
                lock.abort();
        });
    }
    catch (const std::system_error&)
    {
        return false; // no thread to spare: better not to hold than to wait without end
    }

    const bool held = lock.tryEnter();

    {
        const std::lock_guard<std::mutex> guard (mutex);
        settled = true;
    }

    settledChanged.notify_one();
    watchdog.join();
    return held;
}
