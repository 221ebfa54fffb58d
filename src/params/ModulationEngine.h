#pragma once

#include "params/Envelope.h"
#include "params/ModulatorTransport.h"
#include "params/Lfo.h"
#include "params/ModulationParameters.h"
#include "params/ModulationTarget.h"
#include "params/PitchFollower.h"
#include "params/VolumeFollower.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace fxmod
{
/** The modulation engine: four LFOs, four drawn envelopes, the input followers and the macro, which move
    the modulation targets inside their windows.

    Once per audio block, renderBlock computes the twelve sources sample by sample into a source buffer and
    resolves the windows of the targets that have a source; the processor then reads a target's value at
    any sample of that block (getModulatedValueAt) or at its end (getModulatedValue). The editor writes the
    assignments straight into the target records (atomics) and then raises changeCounter: the audio thread
    takes a new copy of all assignments in the first block that sees the counter move. The editor polls what
    the engine publishes: each target's position and window, the sources' last values and their scope rings.

    Its parameters are rows of the plug-in's parameter table (ParameterTable.h). */
class ModulationEngine
{
public:
    static constexpr int scopeLength = 512;
    static constexpr int lfoParamsPerLfo = 11;
    static constexpr int envParamsPerEnvelope = 4;
    static constexpr int numFollowerParams = 6;

    /** Indices into the per-LFO, per-envelope and follower parameter bindings. */
    enum LfoParam { lfoShape, lfoRate, lfoSync, lfoDivision, lfoDepth, lfoPhase, lfoSmooth, lfoSkew, lfoFade, lfoTrig, lfoBipolar };
    enum EnvParam { envRate, envSync, envDivision, envTrig };
    enum FollowerParam { inVolFloor, inVolAttack, inVolRelease, inPitchLow, inPitchHigh, inPitchSmooth };

    /** The suffixes of lfoParamId and envParamId, and the follower IDs, in binding order. */
    static constexpr const char* lfoParamSuffixes[lfoParamsPerLfo] = {
        "Shape", "Rate", "Sync", "Division", "Depth", "Phase", "Smooth", "Skew", "Fade", "Trig", "Bipolar"
    };
    static constexpr const char* envParamSuffixes[envParamsPerEnvelope] = { "Rate", "Sync", "Division", "Trig" };
    static constexpr const char* followerParamIds[numFollowerParams] = {
        "inVolFloor", "inVolAttack", "inVolRelease", "inPitchLow", "inPitchHigh", "inPitchSmooth"
    };

    //==============================================================================
    ModulationEngine();

    /** Caches the raw values of the LFO, envelope, follower and macro parameters (message thread, once). */
    void bindParameters (juce::AudioProcessorValueTreeState& tree);

    /** Adds the next target record for a parameter ID (at most 128; later calls do nothing) and notes its
        index where the ID is one of the engine's own modulatable parameters (message thread, once per ID). */
    void registerTarget (const juce::String& id, juce::AudioProcessorValueTreeState& tree);

    /** The index of the first target registered for an ID, or -1 (message thread). */
    int findTarget (const juce::String& id) const noexcept;

    /** The number of registered targets (at most 128). */
    int getTargetCount() const noexcept { return targetCount; }

    /** Sets the rate (44100 when 0 or less) and prepares every source; sizes the source buffer for blocks of
        up to maxBlockSize samples. Assignments, last values and scopes carry on (message thread). */
    void prepare (double newSampleRate, int maxBlockSize);

    /** Renders one block of every source and resolves the targets' windows (audio thread, once per block).
        inputLeft and inputRight are the block's input after the input mode (null reads as silence);
        transport is the host's tempo, position and playing-or-recording flag at the block's first sample
        (any missing or unusable field is replaced); freezeTriggered says a FREEZE switched on in this block;
        orbitModeIndex is the rounded "orbitMode" value. */
    void renderBlock (int numSamples, const float* inputLeft, const float* inputRight,
                      const ModulatorTransport& transport, bool freezeTriggered, int orbitModeIndex) noexcept;

    /** The target's value at a sample of the block just rendered, in the parameter's own units. Meaningful
        when isModulated (index) is true (audio thread). */
    float getModulatedValueAt (int index, int sample) const noexcept;

    /** The target's value at the end of the last block when it is modulated, else the parameter's current
        raw value; 0 for an index outside the target list (audio thread, or while preparing). */
    float getModulatedValue (int index) const noexcept;

    /** Whether a target has a source in the block just rendered (and a block has been rendered). */
    bool isModulated (int index) const noexcept;

    /** Whether any target has a source in the block just rendered: when none has, every target reads as
        its parameter's raw value. */
    bool anyTargetModulated() const noexcept { return lastBlockSize > 0 && assignedCount > 0; }

    /** This block's note events of the input-pitch follower, for the new-note detection (audio thread). */
    const PitchEvent* getPitchEvents() const noexcept { return pitchFollower.getEvents(); }
    int getPitchEventCount() const noexcept           { return pitchFollower.getEventCount(); }

    /** Forgets the pitch follower's history and note (a FOLLOW clean slate at transport start). */
    void clearPitchDetection() noexcept { pitchFollower.clearDetection(); }

    /** Asks the next block to restart the free-running modulators (a preset was loaded). */
    void requestRetrigger() noexcept { retriggerRequest.store (true); }

    //==============================================================================
    /** Sets a target's main assignment and counts the change for the editor (message thread). */
    void assignSource (int index, int source, bool inverted);

    /** Sets one range slot of a target and counts the change (message thread). */
    void assignSlot (int index, int slot, int source, bool inverted);

    /** The "Modulation" element: one "Target" per target with any source, then ENV1-ENV4's "Envelope". */
    std::unique_ptr<juce::XmlElement> createModulationXml() const;

    /** Replaces every assignment and envelope from a "Modulation" element; null clears the assignments and
        gives every envelope its default curve (message thread). */
    void loadModulationXml (const juce::XmlElement* element);

    //==============================================================================
    /** Source k's values over the block just rendered (k 0..11; channel 0 is all zeros). */
    const float* getSourceChannel (int source) const noexcept
    {
        return sourceChannel (source > sourceNone && source < numModSources ? source : sourceNone);
    }

    /** Source k's value at the last sample of the last block. */
    float getLastValue (int source) const noexcept;

    /** Source k's scope ring: entry (count - 1) mod 512 is the newest, count from getScopeWriteCount. */
    float getScopeValue (int source, int entry) const noexcept;
    std::int64_t getScopeWriteCount (int source) const noexcept;

    /** Samples in the last rendered block (0 until the first block after prepare), the scope decimation and the rate. */
    int getLastBlockSize() const noexcept  { return lastBlockSize; }
    int getScopeDecimation() const noexcept { return scopeDecimation; }
    double getSampleRate() const noexcept  { return sampleRate; }

    //==============================================================================
    std::array<LfoState, numLfos> lfos;
    std::array<Envelope, numEnvelopes> envelopes;
    VolumeFollower volumeFollower;
    PitchFollower pitchFollower;

    std::array<ModulationTarget, maxModulationTargets> targets;

    /** Held by every view of the sources' live values (a scope, the matrix's live column, the follower
        meters, an envelope's play head): while one exists, every source renders in every block. */
    class SourceView
    {
    public:
        explicit SourceView (ModulationEngine& engineToWatch) noexcept : engine (engineToWatch)
        {
            engine.sourceViews.fetch_add (1, std::memory_order_relaxed);
        }

        ~SourceView() { engine.sourceViews.fetch_sub (1, std::memory_order_relaxed); }

    private:
        ModulationEngine& engine;
        JUCE_DECLARE_NON_COPYABLE (SourceView)
    };

    /** When set (the plug-in sets it; a bare engine renders everything), an envelope or INPUT VOL that no
        target reads and no view shows is left at rest: it moves through the block as it would rendered (its
        phase, triggers and restarts; the followed level) and writes only its last value, which the next
        block's modulated parameters read; the rest of its channel keeps older values. Read again, it goes
        on exactly where it would have been. The LFOs always render. Set before the first block. */
    bool skipUnreadSources = false;

    /** Set by the editor while the ENV page shows the follower controls: keeps the pitch follower analysing. */
    std::atomic<bool> envPageVisible { false };

    /** Raised when a preset is loaded; the next block takes it and restarts the free-running modulators. */
    std::atomic<bool> retriggerRequest { false };

    /** Counts changes of the assignments as a whole (XML) or through the editor's menus; raised after the
        change is written. The audio thread takes the assignments again when it moves; the editor polls it. */
    std::atomic<int> changeCounter { 0 };

private:
    struct Binding
    {
        params::FiniteParameterValue raw;
        float fallback = 0.0f; // the parameter's default, read when the tree lacks it
    };

    float* sourceChannel (int source) noexcept { return sourceStorage.data() + (size_t) source * (size_t) sourceCapacity; }
    const float* sourceChannel (int source) const noexcept { return sourceStorage.data() + (size_t) source * (size_t) sourceCapacity; }

    bool ensureSourceCapacity (int numSamples) noexcept;
    void takeAssignments() noexcept;
    bool snapshotTargets() noexcept;
    float readRaw (const Binding& binding) const noexcept;
    float readEngineParameter (int targetIndex, const Binding& binding, const float* previous) const noexcept;
    ModulationWindow windowAt (const ModulationTarget& target, int sample) const noexcept;
    bool isRendered (int source) const noexcept { return ((renderedSources >> source) & 1u) != 0; }
    void renderLfos (int n, int triggerSample, bool resetPhases, const ModulatorTransport& transport,
                     const float* previous) noexcept;
    void renderEnvelopes (int n, int triggerSample, bool resetPhases, const ModulatorTransport& transport,
                          const float* previous) noexcept;
    void renderFollowers (int n, const float* left, const float* right, bool pitchActive, const float* previous) noexcept;
    void renderMacro (int n) noexcept;
    void applyDepthModulation (int n) noexcept;
    void publishLastValues (int n) noexcept;
    void writeScopes (int n) noexcept;
    void publishDisplayValues (int n) noexcept;

    std::array<Binding, numLfos * lfoParamsPerLfo> lfoParams {};
    std::array<Binding, numEnvelopes * envParamsPerEnvelope> envParams {};
    std::array<Binding, numFollowerParams> followerParams {};
    Binding macroParam {};

    float macroValue = 0.0f;
    float macroCoefficient = 0.0f;
    bool macroResetPending = true;

    int targetCount = 0;

    // The audio thread's copy of the assignments, taken again when changeCounter moves: the targets with
    // a main source (whose windows are resolved and published each block) and whether any source of any
    // target is the input pitch.
    std::array<std::uint8_t, maxModulationTargets> assignedTargets {};
    int assignedCount = 0;
    bool pitchAssigned = false;
    std::uint32_t readSources = 0; // bit k: a target reads source k (main, range start or range end)
    int takenChangeCount = 0;

    // This block's sources that render (bit k); the others are left at rest.
    std::uint32_t renderedSources = ~0u;
    std::atomic<int> sourceViews { 0 };
    bool assignmentsStale = true;

    // Target indices of the engine's own modulatable parameters (-1: not a target), so that the block
    // render reads them modulated without a search.
    std::array<int, numLfos> lfoRateTarget, lfoDepthTarget, lfoPhaseTarget, lfoSkewTarget, lfoSmoothTarget,
                             lfoFadeTarget, lfoDivisionTarget;
    std::array<int, numEnvelopes> envRateTarget, envDivisionTarget;
    std::array<int, numFollowerParams> followerTarget;

    bool newNoteMode = false;
    bool wasPlaying = false;
    double sampleRate = 44100.0;

    // Twelve channels of sourceCapacity samples each; grown on the audio thread only when a block is
    // longer than prepare announced.
    std::vector<float> sourceStorage;
    int sourceCapacity = 0;
    int lastBlockSize = 0;

    std::array<std::atomic<float>, numModSources> lastValues;
    std::array<std::array<std::atomic<float>, scopeLength>, numModSources> scopes;
    std::array<std::atomic<std::int64_t>, numModSources> scopeWritePos;
    int scopeDecimation = 110;
    int scopeCounter = 0;

    JUCE_DECLARE_NON_COPYABLE (ModulationEngine)
};

//==============================================================================
// The reads of a target's value, inline: the processor makes dozens of them in every block.
inline ModulationWindow ModulationEngine::windowAt (const ModulationTarget& t, int sample) const noexcept
{
    return t.windowFor (sourceChannel (t.blockSource)[sample], sourceChannel (t.blockStartSource)[sample],
                        sourceChannel (t.blockEndSource)[sample]);
}

inline float ModulationEngine::getModulatedValueAt (int index, int sample) const noexcept
{
    if (index < 0 || index >= targetCount)
        return 0.0f;

    const auto& t = targets[(size_t) index];

    if (t.parameter == nullptr || ! t.value.isBound() || sourceCapacity <= 0)
        return t.value.load();

    return t.parameter->convertFrom0to1 (windowAt (t, std::clamp (sample, 0, sourceCapacity - 1)).value);
}

inline float ModulationEngine::getModulatedValue (int index) const noexcept
{
    if (index < 0 || index >= targetCount)
        return 0.0f;

    if (isModulated (index))
        return getModulatedValueAt (index, lastBlockSize - 1);

    return targets[(size_t) index].value.load();
}

inline bool ModulationEngine::isModulated (int index) const noexcept
{
    return index >= 0 && index < targetCount && lastBlockSize > 0 && targets[(size_t) index].blockSource != sourceNone;
}
} // namespace fxmod
