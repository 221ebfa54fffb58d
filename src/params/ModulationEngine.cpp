/*
 * Renders one block of modulation at a time: per-sample channels for the LFOs, envelopes, input
 * followers and macro, from which the targets' values are derived. A block first copies the
 * assignments and window positions, then renders the sources, scales the LFOs whose depth is
 * itself modulated, and finally publishes last values, scope entries and display values through
 * atomics. Modulators whose own parameters are targets read the sources' last values from the
 * block before. Assignments are edited through atomics followed by a change counter, which the
 * block compares with the count it last took. Targets must be registered before a stored
 * modulation is loaded, because loading drops parameters it cannot find.
 */
#include "params/ModulationEngine.h"

#include <algorithm>
#include <cmath>

namespace fxmod
{
namespace
{
    constexpr double defaultSampleRate = 44100.0;
    constexpr double macroSmoothingSeconds = 0.02;
    constexpr double scopeEntriesPerSecond = 400.0; // the scope ring then holds about 1.3 s

    // The position in this table is the parameter's index within one LFO, the same index that
    // selects its ID suffix in bindParameters, so the two tables must keep the same order. A
    // default is used only while its parameter is not bound.
    constexpr float lfoDefaults[ModulationEngine::lfoParamsPerLfo] = { 0.0f, 1.0f, 0.0f, (float) defaultLfoDivision, 1.0f,
                                                                       0.0f, 0.1f, 0.5f, 0.0f, 0.0f, 0.0f };
    constexpr float envDefaults[ModulationEngine::envParamsPerEnvelope] = { 1.0f, 0.0f, (float) defaultEnvDivision, 0.0f };
    constexpr float followerDefaults[ModulationEngine::numFollowerParams] = { -60.0f, 10.0f, 250.0f, 36.0f, 84.0f, 50.0f };

    /** A stored source number, with anything outside the twelve sources reading as none. */
    int validSource (int source) noexcept
    {
        // The result can be used directly as an array index or a shift count, which
        // takeAssignments and readEngineParameter rely on.
        return source > sourceNone && source < numModSources ? source : sourceNone;
    }

    /** A choice value rounded to the nearest index (ties to even) and clamped to 0..highest. */
    int roundedIndex (float value, int highest) noexcept
    {
        // Written as a negation so that NaN also gives 0, since every comparison with NaN is false
        // and converting it to int would be undefined. With highest = 3, 1.5 gives 2, 2.5 gives 2
        // and 3.7 gives 3.
        if (! (value > 0.0f))
            return 0;
        if (value >= (float) highest)
            return highest;
        return (int) std::nearbyint (value);
    }

    int sourceFromName (const juce::String& name) noexcept
    {
        // An unrecognised name gives the same result as no assignment, so callers treat both
        // alike.
        for (int k = 0; k < numModSources; ++k)
            if (name == modulationSourceNames[k])
                return k;
        return sourceNone;
    }

    /** The "index" of an "Envelope" element when it is a plain integer 0..3, else -1. */
    int envelopeIndexOf (const juce::XmlElement& element)
    {
        if (! element.hasAttribute ("index"))
            return -1;

        const auto text = element.getStringAttribute ("index").trim();

        // The length limit keeps the number far from integer overflow, and the digit test rejects
        // signs and decimals. "0003" passes and gives 3, while "12" passes here but is turned into
        // -1 by the range test below.
        if (text.isEmpty() || text.length() > 4 || ! text.containsOnly ("0123456789"))
            return -1;

        const int index = text.getIntValue();
        return index < numEnvelopes ? index : -1;
    }
} // namespace

// Leaves the engine usable before anything is bound or registered: each parameter has its
// fallback, and no modulator parameter is linked to a target.
ModulationEngine::ModulationEngine()
{
    for (int i = 0; i < numLfos; ++i)
    {
        // The seed is one half of the pair that determines lfoNoise, so LFOs in the same cycle do
        // not share one seed.
        lfos[(size_t) i].seed = i;

        for (int j = 0; j < lfoParamsPerLfo; ++j)
            lfoParams[(size_t) (i * lfoParamsPerLfo + j)].fallback = lfoDefaults[j];
    }

    for (int i = 0; i < numEnvelopes; ++i)
        for (int j = 0; j < envParamsPerEnvelope; ++j)
            envParams[(size_t) (i * envParamsPerEnvelope + j)].fallback = envDefaults[j];

    for (int j = 0; j < numFollowerParams; ++j)
        followerParams[(size_t) j].fallback = followerDefaults[j];

    // -1 marks a parameter that has not been registered as a target. Zero would not do, because it
    // is the index of the first registered target.
    for (auto* indices : { &lfoRateTarget, &lfoDepthTarget, &lfoPhaseTarget, &lfoSkewTarget, &lfoSmoothTarget,
                           &lfoFadeTarget, &lfoDivisionTarget, &envRateTarget, &envDivisionTarget })
        indices->fill (-1);

    followerTarget.fill (-1);

    // Gives defined values to readers that poll before the first block has been rendered.
    for (int k = 0; k < numModSources; ++k)
    {
        lastValues[(size_t) k].store (0.0f, std::memory_order_relaxed);
        scopeWritePos[(size_t) k].store (0, std::memory_order_relaxed);

        for (auto& entry : scopes[(size_t) k])
            entry.store (0.0f, std::memory_order_relaxed);
    }
}

//==============================================================================
void ModulationEngine::bindParameters (juce::AudioProcessorValueTreeState& tree)
{
    // The flat index i * lfoParamsPerLfo + j is the layout the constructor filled and renderLfos
    // reads, so all three must change together.
    for (int i = 0; i < numLfos; ++i)
        for (int j = 0; j < lfoParamsPerLfo; ++j)
            lfoParams[(size_t) (i * lfoParamsPerLfo + j)].raw.bind (tree.getRawParameterValue (lfoParamId (i, lfoParamSuffixes[j])));

    for (int i = 0; i < numEnvelopes; ++i)
        for (int j = 0; j < envParamsPerEnvelope; ++j)
            envParams[(size_t) (i * envParamsPerEnvelope + j)].raw.bind (tree.getRawParameterValue (envParamId (i, envParamSuffixes[j])));

    for (int j = 0; j < numFollowerParams; ++j)
        followerParams[(size_t) j].raw.bind (tree.getRawParameterValue (followerParamIds[j]));

    macroParam.raw.bind (tree.getRawParameterValue ("macro"));
}

// A target's index is its order of registration and does not change afterwards, so assignments,
// the modulator links and the assigned list can all refer to it by number.
void ModulationEngine::registerTarget (const juce::String& id, juce::AudioProcessorValueTreeState& tree)
{
    // A target beyond the capacity is ignored: it gets no index, findTarget does not find it, and
    // a stored assignment for it is dropped.
    if (targetCount >= maxModulationTargets)
        return;

    const int index = targetCount;
    auto& target = targets[(size_t) index];
    target.paramId = id;
    target.parameter = tree.getParameter (id);
    target.value.bind (tree.getRawParameterValue (id));
    // The companion parameters are found by prefixing the target's own ID: a target "x" uses
    // "modEnd_x", "modRangeStart_x" and "modRangeEnd_x". An unbound one is replaced by a
    // full-range default in snapshotTargets.
    target.modEndValue.bind (tree.getRawParameterValue ("modEnd_" + id));
    target.modEndParameter = tree.getParameter ("modEnd_" + id);
    target.rangeStartValue.bind (tree.getRawParameterValue ("modRangeStart_" + id));
    target.rangeEndValue.bind (tree.getRawParameterValue ("modRangeEnd_" + id));

    // Remembers the target's index when its ID is one of the modulators' own parameters. This link
    // is what lets readEngineParameter replace the knob value with the modulated one.
    const auto note = [&] (std::array<int, numLfos>& indices, int i, const juce::String& ownId)
    {
        if (id == ownId)
            indices[(size_t) i] = index;
    };

    // Shape, sync, trigger mode and bipolar are not linked here, so renderLfos reads them straight
    // from their parameters.
    for (int i = 0; i < numLfos; ++i)
    {
        note (lfoRateTarget, i, lfoParamId (i, "Rate"));
        note (lfoDepthTarget, i, lfoParamId (i, "Depth"));
        note (lfoPhaseTarget, i, lfoParamId (i, "Phase"));
        note (lfoSkewTarget, i, lfoParamId (i, "Skew"));
        note (lfoSmoothTarget, i, lfoParamId (i, "Smooth"));
        note (lfoFadeTarget, i, lfoParamId (i, "Fade"));
        note (lfoDivisionTarget, i, lfoParamId (i, "Division"));
    }

    for (int i = 0; i < numEnvelopes; ++i)
    {
        note (envRateTarget, i, envParamId (i, "Rate"));
        note (envDivisionTarget, i, envParamId (i, "Division"));
    }

    for (int j = 0; j < numFollowerParams; ++j)
        if (id == followerParamIds[j])
            followerTarget[(size_t) j] = index;

    ++targetCount;
    // Makes the next block take the assignments again, so that the new target's block fields are
    // filled before they are used.
    assignmentsStale = true;
}

int ModulationEngine::findTarget (const juce::String& id) const noexcept
{
    // A linear search with string comparisons, where the first match wins. The rendering code
    // works with indices and does not call it.
    for (int i = 0; i < targetCount; ++i)
        if (targets[(size_t) i].paramId == id)
            return i;

    return -1;
}

//==============================================================================
void ModulationEngine::prepare (double newSampleRate, int maxBlockSize)
{
    // A zero, negative, infinite or NaN rate would spoil the coefficient and the scope stride
    // computed below, so the default rate takes its place.
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : defaultSampleRate;

    for (auto& lfo : lfos)
        lfo.prepare (sampleRate);

    for (auto& envelope : envelopes)
        envelope.prepare (sampleRate);

    volumeFollower.prepare (sampleRate);
    pitchFollower.prepare (sampleRate);
    // The share of the remaining distance kept per sample, so that after 20 ms about 37 % (1/e) is
    // left. At 48000 Hz that is 960 samples and a coefficient of about 0.99896.
    macroCoefficient = (float) std::exp (-1.0 / (macroSmoothingSeconds * sampleRate));
    macroResetPending = true;

    const int capacity = std::max (1, maxBlockSize);

    // Both branches leave every channel at zero. Channel 0 depends on this, since it stands for no
    // source and is not written while rendering.
    if (capacity != sourceCapacity)
    {
        sourceStorage.assign ((size_t) numModSources * (size_t) capacity, 0.0f);
        sourceCapacity = capacity;
    }
    else
    {
        std::fill (sourceStorage.begin(), sourceStorage.end(), 0.0f);
    }

    lastBlockSize = 0;
    assignmentsStale = true;
    // At 44100 Hz this is floor (110.25) = 110 samples per entry. The lower limit of 1 matters for
    // rates below 400 Hz, where a stride of 0 would keep the loop in writeScopes from advancing.
    scopeDecimation = std::max (1, (int) std::floor (sampleRate / scopeEntriesPerSecond));
    scopeCounter = 0;
}

bool ModulationEngine::ensureSourceCapacity (int numSamples) noexcept
{
    if (numSamples <= sourceCapacity)
        return true;

    // The only allocation on the audio path: a block longer than prepare announced. If it fails, the
    // block is rendered unmodulated rather than letting the failure out of the audio callback.
    try
    {
        sourceStorage.assign ((size_t) numModSources * (size_t) numSamples, 0.0f);
        // Updated only once the assignment has succeeded, so after a failure the next oversized
        // block tries again.
        sourceCapacity = numSamples;
        return true;
    }
    catch (...)
    {
        return false;
    }
}

//==============================================================================
void ModulationEngine::renderBlock (int numSamples, const float* inputLeft, const float* inputRight,
                                    const ModulatorTransport& hostTransport, bool freezeTriggered, int orbitModeIndex) noexcept
{
    // Returns before the transport state and the retrigger request are touched, so an empty block
    // does not use up a start or a request.
    if (numSamples <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;
    const int n = numSamples;
    const auto transport = hostTransport.sanitised();

    newNoteMode = orbitModeIndex >= 4; // NEW NOTE needs the pitch follower's events

    if (! ensureSourceCapacity (n))
    {
        // Clearing the copied source makes each target count as unassigned for this block, while
        // the stored assignment stays as it is.
        for (int i = 0; i < targetCount; ++i)
            targets[(size_t) i].blockSource = sourceNone;

        assignedCount = 0;
        assignmentsStale = true; // the next block that renders takes the assignments again
        lastBlockSize = 0;
        return;
    }

    // Evaluated after the capacity test, so a block that could not be rendered leaves the start
    // and any retrigger request for the next one that can.
    const bool started = transport.playing && ! wasPlaying;
    wasPlaying = transport.playing;
    // Reads and clears the flag in one atomic step, so a request raised at the same moment is
    // neither lost nor served twice.
    const bool requested = retriggerRequest.exchange (false);
    const bool resetPhases = requested || started;

    // Has to precede the render calls: they use the copied sources and windows, and the mask below
    // uses the readSources it may rebuild.
    const bool pitchModulates = snapshotTargets();

    // The modulators' own parameters that are targets follow the sources one block late.
    float previous[numModSources];
    previous[0] = 0.0f;
    // Copied once before anything renders, so every modulator reads the same set of values
    // whatever the rendering order. This also lets two LFOs modulate each other's rate without a
    // circular dependency.
    for (int k = 1; k < numModSources; ++k)
        previous[k] = lastValues[(size_t) k].load (std::memory_order_relaxed);

    // A freeze takes effect at the first sample of the block, and -1 means no trigger.
    const int triggerSample = freezeTriggered ? 0 : -1;
    const bool pitchActive = pitchModulates || newNoteMode || envPageVisible.load (std::memory_order_relaxed);
    const bool renderAll = ! skipUnreadSources || sourceViews.load (std::memory_order_relaxed) > 0;
    // Bit k stands for source k, so ~0u marks all of them as rendered.
    renderedSources = renderAll ? ~0u : readSources;

    renderLfos (n, triggerSample, resetPhases, transport, previous);
    renderEnvelopes (n, triggerSample, resetPhases, transport, previous);
    renderFollowers (n, inputLeft, inputRight, pitchActive, previous);
    renderMacro (n); // channel 0 (no source) holds zeros since the storage was sized: nothing writes it

    // Runs after all sources because a depth may follow any of them within this same block, and
    // before publishing so that last values, scopes and displays contain the scaled LFOs.
    applyDepthModulation (n);
    lastBlockSize = n;
    publishLastValues (n);
    writeScopes (n);
    publishDisplayValues (n);
}

void ModulationEngine::takeAssignments() noexcept
{
    // The list, the pitch flag and the source mask are rebuilt from nothing, because the loop
    // below only ever adds to them.
    assignedCount = 0;
    pitchAssigned = false;
    readSources = 0;

    for (int i = 0; i < targetCount; ++i)
    {
        auto& t = targets[(size_t) i];
        t.blockSource = validSource (t.source.load());
        t.blockInvert = t.invert.load();

        const int both = validSource (t.slotSource[slotRange].load());

        // A source on the slotRange slot drives both window ends and takes precedence. Sources
        // stored on the separate start and end slots are then ignored, but they remain stored and
        // return once slotRange is cleared.
        if (both != sourceNone)
        {
            t.blockStartSource = t.blockEndSource = both;
            t.blockStartInvert = t.blockEndInvert = t.slotInvert[slotRange].load();
        }
        else
        {
            t.blockStartSource = validSource (t.slotSource[slotRangeStart].load());
            t.blockStartInvert = t.slotInvert[slotRangeStart].load();
            t.blockEndSource = validSource (t.slotSource[slotRangeEnd].load());
            t.blockEndInvert = t.slotInvert[slotRangeEnd].load();
        }

        if (t.blockSource != sourceNone)
        {
            // Only the main source puts a target on this list. One with sources on its range slots
            // alone stays off it and displays -1. The index is stored in eight bits, so it must
            // stay below 256.
            assignedTargets[(size_t) assignedCount++] = (std::uint8_t) i;
        }
        else
        {
            // Published once here rather than every block: only the audio thread writes these.
            t.displayValue.store (-1.0f, std::memory_order_relaxed);
            t.displayStart.store (-1.0f, std::memory_order_relaxed);
            t.displayEnd.store (-1.0f, std::memory_order_relaxed);
        }

        // Marks the sources this target needs: 2, 0 and 5 set bits 2, 0 and 5, which is 37. Bit 0
        // merely stands for no source.
        for (const int source : { t.blockSource, t.blockStartSource, t.blockEndSource })
            readSources |= 1u << source;

        pitchAssigned = pitchAssigned || t.blockSource == sourceInputPitch || t.blockStartSource == sourceInputPitch
                        || t.blockEndSource == sourceInputPitch;
    }
}

bool ModulationEngine::snapshotTargets() noexcept
{
    // The assignments change only through the menus, the matrix and a loaded modulation, each of which
    // raises the change counter after it has written them: a block that sees the counter move takes them
    // anew, every other block keeps the copy it has.
    const int changes = changeCounter.load (std::memory_order_acquire);

    if (assignmentsStale || changes != takenChangeCount)
    {
        assignmentsStale = false;
        // Stores the count read before the copy is made. An edit arriving during the copy raises
        // the counter further, so the next block sees a difference and takes the assignments
        // again.
        takenChangeCount = changes;
        takeAssignments();
    }

    // The knob positions and window ends move with automation at any time: read for every block.
    for (int k = 0; k < assignedCount; ++k)
    {
        auto& t = targets[(size_t) assignedTargets[(size_t) k]];
        // The raw value is in the parameter's own units and needs converting to 0..1, whereas the
        // other three are already on that scale and are only clamped. Unbound parameters give a
        // window from 0 to 1 with its full travel.
        t.blockStart = t.parameter != nullptr && t.value.isBound() ? t.parameter->convertTo0to1 (t.value.load()) : 0.0f;
        t.blockEnd = t.modEndValue.isBound() ? clamp01 (t.modEndValue.load()) : 1.0f;
        t.blockStartTravel = t.rangeStartValue.isBound() ? clamp01 (t.rangeStartValue.load()) : 0.0f;
        t.blockEndTravel = t.rangeEndValue.isBound() ? clamp01 (t.rangeEndValue.load()) : 1.0f;
    }

    return pitchAssigned;
}

float ModulationEngine::readRaw (const Binding& binding) const noexcept
{
    return binding.raw.isBound() ? binding.raw.load() : binding.fallback;
}

// Gives a modulator's own parameter in its real units. If the parameter is an assigned target, its
// window is evaluated with the previous block's source values and converted back from 0..1;
// otherwise the bound value or the fallback is used. The target fields must already have been
// copied for this block.
float ModulationEngine::readEngineParameter (int targetIndex, const Binding& binding, const float* previous) const noexcept
{
    if (targetIndex >= 0 && targetIndex < targetCount)
    {
        const auto& t = targets[(size_t) targetIndex];

        if (t.blockSource != sourceNone && t.parameter != nullptr)
            return t.parameter->convertFrom0to1 (
                t.windowFor (previous[t.blockSource], previous[t.blockStartSource], previous[t.blockEndSource]).value);
    }

    return readRaw (binding);
}

void ModulationEngine::renderLfos (int n, int triggerSample, bool resetPhases, const ModulatorTransport& transport,
                                   const float* previous) noexcept
{
    // Every LFO renders, read or not: its smoothing carries every sample of its shape forward, so nothing
    // short of rendering it leaves it where it would have been when it is read again.
    LfoSettings blockSettings[numLfos];
    float* out[numLfos];

    for (int i = 0; i < numLfos; ++i)
    {
        const auto* p = &lfoParams[(size_t) (i * lfoParamsPerLfo)];
        const auto at = [&] (const std::array<int, numLfos>& indices, int param)
        {
            return readEngineParameter (indices[(size_t) i], p[param], previous);
        };

        // A modulated depth is applied per sample after every source has rendered.
        const int depthTarget = lfoDepthTarget[(size_t) i];
        const bool depthModulated = depthTarget >= 0 && depthTarget < targetCount
                                    && targets[(size_t) depthTarget].blockSource != sourceNone;

        LfoSettings settings;
        settings.shape = roundedIndex (readRaw (p[lfoShape]), numLfoShapes - 1);
        settings.rateHz = at (lfoRateTarget, lfoRate);
        settings.sync = readRaw (p[lfoSync]) > 0.5f;
        // A modulated division arrives as a continuous value, so rounding makes it step from one
        // table entry to the next.
        settings.division = roundedIndex (at (lfoDivisionTarget, lfoDivision), numLfoDivisions - 1);
        // Full depth leaves the shape unscaled for applyDepthModulation. Using the knob here as
        // well would scale the channel twice.
        settings.depth = depthModulated ? 1.0f : readRaw (p[lfoDepth]);
        settings.phase = at (lfoPhaseTarget, lfoPhase);
        settings.smooth = at (lfoSmoothTarget, lfoSmooth);
        settings.skew = at (lfoSkewTarget, lfoSkew);
        settings.fadeSeconds = at (lfoFadeTarget, lfoFade);
        // triggerOneShot is the highest trigger mode, so it serves as the upper limit and the
        // result is 0, 1 or 2.
        settings.trigger = roundedIndex (readRaw (p[lfoTrig]), triggerOneShot);
        settings.bipolar = readRaw (p[lfoBipolar]) > 0.5f;

        blockSettings[i] = settings;
        // LFO i writes channel sourceLfo1 + i, so the LFO sources must have consecutive numbers.
        out[i] = sourceChannel (sourceLfo1 + i);
    }

    LfoState::renderBlocks (lfos.data(), out, numLfos, n, blockSettings, triggerSample, resetPhases, transport);
}

void ModulationEngine::renderEnvelopes (int n, int triggerSample, bool resetPhases, const ModulatorTransport& transport,
                                        const float* previous) noexcept
{
    for (int i = 0; i < numEnvelopes; ++i)
    {
        const auto* p = &envParams[(size_t) (i * envParamsPerEnvelope)];

        EnvelopeSettings settings;
        // Rate and division can be modulated, while sync and trigger mode are read straight from
        // their parameters.
        settings.rateHz = readEngineParameter (envRateTarget[(size_t) i], p[envRate], previous);
        settings.sync = readRaw (p[envSync]) > 0.5f;
        settings.division = roundedIndex (readEngineParameter (envDivisionTarget[(size_t) i], p[envDivision], previous),
                                          numEnvDivisions - 1);
        settings.trigger = roundedIndex (readRaw (p[envTrig]), triggerOneShot);

        // One left alone moves its phase all the same and gives its last value, which the next block's
        // modulated parameters read.
        auto& envelope = envelopes[(size_t) i];
        float* out = sourceChannel (sourceEnv1 + i);

        if (isRendered (sourceEnv1 + i))
            envelope.renderBlock (out, n, settings, triggerSample, resetPhases, transport);
        else
            envelope.advanceBlock (out, n, settings, triggerSample, resetPhases, transport);
    }
}

void ModulationEngine::renderFollowers (int n, const float* left, const float* right, bool pitchActive,
                                        const float* previous) noexcept
{
    // Filled in parameter order, so the in... indices below must match the order of
    // followerDefaults and followerParamIds.
    float value[numFollowerParams];
    for (int j = 0; j < numFollowerParams; ++j)
        value[j] = readEngineParameter (followerTarget[(size_t) j], followerParams[(size_t) j], previous);

    // Both calls get the same channel, because publishLastValues reads its last sample whether or
    // not the source was marked as rendered.
    if (isRendered (sourceInputVolume))
        volumeFollower.process (left, right, sourceChannel (sourceInputVolume), n, value[inVolFloor], value[inVolAttack],
                                value[inVolRelease]);
    else
        volumeFollower.follow (left, right, sourceChannel (sourceInputVolume), n, value[inVolFloor], value[inVolAttack],
                               value[inVolRelease]);
    // Called in every rendered block, even when nothing needs the pitch; pitchActive passes that
    // fact on.
    pitchFollower.process (left, right, sourceChannel (sourceInputPitch), n, value[inPitchLow], value[inPitchHigh],
                           value[inPitchSmooth], pitchActive);
}

void ModulationEngine::renderMacro (int n) noexcept
{
    const float x = clamp01 (readRaw (macroParam));
    float* out = sourceChannel (sourceMacro);

    if (macroResetPending)
    {
        macroValue = x; // after preparation the macro starts where the knob is, without a glide
        macroResetPending = false;
    }

    if (macroValue == x)
    {
        std::fill_n (out, n, x); // settled: every step would give x again
        return;
    }

    for (int s = 0; s < n; ++s)
    {
        // Moves a fixed share of the remaining distance per sample and carries the result into the
        // next block. From 0 towards 1 with a coefficient of 0.999, the first two values are 0.001
        // and 0.001999.
        macroValue = x + (macroValue - x) * macroCoefficient;
        out[s] = macroValue;
    }
}

// Scales the LFO channels in place, in ascending order. When LFO i is handled, lower-numbered
// channels already hold their scaled values and higher-numbered ones do not.
void ModulationEngine::applyDepthModulation (int n) noexcept
{
    for (int i = 0; i < numLfos; ++i)
    {
        const int index = lfoDepthTarget[(size_t) i];

        // Also for an LFO nothing reads: its last value is what the next block's modulated parameters read.
        if (index < 0 || index >= targetCount || targets[(size_t) index].blockSource == sourceNone)
            continue;

        float* channel = sourceChannel (sourceLfo1 + i);
        const bool bipolar = lfos[(size_t) i].bipolarOn;

        for (int s = 0; s < n; ++s)
        {
            const float depth = getModulatedValueAt (index, s);
            // A bipolar LFO shrinks towards its centre of 0.5, a unipolar one towards 0. With a
            // sample of 0.9 and a depth of 0.5, the results are 0.7 and 0.45.
            channel[s] = bipolar ? 0.5f + (channel[s] - 0.5f) * depth : channel[s] * depth;
        }
    }
}

void ModulationEngine::publishLastValues (int n) noexcept
{
    // Reading sample n - 1 needs at least one sample, which renderBlock ensures by returning early
    // on empty blocks. Source 0 is skipped and keeps its initial 0.
    for (int k = 1; k < numModSources; ++k)
        lastValues[(size_t) k].store (sourceChannel (k)[n - 1], std::memory_order_relaxed);
}

void ModulationEngine::writeScopes (int n) noexcept
{
    // One entry every scopeDecimation samples: the sample at which the counter reaches the decimation.
    int s = scopeDecimation - 1 - scopeCounter;

    // No entry falls in this block, so its samples are only counted. With a decimation of 110 and
    // blocks of 64, the first block ends with a count of 64; the second writes at sample 109 - 64
    // = 45 and leaves 18; the third then writes at sample 91, exactly 110 samples later.
    if (s >= n)
    {
        scopeCounter += n;
        return;
    }

    // The counter stays below the decimation, so s is not expected to be negative; the lower limit
    // just protects the channel index.
    for (s = std::max (0, s); s < n; s += scopeDecimation)
    {
        scopeCounter = n - 1 - s; // the samples after this entry, counted once the block is done

        for (int k = 1; k < numModSources; ++k)
        {
            // Released too, so that a reader who sees this value also sees the count it was written after
            // (and can tell that the slot's older value is gone).
            const auto count = scopeWritePos[(size_t) k].load (std::memory_order_relaxed);
            scopes[(size_t) k][(size_t) (count % scopeLength)].store (sourceChannel (k)[s], std::memory_order_release);
            // The count goes up after the entry is stored, so a reader that acquires it also sees
            // the entries it covers. A plain load and store suffice because only the rendering
            // code writes the count.
            scopeWritePos[(size_t) k].store (count + 1, std::memory_order_release);
        }
    }
}

void ModulationEngine::publishDisplayValues (int n) noexcept
{
    // The targets without a source were given -1 when the assignments were taken.
    for (int k = 0; k < assignedCount; ++k)
    {
        auto& t = targets[(size_t) assignedTargets[(size_t) k]];
        // Displays show the state at the block's last sample, computed from the channels just
        // rendered rather than from the previous block's values.
        const auto w = windowAt (t, n - 1);
        t.displayValue.store (w.value, std::memory_order_relaxed);
        t.displayStart.store (w.start, std::memory_order_relaxed);
        t.displayEnd.store (w.end, std::memory_order_relaxed);
    }
}

//==============================================================================
float ModulationEngine::getLastValue (int source) const noexcept
{
    return source >= 0 && source < numModSources ? lastValues[(size_t) source].load (std::memory_order_relaxed) : 0.0f;
}

float ModulationEngine::getScopeValue (int source, int entry) const noexcept
{
    if (source < 0 || source >= numModSources)
        return 0.0f;

    // The remainder of a negative number is negative in C++, so the length is added and the
    // remainder taken again. With a length of 8, entry -1 becomes 7, which lets callers count
    // backwards from the write position.
    return scopes[(size_t) source][(size_t) (((entry % scopeLength) + scopeLength) % scopeLength)].load (std::memory_order_relaxed);
}

std::int64_t ModulationEngine::getScopeWriteCount (int source) const noexcept
{
    // Pairs with the release store in writeScopes, so entries written before this count are
    // visible to a caller that reads the count first.
    return source >= 0 && source < numModSources ? scopeWritePos[(size_t) source].load (std::memory_order_acquire) : 0;
}

//==============================================================================
void ModulationEngine::assignSource (int index, int source, bool inverted)
{
    if (index < 0 || index >= targetCount)
        return;

    auto& t = targets[(size_t) index];
    // The inversion goes in before the source, and the counter is raised last. A block that sees
    // the new count therefore sees both values, and one that catches them half written is followed
    // by a block that takes them again.
    t.invert.store (inverted);
    t.source.store (validSource (source));
    changeCounter.fetch_add (1);
}

void ModulationEngine::assignSlot (int index, int slot, int source, bool inverted)
{
    if (index < 0 || index >= targetCount || slot < 0 || slot >= numRangeSlots)
        return;

    auto& t = targets[(size_t) index];
    t.slotInvert[(size_t) slot].store (inverted);
    // An invalid source number clears the slot. The other slots are left alone, as takeAssignments
    // decides which of them apply.
    t.slotSource[(size_t) slot].store (validSource (source));
    changeCounter.fetch_add (1);
}

std::unique_ptr<juce::XmlElement> ModulationEngine::createModulationXml() const
{
    auto element = std::make_unique<juce::XmlElement> ("Modulation");

    for (int i = 0; i < targetCount; ++i)
    {
        const auto& t = targets[(size_t) i];
        // Each source is loaded once and kept, so the test for an empty target and the name
        // written agree even if the assignment changes meanwhile.
        const int source = t.source.load();
        int slotSources[numRangeSlots];
        bool anySlot = false;

        for (int slot = 0; slot < numRangeSlots; ++slot)
        {
            slotSources[slot] = t.slotSource[(size_t) slot].load();
            anySlot = anySlot || slotSources[slot] != sourceNone;
        }

        // Leaving out unassigned targets loses nothing, because loading clears every target before
        // it applies the stored ones.
        if (source == sourceNone && ! anySlot)
            continue;

        auto* child = element->createNewChildElement ("Target");
        child->setAttribute ("param", t.paramId);
        // Sources are saved by name and matched by name on loading, so renaming one makes older
        // stored assignments to it read as none. The clamp only keeps the table index in range.
        child->setAttribute ("source", modulationSourceNames[std::clamp (source, 0, numModSources - 1)]);
        child->setAttribute ("invert", t.invert.load() ? 1 : 0);

        for (int slot = 0; slot < numRangeSlots; ++slot)
        {
            if (slotSources[slot] == sourceNone)
                continue;

            const juce::String name (rangeSlotNames[slot]);
            // The slot's name is the attribute for its source, and the same name with "Invert"
            // added holds its inversion. loadModulationXml builds the same two names.
            child->setAttribute (name, modulationSourceNames[std::clamp (slotSources[slot], 0, numModSources - 1)]);
            child->setAttribute (name + "Invert", t.slotInvert[(size_t) slot].load() ? 1 : 0);
        }
    }

    // Every envelope is written, along with its index. release() hands ownership of the element to
    // the parent.
    for (int e = 0; e < numEnvelopes; ++e)
        element->addChildElement (envelopes[(size_t) e].createXml (e).release());

    return element;
}

// Replaces the whole modulation instead of merging into it: all assignments are cleared first, so
// a null element or a target missing from it ends up unassigned.
void ModulationEngine::loadModulationXml (const juce::XmlElement* element)
{
    for (int i = 0; i < targetCount; ++i)
    {
        auto& t = targets[(size_t) i];
        t.source.store (sourceNone);
        t.invert.store (false);

        for (int slot = 0; slot < numRangeSlots; ++slot)
        {
            t.slotSource[(size_t) slot].store (sourceNone);
            t.slotInvert[(size_t) slot].store (false);
        }
    }

    // Entries without a matching element stay null, and that null is passed to the envelope's
    // loadXml below.
    std::array<const juce::XmlElement*, numEnvelopes> envelopeElements {};

    if (element != nullptr)
    {
        for (auto* child : element->getChildWithTagNameIterator ("Target"))
        {
            // A stored assignment for a parameter that is not a target (any more) is dropped.
            const int index = findTarget (child->getStringAttribute ("param"));

            if (index < 0)
                continue;

            auto& t = targets[(size_t) index];
            const int source = sourceFromName (child->getStringAttribute ("source"));

            // An unknown name leaves the target as it was cleared above, with its inversion off
            // too.
            if (source != sourceNone)
            {
                t.invert.store (child->getBoolAttribute ("invert", false));
                t.source.store (source);
            }

            for (int slot = 0; slot < numRangeSlots; ++slot)
            {
                const juce::String name (rangeSlotNames[slot]);
                const int slotSource = sourceFromName (child->getStringAttribute (name));

                if (slotSource != sourceNone)
                {
                    t.slotInvert[(size_t) slot].store (child->getBoolAttribute (name + "Invert", false));
                    t.slotSource[(size_t) slot].store (slotSource);
                }
            }
        }

        for (auto* child : element->getChildWithTagNameIterator ("Envelope"))
        {
            const int index = envelopeIndexOf (*child);
            if (index >= 0)
                envelopeElements[(size_t) index] = child; // a later element with the same index wins
        }
    }

    // Runs over all envelopes, not just those found, so that none is skipped when its element is
    // absent.
    for (int e = 0; e < numEnvelopes; ++e)
        envelopes[(size_t) e].loadXml (envelopeElements[(size_t) e]);

    // Raised once, after everything is in place. Blocks rendered during the load normally keep
    // their earlier copy and then switch to the new assignments together.
    changeCounter.fetch_add (1);
}
} // namespace fxmod
