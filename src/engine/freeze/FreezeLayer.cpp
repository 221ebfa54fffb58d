/*
 * Turns a block's settings into ramp and filter targets for one layer, and lets go of its sound
 * when FREEZE flips. No audio is rendered here. Releasing only clears flags and the current index,
 * and the voices fade out in later chunks.
 */
#include "engine/freeze/FreezeLayer.h"

#include "engine/dsp/Ramps.h"
#include "engine/dsp/SameBits.h"

// The trailing parentheses zero the ring, so a reader sees silence before the first write.
FreezeLayer::FreezeLayer() : portholeRing (new float[portholeSize]())
{
}

void FreezeLayer::releaseVoices() noexcept
{
    for (auto& voice : voices)
        voice.onTarget = false;

    currentVoice.store (-1, std::memory_order_relaxed);
}

void FreezeLayer::abandonCapture() noexcept
{
    // The count is odd while a copy runs; this makes it even again, before the reset below loses
    // the voice index.
    if (capture.voice >= 0)
        voices[(size_t) capture.voice].copySeq.fetch_add (1);

    capture = {};
}

std::uint64_t FreezeLayer::playingFreezeId() const noexcept
{
    // Loaded once, so the index tested is the index used.
    const int current = currentVoice.load (std::memory_order_relaxed);
    return current >= 0 ? voices[(size_t) current].freezeId : 0;
}

void FreezeLayer::applyParameters (const LayerSettings& s) noexcept
{
    const bool on = s.freeze;

    // Acts on edges only: a held FREEZE neither re-arms nor cuts its voices.
    if (on != freezeOn)
    {
        freezeOn = on;
        abandonCapture(); // a new press captures its own moment
        releaseVoices();
        armed = on;
    }

    drift = juce::jlimit (0.0f, 1.0f, s.driftPercent * 0.01f);
    // The level stands still most of the time: its pow only when it moved.
    if (! levelGainValid || ! dsp::sameBits (s.levelDb, levelGainOf))
    {
        levelGain = gainFromDb (s.levelDb);
        levelGainOf = s.levelDb;
        levelGainValid = true;
    }

    setRampTarget (level, levelGain);
    setRampTarget (pan, juce::jlimit (-1.0f, 1.0f, s.panPercent * 0.01f));

    float audibility = 1.0f;
    // Mute wins over solo.
    if (s.mute)
        audibility = 0.0f;
    else if (s.anySolo)
        audibility = s.solo ? 1.0f : 0.0f;

    setRampTarget (audible, audibility);

    const int type = juce::jlimit (0, 3, s.filterType);
    // Type 3 engages both cuts, type 0 neither.
    const bool low = type == 1 || type == 3;
    const bool high = type == 2 || type == 3;

    inLowCut.setTargets (s.filterIn && low, s.lowCutHz, s.filterQ, inTiming.sampleRate);
    inHighCut.setTargets (s.filterIn && high, s.highCutHz, s.filterQ, inTiming.sampleRate);
    outLowCut.setTargets (s.filterOut && low, s.lowCutHz, s.filterQ, outTiming.sampleRate);
    outHighCut.setTargets (s.filterOut && high, s.highCutHz, s.filterQ, outTiming.sampleRate);
}
