#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace testsupport
{
/** Threads that keep every processor busy while they live, so that helper threads (the frame workers) get
    their turn late, as on a loaded machine. */
class BusyProcessors
{
public:
    BusyProcessors()
    {
        for (unsigned i = 0; i < std::max (2u, std::thread::hardware_concurrency()); ++i)
            threads.emplace_back ([this]
            {
                volatile double x = 1.0;
                while (! stop.load (std::memory_order_relaxed))
                    x = x * 1.0000001 + 1.0e-9;
            });
    }

    ~BusyProcessors()
    {
        stop = true;
        for (auto& thread : threads)
            thread.join();
    }

private:
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
};
} // namespace testsupport
