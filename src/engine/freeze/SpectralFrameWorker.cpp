#include "engine/freeze/SpectralFrameWorker.h"

#include "engine/freeze/FreezeVoice.h"

namespace SpectralFrameWorker
{
namespace
{
constexpr int busyWaitMs = 2;
constexpr int idleWaitMs = 10;
constexpr int roundsBeforeIdle = 100; // about 0.2 s of short waits before the worker slows down
constexpr int stopTimeoutMs = 2000;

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

Worker::Worker (int number, const std::vector<FreezeVoice*>& voiceList, int scratchOrder)
    : juce::Thread ("Loop frames " + juce::String (number)), voices (voiceList), index (number - 1)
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
    notify();

    if (! waitForThreadToExit (stopTimeoutMs))
        waitForThreadToExit (-1); // it leaves within one frame; killing it could strand a voice lock
}

void Worker::run()
{
    int start = 0, idle = 0;

    while (! threadShouldExit())
    {
        const int count = (int) voices.size();

        if (count == 0)
        {
            wait (idleWaitMs);
            continue;
        }

        start = (start + index + 1) % count;
        bool busy = false, rendered = false;

        for (int visited = 0; visited < count && ! threadShouldExit(); ++visited)
        {
            FreezeVoice& voice = *voices[(size_t) ((start + visited) % count)];
            busy = busy || voice.active.load (std::memory_order_relaxed);

            if (voice.request.load (std::memory_order_acquire) == 0)
                continue;

            busy = true;
            const auto held = voice.lock.tryLock (VoiceLock::Holder::worker);

            if (! held)
                continue; // the audio thread or another worker has it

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

        const int previousIdle = idle;
        idle = 0;

        if (rendered)
            continue;

        if (busy)
        {
            idle = 1;
            wait (busyWaitMs);
        }
        else
        {
            idle = previousIdle + 1;
            wait (previousIdle < roundsBeforeIdle ? busyWaitMs : idleWaitMs);
        }
    }
}
} // namespace SpectralFrameWorker
