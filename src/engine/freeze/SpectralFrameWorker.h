#pragma once

#include "engine/freeze/SpectralScratch.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <semaphore.h>
#include <vector>

class FreezeVoice;

namespace SpectralFrameWorker
{
/** How the audio thread wakes the workers when it asks a voice for frames ahead: a counting semaphore. A post
    takes no lock and allocates nothing (an atomic increment, and a wake-up call into the kernel only when a
    worker sleeps on it); a worker waits on it with a time limit. Posts are never lost: one made while every
    worker is busy wakes the next one that waits. */
class RequestSignal
{
public:
    RequestSignal() noexcept;
    ~RequestSignal();

    /** One request made: wakes one sleeping worker, or the next that waits. Any thread, real-time safe. */
    void post() noexcept;

    /** Sleeps until a post or at most the given time. */
    void waitFor (int milliseconds) noexcept;

private:
    sem_t semaphore;
    JUCE_DECLARE_NON_COPYABLE (RequestSignal)
};

/** Keeps the workers off the voices while the engine renders offline, where a frame must come from the
    audio thread at the moment it would without workers. Each worker brackets a look-round with enterRound and
    leaveRound; pause() returns only once no round is under way, and no round starts until resume(). */
class Pause
{
public:
    /** Audio thread: stops new rounds and waits (yielding) until those under way have ended, at most one frame
        per voice each. A worker asked to stop ends its round too, so this cannot outwait stopWorkers. */
    void pause() noexcept;

    /** Audio thread: lets the workers take rounds again. Never waits. */
    void resume() noexcept { paused.store (false, std::memory_order_release); }

    /** Worker: true when it may look round now; it then calls leaveRound when done. */
    bool enterRound() noexcept;

    /** Worker: the round begun by a successful enterRound is over. */
    void leaveRound() noexcept { inRound.fetch_sub (1, std::memory_order_release); }

private:
    // Sequentially consistent on both sides: a worker that counts itself in and then finds no pause, and
    // the audio thread that raises the pause and then finds no round counted, cannot both succeed.
    std::atomic<bool> paused { false };
    std::atomic<int> inRound { 0 };
};

/** A thread that renders the freeze voices' frames ahead of the audio thread, one frame per requesting
    voice per round, taking each voice's lock word by compare-and-swap and never waiting for it. Between
    requests it sleeps on the engine's RequestSignal, so that frozen layers that only play cost it nothing. */
class Worker : public juce::Thread
{
public:
    /** Worker number n (from 1) over the engine's voice list, with its own scratch for FFT orders up to
        scratchOrder. */
    Worker (int number, const std::vector<FreezeVoice*>& voiceList, RequestSignal& requestSignal, Pause& pauseGate,
            int scratchOrder, int restMilliseconds);
    ~Worker() override;

    void run() override;

    /** Wakes the worker and waits until it has left its loop. It is never killed: a killed worker could
        leave a voice locked for good. */
    void stopAndWait();

    const std::vector<FreezeVoice*>& voices;
    RequestSignal& requests;
    Pause& pause;
    const int index;
    const int restMs; // how long it sleeps, unasked, before it looks round again
    SpectralScratch scratch;
};
} // namespace SpectralFrameWorker
