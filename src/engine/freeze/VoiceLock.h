#pragma once

#include <atomic>
#include <cstdint>

/** Who may render a freeze voice's frames right now: a frame worker or the audio thread, never both. It is
    taken by compare-and-swap and never blocks: a worker passes a busy voice by, the audio thread may yield
    for a few milliseconds and then leaves the work for a later block. Held through a Guard, which lets go
    when it goes out of scope. */
class VoiceLock
{
public:
    enum class Holder { none = 0, worker = 1, audioThread = 2 };

    /** Holds the lock from a successful tryLock or lockWithin until it is destroyed or released; an empty
        guard (false) holds nothing. */
    class [[nodiscard]] Guard
    {
    public:
        Guard() noexcept = default;
        Guard (Guard&& other) noexcept : lock (other.lock) { other.lock = nullptr; }
        Guard& operator= (Guard&& other) noexcept
        {
            if (this != &other)
            {
                release();
                lock = other.lock;
                other.lock = nullptr;
            }

            return *this;
        }
        Guard (const Guard&) = delete;
        Guard& operator= (const Guard&) = delete;
        ~Guard() { release(); }

        explicit operator bool() const noexcept { return lock != nullptr; }

        /** Lets go of the lock now, before the guard's end. */
        void release() noexcept
        {
            if (lock != nullptr)
                lock->state.store ((int) Holder::none, std::memory_order_release);

            lock = nullptr;
        }

    private:
        friend class VoiceLock;
        explicit Guard (VoiceLock* taken) noexcept : lock (taken) {}
        VoiceLock* lock = nullptr;
    };

    /** Takes the lock for the holder if it is free at this moment. */
    Guard tryLock (Holder holder) noexcept
    {
        int expected = (int) Holder::none;
        return state.compare_exchange_strong (expected, (int) holder, std::memory_order_acquire) ? Guard (this) : Guard();
    }

    /** Takes the lock for the holder, yielding while another holds it, for at most maxWaitNanoseconds. */
    Guard lockWithin (Holder holder, std::int64_t maxWaitNanoseconds) noexcept;

    Holder getHolder() const noexcept { return (Holder) state.load (std::memory_order_acquire); }

    /** Frees the lock whoever holds it: only for a preparation, while no worker runs. */
    void forceRelease() noexcept { state.exchange ((int) Holder::none); }

private:
    std::atomic<int> state { (int) Holder::none };
};
