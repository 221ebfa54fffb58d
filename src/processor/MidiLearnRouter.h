#pragma once

#include "engine/orbit/OrbitState.h"
#include "params/EngineParameters.h"
#include "params/FiniteParameterValue.h"
#include "params/ModulationEngine.h"
#include "processor/HostSwitches.h"
#include "processor/MidiLearn.h"

#include <array>

/** What MIDI learn means in this plug-in beyond setting a value: the learnable parameters it offers, a learned
    press of ORBIT (press, hold and release rather than a toggle), a learned CC on a modulated parameter (which
    moves its modulation window), and the default MIDI map. The hooks run on the audio thread, inside
    MidiLearn's processing of a block; the rest on the message thread. */
class MidiLearnRouter
{
public:
    using RawValues = std::array<params::FiniteParameterValue, rawparams::count>;

    MidiLearnRouter (MidiLearn& learn, juce::AudioProcessorValueTreeState& parameterState, fxmod::ModulationEngine& modulationEngine,
                     OrbitState& orbitState, const RawValues& rawParameterValues, HostSwitches& switches) noexcept
        : midiLearn (learn), parameters (parameterState), modulation (modulationEngine), orbit (orbitState),
          rawValues (rawParameterValues), hostSwitches (switches)
    {
    }

    /** Offers every learnable parameter to MIDI learn, in the table's order, and hooks in ORBIT's press. */
    void registerLearnableParameters();

    /** Hooks in the modulation windows' CC; once every modulation target is registered. */
    void connectControllerHook();

    //==============================================================================
    // The default MIDI map (message thread): SAVE AS DEFAULT, LOAD DEFAULT; CLEAR is MidiLearn::clearAll().

    /** Makes this instance's MIDI learn assignments the default map, or removes the default map when there are
        none; false when the file could not be written or removed (the old map then stays as it was). */
    bool saveMidiMap();

    /** Replaces the MIDI learn assignments by the default map's; false (and no change) when there is no
        readable map. */
    bool loadMidiMap();

private:
    // The tests' and the benchmark's door (see the processor).
    friend struct ProcessorInternals;

    bool pressLearnedOrbit (int entry, bool pressed, int samplePosition) noexcept;
    bool moveModulationWindow (int entry, float value01) noexcept;

    float raw (int index) const noexcept { return rawValues[(size_t) index].load(); }

    MidiLearn& midiLearn;
    juce::AudioProcessorValueTreeState& parameters;
    fxmod::ModulationEngine& modulation;
    OrbitState& orbit;
    const RawValues& rawValues;
    HostSwitches& hostSwitches;

    /** For each MIDI learn entry, the index of the modulation target of the same parameter, or -1. */
    std::array<int, MidiLearn::maxEntries> learnTargetIndex {};

    /** The MIDI learn entry of "orbit", whose learned note or CC starts, pauses and stops ORBIT; -1 if none. */
    int orbitLearnIndex = -1;

    JUCE_DECLARE_NON_COPYABLE (MidiLearnRouter)
};
