#pragma once

#include <juce_events/juce_events.h>

/** Keeps the message thread between two of its jobs for as long as it is held: no timer, asynchronous update
    or posted message runs there meanwhile. The processor's destructor takes it, because a host may close the
    plug-in on any thread of its own while the message thread is busy with the same instance.

    Taking it waits until the message thread has finished what it is doing, but never without end: a message
    thread that waits for the very thread that asks (a host's lock, say) would never come. The hold is let go
    when it is destroyed, on the thread that took it. */
class MessageThreadHold
{
public:
    MessageThreadHold() = default;

    /** True once nothing else runs on the message thread: at once on the message thread itself, on a thread
        that holds it already, or when there is no message thread. False when the message thread did not come
        free within the time-out (or no thread was left to time the wait); nothing is held then. */
    bool hold (int timeoutMilliseconds);

private:
    juce::MessageManager::Lock lock;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadHold)
};
