#pragma once

#include <condition_variable>
#include <mutex>

/** Lets the jobs an instance runs on the message thread (a preset load that a MIDI program change asked for)
    run until the instance closes. Closing waits for a job under way for as long as it takes (a preset on a
    slow disk), and no job starts once closing has begun: a close never frees what a job still uses, whatever
    time limit it keeps for the message thread itself. */
class ClosingGate
{
public:
    /** A job's pass, held for as long as the job runs. */
    class Pass
    {
    public:
        explicit Pass (ClosingGate& gateToPass);
        ~Pass();

        /** False once closing has begun: the job must then do nothing. */
        bool admitted() const noexcept { return isAdmitted; }

    private:
        ClosingGate& gate;
        bool isAdmitted = false;
    };

    ClosingGate() = default;

    /** Closes the gate and waits until every job that passed it has ended; any thread but one running a job. */
    void close();

private:
    std::mutex mutex;
    std::condition_variable jobsEnded;
    int running = 0;
    bool closed = false;

    ClosingGate (const ClosingGate&) = delete;
    ClosingGate& operator= (const ClosingGate&) = delete;
};
