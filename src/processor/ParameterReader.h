#pragma once

#include "params/EngineParameters.h"
#include "params/FiniteParameterValue.h"
#include "params/ModulationEngine.h"

#include <array>
#include <cstddef>

/** How the audio thread's stages read the parameters: a raw value (see rawparams) through its guard against
    values that are not numbers, and a modulation target (see targetslot) as the modulation engine rendered
    it for the current block. It only reads: what it reads is set once at construction. */
class ParameterReader
{
public:
    using RawValues = std::array<params::FiniteParameterValue, rawparams::count>;

    ParameterReader (const RawValues& rawParameterValues, const fxmod::ModulationEngine& modulationEngine) noexcept
        : rawValues (rawParameterValues), modulation (modulationEngine)
    {
    }

    /** A raw value in the parameter's own units; the last finite one while the host sets one that is not. */
    float raw (int index) const noexcept { return rawValues[(std::size_t) index].load(); }

    /** A switch's raw value read as on or off. */
    bool isOn (int index) const noexcept { return raw (index) > 0.5f; }

    /** A target at the last sample of the block; its raw value without a modulation source. */
    float modulated (targetslot::Slot slot) const noexcept { return modulation.getModulatedValue (targetOf (slot)); }

    /** Whether a source moves the target in this block, so that its value at each sample counts. */
    bool isModulatedThisBlock (targetslot::Slot slot) const noexcept
    {
        const int target = targetOf (slot);
        return target >= 0 && target < modulation.getTargetCount() && modulation.getLastBlockSize() > 0
               && modulation.isModulated (target);
    }

    /** A modulated target at one sample of the block (only while isModulatedThisBlock). */
    float modulatedAt (targetslot::Slot slot, int sample) const noexcept
    {
        return modulation.getModulatedValueAt (targetOf (slot), sample);
    }

    const fxmod::ModulationEngine& getModulation() const noexcept { return modulation; }

private:
    static int targetOf (targetslot::Slot slot) noexcept { return targetslot::targets[(std::size_t) slot]; }

    const RawValues& rawValues;
    const fxmod::ModulationEngine& modulation;
};
