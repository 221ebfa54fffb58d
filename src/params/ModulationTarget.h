#pragma once

#include "params/Clamp01.h"
#include "params/FiniteParameterValue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace fxmod
{
/** The twelve modulation sources; the value is also the source's channel in the engine's source buffer.
    Stored as a plain int wherever it is kept. */
enum ModSource : int
{
    sourceNone = 0,
    sourceLfo1, sourceLfo2, sourceLfo3, sourceLfo4,
    sourceEnv1, sourceEnv2, sourceEnv3, sourceEnv4,
    sourceInputVolume,
    sourceInputPitch,
    sourceMacro,
    numModSources
};

/** Source names as the XML, the knob menus and the matrix write them. */
inline constexpr const char* modulationSourceNames[numModSources] = {
    "NONE", "LFO1", "LFO2", "LFO3", "LFO4", "ENV1", "ENV2", "ENV3", "ENV4", "INPUT VOL", "INPUT PITCH", "MACRO"
};

/** The three range slots of a target: sources that move its window's start, its end, or both. */
enum RangeSlot : int
{
    slotRangeStart = 0,
    slotRangeEnd,
    slotRange, // moves both ends; when it has a source the two single slots are ignored
    numRangeSlots
};

inline constexpr const char* rangeSlotNames[numRangeSlots] = { "rangeStart", "rangeEnd", "range" };

constexpr int maxModulationTargets = 128;

/** Where a target's modulated value lies at one sample, all as positions 0..1 on the target's range. */
struct ModulationWindow
{
    float start = 0.0f, end = 1.0f, value = 0.0f;
};

/** One modulatable parameter: its assignment (written by the editor and the XML reader), the block's
    copy of it, and what the audio thread publishes for the editor. */
struct ModulationTarget
{
    juce::String paramId;
    juce::RangedAudioParameter* parameter = nullptr;
    params::FiniteParameterValue value;          // raw value, in the parameter's own units
    params::FiniteParameterValue modEndValue;    // "modEnd_": the window's far end, 0..1

    std::atomic<int> source { sourceNone };
    std::atomic<bool> invert { false };
    std::atomic<float> displayValue { -1.0f };   // position at the block's last sample; -1 when unmodulated

    juce::RangedAudioParameter* modEndParameter = nullptr;
    params::FiniteParameterValue rangeStartValue; // "modRangeStart_": how far the start may travel
    params::FiniteParameterValue rangeEndValue;   // "modRangeEnd_": how far the end may travel

    std::array<std::atomic<int>, numRangeSlots> slotSource {};
    std::array<std::atomic<bool>, numRangeSlots> slotInvert {};

    std::atomic<float> displayStart { -1.0f };
    std::atomic<float> displayEnd { -1.0f };

    // The block's copy, taken once per block by the audio thread.
    int blockSource = sourceNone;
    bool blockInvert = false;
    float blockStart = 0.0f;
    float blockEnd = 1.0f;
    int blockStartSource = sourceNone, blockEndSource = sourceNone;
    bool blockStartInvert = false, blockEndInvert = false;
    float blockStartTravel = 0.0f, blockEndTravel = 1.0f;

    // The MIDI controller hook's memory of the window it last set; nothing else reads or writes these.
    float hookStart = 0.0f, hookEnd = 1.0f;
    float hookStartApplied = -1.0f, hookEndApplied = -1.0f;
    bool hookDescending = false;

    /** The window and the position in it for the given values of the block's main, start and end sources
        (each ignored when that source is none). The main source sweeps from the knob's position (start)
        to the modEnd_ position (end); the slot sources drag the ends towards their travel limits. */
    ModulationWindow windowFor (float mainValue, float startValue, float endValue) const noexcept
    {
        ModulationWindow w { blockStart, blockEnd, 0.0f };

        if (blockStartSource != sourceNone)
        {
            const float a = blockStartInvert ? 1.0f - startValue : startValue;
            w.start = clamp01 (w.start + (blockStartTravel - w.start) * a);
        }

        if (blockEndSource != sourceNone)
        {
            const float b = blockEndInvert ? 1.0f - endValue : endValue;
            w.end = clamp01 (w.end + (blockEndTravel - w.end) * b);
        }

        const float m = blockInvert ? 1.0f - mainValue : mainValue;
        w.value = clamp01 (w.start + (w.end - w.start) * m);
        return w;
    }
};
} // namespace fxmod
