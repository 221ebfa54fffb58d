#pragma once

#include "params/ModulatorTransport.h"
#include "params/LinearSmoother.h"
#include "params/ModulatorTables.h"

#include <cstdint>

namespace fxmod
{
enum LfoShape : int
{
    shapeSine, shapeSaw, shapeSquare, shapeTriangle, shapeDrift, shapeChaos, shapeBounce, shapeStairs,
    shapeExp, shapeLog, shapeSampleAndHold
};

enum TriggerMode : int { triggerFree = 0, triggerRetrig = 1, triggerOneShot = 2 };

/** One LFO's controls for a block, already rounded and clamped where they are indices. */
struct LfoSettings
{
    int shape = shapeSine;
    float rateHz = 1.0f;
    bool sync = false;
    int division = defaultLfoDivision; // index into lfoDivisionCycles
    float depth = 1.0f;
    float phase = 0.0f;
    float smooth = 0.1f;
    float skew = 0.5f;
    float fadeSeconds = 0.0f;
    int trigger = triggerFree;
    bool bipolar = false;
};

/** A value in [0, 1) drawn from an LFO's seed and a cycle number: the same pair always gives the same value. */
float lfoNoise (int seed, std::uint32_t cycle) noexcept;

/** The value 0..1 of a shape (any but CHAOS, which has state) at cycle position q (0..1, after skew), with
    angle = 2 pi q, in the given cycle of an LFO with the given seed. */
float lfoShapeValue (int shape, double angle, float q, std::uint32_t cycle, int seed) noexcept;

/** One LFO: renders its source channel block by block. Plain state kept inside the modulation engine,
    touched by the audio thread only. */
struct LfoState
{
    LfoState() noexcept { rateSmoother.setCurrentAndTargetValue (1.0f); }

    /** Takes the sample rate and sets the rate glide (100 ms) and depth ramp (1 ms) lengths; phase, cycle,
        value, attractor and fade carry on, so an LFO runs continuously across preparations. */
    void prepare (double newSampleRate) noexcept;

    /** Writes n values 0..1 into out. triggerSample is the sample at which a FREEZE trigger restarts RETRIG
        and ONE SHOT LFOs (-1 for none); resetPhases restarts FREE LFOs (transport start, preset load). */
    void renderBlock (float* out, int n, const LfoSettings& settings, int triggerSample, bool resetPhases,
                      const ModulatorTransport& transport) noexcept;

    /** Renders several LFOs' blocks at once, each exactly as its own renderBlock would: out[k] and
        settings[k] belong to lfos[k]. Their smoothing runs side by side, so that the chains of dependent
        steps of different LFOs overlap. */
    static void renderBlocks (LfoState* lfos, float* const* out, int count, int n, const LfoSettings* settings,
                              int triggerSample, bool resetPhases, const ModulatorTransport& transport) noexcept;

    double sampleRate = 44100.0;
    int shape = shapeSine;
    int trigger = triggerFree;
    bool oneShotDone = false;
    bool bipolarOn = false;
    float skew = 0.5f;
    float fadeSeconds = 0.0f;
    float phaseOffset = 0.0f;
    float lastSmooth = -1.0f;
    bool sync = false;
    double cyclesPerBar = 8.0;
    bool hostPlaying = false;
    double hostPosition = 0.0;     // quarter notes; after a block, the position after its last sample
    double beatsPerSample = 0.0;
    float rate = 1.0f;             // cycles per second in use
    bool rateInitialised = false;
    LinearSmoother rateSmoother;
    LinearSmoother valueSmoother;
    float value = 0.0f;            // the smoothed shape value of the previous sample
    double phase = 0.0;            // 0 <= phase < 1
    double cycle = 0.0;            // whole cycles completed
    int seed = 0;
    double chaosX = -8.0, chaosY = 8.0, chaosZ = 27.0;
    int depthRampLength = 48;
    float previousDepth = 1.0f;
    bool depthInitialised = false;
    int fadeState = 0;             // 0 idle, 1 fading out before a restart, 2 fading in
    float fadeGain = 1.0f;
    float fadeOutStep = 0.0f;

private:
    /** What stays the same through a block. */
    struct BlockPlan
    {
        float depth = 1.0f, rampStart = 1.0f;
        int triggerSample = -1;
        bool followsHost = false, skewed = false, readsCycle = false, anglesOnly = false;
        float skewPoint = 0.5f;
    };

    /** The per-sample values of one chunk of a block. */
    struct Chunk
    {
        static constexpr int length = 64;
        float gains[length], angles[length], positions[length], shapeValues[length];
        std::uint32_t cycles[length];
    };

    // The steps of renderBlock.
    void renderChunk (Chunk& chunk, const BlockPlan& plan, int chunkStart, int m) noexcept;
    void takeSettings (const LfoSettings& settings, const ModulatorTransport& transport, bool resetPhases) noexcept;
    BlockPlan planBlock (const LfoSettings& settings, int triggerSample) noexcept;
    bool isSteady (const BlockPlan& plan, int chunkStart, int m, double increment) const noexcept;
    void advanceSteadily (Chunk& chunk, const BlockPlan& plan, int m, double increment) noexcept;
    void advanceSampleBySample (Chunk& chunk, const BlockPlan& plan, int chunkStart, int m) noexcept;
    void smoothInto (float* out, const Chunk& chunk, int m) noexcept;
    static void smoothFourInto (LfoState* lfos, float* const* out, const Chunk* chunks, int m) noexcept;

    float chaosStep() noexcept;
};
} // namespace fxmod
