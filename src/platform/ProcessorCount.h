#pragma once

namespace platform
{
/** Number of processors the system reports (at least 1), or the override a test has set. */
int processorCount() noexcept;

/** Makes processorCount() report a fixed number while it lives; for tests of the worker-count rule. */
class ScopedProcessorCountOverride
{
public:
    explicit ScopedProcessorCountOverride (int count) noexcept;
    ~ScopedProcessorCountOverride();

    ScopedProcessorCountOverride (const ScopedProcessorCountOverride&) = delete;
    ScopedProcessorCountOverride& operator= (const ScopedProcessorCountOverride&) = delete;

private:
    int previous;
};
} // namespace platform
