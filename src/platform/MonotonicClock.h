#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace platform
{
/** Nanoseconds on a clock that never jumps (not wall time); safe to call on the audio thread. */
inline std::int64_t monotonicNanoseconds() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

/** Seconds on the same clock, for press-and-hold timing, fades and repaint pacing. */
inline double monotonicSeconds() noexcept
{
    return (double) monotonicNanoseconds() * 1.0e-9;
}

/** Gives the rest of this thread's time slice away, inside a bounded spin. */
inline void yieldThread() noexcept
{
    std::this_thread::yield();
}
} // namespace platform
