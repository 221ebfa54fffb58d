#pragma once

#include "params/EngineParameters.h"

#include <array>
#include <cstddef>

// What one audio block uses of the parameters: the snapshot that a preset morph blends, and the effect
// settings handed to an effect chain.

/** The values a preset morph blends, each in its parameter's own units, indexed by morphfield (per-layer
    fields as morphfield::level1 + layer and so on). */
struct MorphSnapshot
{
    static constexpr int numFields = morphfield::count;

    MorphSnapshot() noexcept
    {
        fields[morphfield::loopBeatsAmp] = 1.0f;
        fields[morphfield::limiterCeiling] = -0.3f;
    }

    float& operator[] (int field) noexcept { return fields[(std::size_t) field]; }
    float operator[] (int field) const noexcept { return fields[(std::size_t) field]; }

    /** Filter frequencies and Q glide geometrically; all others linearly. */
    static bool isGeometric (int field) noexcept
    {
        return morphfield::rules[(std::size_t) field] == params::engine::Morph::geometric;
    }

    std::array<float, numFields> fields {};
};

/** The effect parameters handed to an effect chain, scaled as the chain uses them. */
struct FxSettings
{
    bool aquaOn = false;
    float aquaDepth = 0.5f;       // 0-1
    bool delayOn = false;
    float delayTime = 350.0f;     // ms
    float delayFeedback = 35.0f;  // percent
    float delayTone = 65.0f;      // percent
    float delayMix = 25.0f;       // percent
    bool reverbOn = true;
    float space = 30.0f;          // percent: REVERB mix
    float reverbPreDelay = 20.0f; // ms
    float reverbDecay = 4.0f;     // s
    float reverbDamping = 40.0f;  // percent
    float reverbSize = 50.0f;     // percent
    float reverbWidth = 100.0f;   // percent
    float reverbShimmer = 35.0f;  // percent
    float dryReverbMix = 30.0f;   // percent
    float dryDelayMix = 25.0f;    // percent
    float reverbLow = 1.0f;       // multiplier
    float reverbLowXover = 200.0f; // Hz
    int shimmerPitch = 2;         // choice index 0-6
    int shimmerVoices = 2;        // voice count 2-4
    float shimmerLowCut = 200.0f; // Hz, whole
    float shimmerHighCut = 7000.0f; // Hz, multiple of 10
    float shimmerStereo = 0.0f;   // percent
    float shimmerOut = 0.0f;      // percent
    float shimmerChorus = 0.0f;   // percent
    float shimmerTimbre = 50.0f;  // percent
    float shimmerFilter = 60.0f;  // percent, rounded to 0.1
};

/** The snapshot of the current block and the morph state that blends towards it. */
struct MorphSnapshots
{
    MorphSnapshot current;
    MorphSnapshot from;
    float position = 1.0f; // 0-1; 1 means no morph runs
    float step = 0.0f;     // progress per sample
};
