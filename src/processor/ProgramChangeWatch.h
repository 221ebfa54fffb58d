#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/** Looks on the message thread, every few milliseconds, whether the audio thread has left a program number,
    and hands it on there. The audio thread only stores the number: posting a message from it (the
    framework's asynchronous trigger) takes the queue's lock and, once the message thread has emptied the
    queue, allocates the queue's storage again. */
class ProgramChangeWatch : private juce::Timer
{
public:
    /** How often the message thread looks: a program change is heard within this time. */
    static constexpr int intervalMilliseconds = 10;

    /** Starts watching; must be made on the message thread. */
    ProgramChangeWatch (const std::atomic<int>& pendingProgramToWatch, std::function<void()> onPendingProgram)
        : pendingProgram (pendingProgramToWatch), onPending (std::move (onPendingProgram))
    {
        startTimer (intervalMilliseconds);
    }

    ~ProgramChangeWatch() override { stopTimer(); }

private:
    void timerCallback() override
    {
        if (pendingProgram.load (std::memory_order_relaxed) >= 0)
            onPending();
    }

    const std::atomic<int>& pendingProgram;
    std::function<void()> onPending;

    JUCE_DECLARE_NON_COPYABLE (ProgramChangeWatch)
};
