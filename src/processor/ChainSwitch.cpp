// The preset-change check and the effect stage of the audio callback. The processor holds two effect chains
// and runs the audio through the active one. A preset change loads the new settings into the other chain,
// clears it and makes it the active one: the input moves over to it within 20 ms while the old chain either
// rings out at full level and then fades (SPILLOVER) or is cross-faded into the new one (MORPH), so that no
// tail is cut. With the setting OFF the new values simply reach the running chain.

#include "processor/MorvaneFXProcessor.h"

namespace
{
constexpr double handOverSeconds = 0.02;    // the input moves to the new chain this fast
constexpr double morphHurrySeconds = 0.15;  // a MORPH interrupted by another change ends within this
constexpr double spillHurrySeconds = 0.02;  // a SPILLOVER interrupted by another change, or a FOLLOW start
constexpr double longestSpillFadeSeconds = 1.0;
constexpr double spillFadeShare = 0.25;     // the fade takes the last quarter of a short spill time
constexpr double quietDropSeconds = 2.5;    // an old chain this long below quietLevel is dropped early
constexpr float quietLevel = 1.0e-5f;

constexpr int offMode = 0, morphMode = 2;   // presetChangeMode; any other value spills over

/** Weight of a cross-fade at progress p (0-1): starts and ends with zero slope, so nothing clicks. */
float crossFadeWeight (float progress) noexcept
{
    return 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * progress);
}

float stepFor (double seconds, double sampleRate) noexcept
{
    return (float) (1.0 / std::max (1.0, seconds * sampleRate));
}
} // namespace

//==============================================================================
bool MorvaneFXProcessor::checkPresetChange() noexcept
{
    // The message thread raises the generation before and after it applies a preset: odd means an apply is
    // under way, and a value that moved while the settings were gathered means they may mix two presets.
    // Either way the block keeps the previous snapshot and settings, so it never hears half a preset.
    const int generation = presetGeneration.load (std::memory_order_acquire);

    if ((generation & 1) != 0)
        return true;

    const auto settings = gatherFxSettings();

    if (presetGeneration.load (std::memory_order_acquire) != generation)
        return true;

    blockFxSettings = settings;

    if (generation != lastGeneration)
    {
        // Several applies between two blocks count as one change.
        lastGeneration = generation;
        const int mode = presetChangeMode.load (std::memory_order_relaxed);

        if (mode == morphMode && presetApplyFromSnapshot.load (std::memory_order_relaxed) != 1)
        {
            pendingSwitch = morphSwitch;
            startSnapshotMorph (switchSampleRate);
        }
        else
        {
            // Undo, redo and A/B jump to their values even in MORPH mode: they spill over.
            pendingSwitch = mode == offMode ? noSwitch : spillSwitch;
            morphSnapshots.position = 1.0f;
        }
    }

    if (pendingSwitch == noSwitch)
    {
        // The running chain follows the parameters in every block, also while an old chain still sounds.
        fxChains[(size_t) activeChain].applySettings (settings);
    }
    else if (runningSwitch == noSwitch)
    {
        startChainSwitch (settings);
    }
    else if (runningSwitch == morphSwitch)
    {
        // A change waits for the running switch, which is hurried to its end.
        morphFadeStep = std::max (stepFor (morphHurrySeconds, switchSampleRate), morphFadeStep);
    }
    else
    {
        spillHold = 0;
        spillFadeStep = std::max (stepFor (spillHurrySeconds, switchSampleRate), spillFadeStep);
    }

    return false;
}

void MorvaneFXProcessor::takeIdleChain (const FxSettings& settings, bool fullReset) noexcept
{
    // The idle chain takes the settings, starts clean and becomes the one the audio goes through; a change
    // still waiting is dropped (it is the one being started, or a FOLLOW start overrides it).
    const int next = 1 - activeChain;
    fxChains[(size_t) next].applySettings (settings);
    fxChains[(size_t) next].reset (fullReset);
    activeChain = next;
    pendingSwitch = noSwitch;
}

void MorvaneFXProcessor::startChainSwitch (const FxSettings& settings) noexcept
{
    const double sr = switchSampleRate;
    const int kind = pendingSwitch;

    takeIdleChain (settings, false);
    runningSwitch = kind;
    handOver = 0.0f;
    handOverStep = stepFor (handOverSeconds, sr);

    if (runningSwitch == morphSwitch)
    {
        morphFade = 0.0f;
        morphFadeStep = stepFor (std::max (0.001, (double) morphSeconds.load (std::memory_order_relaxed)), sr);
        return;
    }

    // The old chain holds at full level, then fades over the last quarter of the spill time (at most 1 s).
    const double spill = std::max (0.0, (double) spillSeconds.load (std::memory_order_relaxed));
    const double fade = std::min (spillFadeShare * spill, longestSpillFadeSeconds);
    spillHold = (int) ((spill - fade) * sr);
    spillFade = 0.0f;
    spillFadeStep = stepFor (fade, sr);
    spillQuiet = 0;
}

void MorvaneFXProcessor::chainCleanSlate() noexcept
{
    // A FOLLOW start: the idle chain starts completely fresh and takes the input at once; the other one
    // fades out within 20 ms, fed only by the voices the clean slate released.
    takeIdleChain (blockFxSettings, true);
    runningSwitch = spillSwitch;
    handOver = 1.0f;
    handOverStep = 0.0f;
    spillHold = 0;
    spillFade = 0.0f;
    spillFadeStep = stepFor (spillHurrySeconds, switchSampleRate);
    spillQuiet = 0;

    // Carried out once the old chain has gone, so that its fade is not limited afresh.
    limiterResetRequested = true;
}

//==============================================================================
void MorvaneFXProcessor::processEffects (int n) noexcept
{
    auto& active = fxChains[(size_t) activeChain];
    auto& fading = fxChains[(size_t) (1 - activeChain)];

    // A REVERB takes per-sample shimmer-out values for its next block only: the chain that fades out keeps
    // its block-rate setting.
    active.reverb.setShimmerOutValues (shimmerOutModulated ? shimmerOutValues.data() : nullptr);
    fading.reverb.setShimmerOutValues (nullptr);

    if (runningSwitch == noSwitch)
    {
        active.process (inputScratch.getWritePointer (0), inputScratch.getWritePointer (1),
                        dryBus.getWritePointer (0), dryBus.getWritePointer (1), n);
        return;
    }

    // Only a block longer than any before (and than the prepared headroom) grows these.
    for (auto* bus : { &previousMainBus, &previousDryBus })
        if (bus->getNumSamples() < n || bus->getNumChannels() < 2)
            bus->setSize (2, n, false, false, true);

    if (runningSwitch == morphSwitch)
        morphChains (n);
    else
        spillChains (n);
}

MorvaneFXProcessor::SwitchBuses MorvaneFXProcessor::switchBuses() noexcept
{
    return { inputScratch.getWritePointer (0),    inputScratch.getWritePointer (1),
             dryBus.getWritePointer (0),          dryBus.getWritePointer (1),
             previousMainBus.getWritePointer (0), previousMainBus.getWritePointer (1),
             previousDryBus.getWritePointer (0),  previousDryBus.getWritePointer (1) };
}

void MorvaneFXProcessor::morphChains (int n) noexcept
{
    auto [mainL, mainR, dryL, dryR, oldL, oldR, oldDryL, oldDryR] = switchBuses();

    // The old chain keeps its full input until the cross-fade ends; the new one's fades in over 20 ms.
    juce::FloatVectorOperations::copy (oldL, mainL, n);
    juce::FloatVectorOperations::copy (oldR, mainR, n);
    juce::FloatVectorOperations::copy (oldDryL, dryL, n);
    juce::FloatVectorOperations::copy (oldDryR, dryR, n);

    for (int i = 0; i < n && handOver < 1.0f; ++i)
    {
        handOver = std::min (1.0f, handOver + handOverStep);
        const float g = crossFadeWeight (handOver);
        mainL[i] *= g;
        mainR[i] *= g;
        dryL[i] *= g;
        dryR[i] *= g;
    }

    fxChains[(size_t) activeChain].process (mainL, mainR, dryL, dryR, n);
    fxChains[(size_t) (1 - activeChain)].process (oldL, oldR, oldDryL, oldDryR, n);

    for (int i = 0; i < n; ++i)
    {
        morphFade = std::min (1.0f, morphFade + morphFadeStep);
        const float w = crossFadeWeight (morphFade);
        mainL[i] = oldL[i] + (mainL[i] - oldL[i]) * w;
        mainR[i] = oldR[i] + (mainR[i] - oldR[i]) * w;
    }

    if (morphFade >= 1.0f)
        runningSwitch = noSwitch;
}

void MorvaneFXProcessor::spillChains (int n) noexcept
{
    auto [mainL, mainR, dryL, dryR, oldL, oldR, oldDryL, oldDryR] = switchBuses();

    if (handOver < 1.0f)
    {
        // The input fades out of the old chain while it fades into the new one.
        for (int i = 0; i < n; ++i)
        {
            handOver = std::min (1.0f, handOver + handOverStep);
            const float g = crossFadeWeight (handOver);
            oldL[i] = mainL[i] * (1.0f - g);
            oldR[i] = mainR[i] * (1.0f - g);
            oldDryL[i] = dryL[i] * (1.0f - g);
            oldDryR[i] = dryR[i] * (1.0f - g);
            mainL[i] *= g;
            mainR[i] *= g;
            dryL[i] *= g;
            dryR[i] *= g;
        }
    }
    else
    {
        // After the hand-over the old chain hears nothing but the voices a FOLLOW start released.
        juce::FloatVectorOperations::clear (oldDryL, n);
        juce::FloatVectorOperations::clear (oldDryR, n);

        if (fadeOutBusUsed)
        {
            juce::FloatVectorOperations::copy (oldL, fadeOutBus.getReadPointer (0), n);
            juce::FloatVectorOperations::copy (oldR, fadeOutBus.getReadPointer (1), n);
        }
        else
        {
            juce::FloatVectorOperations::clear (oldL, n);
            juce::FloatVectorOperations::clear (oldR, n);
        }
    }

    fxChains[(size_t) activeChain].process (mainL, mainR, dryL, dryR, n);
    fxChains[(size_t) (1 - activeChain)].process (oldL, oldR, oldDryL, oldDryR, n);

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
            gain = 1.0f - crossFadeWeight (spillFade);
        }

        peak = std::max ({ peak, std::abs (oldL[i]), std::abs (oldR[i]) });
        mainL[i] += oldL[i] * gain;
        mainR[i] += oldR[i] * gain;
    }

    // An old chain whose tails have died away is dropped early, however long its hold.
    spillQuiet = handOver >= 1.0f && peak < quietLevel ? spillQuiet + n : 0;

    if (spillFade >= 1.0f || spillQuiet >= (int) (quietDropSeconds * switchSampleRate))
        runningSwitch = noSwitch;
}
