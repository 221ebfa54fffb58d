#include <gtest/gtest.h>

#include "engine/orbit/OrbitTestRig.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorInternals.h"

#include <cmath>

using orbittest::OrbitRig;

namespace
{
constexpr float roundMode = 0.0f, oneShotMode = 1.0f, triggerMode = 2.0f, onsetMode = 3.0f;
constexpr float quarterRate = 6.0f, barRate = 2.0f;

// At 48 kHz without a host tempo (120 BPM), "1/4" is 24000 samples: blocks of 4800 take one step every fifth block.
constexpr int stepBlock = 4800;
constexpr int blocksPerStep = 5;

using Steps = std::vector<std::string>;

} // namespace

TEST (OrbitState, StepLengthFollowsRateTempoAndSampleRate)
{
    struct Case { int rate; double tempo; double sampleRate; double samples; const char* what; };
    const Case cases[] = {
        { 2, 120.0, 48000.0, 96000.0, "1BAR at 120 BPM" },
        { 6, 0.0, 48000.0, 24000.0, "1/4 without a host tempo" },
        { 0, 90.0, 44100.0, 470400.0, "4BAR at 90 BPM" },
        { 3, 120.0, 48000.0, 72000.0, "1/2D: a dotted half" },
        { 5, 120.0, 48000.0, 36000.0, "1/4D: a dotted quarter" },
        { 6, 1.0e9, 48000.0, 1.0, "absurd tempo: never below one sample" },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (OrbitState::stepLengthSamples (c.rate, c.tempo, c.sampleRate), c.samples) << c.what;

    // Measured in a running sequence: the k-th step lands in the block holding sample k × step length,
    // whatever the block size (a step's position inside its block is counted exactly).
    struct Run { float rate; double tempo; long long stepSamples; int blockSize; };
    const Run runs[] = {
        { barRate, 120.0, 96000, 512 },
        { quarterRate, 0.0, 24000, 64 },
        { quarterRate, 0.0, 24000, 512 },
        { quarterRate, 0.0, 24000, 4096 },
    };

    for (const auto& run : runs)
    {
        OrbitRig rig;
        rig.transport.tempoBpm = run.tempo;
        rig.set ("orbitRate", run.rate);
        rig.set ("orbit", 1.0f);
        rig.runBlocks ((int) (5 * run.stepSamples / run.blockSize) + 1, run.blockSize);

        const auto log = rig.freezeSwitchLog();
        ASSERT_EQ (log.size(), 6u) << run.stepSamples << " at blocks of " << run.blockSize;

        for (size_t k = 0; k < log.size(); ++k)
            EXPECT_EQ (log[k].first, (int) ((long long) k * run.stepSamples / run.blockSize))
                << run.stepSamples << " at blocks of " << run.blockSize << ", step " << k;
    }
}

TEST (OrbitState, RoundKeepsAllButOneEnabledLayerOn)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> muted, soloed, frozenBefore;
        Steps expected;
    };
    const Case cases[] = {
        { "four layers: three sound at a time", {}, {}, {},
          { "+1", "+2", "+3", "-1+4", "-2+1", "-3+2", "-4+3", "-1+4", "-2+1" } },
        { "layer 4 muted: two at a time", { "mute4" }, {}, {},
          { "+1", "+2", "-1+3", "-2+1", "-3+2", "-1+3" } },
        { "layers 2 and 4 only: one at a time", { "mute1", "mute3" }, {}, {},
          { "+2", "-2+4", "-4+2", "-2+4" } },
        // Every step switches the only layer off and, in the next block, on again to capture anew.
        { "layer 3 soloed", {}, { "solo3" }, {},
          { "+3", "-3", "+3", "-3", "+3" } },
        // A layer already frozen when the sequence reaches it is off for exactly one block.
        { "layer 2 frozen by hand", {}, {}, { "freeze2" },
          { "+1", "-2", "+2", "+3", "-1+4" } },
    };

    for (const auto& c : cases)
    {
        OrbitRig rig;
        for (auto* id : c.muted) rig.set (id, 1.0f);
        for (auto* id : c.soloed) rig.set (id, 1.0f);
        for (auto* id : c.frozenBefore) rig.set (id, 1.0f);
        rig.set ("orbitRate", quarterRate);
        rig.set ("orbit", 1.0f);

        const int enabledCount = c.soloed.empty() ? 4 - (int) c.muted.size() : 1;
        const bool countLayers = enabledCount > 1 && c.frozenBefore.empty();

        for (int b = 0; b < 60; ++b)
        {
            rig.runBlock (stepBlock);

            // Once the list has been filled, n - 1 of the n enabled layers sound.
            if (countLayers && b >= (enabledCount - 1) * blocksPerStep)
            {
                EXPECT_EQ (rig.numFrozen(), enabledCount - 1) << c.what << ", block " << b;
            }
        }

        auto steps = rig.freezeSteps();
        steps.resize (std::min (steps.size(), c.expected.size()));
        EXPECT_EQ (steps, c.expected) << c.what;
    }
}

TEST (OrbitState, OneShotSwitchesEachEnabledLayerOnceThenWaits)
{
    OrbitRig rig;
    rig.set ("mute2", 1.0f);
    rig.set ("orbitMode", oneShotMode);
    rig.set ("orbitRate", quarterRate);
    rig.set ("orbit", 1.0f);

    rig.runBlocks (40, stepBlock);
    EXPECT_EQ (rig.freezeSteps(), (Steps { "+1", "+3", "+4" }));
    EXPECT_EQ (rig.orbit.getState(), OrbitState::State::done);
    EXPECT_EQ (rig.frozen(), "1011");
    EXPECT_FALSE (rig.orbit.progressVisible.load());

    // Un-muting layer 2 afterwards changes nothing while the shot is done.
    rig.set ("mute2", 0.0f);
    rig.runBlocks (40, stepBlock);
    EXPECT_EQ (rig.frozen(), "1011");
    EXPECT_EQ (rig.freezeSteps().size(), 3u);

    // Switching ORBIT off releases the layers it left on, one per step.
    rig.set ("orbit", 0.0f);
    rig.runBlocks (20, stepBlock);
    EXPECT_EQ (rig.freezeSteps(), (Steps { "+1", "+3", "+4", "-1", "-3", "-4" }));
    EXPECT_EQ (rig.orbit.getState(), OrbitState::State::off);
}

TEST (OrbitState, TriggerTakesOneStepPerPressOfOrbit)
{
    OrbitRig rig;
    rig.set ("orbitMode", triggerMode);
    rig.runBlock (512);

    // Each change of ORBIT, either way, is one step and one flash; with nothing frozen it starts at layer 1.
    const Steps expected { "+1", "+2", "+3", "-1+4", "-2+1" };
    for (size_t press = 0; press < expected.size(); ++press)
    {
        rig.set ("orbit", press % 2 == 0 ? 1.0f : 0.0f);
        rig.runBlock (512);
        EXPECT_EQ (rig.freezeSwitchesIn (rig.block - 1), expected[press]) << "press " << press;
        rig.runBlocks (3, 512); // nothing happens between presses
    }

    EXPECT_EQ (rig.freezeSteps(), expected);
    EXPECT_EQ (rig.orbit.orbitFlashCounter.load(), 5);
    EXPECT_EQ (rig.orbit.getState(), OrbitState::State::off);

    // Nothing frozen any more: the next press starts again from the first layer.
    for (auto* id : params::layerFreezeIds)
        rig.set (id, 0.0f);
    rig.set ("orbit", 0.0f);
    rig.runBlock (512);
    EXPECT_EQ (rig.freezeSwitchesIn (rig.block - 1), "+1");

    // Leaving TRIGGER with ORBIT on switches ORBIT off instead of starting a sequence.
    rig.set ("orbit", 1.0f);
    rig.runBlock (512);
    const auto before = rig.changes.size();
    rig.set ("orbitMode", roundMode);
    rig.runBlocks (50, 512);

    const auto orbitChanges = rig.changesOf (internals (rig.processor).orbitParam);
    ASSERT_FALSE (orbitChanges.empty());
    EXPECT_EQ (orbitChanges.back().value, 0.0f);
    EXPECT_EQ (rig.value ("orbit"), 0.0f);
    EXPECT_EQ (rig.changes.size(), before + 1) << "only ORBIT itself changed";
}

TEST (OrbitState, ReleaseSwitchesTheLayersOffOnePerStep)
{
    struct Case { const char* what; const char* mutedAfterRun; Steps released; const char* left; };
    const Case cases[] = {
        { "all enabled", nullptr, { "-1", "-2", "-3" }, "0000" },
        // A layer that is on but muted stays on; the release ends with the last enabled layer.
        { "layer 2 muted", "mute2", { "-1", "-3" }, "0100" },
    };

    for (const auto& c : cases)
    {
        OrbitRig rig;
        rig.set ("orbitRate", quarterRate);
        rig.set ("orbit", 1.0f);
        rig.runBlocks (2 * blocksPerStep + 1, stepBlock); // three steps: FREEZE 1, 2 and 3 on
        ASSERT_EQ (rig.frozen(), "1110") << c.what;

        if (c.mutedAfterRun != nullptr)
            rig.set (c.mutedAfterRun, 1.0f);

        const auto releaseBlock = rig.block;
        const auto stepsBefore = rig.freezeSteps().size();
        rig.set ("orbit", 0.0f);
        rig.runBlocks (6 * blocksPerStep, stepBlock);

        const auto log = rig.freezeSwitchLog();
        ASSERT_EQ (log.size(), stepsBefore + c.released.size()) << c.what;

        for (size_t k = 0; k < c.released.size(); ++k)
        {
            const auto& [block, switched] = log[stepsBefore + k];
            EXPECT_EQ (switched, c.released[k]) << c.what;
            EXPECT_EQ (block, releaseBlock + (int) k * blocksPerStep) << c.what << ": the first at once, then one per step";
        }

        EXPECT_EQ (rig.frozen(), c.left) << c.what;
        EXPECT_EQ (rig.orbit.getState(), OrbitState::State::off) << c.what;
        EXPECT_FALSE (rig.orbit.releasing.load()) << c.what;
    }
}

TEST (OrbitState, HostGridStepsOnTheBeatAndResynchronisesAfterJumps)
{
    // 120 BPM at 48 kHz: a quarter note is 24000 samples; blocks of 512 advance 512 / 24000 quarter notes.
    constexpr int blockSize = 512;
    constexpr double quartersPerBlock = blockSize / 24000.0;

    OrbitRig rig;
    rig.set ("orbitRate", quarterRate);
    rig.transport = { 120.0, 0.0, true, true };
    rig.set ("orbit", 1.0f);

    // The host plays from quarter note 0, jumps ahead by 10.3 quarter notes, later back by 5.6, then stops.
    std::vector<double> blockStarts;
    double position = 0.0;
    for (int b = 0; b < 400; ++b)
    {
        if (b == 150) position += 10.3;
        if (b == 250) position -= 5.6;
        blockStarts.push_back (position);
        position += quartersPerBlock;
    }

    std::vector<int> expectedStepBlocks;
    for (int b = 0; b < (int) blockStarts.size(); ++b)
    {
        // A step wherever a quarter note falls inside the block as the host plays it, and only there.
        const auto start = blockStarts[(size_t) b];
        if (std::ceil (start - 1e-9) < start + quartersPerBlock)
            expectedStepBlocks.push_back (b);

        rig.transport.positionQuarterNotes = start;
        rig.runBlock (blockSize);
    }

    std::vector<int> stepBlocks;
    for (const auto& entry : rig.freezeSwitchLog())
        stepBlocks.push_back (entry.first);
    EXPECT_EQ (stepBlocks, expectedStepBlocks);

    for (const auto& [block, switched] : rig.freezeSwitchLog())
        EXPECT_LE (switched.size(), 4u) << "block " << block << ": one step at most, never a burst of skipped ones";

    // The host stops: the free-running clock carries on from the grid's phase, so the next step falls where
    // the host's next quarter note would have been.
    const auto endPosition = position;
    const auto nextQuarter = std::ceil (endPosition);
    const auto dueSample = (long long) std::llround ((nextQuarter - endPosition) * 24000.0);

    rig.transport.playing = false;
    const auto stopBlock = rig.block;
    rig.runBlocks (60, blockSize);

    const auto log = rig.freezeSwitchLog();
    ASSERT_GT (log.back().first, stopBlock);
    int firstAfterStop = -1;
    for (const auto& entry : log)
        if (entry.first >= stopBlock) { firstAfterStop = entry.first; break; }

    EXPECT_EQ (firstAfterStop - stopBlock, (int) (dueSample / blockSize));
}

TEST (OrbitState, PauseHoldsTheSequenceUntilOrbitIsSwitched)
{
    OrbitRig rig;
    rig.set ("orbitRate", quarterRate);
    rig.set ("orbit", 1.0f);
    rig.runBlocks (7, stepBlock); // two steps, 2 blocks into the third step's wait

    const auto progressBefore = rig.orbit.progress.load();
    EXPECT_NEAR (progressBefore, 0.4f, 1e-6f);

    rig.set ("orbitPause", 1.0f);
    rig.runBlocks (30, stepBlock);
    EXPECT_EQ (rig.freezeSteps(), (Steps { "+1", "+2" })) << "no step while paused";
    EXPECT_TRUE (rig.orbit.isPaused());
    EXPECT_FLOAT_EQ (rig.orbit.progress.load(), progressBefore) << "the step's progress is held";

    // The pause ends where it was: the third step after the rest of its wait.
    rig.set ("orbitPause", 0.0f);
    rig.runBlocks (4, stepBlock);
    EXPECT_EQ (rig.freezeSwitchLog().back(), (std::pair<int, std::string> { rig.block - 1, "+3" }));

    // Switching ORBIT off clears a pause, and the host is told.
    rig.set ("orbitPause", 1.0f);
    rig.runBlock (stepBlock);
    rig.set ("orbit", 0.0f);
    rig.runBlock (stepBlock);

    const auto pauseChanges = rig.changesOf (internals (rig.processor).orbitPauseParam);
    ASSERT_EQ (pauseChanges.size(), 1u);
    EXPECT_EQ (pauseChanges[0].block, rig.block - 1);
    EXPECT_EQ (pauseChanges[0].value, 0.0f);
    EXPECT_EQ (rig.value ("orbitPause"), 0.0f);
    EXPECT_EQ (rig.orbit.getState(), OrbitState::State::releasing);
    EXPECT_EQ (rig.freezeSwitchesIn (rig.block - 1), "-1") << "the release starts at once";
}

TEST (OrbitState, FreezePressesIncludeOrbitsOwnSwitchOns)
{
    OrbitRig rig;
    rig.set ("orbitMode", triggerMode);
    rig.runBlock (512);
    EXPECT_FALSE (rig.lastPressed);

    rig.set ("orbit", 1.0f); // a TRIGGER step switches FREEZE 1 on
    rig.runBlock (512);
    EXPECT_TRUE (rig.lastPressed);

    rig.runBlock (512);
    EXPECT_FALSE (rig.lastPressed) << "a layer that stays on is no press";

    rig.set ("freeze3", 1.0f); // a user's press between blocks
    rig.runBlock (512);
    EXPECT_TRUE (rig.lastPressed);

    rig.set ("freeze3", 0.0f);
    rig.runBlock (512);
    EXPECT_FALSE (rig.lastPressed) << "switching off is no press";
}

TEST (OrbitState, InputTriggersStepAtTheStartOfTheirBlock)
{
    OrbitRig rig;
    rig.set ("orbitMode", onsetMode);
    rig.set ("orbit", 1.0f);
    rig.runBlock (512);
    ASSERT_TRUE (rig.orbit.acceptsTriggers());
    EXPECT_TRUE (rig.freezeSteps().empty()) << "ONSET starts without a step";

    // Offsets count from the start of the next block: 0, 511 fire there, 512 and 1500 in the blocks holding them.
    for (double t : { 0.0, 511.0, 512.0, 1500.0 })
        rig.orbit.queueTrigger (t);

    rig.runBlocks (4, 512);
    EXPECT_EQ (rig.freezeSwitchesIn (1), "+1+2");
    EXPECT_EQ (rig.freezeSwitchesIn (2), "+3");
    EXPECT_EQ (rig.freezeSwitchesIn (3), "-1+4");
    EXPECT_EQ (rig.orbit.getTriggerCount(), 0);

    // The list holds 64; further triggers are refused.
    for (int i = 0; i < OrbitState::maxTriggers; ++i)
        EXPECT_TRUE (rig.orbit.queueTrigger (100000.0));
    EXPECT_FALSE (rig.orbit.queueTrigger (100000.0));

    // Paused: no trigger is taken and the list waits without advancing.
    rig.set ("orbitPause", 1.0f);
    rig.runBlocks (10, 512);
    EXPECT_FALSE (rig.orbit.acceptsTriggers());
    EXPECT_EQ (rig.orbit.getTriggerCount(), OrbitState::maxTriggers);
    EXPECT_DOUBLE_EQ (rig.orbit.getTrigger (0), 100000.0);
}

TEST (OrbitState, SteadyStateAllocatesNothing)
{
    OrbitRig rig;
    rig.set ("orbitRate", quarterRate);
    rig.set ("orbit", 1.0f);
    rig.runBlock (512); // the first block may settle anything lazy in the framework

    auto* orbitParameter = internals (rig.processor).orbitParam;
    auto* pauseParameter = internals (rig.processor).orbitPauseParam;
    long allocations = 0;

    for (int b = 0; b < 2000; ++b)
    {
        // ROUND on the host's grid, then free-running, with pauses and a release in between.
        rig.transport = { 120.0, b * 512 / 24000.0, b < 1000, true };
        if (b == 1200) pauseParameter->setValueNotifyingHost (1.0f);
        if (b == 1400) pauseParameter->setValueNotifyingHost (0.0f);
        if (b == 1600) orbitParameter->setValueNotifyingHost (0.0f);

        testsupport::ScopedAllocationCount count;
        rig.runBlock (512);
        allocations += count.allocations();
    }

    EXPECT_GT (rig.changes.size(), 20u);
    EXPECT_EQ (allocations, 0);
}
