// A host closes the plug-in on a thread of its own (the LV2 wrapper deletes the processor wherever the host
// calls) while the plug-in's message thread loads the preset that a MIDI program change asked for. Closing
// waits for a load under way, no load starts once closing has begun, and closing on the message thread itself
// neither waits nor hangs. A load that outlives the close is what AddressSanitizer and ThreadSanitizer show.

#include <gtest/gtest.h>

#include "../persistence/PresetTestSupport.h"
#include "support/MessageLoop.h"
#include "support/ProcessorInternals.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
enum class CloseWhen { atOnce, onceTheLoadHasBegun, afterAFewMilliseconds, onTheMessageThread };

/** A processor with two presets on disk, and a program change for the second just played: the message
    thread's watch is about to load it. */
struct ClosingRig : presettest::PresetRig
{
    ClosingRig()
    {
        for (const auto* name : { "First", "Second" })
            presettest::writeText (user().getChildFile (juce::String (name) + ".preset"),
                                   presettest::presetText ({ { "reverbSize", 20.0f }, { "lfo1Rate", 3.0f }, { "volume", -6.0f } }));

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, 1), 0);
        host.processMidi (midi);
    }
};

/** Closes the rig's processor on a thread of the host's own at the given moment, while this thread goes on
    running the message loop; returns once the processor is gone. */
void closeOnAHostThread (ClosingRig& rig, CloseWhen when, int milliseconds)
{
    std::atomic<bool> closed { false };

    std::thread hostThread ([&]
    {
        const auto& processor = *rig.host;

        if (when == CloseWhen::onceTheLoadHasBegun)
        {
            // The message thread takes the number as its load begins.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (2);
            while (internals (processor).pendingProgram.load() >= 0 && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
        }
        else if (when == CloseWhen::afterAFewMilliseconds)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
        }

        rig.host.processor.reset();
        closed = true;
    });

    while (! closed.load())
    {
        testsupport::dispatchPendingMessages();
        std::this_thread::yield();
    }

    hostThread.join();
}
} // namespace

TEST (ClosingThePlugIn, WaitsForAProgramChangeLoadAndStartsNoneAfterwards)
{
    struct Case
    {
        const char* what;
        CloseWhen when;
    };

    const Case cases[] = {
        { "closed on a host thread before the load begins", CloseWhen::atOnce },
        { "closed on a host thread while the load runs", CloseWhen::onceTheLoadHasBegun },
        { "closed on a host thread a few milliseconds on", CloseWhen::afterAFewMilliseconds },
        { "closed on the message thread with the program pending", CloseWhen::onTheMessageThread },
    };

    // The moments of the threads differ from round to round; a sanitizer sees any round that goes wrong.
    for (int round = 0; round < 10; ++round)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            ClosingRig rig;

            if (c.when == CloseWhen::onTheMessageThread)
                rig.host.processor.reset();
            else
                closeOnAHostThread (rig, c.when, round % 8);

            // Whatever the close left waiting for the message thread must find nothing of the processor.
            testsupport::runMessageThreadFor (ProgramChangeWatch::intervalMilliseconds * 2);
            EXPECT_EQ (rig.host.processor, nullptr);
        }
    }
}

TEST (ClosingThePlugIn, WaitsForAProgramChangeLoadHoweverLongItTakes)
{
    // A preset that takes longer to load than a close waits for the message thread to come free (a file on a
    // stalled network share; played here by a host thread that keeps the preset lock, which the load needs,
    // for longer than that). The close ends only after the load has, so the load never runs on a freed
    // processor.
    using Clock = std::chrono::steady_clock;
    constexpr auto loadMilliseconds = 5500;

    ClosingRig rig;
    auto& presetLock = rig.host->getPresetChangeLock();
    std::atomic<bool> lockHeld { false }, closing { false }, closed { false };
    Clock::time_point releasedAt, closedAt;

    std::thread slowDisk ([&]
    {
        presetLock.enter();
        lockHeld = true;

        while (! closing.load())
            std::this_thread::yield();

        std::this_thread::sleep_for (std::chrono::milliseconds (loadMilliseconds));
        releasedAt = Clock::now();
        presetLock.exit();
    });

    std::thread hostThread ([&]
    {
        const auto& processor = *rig.host;

        // The message thread takes the number as its load begins, and then waits for the preset.
        while (! lockHeld.load() || internals (processor).pendingProgram.load() >= 0)
            std::this_thread::yield();

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        closing = true;
        rig.host.processor.reset();
        closedAt = Clock::now();
        closed = true;
    });

    // The load begins only once the lock is taken: this thread runs it when it dispatches.
    while (! lockHeld.load())
        std::this_thread::yield();

    while (! closed.load())
    {
        testsupport::dispatchPendingMessages();
        std::this_thread::yield();
    }

    hostThread.join();
    slowDisk.join();
    EXPECT_GE (closedAt, releasedAt) << "the close ended "
                                     << std::chrono::duration_cast<std::chrono::milliseconds> (releasedAt - closedAt).count()
                                     << " ms before the load could";
}
