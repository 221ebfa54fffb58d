/*
 * Counts admitted jobs under one mutex; close() bars new ones, then sleeps until the count is
 * zero.
 */
#include "processor/ClosingGate.h"

ClosingGate::Pass::Pass (ClosingGate& gateToPass) : gate (gateToPass)
{
    const std::lock_guard<std::mutex> lock (gate.mutex);
    isAdmitted = ! gate.closed;

    if (isAdmitted)
        ++gate.running;
}

ClosingGate::Pass::~Pass()
{
    if (! isAdmitted)
        return;

    const std::lock_guard<std::mutex> lock (gate.mutex);

    // Notified under the lock, so close() cannot return and let the gate be destroyed first.
    if (--gate.running == 0)
        gate.jobsEnded.notify_all();
}

void ClosingGate::close()
{
    std::unique_lock<std::mutex> lock (mutex);
    closed = true;
    jobsEnded.wait (lock, [this] { return running == 0; });
}
