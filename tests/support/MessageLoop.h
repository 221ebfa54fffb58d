#pragma once

// The test binary has no running message loop: tests are the message thread and hand it time explicitly.

namespace testsupport
{
/** Delivers everything waiting for the message thread (this thread): posted messages, asynchronous
    updates and timer callbacks already due. */
void dispatchPendingMessages();

/** Runs the message thread for a while, so that timers come due and fire. */
void runMessageThreadFor (int milliseconds);
} // namespace testsupport
