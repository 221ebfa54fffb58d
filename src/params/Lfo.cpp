#include "params/Lfo.h"

#include "params/Clamp01.h"
#include "params/ModulatorTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fxmod
{
namespace
{
    constexpr double twoPi = 6.283185307179586;
    constexpr float pi = 3.14159265f;

    // SINE's angles run over one cycle, [0, 2 pi] (the float nearest 2 pi included).
    constexpr float largestSineAngle = 6.2831855f;

    // sin (a - pi/2) for angles a in [0, 2 pi], four at a time and without a library call: angles past pi
    // fold back by pi - x, with pi split in two parts so that the fold is exact, and the Taylor series to
    // x^13 is within 7e-10 of the sine on [-pi/2, pi/2], far below a float's rounding.
    using Lanes = float __attribute__ ((vector_size (16)));
    using LaneMask = std::int32_t __attribute__ ((vector_size (16)));

    inline Lanes sinesFromQuarterBack (Lanes a) noexcept
    {
        constexpr float piLow = -8.742278e-8f; // pi minus the float pi
        constexpr float c3 = -1.6666667e-1f, c5 = 8.3333333e-3f, c7 = -1.9841270e-4f, c9 = 2.7557319e-6f;
        constexpr float c11 = -2.5052108e-8f, c13 = 1.6059044e-10f;

        const Lanes x = a - 0.5f * pi;
        const Lanes r = x > 0.5f * pi ? (pi - x) + piLow : x;
        const Lanes r2 = r * r;
        return r + r * r2 * (c3 + r2 * (c5 + r2 * (c7 + r2 * (c9 + r2 * (c11 + r2 * c13)))));
    }

    float sineFromQuarterBack (float a) noexcept
    {
        return sinesFromQuarterBack (Lanes { a, a, a, a })[0];
    }

    bool isSineAngle (float a) noexcept { return a >= 0.0f && a <= largestSineAngle; }

    // What a shape reads besides its angle: the cycle position q, the cycle number for the noise.
    bool shapeReadsPosition (int shape) noexcept
    {
        return shape == shapeDrift || shape == shapeBounce || shape == shapeStairs || shape == shapeExp || shape == shapeLog;
    }

    bool shapeReadsCycle (int shape) noexcept { return shape == shapeDrift || shape == shapeSampleAndHold; }

    // The cycle number as the noise reads it: the whole part of a double, wrapped to 32 bits. Taken
    // through 64 bits (or a modulo for huge values) so that a long run or a far host position can never
    // overflow the conversion.
    std::uint32_t wrappedCycle (double whole) noexcept
    {
        constexpr double int64Safe = 9.0e18;
        constexpr double twoTo32 = 4294967296.0;

        if (! std::isfinite (whole))
            return 0;

        if (std::abs (whole) < int64Safe)
            return (std::uint32_t) (std::int64_t) whole;

        double r = std::fmod (whole, twoTo32);
        if (r < 0.0)
            r += twoTo32;
        return (std::uint32_t) r;
    }

    // The whole part of a phase sum. The sums of a running phase lie in (0, 2), where a comparison gives
    // what std::floor gives at a fraction of its cost; anything else (0, negative, large, NaN) takes
    // std::floor itself.
    inline double wholePart (double x) noexcept
    {
        if (x > 0.0 && x < 2.0)
            return x >= 1.0 ? 1.0 : 0.0;
        return std::floor (x);
    }

    // A ball dropped from 1 that bounces with 0.7 restitution; the bounces fill the rest of the cycle.
    float bounceValue (float q) noexcept
    {
        constexpr float firstFall = 3.0f / 17.0f;        // 0.1764706 of the cycle
        constexpr float restSpan = 0.24705882f;          // scales the bounce times so they sum to the rest
        constexpr float bounceLength = 0.3529412f;
        constexpr float logRestitution = -0.35667497f;   // ln 0.7

        if (q < firstFall)
        {
            const float x = q / firstFall;
            return 1.0f - x * x;
        }

        const float t = q - firstFall;
        const float r = 1.0f - 0.3f * t / restSpan;

        if (r <= 0.000001f)
            return 0.0f;

        const int j = std::min (40, (int) std::floor (std::log (r) / logRestitution));
        const float h = std::pow (0.7f, (float) j);
        const float height = 0.7f * h;
        const float w = clamp01 ((t - (1.0f - h) * restSpan / 0.3f) / (bounceLength * height));
        return 4.0f * height * height * w * (1.0f - w);
    }
} // namespace

float lfoNoise (int seed, std::uint32_t cycle) noexcept
{
    // xxHash32's primes to combine seed and cycle, then the lowbias32 integer mixer.
    std::uint32_t x = ((std::uint32_t) seed * 0x85EBCA77u + 0x27D4EB2Fu) ^ (cycle * 0x9E3779B1u);
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return (float) ((x ^ (x >> 16)) >> 8) * (1.0f / 16777216.0f);
}

float lfoShapeValue (int shape, double angle, float q, std::uint32_t cycle, int seed) noexcept
{
    const float a = (float) angle;

    switch (shape)
    {
        case shapeSine:     return 0.5f * (1.0f + (isSineAngle (a) ? sineFromQuarterBack (a) : std::sin (a - 0.5f * pi)));
        case shapeSaw:      return std::fmod (a / pi, 2.0f) * 0.5f;
        case shapeSquare:   return a >= pi ? 1.0f : 0.0f;
        case shapeTriangle: return a < pi ? a / pi : 2.0f - a / pi;

        case shapeDrift:
        {
            const float from = lfoNoise (seed, cycle);
            const float to = lfoNoise (seed, cycle + 1u);
            return from + (to - from) * (0.5f - 0.5f * std::cos (pi * q));
        }

        case shapeBounce: return bounceValue (q);

        case shapeStairs:
        {
            const float tri = q < 0.5f ? 2.0f * q : 2.0f - 2.0f * q;
            return (float) std::min (7, (int) (8.0f * tri)) / 7.0f;
        }

        case shapeExp:           return (std::exp (4.0f * q) - 1.0f) / 53.598148f;
        case shapeLog:           return (1.0f - std::exp (-4.0f * q)) / 0.98168439f;
        case shapeSampleAndHold: return lfoNoise (seed, cycle);
        default:                 return 0.5f;
    }
}

namespace
{
    // The shape values of a chunk: one loop per shape, so that the shape is chosen once per chunk and
    // the loops over plain arithmetic can be vectorised. Each value is lfoShapeValue's.
    void shapeValuesOf (int shape, const float* angles, const float* positions, const std::uint32_t* cycles, int seed,
                        float* values, int n) noexcept
    {
        switch (shape)
        {
            case shapeSine:
            {
                // The series only holds over the cycle: a chunk with an angle outside it (which a running
                // LFO never makes) is worked out again value by value.
                LaneMask inCycle { -1, -1, -1, -1 };
                int j = 0;

                for (; j + 4 <= n; j += 4)
                {
                    Lanes a;
                    std::memcpy (&a, angles + j, sizeof (a));
                    inCycle &= (a >= 0.0f) & (a <= largestSineAngle);
                    const Lanes v = 0.5f * (1.0f + sinesFromQuarterBack (a));
                    std::memcpy (values + j, &v, sizeof (v));
                }

                if ((inCycle[0] & inCycle[1] & inCycle[2] & inCycle[3]) == 0)
                    j = 0;

                for (; j < n; ++j)
                    values[j] = lfoShapeValue (shapeSine, (double) angles[j], 0.0f, 0u, seed); // SINE reads the angle alone
                return;
            }

            case shapeSquare:
                for (int j = 0; j < n; ++j)
                    values[j] = angles[j] >= pi ? 1.0f : 0.0f;
                return;

            case shapeTriangle:
                for (int j = 0; j < n; ++j)
                    values[j] = angles[j] < pi ? angles[j] / pi : 2.0f - angles[j] / pi;
                return;

            case shapeDrift:
            case shapeSampleAndHold:
                for (int j = 0; j < n; ++j)
                    values[j] = lfoShapeValue (shape, (double) angles[j], positions[j], cycles[j], seed);
                return;

            default:
                break;
        }

        const bool readsPosition = shapeReadsPosition (shape);

        for (int j = 0; j < n; ++j)
            values[j] = lfoShapeValue (shape, (double) angles[j], readsPosition ? positions[j] : 0.0f, 0u, seed);
    }
} // namespace

void LfoState::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    rateSmoother.reset ((int) std::floor (0.1 * newSampleRate));
    rateSmoother.setCurrentAndTargetValue (rate);
    lastSmooth = -1.0f;
    depthRampLength = std::max (1, (int) std::nearbyint (0.001 * newSampleRate));
    depthInitialised = false;
    rateInitialised = false;
}

float LfoState::chaosStep() noexcept
{
    // A Lorenz attractor, integrated with explicit Euler steps of at most 0.005. The steps per sample are
    // capped so that an extreme rate or a very low sample rate costs bounded time; if the integration
    // then blows up, the state restarts on the attractor.
    constexpr double maxStepSize = 0.005;
    constexpr int maxStepsPerSample = 64;

    const double dt = oneShotDone ? 0.0 : 0.75 * rate / sampleRate;

    if (dt > 0.0)
    {
        const double wanted = std::ceil (dt / maxStepSize);
        const int m = wanted < (double) maxStepsPerSample ? std::max (1, (int) wanted) : maxStepsPerSample;
        const double h = dt / m;

        for (int i = 0; i < m; ++i)
        {
            const double x = chaosX, y = chaosY, z = chaosZ;
            chaosX = x + h * 10.0 * (y - x);
            chaosY = y + h * (x * (28.0 - z) - y);
            chaosZ = z + h * (x * y - 8.0 / 3.0 * z);
        }

        if (! (std::isfinite (chaosX) && std::isfinite (chaosY) && std::isfinite (chaosZ)))
        {
            chaosX = -8.0;
            chaosY = 8.0;
            chaosZ = 27.0;
        }
    }

    return (float) (chaosX / 40.0 + 0.5);
}

void LfoState::renderBlock (float* out, int n, const LfoSettings& settings, int triggerSample, bool resetPhases,
                            const ModulatorTransport& transport) noexcept
{
    takeSettings (settings, transport, resetPhases);
    const auto plan = planBlock (settings, triggerSample);

    // The block runs in chunks of three passes: the phase, trigger and fade sample by sample; the shape
    // values of the whole chunk in one loop per shape; then the smoothing and the output sample by sample.
    // Each value is computed exactly as it would be in one pass: only the order of independent work moves.
    Chunk chunk;

    for (int chunkStart = 0; chunkStart < n; chunkStart += Chunk::length)
    {
        const int m = std::min (Chunk::length, n - chunkStart);
        renderChunk (chunk, plan, chunkStart, m);
        smoothInto (out + chunkStart, chunk, m);
    }

    hostPosition += n * beatsPerSample;
}

void LfoState::renderBlocks (LfoState* lfos, float* const* out, int count, int n, const LfoSettings* settings,
                             int triggerSample, bool resetPhases, const ModulatorTransport& transport) noexcept
{
    constexpr int group = 4;

    for (int first = 0; first < count; first += group)
    {
        if (count - first < group)
        {
            for (int k = first; k < count; ++k)
                lfos[k].renderBlock (out[k], n, settings[k], triggerSample, resetPhases, transport);
            return;
        }

        BlockPlan plans[group];
        for (int k = 0; k < group; ++k)
        {
            lfos[first + k].takeSettings (settings[first + k], transport, resetPhases);
            plans[k] = lfos[first + k].planBlock (settings[first + k], triggerSample);
        }

        Chunk chunks[group];

        for (int chunkStart = 0; chunkStart < n; chunkStart += Chunk::length)
        {
            const int m = std::min (Chunk::length, n - chunkStart);

            for (int k = 0; k < group; ++k)
                lfos[first + k].renderChunk (chunks[k], plans[k], chunkStart, m);

            float* const chunkOut[group] = { out[first] + chunkStart, out[first + 1] + chunkStart,
                                             out[first + 2] + chunkStart, out[first + 3] + chunkStart };
            smoothFourInto (lfos + first, chunkOut, chunks, m);
        }

        for (int k = 0; k < group; ++k)
            lfos[first + k].hostPosition += n * lfos[first + k].beatsPerSample;
    }
}

void LfoState::renderChunk (Chunk& chunk, const BlockPlan& plan, int chunkStart, int m) noexcept
{
    const double increment = rate / sampleRate;

    if (isSteady (plan, chunkStart, m, increment))
        advanceSteadily (chunk, plan, m, increment);
    else
        advanceSampleBySample (chunk, plan, chunkStart, m);

    if (shape != shapeChaos)
        shapeValuesOf (shape, chunk.angles, chunk.positions, chunk.cycles, seed, chunk.shapeValues, m);
}

void LfoState::takeSettings (const LfoSettings& settings, const ModulatorTransport& transport, bool resetPhases) noexcept
{
    if (settings.trigger != trigger)
    {
        // Switching to ONE SHOT parks the LFO at the start of its cycle until a trigger.
        oneShotDone = settings.trigger == triggerOneShot;
        if (oneShotDone)
            phase = 0.0;
        trigger = settings.trigger;
    }

    shape = settings.shape;
    bipolarOn = settings.bipolar;
    skew = clamp01 (settings.skew);
    fadeSeconds = settings.fadeSeconds > 0.0f ? settings.fadeSeconds : 0.0f;
    phaseOffset = clamp01 (settings.phase);

    if (settings.smooth != lastSmooth)
    {
        // Counted in samples whatever the rate: 30 to 576.
        lastSmooth = settings.smooth;
        valueSmoother.reset ((int) (30.0f + 546.0f * clamp01 (settings.smooth)));
    }

    sync = settings.sync;
    cyclesPerBar = lfoDivisionCycles[std::clamp (settings.division, 0, numLfoDivisions - 1)];

    if (sync)
    {
        rate = (float) (transport.tempoBpm * cyclesPerBar / 240.0); // 4 quarter notes per bar, 60 s per minute
    }
    else
    {
        const float r = settings.rateHz > 0.0001f ? settings.rateHz : 0.0001f;

        if (! rateInitialised)
        {
            rateSmoother.setCurrentAndTargetValue (r);
            rate = r;
        }
        else
        {
            rateSmoother.setTargetValue (r);
            if (! rateSmoother.isSmoothing())
                rate = rateSmoother.getTargetValue();
        }

        rateInitialised = true;
    }

    hostPlaying = transport.playing;
    hostPosition = transport.positionQuarterNotes;
    beatsPerSample = transport.tempoBpm / 60.0 / sampleRate;

    if (trigger == triggerFree && resetPhases)
    {
        phase = 0.0;
        cycle += 1.0;

        if (! sync)
        {
            rateSmoother.setCurrentAndTargetValue (rateSmoother.getTargetValue());
            rate = rateSmoother.getTargetValue();
        }
    }
}

LfoState::BlockPlan LfoState::planBlock (const LfoSettings& settings, int triggerSample) noexcept
{
    BlockPlan plan;
    plan.depth = clamp01 (settings.depth);
    plan.rampStart = depthInitialised ? previousDepth : plan.depth;
    previousDepth = plan.depth;
    depthInitialised = true;

    plan.triggerSample = triggerSample;
    plan.followsHost = sync && hostPlaying && trigger == triggerFree;
    plan.skewed = skew != 0.5f && shape != shapeChaos && shape != shapeSampleAndHold;
    plan.skewPoint = std::clamp (skew, 0.02f, 0.98f);
    plan.readsCycle = shapeReadsCycle (shape);
    plan.anglesOnly = ! plan.skewed && ! plan.readsCycle && ! shapeReadsPosition (shape);
    return plan;
}

bool LfoState::isSteady (const BlockPlan& plan, int chunkStart, int m, double increment) const noexcept
{
    // A chunk that runs freely at a steady rate, gain and depth, with no trigger: the phase needs only an
    // addition and a wrap per sample.
    return ! plan.followsHost && ! oneShotDone && trigger != triggerOneShot && shape != shapeChaos && fadeState == 0
           && (plan.triggerSample < chunkStart || plan.triggerSample >= chunkStart + m)
           && (plan.rampStart == plan.depth || chunkStart >= depthRampLength)
           && (sync || (! rateSmoother.isSmoothing() && rate == rateSmoother.getTargetValue()))
           && increment > 0.0 && increment < 1.0 && phase >= 0.0 && phase < 1.0;
}

void LfoState::advanceSteadily (Chunk& chunk, const BlockPlan& plan, int m, double increment) noexcept
{
    // The increment is the one the sample-by-sample path divides out at every sample; it stays below one
    // cycle, so every phase sum lies in (0, 2).
    std::fill_n (chunk.gains, m, fadeGain * plan.depth);
    double ph = phase, cy = cycle;

    if (plan.anglesOnly)
    {
        // SINE, SAW, SQUARE and TRIANGLE without skew need the angle alone.
        for (int j = 0; j < m; ++j)
        {
            const double next = ph + increment;
            const double whole = next >= 1.0 ? 1.0 : 0.0;
            ph = next - whole;
            cy += whole;

            const double t = ph + phaseOffset;
            const double tWhole = t >= 1.0 ? 1.0 : 0.0;
            chunk.angles[j] = (float) (twoPi * (t - tWhole));
        }
    }
    else
    {
        for (int j = 0; j < m; ++j)
        {
            const double next = ph + increment;
            const double whole = next >= 1.0 ? 1.0 : 0.0;
            ph = next - whole;
            cy += whole;

            const double t = ph + phaseOffset;
            const double tWhole = t >= 1.0 ? 1.0 : 0.0;
            const float p = (float) (t - tWhole);

            if (plan.skewed)
            {
                const float q = p < plan.skewPoint ? 0.5f * p / plan.skewPoint : 0.5f + 0.5f * (p - plan.skewPoint) / (1.0f - plan.skewPoint);
                chunk.angles[j] = (float) (twoPi * q);
                chunk.positions[j] = q;
            }
            else
            {
                chunk.angles[j] = (float) (twoPi * (t - tWhole));
                chunk.positions[j] = p;
            }

            if (plan.readsCycle)
                chunk.cycles[j] = wrappedCycle (cy + tWhole);
        }
    }

    phase = ph;
    cycle = cy;
}

void LfoState::advanceSampleBySample (Chunk& chunk, const BlockPlan& plan, int chunkStart, int m) noexcept
{
    for (int j = 0; j < m; ++j)
    {
        const int s = chunkStart + j;

        if (s == plan.triggerSample)
        {
            if (trigger != triggerFree)
            {
                phase = 0.0;
                cycle += 1.0;
                oneShotDone = false;
            }

            if (fadeSeconds > 0.0f)
            {
                // Dip to silence within the plan.depth ramp, then fade in over Fade seconds.
                if (depthRampLength > 0 && fadeGain > 0.0f)
                {
                    fadeState = 1;
                    fadeOutStep = fadeGain / (float) depthRampLength;
                }
                else
                {
                    fadeState = 2;
                    fadeGain = 0.0f;
                }
            }
        }

        if (fadeState == 1)
        {
            fadeGain -= fadeOutStep;
            if (fadeGain <= 0.0f)
            {
                fadeState = 2;
                fadeGain = 0.0f;
            }
        }
        else if (fadeState == 2)
        {
            const float length = fadeSeconds > 0.0f ? fadeSeconds * (float) sampleRate : (float) std::max (1, depthRampLength);
            fadeGain += 1.0f / std::max (1.0f, length);
            if (fadeGain >= 1.0f)
            {
                fadeState = 0;
                fadeGain = 1.0f;
            }
        }

        const float rampedDepth = (s < depthRampLength && plan.rampStart != plan.depth)
                                      ? plan.rampStart + (float) (s + 1) / (float) depthRampLength * (plan.depth - plan.rampStart)
                                      : plan.depth;
        chunk.gains[j] = fadeGain * rampedDepth;

        if (! plan.followsHost)
        {
            if (! oneShotDone)
            {
                const double next = phase + rate / sampleRate;

                if (trigger == triggerOneShot && next >= 1.0)
                {
                    phase = 0.999999; // holds its end value until the next trigger
                    oneShotDone = true;
                }
                else
                {
                    const double whole = wholePart (next);
                    phase = next - whole;
                    cycle += whole;
                }
            }
        }
        else
        {
            const double position = hostPosition + s * beatsPerSample;
            const double c = position * cyclesPerBar * 0.25;
            const double whole = std::floor (c);
            phase = c - whole;
            cycle = whole;

            if (phase >= 1.0) // a tiny negative c rounds up to a whole cycle
            {
                phase = 0.0;
                cycle += 1.0;
            }
        }

        const double t = phase + phaseOffset;
        const double tWhole = wholePart (t);
        double angle = twoPi * (t - tWhole);
        const float p = (float) (t - tWhole);
        float q = p;

        if (plan.skewed)
        {
            q = p < plan.skewPoint ? 0.5f * p / plan.skewPoint : 0.5f + 0.5f * (p - plan.skewPoint) / (1.0f - plan.skewPoint);
            angle = twoPi * q;
        }

        chunk.angles[j] = (float) angle;
        chunk.positions[j] = q;

        if (plan.readsCycle)
            chunk.cycles[j] = wrappedCycle (cycle + tWhole);

        if (shape == shapeChaos)
            chunk.shapeValues[j] = chaosStep(); // the attractor moves at this sample's rate

        if (! sync)
            rate = rateSmoother.getNextValue();
    }
}

namespace
{
/** One sample of an LFO's output smoothing: the output from the last value, then the smoother's next step
    towards this sample's shape value. */
template <typename ChunkValues, typename Smoother>
inline void smoothStep (float* out, const ChunkValues& chunk, int j, bool bipolar, Smoother& smoother, float& last) noexcept
{
    out[j] = bipolar ? 0.5f + (last - 0.5f) * chunk.gains[j] : last * chunk.gains[j];
    smoother.setTargetValue (chunk.shapeValues[j]);
    last = clamp01 (smoother.getNextValue());
}
} // namespace

void LfoState::smoothInto (float* chunkOut, const Chunk& chunk, int m) noexcept
{
    // The smoother and the last value in locals: kept in the object, they would be reloaded after every
    // store to the output, which might alias them.
    LinearSmoother smoother = valueSmoother;
    float last = value;

    for (int j = 0; j < m; ++j)
        smoothStep (chunkOut, chunk, j, bipolarOn, smoother, last);

    valueSmoother = smoother;
    value = last;
}

void LfoState::smoothFourInto (LfoState* lfos, float* const* out, const Chunk* chunks, int m) noexcept
{
    // smoothInto for four LFOs in one loop: each LFO's steps depend on its previous one (a division
    // among them), so one LFO at a time leaves the processor waiting; four side by side fill that time.
    LinearSmoother s0 = lfos[0].valueSmoother, s1 = lfos[1].valueSmoother, s2 = lfos[2].valueSmoother,
                   s3 = lfos[3].valueSmoother;
    float last0 = lfos[0].value, last1 = lfos[1].value, last2 = lfos[2].value, last3 = lfos[3].value;
    const bool bipolar0 = lfos[0].bipolarOn, bipolar1 = lfos[1].bipolarOn, bipolar2 = lfos[2].bipolarOn,
               bipolar3 = lfos[3].bipolarOn;

    for (int j = 0; j < m; ++j)
    {
        smoothStep (out[0], chunks[0], j, bipolar0, s0, last0);
        smoothStep (out[1], chunks[1], j, bipolar1, s1, last1);
        smoothStep (out[2], chunks[2], j, bipolar2, s2, last2);
        smoothStep (out[3], chunks[3], j, bipolar3, s3, last3);
    }

    lfos[0].valueSmoother = s0;
    lfos[1].valueSmoother = s1;
    lfos[2].valueSmoother = s2;
    lfos[3].valueSmoother = s3;
    lfos[0].value = last0;
    lfos[1].value = last1;
    lfos[2].value = last2;
    lfos[3].value = last3;
}
} // namespace fxmod
