#include "engine/effects/ReverbPreDelay.h"

#include "engine/dsp/VectorClones.h"
#include "engine/effects/EffectDsp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double longestPreDelaySeconds = 0.2;
constexpr double preDelayFadeSeconds = 0.03; // cross-fade from the old pre-delay to a new one
} // namespace

void ReverbPreDelay::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    length = (int) std::ceil (longestPreDelaySeconds * sampleRate) + 4;
    line.assign ((size_t) (2 * length), 0.0f);
    fadeStep = (float) (1.0 / std::max (1.0, preDelayFadeSeconds * sampleRate));
}

int ReverbPreDelay::framesFor (const Settings& s) const noexcept
{
    return std::min (length - 1, (int) std::lround (fxdsp::clampSetting (s.delayMs, 0.0f, 10000.0f) * 0.001 * sampleRate));
}

void ReverbPreDelay::snapToTarget() noexcept
{
    delay = target;
    fade = 1.0f;
}

void ReverbPreDelay::clear() noexcept
{
    write = 0;
    written = 0;
}

void ReverbPreDelay::startBlock() noexcept
{
    if (fade >= 1.0f && target != delay)
    {
        next = target;
        fade = 0.0f;
    }
}

bool ReverbPreDelay::zeroAheadOfReads (int numSamples) noexcept
{
    // Each write reads the frame `delay` behind it, and during a cross-fade also the frame `next` behind it
    // (both fixed for the block, but free to change between blocks): zero the frames from before the clear
    // among those this block reads.
    if (written >= length)
        return false;

    const int other = fade < 1.0f ? next : delay;
    const int first = written - std::max (delay, other);
    const int last = std::min (written - std::min (delay, other) + numSamples - 1, -1);

    for (int p = first; p <= last; ++p)
    {
        const int frame = p + length;
        line[(size_t) (2 * frame)] = line[(size_t) (2 * frame + 1)] = 0.0f;
    }

    written = std::min (length, written + numSamples);
    return written < length;
}

[[gnu::noinline]] void ReverbPreDelay::fadeToNext (float& inL, float& inR) noexcept
{
    const int readFrame = frameBehind (next);

    fade = std::min (1.0f, fade + fadeStep);
    const float w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * fade);
    inL += (line[(size_t) (2 * readFrame)] - inL) * w;
    inR += (line[(size_t) (2 * readFrame + 1)] - inR) * w;

    if (fade >= 1.0f)
        delay = next;
}

forcedinline void ReverbPreDelay::processFrame (float& inL, float& inR) noexcept
{
    float* frame = line.data() + 2 * write;
    frame[0] = inL;
    frame[1] = inR;
    const int readFrame = frameBehind (delay);
    inL = line[(size_t) (2 * readFrame)];
    inR = line[(size_t) (2 * readFrame + 1)];

    if (fade < 1.0f)
        fadeToNext (inL, inR);

    if (++write == length)
        write = 0;
}

MORVANE_AVX2_CLONES
void ReverbPreDelay::process (float* left, float* right, int count, bool frameByFrame) noexcept
{
    // Without a cross-fade, and with no frame read in this chunk written in it too (the delay at least a
    // chunk, and at least a chunk short of the whole line), the chunk's frames go in and the delayed ones
    // come out each as one stretch (two where the line wraps): the same frames sample by sample would move.
    if (frameByFrame || fade < 1.0f || delay < count || delay > length - count)
    {
        for (int i = 0; i < count; ++i)
            processFrame (left[i], right[i]);
        return;
    }

    float* const frames = line.data();
    const auto copyFrames = [this, count] (int firstFrame, auto&& copyFrame) {
        for (int done = 0, frame = firstFrame; done < count;)
        {
            const int stretch = std::min (count - done, length - frame);
            for (int k = 0; k < stretch; ++k)
                copyFrame (frame + k, done + k);
            done += stretch;
            frame = 0;
        }
    };

    copyFrames (write, [frames, left, right] (int frame, int i) {
        frames[2 * frame] = left[i];
        frames[2 * frame + 1] = right[i];
    });

    copyFrames (frameBehind (delay), [frames, left, right] (int frame, int i) {
        left[i] = frames[2 * frame];
        right[i] = frames[2 * frame + 1];
    });

    write += count;
    if (write >= length)
        write -= length;
}
