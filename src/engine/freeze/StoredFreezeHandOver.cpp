/*
 * Passes a stored freeze from the message thread to the audio thread through the layer's own
 * fields, guarded by one spin lock. handOver swaps the record in and raises pendingInstall;
 * tryInstall or settle later lowers it, by installing the freeze or dropping it. The audio side
 * only tries the lock, and the hold-off is counted down without it.
 */
#include "engine/freeze/StoredFreezeHandOver.h"

#include <algorithm>

StoredFreezeHandOver::StoredFreezeHandOver (juce::SpinLock& lock, FreezeCapture& freezeCapture)
    : storeLock (lock), capture (freezeCapture)
{
}

void StoredFreezeHandOver::handOver (FreezeLayer& layer, std::unique_ptr<FreezeRecord> record, int holdOffSamples)
{
    std::unique_ptr<FreezeRecord> previous;

    {
        const juce::SpinLock::ScopedLockType lock (storeLock);
        // settle first looks at the flag and the hold-off without the lock, so the flag falls
        // before the record changes and rises again only after the new hold-off is set.
        layer.pendingInstall.store (false);
        previous = std::move (layer.storedFreeze);
        layer.storedFreeze = std::move (record);
        layer.installHoldOff.store (0);

        // A null or empty record leaves nothing pending.
        if (layer.storedFreeze != nullptr && layer.storedFreeze->count > 0)
        {
            layer.installedId = 0;
            layer.pendingId = layer.storedFreeze->id;
            layer.installHoldOff.store (std::max (0, holdOffSamples));
            layer.pendingInstall.store (true);
        }
    }
    // The old record is freed here, outside the spin lock.
}

void StoredFreezeHandOver::tryInstall (FreezeLayer& layer, int index, bool workersRender) noexcept
{
    const juce::SpinLock::ScopedTryLockType store (storeLock);

    if (! store.isLocked())
        return; // the message thread is handing over: try again in the next chunk

    if (layer.pendingInstall.load() && layer.storedFreeze != nullptr)
    {
        bool done = false;

        // A layer already armed skips this step, so a retry after a failed start does not release
        // the voices again.
        if (! layer.armed)
        {
            // A freeze with the stored id already plays here: take it over without a restart.
            const auto playing = layer.playingFreezeId();

            if (playing != 0 && layer.storedFreeze->id == playing)
                done = true;
            else
            {
                layer.releaseVoices();
                layer.armed = true;
            }
        }

        // If the start fails, pendingInstall stays set and a later call tries again.
        if (! done && layer.armed)
            done = capture.startLayerFromRecord (layer, index, *layer.storedFreeze, workersRender);

        if (done)
        {
            layer.installedId = layer.pendingId;
            layer.pendingInstall.store (false);
        }
    }
}

void StoredFreezeHandOver::settle (FreezeLayer& layer, bool freezeOn) noexcept
{
    if (! freezeOn && layer.pendingInstall.load() && layer.installHoldOff.load() <= 0)
    {
        const juce::SpinLock::ScopedTryLockType store (storeLock);

        // Checked again under the lock, because a hand-over may have set a new record and hold-off
        // since the first look.
        if (store.isLocked() && layer.pendingInstall.load() && layer.installHoldOff.load() <= 0)
        {
            layer.installedId = layer.pendingId;
            layer.pendingInstall.store (false);
        }
    }
}

void StoredFreezeHandOver::countDownHoldOff (FreezeLayer& layer, int numSamples) noexcept
{
    auto value = layer.installHoldOff.load();

    // A failed exchange reloads value, so a hold-off set meanwhile is lowered, not overwritten.
    // With 300 left and a block of 512, the result is 0.
    while (value > 0 && ! layer.installHoldOff.compare_exchange_weak (value, std::max (0, value - numSamples)))
    {
    }
}
