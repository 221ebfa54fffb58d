/*
 * Rewrites a stereo block in place by the requested input mode, crossfading sample by sample when
 * the mode changes. prepare() sets the fade length and settles on a mode; process() compares each
 * request with the current mode and keeps a countdown that carries an unfinished fade into the
 * next block.
 */
#include "engine/io/InputModeBlend.h"

#include <juce_core/juce_core.h>

namespace
{
constexpr double fadeSeconds = 0.02;

inline void mapByMode (int mode, float l, float r, float& a, float& b) noexcept
{
    switch (mode)
    {
        case InputModeBlend::left:  a = b = l; break;
        case InputModeBlend::right: a = b = r; break;
        case InputModeBlend::sum:   a = b = 0.5f * (l + r); break;
        default:                    a = l; b = r; break;
    }
}
} // namespace

void InputModeBlend::prepare (double hostSampleRate, int mode) noexcept
{
    inputModeFadeLength = std::max (1, juce::roundToInt (fadeSeconds * hostSampleRate));
    inputModeFadeRemaining = 0;
    inputModeCurrent = inputModePrevious = juce::jlimit (0, 3, mode);
}

void InputModeBlend::process (float* leftChannel, float* rightChannel, int numSamples, int requestedMode) noexcept
{
    const int mode = juce::jlimit (0, 3, requestedMode);

    if (mode != inputModeCurrent)
    {
        // A change during a fade starts a new fade from the mode that was in force.
        inputModePrevious = inputModeCurrent;
        inputModeCurrent = mode;
        inputModeFadeRemaining = inputModeFadeLength;
    }

    // Settled stereo maps each channel to itself; the other modes must run on every block.
    if (inputModeCurrent == stereo && inputModeFadeRemaining == 0)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = leftChannel[i], r = rightChannel[i];
        float a, b;
        mapByMode (inputModeCurrent, l, r, a, b);

        if (inputModeFadeRemaining > 0)
        {
            float p, q;
            mapByMode (inputModePrevious, l, r, p, q);
            // Falls from 1: at 48000 Hz the first sample has 960/960, wholly the previous mode,
            // and the last 1/960, so the next lands on the current mode without a step.
            const float t = (float) inputModeFadeRemaining / (float) inputModeFadeLength;
            a += (p - a) * t;
            b += (q - b) * t;
            --inputModeFadeRemaining;
        }

        leftChannel[i] = a;
        rightChannel[i] = b;
    }
}
