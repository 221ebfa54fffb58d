/*
 * Drives the modulation engine against a real parameter tree and checks the modulated values, the
 * published windows, the source channels, the modulators' phases, the scopes and the XML form. The
 * usual path is to set parameters, give a target a source or a slot, render a block and read the
 * result, because changes show in the next rendered block. The fixture binds, registers and
 * prepares one engine before a test starts; further engines share its tree or get one of their
 * own. Flat curves keep most expected positions exact. The closing tests run an engine that rests
 * unread sources beside one that renders everything and compare the two.
 */
#include <gtest/gtest.h>

#include "params/ModulationEngine.h"
#include "processor/MorvaneFXProcessor.h"
#include "support/AllocationCounter.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using fxmod::EnvelopeNode;
using fxmod::ModulatorTransport;
using fxmod::ModulationEngine;

namespace
{
// At this rate a 512-sample block moves a 1 Hz modulator by 512 / 48000 = 0.010667 of a cycle, the
// step the phase checks count in.
constexpr double rate48k = 48000.0;
constexpr double pi = 3.141592653589793;

/** A flat drawn curve: a source that holds one value exactly. */
std::vector<EnvelopeNode> flat (float y) { return { { 0.0f, y, 0.5f, y }, { 1.0f, y, 1.0f, y } }; }

/** A straight rise from 0 to 1 over the cycle. */
std::vector<EnvelopeNode> ramp() { return { { 0.0f, 0.0f, 0.5f, 0.5f }, { 1.0f, 1.0f, 1.0f, 1.0f } }; }

// Googletest builds a new fixture for each test, so parameters and assignments do not carry over.
// Members are destroyed in reverse order: the engine, whose targets point at parameters, goes
// before the tree that owns them.
struct ModulationEngineTest : testing::Test
{
    MorvaneFXProcessor processor; // only for its parameter tree
    // Held by pointer so that a test can put a newly built engine in its place and keep the
    // parameter values already set in the tree.
    std::unique_ptr<ModulationEngine> engine = std::make_unique<ModulationEngine>();

    void SetUp() override
    {
        registerAll (*engine);
        engine->prepare (rate48k, 512);
    }

    // Registers in table order, so index i means the same parameter in every engine set up here,
    // and an index found in one engine can be used on another. Engines given the same tree also
    // see the same parameter changes.
    void registerAll (ModulationEngine& e)
    {
        e.bindParameters (processor.parameters);
        for (const auto* id : params::modulationTargetIds)
            e.registerTarget (id, processor.parameters);
    }

    // Takes the value in the parameter's own units and hands the host the 0..1 form that
    // setValueNotifyingHost expects. The assertion leaves this helper before a null pointer is
    // used, but the calling test goes on, so an unknown id shows up as a failure there.
    void set (const juce::String& id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // An unknown id gives -1. Callers that index engine->targets with the result must therefore
    // pass a registered id, since -1 cast to size_t is far out of range.
    int target (const char* id) const { return engine->findTarget (id); }

    void setCurve (int envelope, std::vector<EnvelopeNode> nodes) { engine->envelopes[(size_t) envelope].setNodes (nodes); }

    // With the defaults the block has no audio input, a stopped transport, no freeze trigger and
    // orbit mode 0. A transport is written as tempo, position and playing flag, so { 120.0, 0.0,
    // true } plays from position 0.
    void render (int n = 512, ModulatorTransport transport = {}, bool freezeTriggered = false, int orbitMode = 0,
                 const float* left = nullptr, const float* right = nullptr)
    {
        engine->renderBlock (n, left, right, transport, freezeTriggered, orbitMode);
    }

    // Points into the engine's own buffer, which holds the block just rendered. The next render
    // overwrites it, and a longer block can move it, so read it before rendering again.
    const float* channel (int source) const { return engine->getSourceChannel (source); }
};
} // namespace

TEST_F (ModulationEngineTest, RegistersTheTargetsInTableOrder)
{
    EXPECT_EQ (engine->getTargetCount(), params::numModulationTargets);

    for (int i = 0; i < params::numModulationTargets; ++i)
    {
        const auto& t = engine->targets[(size_t) i];
        // Stops at the first mismatch, because once one index is off the later entries would be
        // compared with the wrong records.
        ASSERT_EQ (t.paramId, params::modulationTargetIds[i]);
        EXPECT_NE (t.parameter, nullptr);
        EXPECT_TRUE (t.modEndValue.isBound());
        EXPECT_NE (t.modEndParameter, nullptr);
        EXPECT_TRUE (t.rangeStartValue.isBound());
        EXPECT_TRUE (t.rangeEndValue.isBound());
        EXPECT_EQ (engine->findTarget (params::modulationTargetIds[i]), i);
    }

    EXPECT_EQ (engine->findTarget ("lfo1Shape"), -1); // not a target
    // A failed lookup can be passed on without a check: -1 and the first index past the last
    // target both read 0.
    EXPECT_EQ (engine->getModulatedValue (-1), 0.0f);
    EXPECT_EQ (engine->getModulatedValue (params::numModulationTargets), 0.0f);

    // Each extra id carries the index it would receive, so "extra127" must land at 127, the last
    // of 128 places. The loop goes on to 129, and the two registrations past the limit are dropped
    // without disturbing the earlier ones.
    for (int extra = params::numModulationTargets; extra < 130; ++extra)
        engine->registerTarget ("extra" + juce::String (extra), processor.parameters);

    EXPECT_EQ (engine->getTargetCount(), fxmod::maxModulationTargets);
    EXPECT_EQ (engine->findTarget ("extra127"), 127);
    EXPECT_EQ (engine->findTarget ("extra128"), -1);
}

// The value is start + s * (end - start), where s is the main source, or 1 - s when inverted. A
// slot first moves its end of the window from its resting place towards its travel limit by the
// slot source's value. In "start slot" the start goes from 0.2 halfway to 0.0, giving 0.1, and the
// value is 0.1 + 0.5 * (0.6 - 0.1) = 0.35.
TEST_F (ModulationEngineTest, WindowMovesWithSourceSlotsAndInverts)
{
    // ENV1 is the main source, ENV2 the rangeStart slot, ENV3 the rangeEnd slot, ENV4 the range slot; each
    // holds a flat value, so every position is exact.
    struct Case
    {
        const char* what;
        // knob and modEnd are the window's two ends at rest. rangeStart and rangeEnd are where
        // those ends arrive when the slot source is at 1.
        float knob, modEnd, rangeStart, rangeEnd;
        float main; bool invert;
        float startValue; bool useStart, startInvert;
        float endValue; bool useEnd, endInvert;
        float bothValue; bool useBoth;
        // The expected value, then the window after the slots have moved it, which is what the
        // engine publishes for display.
        float value, start, end;
    };

    // In the last case the range slot replaces both single slots instead of adding to them: at 0.5
    // it gives 0.2 to 0.1 and 0.6 to 0.8, so the value is 0.1 + 0.5 * 0.7 = 0.45. The single
    // slots, both at 1, would have opened the window to 0..1 and given 0.5.
    const Case cases[] = {
        { "plain sweep",            0.2f, 0.6f, 0.0f, 1.0f, 0.5f,  false, 0, false, false, 0, false, false, 0, false, 0.40f, 0.2f, 0.6f },
        { "source at 0: the knob",  0.2f, 0.6f, 0.0f, 1.0f, 0.0f,  false, 0, false, false, 0, false, false, 0, false, 0.20f, 0.2f, 0.6f },
        { "inverted",               0.2f, 0.6f, 0.0f, 1.0f, 0.25f, true,  0, false, false, 0, false, false, 0, false, 0.50f, 0.2f, 0.6f },
        { "reversed window",        0.8f, 0.3f, 0.0f, 1.0f, 1.0f,  false, 0, false, false, 0, false, false, 0, false, 0.30f, 0.8f, 0.3f },
        { "start slot",             0.2f, 0.6f, 0.0f, 1.0f, 0.5f,  false, 0.5f, true, false, 0, false, false, 0, false, 0.35f, 0.1f, 0.6f },
        { "start travel = knob",    0.2f, 0.6f, 0.2f, 1.0f, 0.5f,  false, 1.0f, true, false, 0, false, false, 0, false, 0.40f, 0.2f, 0.6f },
        { "end slot",               0.2f, 0.6f, 0.0f, 1.0f, 0.5f,  false, 0, false, false, 0.5f, true, false, 0, false, 0.50f, 0.2f, 0.8f },
        { "end slot inverted",      0.2f, 0.6f, 0.0f, 1.0f, 0.5f,  false, 0, false, false, 0.25f, true, true, 0, false, 0.55f, 0.2f, 0.9f },
        { "range slot wins",        0.2f, 0.6f, 0.0f, 1.0f, 0.5f,  false, 1.0f, true, false, 1.0f, true, false, 0.5f, true, 0.45f, 0.1f, 0.8f },
    };

    // On this range the value and the 0..1 position are the same number, so one expected figure
    // serves both the modulated value and the displayed one.
    const int t = target ("lfo1Phase"); // a plain 0..1 range

    for (const auto& c : cases)
    {
        set ("lfo1Phase", c.knob);
        set ("modEnd_lfo1Phase", c.modEnd);
        set ("modRangeStart_lfo1Phase", c.rangeStart);
        set ("modRangeEnd_lfo1Phase", c.rangeEnd);
        setCurve (0, flat (c.main));
        setCurve (1, flat (c.startValue));
        setCurve (2, flat (c.endValue));
        setCurve (3, flat (c.bothValue));

        engine->assignSource (t, fxmod::sourceEnv1, c.invert);
        // Slots a case does not use are set to source 0, which means none. Assignments outlive a
        // render, so leaving them out would let one case's slots move the next case's window.
        engine->assignSlot (t, fxmod::slotRangeStart, c.useStart ? fxmod::sourceEnv2 : 0, c.startInvert);
        engine->assignSlot (t, fxmod::slotRangeEnd, c.useEnd ? fxmod::sourceEnv3 : 0, c.endInvert);
        engine->assignSlot (t, fxmod::slotRange, c.useBoth ? fxmod::sourceEnv4 : 0, false);
        render();

        const auto& record = engine->targets[(size_t) t];
        EXPECT_NEAR (engine->getModulatedValue (t), c.value, 1.0e-6f) << c.what;
        // The source is flat, so a sample inside the block must give the same value as the block's
        // own reading.
        EXPECT_NEAR (engine->getModulatedValueAt (t, 100), c.value, 1.0e-6f) << c.what;
        EXPECT_NEAR (record.displayValue.load(), c.value, 1.0e-6f) << c.what;
        EXPECT_NEAR (record.displayStart.load(), c.start, 1.0e-6f) << c.what;
        EXPECT_NEAR (record.displayEnd.load(), c.end, 1.0e-6f) << c.what;
    }
}

// The window and the source work on 0..1 positions, and the parameter's range turns the result
// into units. Each knob sits at the bottom of its range, so a source at 0.5 gives half of modEnd
// as the position. For lfo1Rate the skew turns position 0.5 into about 2.0, where a straight range
// would give about 25.
TEST_F (ModulationEngineTest, ValuesComeBackInTheParametersOwnUnits)
{
    setCurve (0, flat (0.5f));
    struct Case { const char* id; float knob, modEnd, expected; };
    const Case cases[] = {
        { "lfo1Rate", 0.01f, 1.0f, 0.01f + (50.0f - 0.01f) * std::pow (0.5f, 1.0f / 0.21501681f) }, // skewed range
        { "lfo2Division", 0.0f, 1.0f, 10.0f },  // a choice: index 10 of 0..20
        { "lfo3Division", 0.0f, 0.52f, 5.0f },  // 0.26 of 20 = 5.2, snapped to 5
        { "inVolFloor", -90.0f, 1.0f, -51.0f }, // -90 .. -12, interval 0.1
    };

    for (const auto& c : cases)
    {
        set (c.id, c.knob);
        // The window's end is a position, not a value in the target's units: 1.0 is the top of
        // whichever range the target has, and 0.52 on a range of 20 is 10.4, halved to 5.2 by the
        // source.
        set ("modEnd_" + juce::String (c.id), c.modEnd);
        engine->assignSource (target (c.id), fxmod::sourceEnv1, false);
    }

    // One render serves the four cases, since each has its own target and they share a source that
    // stays at 0.5.
    render();

    for (const auto& c : cases)
        EXPECT_NEAR (engine->getModulatedValue (target (c.id)), c.expected, 1.0e-3f) << c.id;
}

TEST_F (ModulationEngineTest, UnmodulatedTargetsReadTheirRawValue)
{
    const int t = target ("space");
    set ("space", 30.0f);

    // A slot alone does not modulate.
    engine->assignSlot (t, fxmod::slotRangeStart, fxmod::sourceLfo1, false);
    render();
    EXPECT_FALSE (engine->isModulated (t));
    EXPECT_EQ (engine->getModulatedValue (t), 30.0f);
    // Positions lie in 0..1, so -1 in the published fields marks a target that has no modulation
    // to show.
    EXPECT_EQ (engine->targets[(size_t) t].displayValue.load(), -1.0f);
    EXPECT_EQ (engine->targets[(size_t) t].displayStart.load(), -1.0f);
    EXPECT_EQ (engine->targets[(size_t) t].displayEnd.load(), -1.0f);

    // Modulated, but no block since preparation: the raw value.
    engine->assignSource (t, fxmod::sourceMacro, false);
    set ("macro", 1.0f);
    // Preparing drops the result of the last block, so a target with a source still reads its knob
    // until a block has been rendered.
    engine->prepare (rate48k, 512);
    EXPECT_EQ (engine->getModulatedValue (t), 30.0f);
    render();
    EXPECT_TRUE (engine->isModulated (t));
    // With the macro at 1 the position is the window's end, which this test leaves at its default,
    // so 30 becomes 100.
    EXPECT_NEAR (engine->getModulatedValue (t), 100.0f, 1.0e-3f); // the macro jumps to the knob after prepare
}

// The prepared length of 512 is not a limit. A block of 2048 must be rendered whole, up to its
// last sample, and the shorter block after it must reuse the enlarged buffer.
TEST_F (ModulationEngineTest, SourceBufferGrowsForALongerBlockAndKeepsItsSize)
{
    const int t = target ("lfo1Phase");
    setCurve (0, flat (0.75f));
    engine->assignSource (t, fxmod::sourceEnv1, false);

    render (2048);
    EXPECT_EQ (engine->getLastBlockSize(), 2048);
    EXPECT_FLOAT_EQ (engine->getModulatedValueAt (t, 2047), 0.75f);
    // Taken after the long block, because the growth may move the storage. Comparing addresses
    // then shows whether the short block replaced it.
    const float* storage = channel (0);

    render (256);
    EXPECT_EQ (channel (0), storage);
    EXPECT_FLOAT_EQ (engine->getModulatedValue (t), 0.75f);
}

TEST_F (ModulationEngineTest, TriggersAndPhaseResets)
{
    // LFO1 runs FREE, LFO2 RETRIG, ENV1 FREE and ENV2 RETRIG, all at 1 Hz.
    set (fxmod::lfoParamId (1, "Trig"), 1.0f);
    set (fxmod::envParamId (1, "Trig"), 1.0f);
    const double step = 512.0 / rate48k;

    // Ten blocks put the four modulators at the same phase, 10 steps, so the block after them
    // separates those that restarted from those that ran on.
    for (int i = 0; i < 10; ++i)
        render();

    const auto phases = [this] { return std::array<double, 4> { engine->lfos[0].phase, engine->lfos[1].phase,
                                                                engine->envelopes[0].getPhase(), engine->envelopes[1].getPhase() }; };
    // Phases are read after the eleventh block. A restart at its first sample leaves one step,
    // 0.010667, while a modulator that was not restarted shows 11 steps, 0.117333. A restart made
    // after the block would leave 0 and fail.
    const auto expectPhases = [&] (std::array<bool, 4> restarted, const char* what)
    {
        const auto p = phases();
        for (int k = 0; k < 4; ++k)
            if (restarted[(size_t) k])
                EXPECT_NEAR (p[(size_t) k], step, 1.0e-6) << what << " modulator " << k;
            else
                EXPECT_NEAR (p[(size_t) k], 11.0 * step, 1.0e-6) << what << " modulator " << k;
    };

    // A FREEZE switching on restarts the triggered modulators at sample 0.
    render (512, {}, true);
    expectPhases ({ false, true, false, true }, "freeze trigger");

    // A transport start restarts the free-running ones, once.
    auto fresh = [this] { engine = std::make_unique<ModulationEngine>(); registerAll (*engine); engine->prepare (rate48k, 512); };
    // A new engine starts from phase 0 again, so the same ten blocks can be repeated. The trigger
    // modes stay set, as they live in the tree.
    fresh();
    for (int i = 0; i < 10; ++i)
        render();
    render (512, { 120.0, 0.0, true });
    expectPhases ({ true, false, true, false }, "transport start");
    // The transport was already playing in the block before, so this is not a start: the phase
    // goes on to two steps instead of falling back to one.
    render (512, { 120.0, 0.0, true });
    EXPECT_NEAR (engine->lfos[0].phase, 2.0 * step, 1.0e-6);

    // A preset load does the same through the retrigger request.
    fresh();
    for (int i = 0; i < 10; ++i)
        render();
    engine->requestRetrigger();
    render();
    expectPhases ({ true, false, true, false }, "preset load");
    // The render uses the request up. Left standing, it would restart the modulators in every
    // later block.
    EXPECT_FALSE (engine->retriggerRequest.load());
}

// A modulator's rate takes the last value its source had in the previous block, so at 4800 samples
// the change arrives 0.1 s late. Depth is read sample by sample from the current block, which the
// second half shows with a ramp inside one block.
TEST_F (ModulationEngineTest, ModulatorParametersFollowOneBlockLateButDepthFollowsEverySample)
{
    // MACRO at 1 drives LFO1's rate from 1 Hz to 50 Hz.
    set ("macro", 1.0f);
    set ("lfo1Rate", 1.0f);
    set ("modEnd_lfo1Rate", 1.0f);
    engine->assignSource (target ("lfo1Rate"), fxmod::sourceMacro, false);
    // Preparing after the assignment puts the macro's remembered value back to 0, so the first
    // render shows the delay and the second the driven rate.
    engine->prepare (rate48k, 4800);

    render (4800);
    EXPECT_FLOAT_EQ (engine->lfos[0].rateSmoother.getTargetValue(), 1.0f); // the macro's previous value was 0
    render (4800);
    EXPECT_FLOAT_EQ (engine->lfos[0].rateSmoother.getTargetValue(), 50.0f);

    // ENV1 rising once per block drives LFO2's depth 0 -> 1 within the block. LFO2 is a SQUARE held high
    // (Phase 0.5 at 1 Hz), so its channel is the depth itself.
    set ("env1Rate", 10.0f);
    setCurve (0, ramp());
    set (fxmod::lfoParamId (1, "Shape"), (float) fxmod::shapeSquare);
    set (fxmod::lfoParamId (1, "Phase"), 0.5f);
    // Smoothing would make the channel lag behind the depth, and the samples could no longer be
    // compared with the ramp directly.
    set (fxmod::lfoParamId (1, "Smooth"), 0.0f);
    set ("lfo2Depth", 0.0f);
    set ("modEnd_lfo2Depth", 1.0f);
    engine->assignSource (target ("lfo2Depth"), fxmod::sourceEnv1, false);
    // At 10 Hz a cycle lasts 4800 samples, exactly one block, so sample s of the envelope is s /
    // 4800: sample 1200 expects 0.25. The two blocks together last 0.2 s, a fifth of LFO2's cycle,
    // so the square stays in its high half.
    engine->prepare (rate48k, 4800);

    render (4800);
    render (4800);
    for (int s = 0; s < 4800; s += 300)
        EXPECT_NEAR (channel (fxmod::sourceLfo2)[s], s / 4800.0f, 1.0e-3f) << s;
}

TEST_F (ModulationEngineTest, LastValuesAndScopes)
{
    // At 400 entries a second a signed 32-bit count would overflow after about 62 days.
    static_assert (std::is_same_v<decltype (engine->getScopeWriteCount (1)), std::int64_t>);
    EXPECT_EQ (engine->getScopeDecimation(), 120); // 48000 / 400

    set ("env1Rate", 10.0f);
    setCurve (0, ramp());
    set ("macro", 0.3f);
    engine->prepare (rate48k, 1000);

    // 1000 samples fill 8 groups of 120 and leave 40 samples over. Entry e keeps the last sample
    // of its group, index 120 * e + 119, and source 0, meaning none, has no entries.
    render (1000);
    EXPECT_EQ (engine->getScopeWriteCount (fxmod::sourceEnv1), 8);
    EXPECT_EQ (engine->getScopeWriteCount (0), 0);
    for (int entry = 0; entry < 8; ++entry)
        EXPECT_EQ (engine->getScopeValue (fxmod::sourceEnv1, entry), channel (fxmod::sourceEnv1)[120 * entry + 119]);

    render (1000); // the decimation counter carries across blocks
    EXPECT_EQ (engine->getScopeWriteCount (fxmod::sourceMacro), 16);
    // Entry 8 ends at sample 8 * 120 + 119 = 1079 of the whole run, which is sample 79 of the
    // second block. A counter restarted with each block would have put it at sample 119.
    EXPECT_EQ (engine->getScopeValue (fxmod::sourceEnv1, 8), channel (fxmod::sourceEnv1)[2 * 120 * 4 + 119 - 1000]);

    // Starts at 1 because 0 stands for no source. The sources no target reads are compared too,
    // since this engine renders them all.
    for (int k = 1; k < fxmod::numModSources; ++k)
        EXPECT_EQ (engine->getLastValue (k), channel (k)[999]) << k;
    EXPECT_FLOAT_EQ (engine->getLastValue (fxmod::sourceMacro), 0.3f);
    EXPECT_EQ (engine->getLastValue (0), 0.0f);
}

// Three separate conditions wake the follower: an orbit mode that uses notes, a visible envelope
// page, or an assignment to the input pitch. Each is tried with the others off, so one that did
// nothing would show.
TEST_F (ModulationEngineTest, PitchFollowerRunsOnlyWhenSomethingNeedsIt)
{
    std::vector<float> tone (4096);
    for (size_t s = 0; s < tone.size(); ++s)
        tone[s] = 0.5f * (float) std::sin (2.0 * pi * 440.0 * (double) s / rate48k);

    // Feeds the same four blocks on each call. The event count belongs to the block just rendered,
    // so it is added up after every render.
    const auto eventsIn = [&] (int orbitMode)
    {
        int events = 0;
        for (int block = 0; block < 4; ++block)
        {
            render (1024, {}, false, orbitMode, tone.data() + 1024 * block, tone.data() + 1024 * block);
            events += engine->getPitchEventCount();
        }
        return events;
    };

    EXPECT_EQ (eventsIn (0), 0);
    EXPECT_GT (eventsIn (4), 0); // NEW NOTE

    engine->envPageVisible = true;
    EXPECT_GT (eventsIn (0), 0);
    // Switched off again so that the last check depends on the slot assignment alone.
    engine->envPageVisible = false;

    // A slot is enough to start the follower, even though the target has no main source and so is
    // not modulated.
    engine->assignSlot (target ("space"), fxmod::slotRangeEnd, fxmod::sourceInputPitch, false);
    EXPECT_GT (eventsIn (0), 0);
}

// A tempo that is not finite, not positive or far too high is played as 120 BPM, where a quarter
// note gives 60 / 120 = 0.5 s, or 2 Hz. A position that is not finite counts as 0. Either way the
// phase stays finite.
TEST_F (ModulationEngineTest, UnusableModulatorTransportIsReplaced)
{
    set (fxmod::lfoParamId (0, "Sync"), 1.0f);
    set (fxmod::lfoParamId (0, "Division"), 10.0f); // "1/4"

    for (double tempo : { std::nan (""), (double) INFINITY, 0.0, -20.0, 1.0e9 })
    {
        render (512, { tempo, 0.0, false });
        EXPECT_FLOAT_EQ (engine->lfos[0].rate, 2.0f) << tempo; // as at 120 BPM
    }

    render (512, { 120.0, std::nan (""), true });
    // A synced phase follows from the position and is read at the block's last sample, 511 samples
    // after the start: 1022 / 48000 = 0.02129. A free-running phase has by contrast moved on by
    // the full 512.
    const double c = 511.0 * 2.0 / rate48k; // from position 0
    EXPECT_NEAR (engine->lfos[0].phase, c - std::floor (c), 1.0e-9);
    // The second unusable position is again taken as 0, so the phase is the same as after the
    // first block instead of one block further.
    render (512, { 120.0, -INFINITY, true });
    EXPECT_NEAR (engine->lfos[0].phase, c - std::floor (c), 1.0e-9);
}

TEST_F (ModulationEngineTest, RenderAllocatesNothing)
{
    // Every target modulated, every source busy (the pitch follower included), range slots in use,
    // triggers and transport changes, and new envelope tables waiting to be taken.
    for (int i = 0; i < engine->getTargetCount(); ++i)
    {
        // The remainder runs through sources 1 to 11, so every source has readers. The slots on
        // every fourth target cycle through the three slot kinds.
        engine->assignSource (i, 1 + i % 11, i % 3 == 0);
        if (i % 4 == 0)
            engine->assignSlot (i, i % 3, 1 + (i + 5) % 11, false);
    }

    for (int lfo = 0; lfo < fxmod::numLfos; ++lfo)
        set (fxmod::lfoParamId (lfo, "Shape"), (float) (5 + lfo)); // CHAOS, BOUNCE, STAIRS, EXP

    std::vector<float> input (512);
    for (size_t s = 0; s < input.size(); ++s)
        input[s] = 0.3f * (float) std::sin (2.0 * pi * 330.0 * (double) s / rate48k);

    // This block runs before the count starts. The two curves set after it are still waiting when
    // the counted blocks begin, so taking them over falls inside the count.
    render (512, {}, false, 4, input.data(), input.data());
    setCurve (2, ramp());
    setCurve (3, flat (0.4f));

    float sum = 0.0f;
    long allocations = 0;
    {
        testsupport::ScopedAllocationCount count;

        for (int block = 0; block < 40; ++block)
        {
            // The position jumps by 0.5 a block, where playing at 128 BPM would move it by about
            // 0.023, so the counted blocks also cover position jumps. Playing starts at block 21,
            // and the freeze trigger fires at blocks 3, 13, 23 and 33.
            render (512, { 128.0, block * 0.5, block > 20 }, block % 10 == 3, 4, input.data(), input.data());

            // The readers run inside the count as well. A NaN or an infinity from one of them
            // stays in the sum, so a single check afterwards covers them all.
            for (int i = 0; i < engine->getTargetCount(); ++i)
                sum += engine->getModulatedValue (i) + engine->getModulatedValueAt (i, block);
        }

        // Read while the counter is still in scope. The checks wait until after it, because a
        // failure message may allocate.
        allocations = count.allocations();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (std::isfinite (sum));
    // Equal versions show that the new table was really taken, so the count of zero includes the
    // handover.
    EXPECT_EQ (engine->envelopes[2].getPlayedTableVersion(), engine->envelopes[2].getTableVersion());
}

//==============================================================================
TEST_F (ModulationEngineTest, ModulationXmlWritesAssignmentsInOrder)
{
    engine->assignSource (target ("dry"), fxmod::sourceLfo2, true);
    engine->assignSlot (target ("dry"), fxmod::slotRangeStart, fxmod::sourceEnv1, false);
    engine->assignSlot (target ("dry"), fxmod::slotRange, fxmod::sourceMacro, true);
    engine->assignSlot (target ("space"), fxmod::slotRangeEnd, fxmod::sourceInputVolume, false); // a slot alone
    engine->assignSource (target ("volume"), fxmod::sourceInputPitch, false);

    const auto xml = engine->createModulationXml();
    ASSERT_EQ (xml->getTagName(), "Modulation");
    ASSERT_EQ (xml->getNumChildElements(), 3 + 4);

    struct Expected { const char* param; std::vector<std::pair<const char*, const char*>> attributes; };
    // Every target has three attributes, and each slot in use adds two, so "dry" has 3 + 2 + 2 =
    // 7. Unused slots write nothing. The attributes are compared by position, so their order
    // counts too.
    const Expected expected[] = {
        { "space", { { "param", "space" }, { "source", "NONE" }, { "invert", "0" }, { "rangeEnd", "INPUT VOL" }, { "rangeEndInvert", "0" } } },
        { "dry", { { "param", "dry" }, { "source", "LFO2" }, { "invert", "1" }, { "rangeStart", "ENV1" }, { "rangeStartInvert", "0" },
                   { "range", "MACRO" }, { "rangeInvert", "1" } } },
        { "volume", { { "param", "volume" }, { "source", "INPUT PITCH" }, { "invert", "0" } } },
    };

    for (int i = 0; i < 3; ++i)
    {
        const auto* child = xml->getChildElement (i);
        ASSERT_EQ (child->getTagName(), "Target");
        // Must hold before the loop below, which indexes the expected list by the element's own
        // attribute count.
        ASSERT_EQ (child->getNumAttributes(), (int) expected[i].attributes.size()) << expected[i].param;

        for (int a = 0; a < child->getNumAttributes(); ++a)
        {
            EXPECT_EQ (child->getAttributeName (a), expected[i].attributes[(size_t) a].first) << expected[i].param;
            EXPECT_EQ (child->getAttributeValue (a), expected[i].attributes[(size_t) a].second) << expected[i].param;
        }
    }

    for (int e = 0; e < 4; ++e)
    {
        EXPECT_EQ (xml->getChildElement (3 + e)->getTagName(), "Envelope");
        // The fallback of -1 keeps a missing index from passing as envelope 0.
        EXPECT_EQ (xml->getChildElement (3 + e)->getIntAttribute ("index", -1), e);
    }
}

TEST_F (ModulationEngineTest, ModulationXmlReadsBackEqual)
{
    engine->assignSource (target ("pan3"), fxmod::sourceEnv3, true);
    engine->assignSlot (target ("pan3"), fxmod::slotRangeEnd, fxmod::sourceLfo4, true);
    engine->assignSource (target ("lfo1Rate"), fxmod::sourceLfo2, false);
    engine->assignSlot (target ("orbitRate"), fxmod::slotRange, fxmod::sourceInputVolume, false);
    setCurve (1, { { 0.0f, 0.3f, 0.1f, 0.9f }, { 0.4f, 0.8f, 0.7f, 0.2f }, { 1.0f, 0.1f, 1.0f, 0.1f } });
    const auto written = engine->createModulationXml();

    // The second engine shares the tree but has no assignments of its own, so whatever it writes
    // back must have come from the XML.
    ModulationEngine other;
    registerAll (other);
    // Only the difference counts, as setting the engine up may already have raised the counter. A
    // load raises it once, however many targets it contains.
    const int before = other.changeCounter.load();
    other.loadModulationXml (written.get());

    EXPECT_EQ (other.changeCounter.load(), before + 1);
    EXPECT_EQ (other.createModulationXml()->toString(), written->toString());
    // Compared without a tolerance, so the node coordinates must come through the text form
    // unchanged.
    EXPECT_EQ (other.envelopes[1].getNodes(), engine->envelopes[1].getNodes());
    EXPECT_EQ (other.targets[(size_t) target ("pan3")].slotSource[fxmod::slotRangeEnd].load(), fxmod::sourceLfo4);
    EXPECT_TRUE (other.targets[(size_t) target ("pan3")].slotInvert[fxmod::slotRangeEnd].load());
}

// Loading replaces the whole modulation and passes over what it cannot use. Unknown or missing
// target ids, and envelopes whose index is missing or out of range, are skipped; an unknown source
// name counts as none. Repeated elements are applied in order, so a later one overwrites what it
// names.
TEST_F (ModulationEngineTest, ModulationXmlReaderRules)
{
    // Given values before the load, so that the checks below can tell a cleared target and a
    // restored curve from ones that were never touched.
    engine->assignSource (target ("tail"), fxmod::sourceLfo1, true);
    setCurve (0, flat (0.5f));

    const auto xml = juce::parseXML (R"(
        <Modulation>
          <Target param="space" source="LFO1" invert="1" rangeStart="ENV2"/>
          <Target param="space" source="ENV4" range="NONE" rangeEnd="MACRO"/>
          <Target param="gone" source="LFO3"/>
          <Target param="delayMix" source="lfo2" rangeStart="LOUD" rangeStartInvert="1"/>
          <Target source="LFO1"/>
          <Envelope index="7"><Node x="0" y="1"/><Node x="1" y="1"/></Envelope>
          <Envelope><Node x="0" y="1"/><Node x="1" y="1"/></Envelope>
          <Envelope index="2"><Node x="0" y="0.2"/><Node x="1" y="0.2"/></Envelope>
          <Envelope index="2"><Node x="0" y="0.6"/><Node x="1" y="0.6"/></Envelope>
        </Modulation>)");
    engine->loadModulationXml (xml.get());

    const auto& space = engine->targets[(size_t) target ("space")];
    EXPECT_EQ (space.source.load(), fxmod::sourceEnv4);        // the later source wins
    EXPECT_FALSE (space.invert.load());                         // with its own (missing) invert
    EXPECT_EQ (space.slotSource[fxmod::slotRangeStart].load(), fxmod::sourceEnv2); // kept: the later one names none
    EXPECT_EQ (space.slotSource[fxmod::slotRangeEnd].load(), fxmod::sourceMacro);
    EXPECT_EQ (space.slotSource[fxmod::slotRange].load(), 0);

    const auto& delayMix = engine->targets[(size_t) target ("delayMix")];
    EXPECT_EQ (delayMix.source.load(), 0); // names are exact
    EXPECT_EQ (delayMix.slotSource[fxmod::slotRangeStart].load(), 0);

    EXPECT_EQ (engine->targets[(size_t) target ("tail")].source.load(), 0); // cleared first

    // The envelope without an index must not be taken for number 0, and the flat curve set before
    // the load must be gone, so the default is what remains.
    EXPECT_EQ (engine->envelopes[0].getNodes(), fxmod::defaultEnvelopeNodes);
    EXPECT_EQ (engine->envelopes[2].getNodes().front().y, 0.6f);

    // No element at all: everything cleared, every curve back to the default.
    engine->loadModulationXml (nullptr);
    EXPECT_EQ (engine->targets[(size_t) target ("space")].source.load(), 0);
    EXPECT_EQ (engine->envelopes[2].getNodes(), fxmod::defaultEnvelopeNodes);
    // With no target left, just the four envelope elements are written.
    EXPECT_EQ (engine->createModulationXml()->getNumChildElements(), 4);
}

TEST_F (ModulationEngineTest, ChangesBetweenTwoBlocksReachTheNextBlock)
{
    // Small blocks, as a live device runs them. ENV1 holds 0.25 and the macro 1, so each position is exact.
    // Each step changes something between two blocks the way its owner does (host automation, the menus,
    // the matrix writing the record and raising the counter, a loaded modulation) and reads the next block.
    setCurve (0, flat (0.25f));
    set ("macro", 1.0f); // taken without a glide by the first block after preparation
    const int t = target ("lfo1Phase"); // a plain 0..1 range
    auto& record = engine->targets[(size_t) t];
    set ("lfo1Phase", 0.2f);
    set ("modEnd_lfo1Phase", 0.6f);
    render (32);
    // The render above is made with no modulation, so the first step also has to show that a newly
    // added assignment is noticed.
    ASSERT_FALSE (engine->isModulated (t));

    // The steps build on one another: a value set in one stays for the next, so their order is
    // part of the expected numbers.
    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool modulated;
        float value, start, end; // the value and the window published; -1 when unmodulated
    };

    // With ENV1 at 0.25 the first step gives 0.2 + 0.25 * 0.4 = 0.3. After the end moves to 1, the
    // start slot at macro 1 takes the start to its limit, first 0.0 and then 0.2, giving 0.2 +
    // 0.25 * 0.8 = 0.4. Inverting makes the source 0.75 and the value 0.8. Clearing the slot
    // returns the start to the knob at 0.4, so 0.4 + 0.75 * 0.6 = 0.85.
    const Step steps[] = {
        { "assigned through the menu", [&] { engine->assignSource (t, fxmod::sourceEnv1, false); }, true, 0.3f, 0.2f, 0.6f },
        { "knob automated", [&] { set ("lfo1Phase", 0.4f); }, true, 0.45f, 0.4f, 0.6f },
        { "window end automated", [&] { set ("modEnd_lfo1Phase", 1.0f); }, true, 0.55f, 0.4f, 1.0f },
        { "start slot added", [&] { engine->assignSlot (t, fxmod::slotRangeStart, fxmod::sourceMacro, false); },
          true, 0.25f, 0.0f, 1.0f },
        { "travel automated", [&] { set ("modRangeStart_lfo1Phase", 0.2f); }, true, 0.4f, 0.2f, 1.0f },
        { "inverted in the matrix", [&]
          {
              record.invert.exchange (true);
              // A writer that changes the record directly has to raise the counter itself, and
              // does so after the write, so that whoever sees the new count also finds the new
              // field. assignSource and assignSlot are called without this step.
              engine->changeCounter.fetch_add (1);
          }, true, 0.8f, 0.2f, 1.0f },
        { "slot cleared in the matrix", [&]
          {
              record.slotSource[fxmod::slotRangeStart].exchange (fxmod::sourceNone);
              engine->changeCounter.fetch_add (1);
          }, true, 0.85f, 0.4f, 1.0f },
        { "removed", [&] { engine->assignSource (t, fxmod::sourceNone, false); }, false, -1.0f, -1.0f, -1.0f },
        { "knob automated while unmodulated", [&] { set ("lfo1Phase", 0.3f); }, false, -1.0f, -1.0f, -1.0f },
        { "loaded with a modulation", [&]
          {
              // The load sets the assignment but not the parameters: the knob stays at 0.3 and the
              // window's end at 1, so a macro at 1 lands on 1.0.
              auto xml = juce::parseXML ("<Modulation><Target param=\"lfo1Phase\" source=\"MACRO\" invert=\"0\"/></Modulation>");
              engine->loadModulationXml (xml.get());
          }, true, 1.0f, 0.3f, 1.0f },
        { "cleared by a load", [&] { engine->loadModulationXml (nullptr); }, false, -1.0f, -1.0f, -1.0f },
    };

    for (const auto& step : steps)
    {
        step.change();
        render (32);

        EXPECT_EQ (engine->isModulated (t), step.modulated) << step.what;
        // For an unmodulated step the table holds the -1 of the display fields, while the value to
        // read is the parameter's own.
        const float expected = step.modulated ? step.value : processor.parameters.getRawParameterValue ("lfo1Phase")->load();
        EXPECT_NEAR (engine->getModulatedValue (t), expected, 1.0e-6f) << step.what;
        if (step.modulated)
        {
            EXPECT_NEAR (engine->getModulatedValueAt (t, 31), expected, 1.0e-6f) << step.what;
        }
        EXPECT_NEAR (record.displayValue.load(), step.value, 1.0e-6f) << step.what;
        EXPECT_NEAR (record.displayStart.load(), step.start, 1.0e-6f) << step.what;
        EXPECT_NEAR (record.displayEnd.load(), step.end, 1.0e-6f) << step.what;
    }
}

TEST_F (ModulationEngineTest, ThePitchFollowerStopsWhenItsLastAssignmentGoes)
{
    // Enough for two runs of 100 blocks. The second run goes on with the same tone, so if the
    // events stop, the missing assignment is the reason and not a missing signal.
    std::vector<float> tone (32 * 200);
    for (size_t s = 0; s < tone.size(); ++s)
        tone[s] = 0.5f * (float) std::sin (2.0 * pi * 440.0 * (double) s / rate48k);

    // A 440 Hz period is about 109 samples, more than three of these blocks, so the follower has
    // to work across block borders. The offset keeps the tone continuous from one run to the next.
    const auto eventsOver = [&] (int firstBlock, int blocks)
    {
        int events = 0;
        for (int b = firstBlock; b < firstBlock + blocks; ++b)
        {
            render (32, {}, false, 0, tone.data() + 32 * b, tone.data() + 32 * b);
            events += engine->getPitchEventCount();
        }
        return events;
    };

    engine->assignSlot (target ("space"), fxmod::slotRange, fxmod::sourceInputPitch, false);
    EXPECT_GT (eventsOver (0, 100), 0);

    engine->assignSlot (target ("space"), fxmod::slotRange, fxmod::sourceNone, false);
    EXPECT_EQ (eventsOver (100, 100), 0);
}

TEST_F (ModulationEngineTest, SourcesNothingReadsRestAndAreCurrentTheMomentTheyAreRead)
{
    // The plug-in's engine leaves alone what no target reads and no view shows; a reference renders all.
    engine->skipUnreadSources = true;
    ModulationEngine reference;
    registerAll (reference);
    reference.prepare (rate48k, 512);

    // Noise whose level steps every few blocks, so that the follower is always on its way somewhere.
    juce::Random random (36);
    std::vector<float> input (512);
    // Both engines get the same samples and the same parameters, so a difference can come only
    // from resting. The level goes through 0.02, 0.32, 0.62 and 0.92, three blocks each, and the
    // fixed seed makes the run repeatable.
    const auto renderBoth = [&] (int block)
    {
        const float level = 0.02f + 0.3f * (float) ((block / 3) % 4);
        for (auto& s : input)
            s = level * (random.nextFloat() * 2.0f - 1.0f);
        render (512, {}, false, 0, input.data(), input.data());
        reference.renderBlock (512, input.data(), input.data(), {}, false, 0);
    };
    // Compares 512 samples exactly: a source that wakes has to match the reference bit for bit,
    // not just closely.
    const auto sameChannel = [&] (int source)
    {
        return std::equal (channel (source), channel (source) + 512, reference.getSourceChannel (source));
    };

    for (int b = 0; b < 20; ++b)
        renderBoth (b);
    EXPECT_FALSE (sameChannel (fxmod::sourceInputVolume)) << "left alone while nothing reads it";

    // INPUT VOL gains a target mid-run: its first values are those of a follower that ran all along.
    const int t = target ("lfo1Phase");
    engine->assignSource (t, fxmod::sourceInputVolume, false);
    reference.assignSource (t, fxmod::sourceInputVolume, false);
    renderBoth (20);
    EXPECT_TRUE (sameChannel (fxmod::sourceInputVolume));
    EXPECT_EQ (engine->getModulatedValue (t), reference.getModulatedValue (t));
    EXPECT_EQ (engine->volumeFollower.getLevelDb(), reference.volumeFollower.getLevelDb());

    // A restart asked for while LFO1 and ENV1 were left alone (a preset load) is made in its own block.
    engine->requestRetrigger();
    reference.requestRetrigger();
    renderBoth (21);
    for (int b = 22; b < 30; ++b)
        renderBoth (b);
    engine->assignSource (target ("lfo2Phase"), fxmod::sourceLfo1, false);
    engine->assignSource (target ("lfo3Phase"), fxmod::sourceEnv1, false);
    renderBoth (30);
    const double step = 512.0 / rate48k;
    EXPECT_EQ (engine->lfos[0].phase, reference.lfos[0].phase);
    EXPECT_EQ (engine->envelopes[0].getPhase(), reference.envelopes[0].getPhase());
    // Blocks 21 to 30 make ten steps, about 0.1067. Without the restart the envelope would have
    // run for 31 blocks and stood at about 0.3307.
    EXPECT_NEAR (engine->envelopes[0].getPhase(), 10.0 * step, 1.0e-6) << "restarted nine blocks before";

    // While a view shows the sources (an open editor), every one of them renders in every block.
    {
        // The view counts for as long as this object lives, so the braces decide which blocks are
        // rendered in full.
        const ModulationEngine::SourceView view (*engine);
        renderBoth (31);
        renderBoth (32);
        EXPECT_TRUE (sameChannel (fxmod::sourceEnv4));
        EXPECT_TRUE (sameChannel (fxmod::sourceInputVolume));
    }

    // Once the view has gone, ENV4 rests again: only its last value is written, the one a render gives.
    renderBoth (33);
    EXPECT_FALSE (sameChannel (fxmod::sourceEnv4));
    // Resting spares the channel but not the last value, because the next block's modulator
    // parameters read it.
    EXPECT_EQ (engine->getLastValue (fxmod::sourceEnv4), reference.getLastValue (fxmod::sourceEnv4));
}

TEST_F (ModulationEngineTest, ASourceLeftAtRestWakesWhereItWouldHaveBeen)
{
    // Two engines under the same events, one leaving what nothing reads at rest, one rendering everything:
    // every source's last value (which the next block's modulated parameters read) must agree in every
    // block, and once a target reads the source, its every sample. Events fall while the source rests:
    // a FREEZE press, a host start, a preset's restart, the macro moving.
    constexpr int blocks = 480, assignAt = 280, eventAt = 100; // 512-sample blocks: about 5.1 s, 3 s, 1.1 s
    // hostStart begins playing at block eventAt and hostPlaysAll at block 0. freezePress and
    // presetRestart act in block eventAt alone.
    enum Event { none, freezePress, hostStart, hostPlaysAll, presetRestart };
    using Values = std::vector<std::pair<juce::String, float>>;
    const auto lfo1 = [] (const char* suffix) { return fxmod::lfoParamId (0, suffix); };
    const auto env1 = [] (const char* suffix) { return fxmod::envParamId (0, suffix); };

    struct Case
    {
        const char* name;
        Values values;
        Event event;
        int source;
        const char* targetId;
        const char* fromStartId = nullptr; // a target that reads fromStartSource from the first block
        int fromStartSource = fxmod::sourceNone;
    };
    // Each case names the settings that make a source hard to catch up: free, triggered and synced
    // phases, shapes, smoothing and fades, a depth that is itself modulated, and the followers.
    // Cases described as one block late wake the source through a modulator's parameter, which
    // reads its last value rather than its samples.
    const Case cases[] = {
        { "LFO FREE", { { lfo1 ("Rate"), 0.7f } }, none, fxmod::sourceLfo1, "dry" },
        { "LFO FREE, host start", { { lfo1 ("Rate"), 0.7f } }, hostStart, fxmod::sourceLfo1, "dry" },
        { "LFO FREE, preset restart", { { lfo1 ("Rate"), 0.7f } }, presetRestart, fxmod::sourceLfo1, "dry" },
        { "LFO RETRIG, FREEZE press", { { lfo1 ("Trig"), 1.0f }, { lfo1 ("Rate"), 0.7f } }, freezePress,
          fxmod::sourceLfo1, "dry" },
        { "LFO ONE SHOT, FREEZE press", { { lfo1 ("Trig"), 2.0f }, { lfo1 ("Rate"), 0.3f } }, freezePress,
          fxmod::sourceLfo1, "dry" },
        { "LFO synced, host stopped", { { lfo1 ("Sync"), 1.0f } }, none, fxmod::sourceLfo1, "dry" },
        { "LFO synced, host start", { { lfo1 ("Sync"), 1.0f } }, hostStart, fxmod::sourceLfo1, "dry" },
        { "LFO S&H", { { lfo1 ("Shape"), (float) fxmod::shapeSampleAndHold }, { lfo1 ("Rate"), 3.0f } }, none,
          fxmod::sourceLfo1, "dry" },
        { "LFO CHAOS, Smooth 1, Fade 2 s, FREEZE press",
          { { lfo1 ("Shape"), (float) fxmod::shapeChaos }, { lfo1 ("Smooth"), 1.0f }, { lfo1 ("Fade"), 2.0f },
            { lfo1 ("Trig"), 1.0f } }, freezePress, fxmod::sourceLfo1, "dry" },
        { "LFO whose Depth ENV2 modulates from the start", { { lfo1 ("Rate"), 0.7f }, { "modEnd_lfo1Depth", 0.0f } }, none,
          fxmod::sourceLfo1, "dry", "lfo1Depth", fxmod::sourceEnv2 },
        { "ENV FREE", { { env1 ("Rate"), 0.7f } }, none, fxmod::sourceEnv1, "dry" },
        { "ENV FREE, fast", { { env1 ("Rate"), 19.3f } }, none, fxmod::sourceEnv1, "dry" },
        { "ENV FREE, preset restart", { { env1 ("Rate"), 0.7f } }, presetRestart, fxmod::sourceEnv1, "dry" },
        { "ENV RETRIG, FREEZE press", { { env1 ("Trig"), 1.0f }, { env1 ("Rate"), 0.7f } }, freezePress,
          fxmod::sourceEnv1, "dry" },
        { "ENV ONE SHOT, FREEZE press", { { env1 ("Trig"), 2.0f }, { env1 ("Rate"), 0.3f } }, freezePress,
          fxmod::sourceEnv1, "dry" },
        { "ENV synced, host start", { { env1 ("Sync"), 1.0f } }, hostStart, fxmod::sourceEnv1, "dry" },
        { "ENV synced, host playing", { { env1 ("Sync"), 1.0f } }, hostPlaysAll, fxmod::sourceEnv1, "dry" },
        { "ENV on LFO1's Rate, read one block late", { { env1 ("Rate"), 0.7f } }, none, fxmod::sourceEnv1, "lfo1Rate" },
        { "INPUT VOL", {}, none, fxmod::sourceInputVolume, "dry" },
        { "INPUT VOL on ENV1's Rate, read one block late", {}, none, fxmod::sourceInputVolume, "env1Rate" },
        { "INPUT PITCH", {}, none, fxmod::sourceInputPitch, "dry" },
        { "MACRO moved", {}, none, fxmod::sourceMacro, "dry" },
    };

    // A 220 Hz tone whose level steps every few blocks, so that the followers are always on their way.
    std::vector<float> input (512);
    // The sine is computed from the sample's place in the whole run, so the tone has no jump at
    // block borders and only the level steps.
    const auto fill = [&] (int block)
    {
        const float level = 0.02f + 0.3f * (float) ((block / 3) % 4);
        for (int s = 0; s < 512; ++s)
            input[(size_t) s] = level * (float) std::sin (2.0 * pi * 220.0 * (block * 512 + s) / rate48k);
    };

    // A lambda per case, so that a case that fails ends alone.
    const auto check = [&] (const Case& c)
    {
        // A tree per case keeps one case's trigger, sync or shape settings out of the next. It is
        // declared before the engines, so it outlives them.
        MorvaneFXProcessor tree; // the parameters of this case alone
        std::array<std::unique_ptr<ModulationEngine>, 2> engines;
        for (int k = 0; k < 2; ++k)
        {
            engines[(size_t) k] = std::make_unique<ModulationEngine>();
            // Engine 0 rests what nothing reads, and engine 1 is the reference that renders
            // everything.
            engines[(size_t) k]->skipUnreadSources = k == 0;
            engines[(size_t) k]->bindParameters (tree.parameters);
            for (const auto* id : params::modulationTargetIds)
                engines[(size_t) k]->registerTarget (id, tree.parameters);
            engines[(size_t) k]->prepare (rate48k, 512);
        }

        const auto setValue = [&] (const juce::String& id, float value)
        {
            auto* p = tree.parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        };
        for (const auto& [id, value] : c.values)
            setValue (id, value);

        const int t = engines[0]->findTarget (c.targetId);
        for (auto& e : engines)
            if (c.fromStartId != nullptr)
                e->assignSource (e->findTarget (c.fromStartId), c.fromStartSource, false);

        for (int b = 0; b < blocks; ++b)
        {
            // Assigned before the block is rendered, so block 280 is the first in which the source
            // is read, and its first sample already has to agree.
            if (b == assignAt)
                for (auto& e : engines)
                    e->assignSource (t, c.source, false);

            if (c.event == presetRestart && b == eventAt)
                for (auto& e : engines)
                    e->requestRetrigger();

            // The macro takes 0, 0.4 and 0.8 for 40 blocks each. It moves several times while at
            // rest, and once more, from 0 to 0.4, in block 280 itself, where it is first read.
            if (c.source == fxmod::sourceMacro)
                setValue ("macro", (float) ((b / 40) % 3) * 0.4f);

            const bool playing = c.event == hostPlaysAll || (c.event == hostStart && b >= eventAt);
            // At 120 BPM the position moves by two quarter notes a second, about 0.0213 a block.
            // It runs on while the host is stopped, and the offset of 0.37 makes the start fall
            // inside a cycle rather than on its edge.
            const ModulatorTransport transport { 120.0, 0.37 + b * 512.0 * 2.0 / rate48k, playing };
            fill (b);

            for (auto& e : engines)
                e->renderBlock (512, input.data(), input.data(), transport, c.event == freezePress && b == eventAt, 0);

            // Checked from the first block, for sources with and without readers: a wrong last
            // value would reach another modulator's parameters one block later.
            for (int k = 1; k < fxmod::numModSources; ++k)
            {
                ASSERT_EQ (engines[0]->getLastValue (k), engines[1]->getLastValue (k))
                    << c.name << ": source " << k << " at the end of block " << b;
            }

            // Samples are compared from the assignment on. Before it the target has no source from
            // this case, so there is nothing to compare sample by sample.
            for (int s = 0; b >= assignAt && s < 512; ++s)
            {
                ASSERT_EQ (engines[0]->getModulatedValueAt (t, s), engines[1]->getModulatedValueAt (t, s))
                    << c.name << ": sample " << s << " of block " << b;
            }
        }
    };

    for (const auto& c : cases)
        check (c);
}
