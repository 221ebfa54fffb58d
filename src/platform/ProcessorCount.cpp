/*
 * Reports the hardware's count unless a process-wide atomic holds an override; nested overrides
 * each restore the value they found, so they must end in reverse order.
 */
#include "platform/ProcessorCount.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace platform
{
namespace
{
    std::atomic<int> overrideCount { 0 }; // 0: no override
}

int processorCount() noexcept
{
    if (const int forced = overrideCount.load (std::memory_order_relaxed); forced > 0)
        return forced;

    // The standard lets hardware_concurrency() return 0 when the count is unknown.
    return std::max (1, (int) std::thread::hardware_concurrency());
}

ScopedProcessorCountOverride::ScopedProcessorCountOverride (int count) noexcept
    : previous (overrideCount.exchange (std::max (1, count)))
{
}

ScopedProcessorCountOverride::~ScopedProcessorCountOverride()
{
    overrideCount.store (previous);
}
} // namespace platform
