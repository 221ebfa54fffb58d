#include "engine/freeze/SpectralFrameWorker.h"

#include "engine/freeze/FreezeVoice.h"
#include "platform/MonotonicClock.h"

#include <cerrno>
#include <ctime>

namespace SpectralFrameWorker
{
namespace
{
constexpr int busyWaitMs = 2; // a request another thread holds the voice of is looked at again this soon
constexpr int wakeAgainMs = 20; // how often a stop wakes a worker that has not left yet

/** Whether the voice's ring lacks a whole frame of margin and has room for one more. */
bool needsFrame (const FreezeVoice& voice) noexcept
{
    if (! (voice.active.load (std::memory_order_acquire) && voice.scratch != nullptr && voice.source != nullptr
           && voice.sourceLength >= voice.fftSize + voice.quarter))
        return false;

    const auto available = voice.availableSamples();
    const std::int64_t ringSize = voice.ringMask + 1;
    const int blockSize = std::max (voice.blockSize.load (std::memory_order_relaxed), 0);
    return available < 2 * (std::int64_t) voice.hop + blockSize && available + voice.hop <= ringSize;
}
} // namespace

RequestSignal::RequestSignal() noexcept
{
    sem_init (&semaphore, 0, 0);
}

RequestSignal::~RequestSignal()
{
    sem_destroy (&semaphore);
}

void RequestSignal::post() noexcept
{
    sem_post (&semaphore);
}

void RequestSignal::waitFor (int milliseconds) noexcept
{
    timespec until {};
    clock_gettime (CLOCK_MONOTONIC, &until);
    const long nanoseconds = until.tv_nsec + (long) milliseconds * 1'000'000L;
    until.tv_sec += nanoseconds / 1'000'000'000L;
    until.tv_nsec = nanoseconds % 1'000'000'000L;

    while (sem_clockwait (&semaphore, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR)
    {
    }
}

void Pause::pause() noexcept
{
    paused.store (true);

    while (inRound.load() != 0)
        platform::yieldThread();
}

bool Pause::enterRound() noexcept
{
    inRound.fetch_add (1);

    if (! paused.load())
        return true;

    leaveRound();
    return false;
}

Worker::Worker (int number, const std::vector<FreezeVoice*>& voiceList, RequestSignal& requestSignal, Pause& pauseGate,
                int scratchOrder, int restMilliseconds)
    : juce::Thread ("Loop frames " + juce::String (number)), voices (voiceList), requests (requestSignal), pause (pauseGate),
      index (number - 1), restMs (restMilliseconds)
{
    scratch.prepare (scratchOrder);
}

Worker::~Worker()
{
    stopAndWait();
}

void Worker::stopAndWait()
{
    signalThreadShouldExit();

    // The engine's workers share one signal, so a wake-up may go to another of them: wake again until this
    // one has left. It leaves within one frame; killing it could strand a voice lock.
    do
        requests.post();
    while (! waitForThreadToExit (wakeAgainMs));
}

void Worker::run()
{
    int start = 0;

    while (! threadShouldExit())
    {
        const int count = (int) voices.size();

        // Paused, it sleeps until woken: no request comes while the engine renders offline, and the first
        // one after it resumes wakes a worker.
        if (count == 0 || ! pause.enterRound())
        {
            if (! threadShouldExit())
                requests.waitFor (restMs);

            continue;
        }

        start = (start + index + 1) % count;
        bool heldElsewhere = false, rendered = false;

        for (int visited = 0; visited < count && ! threadShouldExit(); ++visited)
        {
            FreezeVoice& voice = *voices[(size_t) ((start + visited) % count)];

            if (voice.request.load (std::memory_order_acquire) == 0)
                continue;

            const auto held = voice.lock.tryLock (VoiceLock::Holder::worker);

            if (! held)
            {
                heldElsewhere = true; // the audio thread or another worker has it
                continue;
            }

            if (voice.request.load (std::memory_order_acquire) == 1)
            {
                if (needsFrame (voice))
                {
                    voice.scratch = &scratch;
                    voice.renderFrame (true);
                    rendered = true;
                }

                if (! needsFrame (voice))
                {
                    int requested = 1;
                    voice.request.compare_exchange_strong (requested, 0, std::memory_order_acq_rel);
                }
            }
        }

        pause.leaveRound();

        if (! rendered && ! threadShouldExit())
            requests.waitFor (heldElsewhere ? busyWaitMs : restMs);
    }
}
} // namespace SpectralFrameWorker
