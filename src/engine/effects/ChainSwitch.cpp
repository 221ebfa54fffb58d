#include "engine/effects/ChainSwitch.h"

#include "engine/dsp/DspConstants.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double handOverSeconds = 0.02;    // the input moves to the new chain this fast
constexpr double morphHurrySeconds = 0.15;  // a MORPH interrupted by another change ends within this
constexpr double spillHurrySeconds = 0.02;  // a SPILLOVER interrupted by another change, or a FOLLOW start
constexpr double longestSpillFadeSeconds = 1.0;
constexpr double spillFadeShare = 0.25;     // the fade takes the last quarter of a short spill time
constexpr double quietDropSeconds = 2.5;    // an old chain this long below quietLevel is dropped early
constexpr float quietLevel = 1.0e-5f;
constexpr double fallbackSampleRate = 44100.0;

float stepFor (double seconds, double sampleRate) noexcept
{
    return (float) (1.0 / std::max (1.0, seconds * sampleRate));
}
} // namespace

//==============================================================================
void ChainSwitch::prepare (double newSampleRate, int capacity, const FxSettings& settings)
{
    for (auto* bus : { &oldMainBus, &oldDryBus })
    {
        bus->setSize (2, capacity, false, false, true);
        bus->clear();
    }

    sampleRate = newSampleRate > 0.0 ? newSampleRate : fallbackSampleRate;
    activeChain = 0;
    runningSwitch = pendingSwitch = Kind::none;
    handOver = morphFade = 1.0f;
    untouched = true;

    for (auto& chain : chains)
    {
        chain.applySettings (settings);
        chain.prepare (newSampleRate);
    }
}

void ChainSwitch::update (const FxSettings& settings, const Timing& timing) noexcept
{
    if (untouched)
    {
        // Settings that changed between the preparation and the first block (a host restoring a project's
        // state into a prepared instance) have nothing to fade from: no sound has gone in. A REVERB switched
        // off here would otherwise take in the first blocks at full level and ring them out for seconds.
        for (auto& chain : chains)
        {
            chain.applySettings (settings);
            chain.reset (false);
        }

        pendingSwitch = Kind::none;
        return;
    }

    if (pendingSwitch == Kind::none)
    {
        // The running chain follows the parameters in every block, also while an old chain still sounds.
        chains[(size_t) activeChain].applySettings (settings);
    }
    else if (runningSwitch == Kind::none)
    {
        start (settings, timing);
    }
    else if (runningSwitch == Kind::morph)
    {
        // A change waits for the running switch, which is hurried to its end.
        morphFadeStep = std::max (stepFor (morphHurrySeconds, sampleRate), morphFadeStep);
    }
    else
    {
        spillHold = 0;
        spillFadeStep = std::max (stepFor (spillHurrySeconds, sampleRate), spillFadeStep);
    }
}

void ChainSwitch::takeIdleChain (const FxSettings& settings, bool fullReset) noexcept
{
    // The idle chain takes the settings, starts clean and becomes the one the audio goes through; a change
    // still waiting is dropped (it is the one being started, or a FOLLOW start overrides it).
    const int next = 1 - activeChain;
    chains[(size_t) next].applySettings (settings);
    chains[(size_t) next].reset (fullReset);
    activeChain = next;
    pendingSwitch = Kind::none;
}

void ChainSwitch::start (const FxSettings& settings, const Timing& timing) noexcept
{
    const auto kind = pendingSwitch;

    takeIdleChain (settings, false);
    runningSwitch = kind;
    handOver = 0.0f;
    handOverStep = stepFor (handOverSeconds, sampleRate);

    if (runningSwitch == Kind::morph)
    {
        morphFade = 0.0f;
        morphFadeStep = stepFor (std::max (0.001, (double) timing.morphSeconds), sampleRate);
        return;
    }

    // The old chain holds at full level, then fades over the last quarter of the spill time (at most 1 s).
    const double spill = std::max (0.0, (double) timing.spillSeconds);
    const double fade = std::min (spillFadeShare * spill, longestSpillFadeSeconds);
    spillHold = (int) ((spill - fade) * sampleRate);
    spillFade = 0.0f;
    spillFadeStep = stepFor (fade, sampleRate);
    spillQuiet = 0;
}

void ChainSwitch::cleanSlate (const FxSettings& settings) noexcept
{
    takeIdleChain (settings, true);
    runningSwitch = Kind::spill;
    handOver = 1.0f;
    handOverStep = 0.0f;
    spillHold = 0;
    spillFade = 0.0f;
    spillFadeStep = stepFor (spillHurrySeconds, sampleRate);
    spillQuiet = 0;
}

//==============================================================================
void ChainSwitch::process (float* mainLeft, float* mainRight, float* dryLeft, float* dryRight, const float* releasedLeft,
                           const float* releasedRight, const float* shimmerOut, int n, bool mainSilent) noexcept
{
    auto& active = chains[(size_t) activeChain];
    auto& fading = chains[(size_t) (1 - activeChain)];
    untouched = false;

    // A REVERB takes per-sample shimmer-out values for its next block only: the chain that fades out keeps
    // its block-rate setting.
    active.reverb.setShimmerOutValues (shimmerOut);
    fading.reverb.setShimmerOutValues (nullptr);

    if (runningSwitch == Kind::none)
    {
        active.process (mainLeft, mainRight, dryLeft, dryRight, n, mainSilent);
        return;
    }

    growOldBuses (n);
    const Buses buses { mainLeft,
                        mainRight,
                        dryLeft,
                        dryRight,
                        oldMainBus.getWritePointer (0),
                        oldMainBus.getWritePointer (1),
                        oldDryBus.getWritePointer (0),
                        oldDryBus.getWritePointer (1) };

    if (runningSwitch == Kind::morph)
        morphChains (buses, n);
    else
        spillChains (buses, releasedLeft, releasedRight, n);
}

void ChainSwitch::growOldBuses (int n) noexcept
{
    // Only a block longer than any before (and than the prepared headroom) grows these.
    for (auto* bus : { &oldMainBus, &oldDryBus })
        if (bus->getNumSamples() < n || bus->getNumChannels() < 2)
            bus->setSize (2, n, false, false, true);
}

void ChainSwitch::morphChains (const Buses& b, int n) noexcept
{
    // The old chain keeps its full input until the cross-fade ends; the new one's fades in over 20 ms.
    juce::FloatVectorOperations::copy (b.oldL, b.mainL, n);
    juce::FloatVectorOperations::copy (b.oldR, b.mainR, n);
    juce::FloatVectorOperations::copy (b.oldDryL, b.dryL, n);
    juce::FloatVectorOperations::copy (b.oldDryR, b.dryR, n);

    for (int i = 0; i < n && handOver < 1.0f; ++i)
    {
        handOver = std::min (1.0f, handOver + handOverStep);
        const float g = dsp::raisedCosine (handOver);
        b.mainL[i] *= g;
        b.mainR[i] *= g;
        b.dryL[i] *= g;
        b.dryR[i] *= g;
    }

    chains[(size_t) activeChain].process (b.mainL, b.mainR, b.dryL, b.dryR, n);
    chains[(size_t) (1 - activeChain)].process (b.oldL, b.oldR, b.oldDryL, b.oldDryR, n);

    for (int i = 0; i < n; ++i)
    {
        morphFade = std::min (1.0f, morphFade + morphFadeStep);
        const float w = dsp::raisedCosine (morphFade);
        b.mainL[i] = b.oldL[i] + (b.mainL[i] - b.oldL[i]) * w;
        b.mainR[i] = b.oldR[i] + (b.mainR[i] - b.oldR[i]) * w;
    }

    if (morphFade >= 1.0f)
        runningSwitch = Kind::none;
}

void ChainSwitch::spillChains (const Buses& b, const float* releasedLeft, const float* releasedRight, int n) noexcept
{
    if (handOver < 1.0f)
    {
        // The input fades out of the old chain while it fades into the new one.
        for (int i = 0; i < n; ++i)
        {
            handOver = std::min (1.0f, handOver + handOverStep);
            const float g = dsp::raisedCosine (handOver);
            b.oldL[i] = b.mainL[i] * (1.0f - g);
            b.oldR[i] = b.mainR[i] * (1.0f - g);
            b.oldDryL[i] = b.dryL[i] * (1.0f - g);
            b.oldDryR[i] = b.dryR[i] * (1.0f - g);
            b.mainL[i] *= g;
            b.mainR[i] *= g;
            b.dryL[i] *= g;
            b.dryR[i] *= g;
        }
    }
    else
    {
        // After the hand-over the old chain hears nothing but the voices a FOLLOW start released.
        juce::FloatVectorOperations::clear (b.oldDryL, n);
        juce::FloatVectorOperations::clear (b.oldDryR, n);

        if (releasedLeft != nullptr && releasedRight != nullptr)
        {
            juce::FloatVectorOperations::copy (b.oldL, releasedLeft, n);
            juce::FloatVectorOperations::copy (b.oldR, releasedRight, n);
        }
        else
        {
            juce::FloatVectorOperations::clear (b.oldL, n);
            juce::FloatVectorOperations::clear (b.oldR, n);
        }
    }

    chains[(size_t) activeChain].process (b.mainL, b.mainR, b.dryL, b.dryR, n);
    chains[(size_t) (1 - activeChain)].process (b.oldL, b.oldR, b.oldDryL, b.oldDryR, n);

    float peak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        float gain = 1.0f;

        if (spillHold > 0)
        {
            --spillHold;
        }
        else
        {
            spillFade = std::min (1.0f, spillFade + spillFadeStep);
            gain = 1.0f - dsp::raisedCosine (spillFade);
        }

        peak = std::max ({ peak, std::abs (b.oldL[i]), std::abs (b.oldR[i]) });
        b.mainL[i] += b.oldL[i] * gain;
        b.mainR[i] += b.oldR[i] * gain;
    }

    // An old chain whose tails have died away is dropped early, however long its hold.
    spillQuiet = handOver >= 1.0f && peak < quietLevel ? spillQuiet + n : 0;

    if (spillFade >= 1.0f || spillQuiet >= (int) (quietDropSeconds * sampleRate))
        runningSwitch = Kind::none;
}
