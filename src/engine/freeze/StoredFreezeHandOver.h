#pragma once

#include "engine/freeze/FreezeCapture.h"
#include "engine/freeze/FreezeLayer.h"
#include "engine/freeze/FreezeRecord.h"

#include <juce_core/juce_core.h>

#include <memory>

/** How a stored freeze (from a restored state or the saved-freeze library) reaches a layer: the message
    thread hands the record over under the engine's store lock, with a hold-off during which it survives while
    the layer's FREEZE is still off; the audio thread installs it once FREEZE is on (taking over a freeze of
    the same id that already plays), or drops it once FREEZE is off and the hold-off has run out. The audio
    thread only ever tries the lock, leaving the work for the next chunk when it is held, and never frees a
    record: the layer keeps it until the next hand-over. */
class StoredFreezeHandOver
{
public:
    /** Under the engine's store lock, installing through its capture. */
    StoredFreezeHandOver (juce::SpinLock& storeLock, FreezeCapture& capture);

    /** Message thread: replaces the layer's pending stored freeze (or clears it) and sets its hold-off, the
        samples during which it survives while the layer's FREEZE is still off. */
    void handOver (FreezeLayer& layer, std::unique_ptr<FreezeRecord> record, int holdOffSamples);

    /** Audio thread, for a layer whose FREEZE is on and a stored freeze pending: installs it, or takes over
        the same freeze playing already. `index` is the layer's number from 0. */
    void tryInstall (FreezeLayer& layer, int index, bool workersRender) noexcept;

    /** Audio thread, at the block's parameter intake: a stored freeze pending while FREEZE is off and its
        hold-off has run out is dropped, but only when the store lock is free at once. */
    void settle (FreezeLayer& layer, bool freezeOn) noexcept;

    /** Lowers the layer's hold-off by the samples of a block, never below 0 (the message thread may set it at
        the same time). */
    static void countDownHoldOff (FreezeLayer& layer, int numSamples) noexcept;

private:
    juce::SpinLock& storeLock;
    FreezeCapture& capture;

    JUCE_DECLARE_NON_COPYABLE (StoredFreezeHandOver)
};
