#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's own step of its dispatch loop (the modal loop that would wrap it is compiled out of the
// plug-in's code): dispatches one round of pending events, false when there was none.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace testsupport
{
void dispatchPendingMessages()
{
    for (int round = 0; round < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++round)
    {
    }
}

void runMessageThreadFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
    {
        dispatchPendingMessages();
        juce::Thread::sleep (1);
    }

    dispatchPendingMessages();
}
} // namespace testsupport
