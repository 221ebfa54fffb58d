#pragma once

#include <atomic>
#include <cmath>

namespace params
{
/** A parameter's raw value as the engine reads it.

    The framework stores whatever a host's automation or a restored state hands a parameter, NaN included.
    Read through here, a value that is not a finite number gives the last finite value read instead (the value
    the parameter had when it was bound, before any), so it never reaches the engine: the sound carries on as
    it was until the host sends a real value again. Any thread may read; the memory is a relaxed atomic. */
class FiniteParameterValue
{
public:
    /** Reads the given raw value from now on (null: reads 0). */
    void bind (const std::atomic<float>* raw) noexcept
    {
        source = raw;
        const float now = raw != nullptr ? raw->load (std::memory_order_relaxed) : 0.0f;
        lastFinite.store (std::isfinite (now) ? now : 0.0f, std::memory_order_relaxed);
    }

    bool isBound() const noexcept { return source != nullptr; }

    /** The raw value read, or null. */
    const std::atomic<float>* boundTo() const noexcept { return source; }

    /** The raw value, or the last finite one while it is not finite. */
    float load() const noexcept
    {
        if (source == nullptr)
            return 0.0f;

        const float value = source->load (std::memory_order_relaxed);

        if (std::isfinite (value))
        {
            lastFinite.store (value, std::memory_order_relaxed);
            return value;
        }

        return lastFinite.load (std::memory_order_relaxed);
    }

private:
    const std::atomic<float>* source = nullptr;
    mutable std::atomic<float> lastFinite { 0.0f };
};
} // namespace params
