/*
 * Retries tryLock, yielding between attempts, until it succeeds or the time limit has passed and
 * an empty guard is returned.
 */
#include "engine/freeze/VoiceLock.h"

#include "platform/MonotonicClock.h"

VoiceLock::Guard VoiceLock::lockWithin (Holder holder, std::int64_t maxWaitNanoseconds) noexcept
{
    if (auto guard = tryLock (holder))
        return guard;

    // The wait is timed from the first failure, so a free lock costs no clock read.
    const auto firstFailure = platform::monotonicNanoseconds();

    for (;;)
    {
        platform::yieldThread();

        if (auto guard = tryLock (holder))
            return guard;

        if (platform::monotonicNanoseconds() - firstFailure > maxWaitNanoseconds)
            return {};
    }
}
