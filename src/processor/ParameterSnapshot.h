#pragma once

#include "engine/effects/FxChain.h"
#include "params/EngineParameters.h"

#include <array>
#include <cstddef>

// What one audio block uses of the parameters: the snapshot that a preset morph blends (the effect settings
// handed to an effect chain, FxSettings, are its stages' own).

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

/** The snapshot of the current block and the morph state that blends towards it. */
struct MorphSnapshots
{
    MorphSnapshot current;
    MorphSnapshot from;
    float position = 1.0f; // 0-1; 1 means no morph runs
    float step = 0.0f;     // progress per sample
};
