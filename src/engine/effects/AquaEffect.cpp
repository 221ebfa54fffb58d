#include "engine/effects/AquaEffect.h"

#include "engine/effects/EffectDsp.h"
#include "engine/effects/LaneLoads.h"
#include "engine/effects/SineTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float twoPiF = 6.2831855f;
constexpr float tableStepsPerRadian = 2048.0f / twoPiF;

constexpr double fadeSeconds = 0.03;
constexpr double longestLineSeconds = 0.02;  // longest sway (8.5 ms) with room to spare
constexpr float centreDelayMs = 6.0f;
constexpr float swayDepthMsPerDepth = 2.5f;  // the delay sways by up to +-2.5 ms at full depth
constexpr double swayHz = 0.45;
constexpr double walkPointsPerSecond = 0.2;  // a new random-walk point every 5 s
constexpr float rightSwayOffset = 0.1627f;   // radians: the sides sway slightly apart
constexpr float walkCutoffOctaves = 0.7f;    // the cutoff wanders up to 0.7 octave at full depth

// Cutoff 12 kHz at depth 0 falling exponentially to 700 Hz at depth 1.
constexpr float topCutoffHz = 12000.0f;
constexpr float cutoffFallAtFullDepth = 0.058333334f; // 700 / 12000
constexpr float lowestCutoffHz = 40.0f;
constexpr float filterDamping = 1.1111112f;           // 1 / 0.9: a gentle peak at the cutoff
constexpr int coefficientInterval = 32;               // samples between cutoff updates
constexpr double depthGlideSeconds = 0.05;           // time constant of each of a depth glide's two stages
constexpr float depthSettled = 1.0e-6f;               // closer than this, the glide has arrived

float baseCutoffHz (float depth) noexcept
{
    return topCutoffHz * std::pow (cutoffFallAtFullDepth, depth);
}

// The two sides side by side in lanes 0 and 1 (2 and 3 idle): each lane does exactly the arithmetic the
// side would do on its own, so the result is the same to the bit.
using Lanes = float __attribute__ ((vector_size (16)));
using IntLanes = std::int32_t __attribute__ ((vector_size (16)));

inline Lanes sidesOf (float left, float right) noexcept { return Lanes { left, right, 0.0f, 0.0f }; }

// The chunk's reads pass eight-float vectors by value between helpers that are always inlined, so no call
// ever uses the vector ABI the compiler warns about.
#if defined(__GNUC__) && ! defined(__clang__)
#    pragma GCC diagnostic ignored "-Wpsabi"
#endif

/** Where a side reads its line: the centre delay, swayed by the sine and the walk at the depth, behind the
    write position, brought inside the line. The longest sway (8.5 ms) is far shorter than the line: one wrap
    brings every position inside. For the lanes of a vector, each lane a sample or a side. */
template <typename Lanes, typename Write, typename Walk, typename Depth>
inline Lanes readPosition (Write write, Lanes swaySide, Walk walkPart, Depth swayDepthMs, float samplesPerMs, float size) noexcept
{
    const Lanes delayMs = centreDelayMs + swayDepthMs * (0.8f * swaySide + walkPart);
    const Lanes position = write - delayMs * samplesPerMs;
    return position < 0.0f ? position + size : position;
}

/** What the delayed reads of a chunk start from: the motion of each sample (its sway phase, walk and depth)
    and the lines, already holding every sample of the chunk. */
struct ChunkReads
{
    const float* sway;
    const float* walk;
    const float* amount;
    const float* lineLeft;
    const float* lineRight;
    int firstWrite, mask;
    float samplesPerMs, size;
    float* wetLeft;
    float* wetRight;
};

/** The delayed, interpolated sample of each side for `count` samples (whole lanes: up to seven past count
    are read from the inputs and written, and thrown away), eight samples side by side, each lane doing the
    arithmetic the per-sample loop does for its sample. */
template <typename Loads>
inline void readChunk (const ChunkReads& c, int count) noexcept
{
    using Eight = lanes::Eight;
    using Indices = lanes::EightIndices;
    const Indices steps { 0, 1, 2, 3, 4, 5, 6, 7 };
    LaneSines<Eight, Loads> swaySines[2]; // each side's sway, as sineAtTableSteps reads it

    for (int j = 0; j < count; j += 8)
    {
        Eight sway, walk, amount;
        std::memcpy (&sway, c.sway + j, sizeof sway);
        std::memcpy (&walk, c.walk + j, sizeof walk);
        std::memcpy (&amount, c.amount + j, sizeof amount);

        const Eight write = __builtin_convertvector((c.firstWrite + j + steps) & c.mask, Eight);
        const Eight swayDepthMs = swayDepthMsPerDepth * amount;
        const Eight walkPart = 0.2f * walk;

        for (int side = 0; side < 2; ++side)
        {
            const Eight swaySide = swaySines[side].at ((side == 0 ? sway : sway + rightSwayOffset) * tableStepsPerRadian);
            const Eight position = readPosition (write, swaySide, walkPart, swayDepthMs, c.samplesPerMs, c.size);

            const Indices index = __builtin_convertvector(position, Indices);
            const Eight t = position - __builtin_convertvector(index, Eight);
            const float* line = side == 0 ? c.lineLeft : c.lineRight;
            const Eight wet = fxdsp::catmullRomLanes (Loads::eight (line, (index - 1) & c.mask), Loads::eight (line, index & c.mask),
                                                      Loads::eight (line, (index + 1) & c.mask),
                                                      Loads::eight (line, (index + 2) & c.mask), t);
            std::memcpy ((side == 0 ? c.wetLeft : c.wetRight) + j, &wet, sizeof wet);
        }
    }
}

/** The random walk at phase p between two of its points: a smoothstep, so that it never turns abruptly. */
inline float walkBetween (float from, float to, float p) noexcept
{
    return from + (to - from) * (3.0f - 2.0f * p) * p * p;
}

/** walkBetween over a run of phases, in place: the phases do not depend on one another, so the run goes
    as vector code. */
void walkFromPhases (float* phases, int count, float from, float to) noexcept
{
    for (int j = 0; j < count; ++j)
        phases[j] = walkBetween (from, to, phases[j]);
}

__attribute__ ((noinline)) void readChunkOneByOne (const ChunkReads& c, int count) noexcept
{
    readChunk<lanes::OneByOne> (c, count);
}

#if defined(MORVANE_LANE_GATHERS)
__attribute__ ((noinline, target ("avx2"), flatten)) void readChunkGathered (const ChunkReads& c, int count) noexcept
{
    readChunk<lanes::Gathered> (c, count);
}
#endif
} // namespace

void AquaEffect::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;

    const int needed = (int) std::ceil (longestLineSeconds * sampleRate) + 3;
    lineSize = 1;
    while (lineSize <= needed)
        lineSize <<= 1;

    delayLeft.assign ((size_t) lineSize, 0.0f);
    delayRight.assign ((size_t) lineSize, 0.0f);
    mixStep = (float) (1.0 / (fadeSeconds * sampleRate));
    depthCoef = (float) (1.0 - std::exp (-1.0 / (depthGlideSeconds * sampleRate)));
    reset();
}

float AquaEffect::depthSetting() const noexcept
{
    return fxdsp::clampSetting (settings.depth, 0.0f, 1.0f);
}

void AquaEffect::reset() noexcept
{
    depthNow = depthLead = depthSetting();
    clearState();
    mix = settings.on ? 1.0f : 0.0f;
}

void AquaEffect::restartMotion() noexcept
{
    lfoPhase = 0.0f;
    walkPhase = 0.0f;
    walkFrom = walkTo = 0.0f;
    rngState = initialRngState;
}

void AquaEffect::clearState() noexcept
{
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
    writeIndex = 0;
    silentRun = lineSize;
    std::fill (std::begin (filterState), std::end (filterState), 0.0f);
    coefCounter = 0;
    setCutoff (baseCutoffHz (depthNow));
}

void AquaEffect::setCutoff (float cutoffHz) noexcept
{
    const double limited = cutoffHz < lowestCutoffHz ? (double) lowestCutoffHz
                                                     : std::min ((double) cutoffHz, 0.45 * sampleRate);
    filterG = (float) std::tan (juce::MathConstants<double>::pi * limited / sampleRate);
    filterK = filterDamping;
    filterA1 = 1.0f / (1.0f + filterG * (filterG + filterK));
    filterA2 = filterG * filterA1;
    filterA3 = filterG * filterA2;
}

void AquaEffect::passSilence (int numSamples) noexcept
{
    if (numSamples <= 0 || lineSize == 0)
        return;

    depthNow = depthLead = depthSetting(); // as in process: nothing is heard, no glide to wait for
    const int mask = lineSize - 1;

    if (silentRun >= lineSize)
    {
        // The lines hold nothing but silence already: only the write position moves on.
        writeIndex = (int) (((std::int64_t) writeIndex + numSamples) & mask);
        return;
    }

    for (int start = 0; start < numSamples;)
    {
        const int count = std::min (numSamples - start, lineSize - writeIndex); // up to the lines' end
        std::fill_n (delayLeft.begin() + writeIndex, count, 0.0f);
        std::fill_n (delayRight.begin() + writeIndex, count, 0.0f);
        writeIndex = (writeIndex + count) & mask;
        start += count;
    }

    silentRun = (int) std::min<std::int64_t> (lineSize, (std::int64_t) silentRun + numSamples);
}

float AquaEffect::nextRandom() noexcept
{
    // xorshift32: cheap, allocation-free and the same sequence on every run.
    rngState ^= rngState << 13;
    rngState ^= rngState >> 17;
    rngState ^= rngState << 5;
    return (float) (rngState >> 8) / 16777216.0f;
}

/** The running state of a block in locals: kept in the object, it would be stored and reloaded at every
    sample, since the compiler must assume the writes to the lines and the bus might change it. The depth's
    glide, the random walk and the sway move on sample by sample; the filter and the fade run over a chunk. */
struct AquaEffect::BlockState
{
    explicit BlockState (AquaEffect& e) noexcept
        : effect (e),
          depthTarget (e.depthSetting()),
          fadeTarget (e.settings.on ? 1.0f : 0.0f),
          swayStep ((float) (twoPi * swayHz / e.sampleRate)),
          walkStep ((float) (walkPointsPerSecond / e.sampleRate)),
          samplesPerMs ((float) (0.001 * e.sampleRate)),
          size ((float) e.lineSize),
          mask (e.lineSize - 1),
          lines { e.delayLeft.data(), e.delayRight.data() },
          amount (e.depthNow),
          cutoffDepth (e.depthNow),
          baseCutoff (baseCutoffHz (e.depthNow)),
          swayDepthMs (swayDepthMsPerDepth * e.depthNow),
          lead (e.depthLead),
          fade (e.mix),
          sway (e.lfoPhase),
          walkAt (e.walkPhase),
          from (e.walkFrom),
          to (e.walkTo),
          a1 (e.filterA1),
          a2 (e.filterA2),
          a3 (e.filterA3),
          ic1 (sidesOf (e.filterState[0], e.filterState[2])),
          ic2 (sidesOf (e.filterState[1], e.filterState[3])),
          counter (e.coefCounter),
          write (e.writeIndex)
    {
    }

    /** The glide of the depth, the random walk's phase and the sway move on by one sample; returns whether
        the walk took a new point. */
    forcedinline bool advance() noexcept
    {
        if (amount != depthTarget)
        {
            const float nextLead = lead + (depthTarget - lead) * effect.depthCoef;
            const float next = amount + (nextLead - amount) * effect.depthCoef;
            // Arrived, or stalled where the float steps round to nothing (within a few hundredths of a
            // sample of the read position): take the setting itself, and the sway runs steady again.
            const bool stalled = nextLead == lead && next == amount;
            lead = nextLead;
            amount = next;
            if (stalled || (std::abs (depthTarget - amount) < depthSettled && std::abs (depthTarget - lead) < depthSettled))
                amount = lead = depthTarget;
            swayDepthMs = swayDepthMsPerDepth * amount;
        }

        bool newPoint = false;
        walkAt += walkStep;
        if (walkAt >= 1.0f)
        {
            walkAt -= 1.0f;
            from = to;
            to = 2.0f * effect.nextRandom() - 1.0f;
            newPoint = true;
        }

        sway += swayStep;
        if (sway > twoPiF)
            sway -= twoPiF;

        return newPoint;
    }

    /** Hands the state back to the effect at the block's end. */
    void finish() const noexcept
    {
        effect.depthLead = lead;
        effect.mix = fade;
        effect.lfoPhase = sway;
        effect.walkPhase = walkAt;
        effect.walkFrom = from;
        effect.walkTo = to;
        effect.filterState[0] = ic1[0];
        effect.filterState[1] = ic2[0];
        effect.filterState[2] = ic1[1];
        effect.filterState[3] = ic2[1];
        effect.coefCounter = counter;
        effect.writeIndex = write;
        effect.depthNow = amount;
    }

    AquaEffect& effect;
    const float depthTarget, fadeTarget, swayStep, walkStep, samplesPerMs, size;
    const int mask;
    float* const lines[2];
    float amount, cutoffDepth, baseCutoff, swayDepthMs, lead, fade, sway, walkAt, from, to;
    float a1, a2, a3;
    Lanes ic1, ic2;
    int counter, write;
};

/** What the steps of a chunk hand each other, sample by sample: the wet sound of each side (delayed, then
    filtered), and the walk and the depth the filter's cutoff follows. The sway's phase waits beside them for
    the chunk's vector reads. */
struct AquaEffect::ChunkValues
{
    static constexpr int length = 64;
    float wetLeft[length], wetRight[length];
    float walk[length], amount[length], sway[length];
};

void AquaEffect::process (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || right == nullptr || numSamples <= 0 || lineSize == 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    silentRun = 0; // the lines take what the bus holds

    if (! settings.on && mix <= 0.0f)
    {
        passBypassed (left, right, numSamples);
        return;
    }

    if (mix <= 0.0f)
        restartFilter();

    BlockState state (*this);
    ChunkValues chunk;

    // When the shortest delay reaches past a whole chunk, no read of a chunk touches what the chunk itself
    // writes: the chunk goes into the lines first, and the reads run eight samples side by side.
    const float shortestDelaySamples = (centreDelayMs - swayDepthMsPerDepth) * state.samplesPerMs;
    const bool readsAfterWrites = shortestDelaySamples > (float) (ChunkValues::length + 2);

    // In chunks of passes: first the delayed and interpolated samples, which do not depend on one another,
    // then the lowpass and the fade, whose every sample depends on the one before. Apart, the first pass runs
    // many samples at once instead of waiting on the filter's chain; every value is computed as it would be
    // in one pass.
    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += ChunkValues::length)
    {
        const int m = std::min (ChunkValues::length, numSamples - chunkStart);
        float* const chunkLeft = left + chunkStart;
        float* const chunkRight = right + chunkStart;

        // Made safe in place over the chunk as vector code: the bus is read before it is written below.
        fxdsp::guardSamples (chunkLeft, m);
        fxdsp::guardSamples (chunkRight, m);

        if (readsAfterWrites && m >= 8)
            writeThenReadChunk (state, chunk, chunkLeft, chunkRight, m);
        else
            readSampleBySample (state, chunk, chunkLeft, chunkRight, m);

        filterWet (state, chunk, m);
        fadeIntoBus (state, chunk, chunkLeft, chunkRight, m);
    }

    state.finish();
}

void AquaEffect::passBypassed (float* left, float* right, int numSamples) noexcept
{
    depthNow = depthLead = depthSetting(); // nothing is heard: no glide to wait for

    // Bypassed: the bus passes as it came, only made safe. The lines keep filling, so that switching on
    // fades in the delayed signal itself instead of one that starts abruptly 6 ms after the switch.
    fxdsp::guardSamples (left, numSamples);
    fxdsp::guardSamples (right, numSamples);

    const int mask = lineSize - 1;
    for (int start = 0; start < numSamples;)
    {
        const int count = std::min (numSamples - start, lineSize - writeIndex); // up to the lines' end
        std::copy_n (left + start, count, delayLeft.begin() + writeIndex);
        std::copy_n (right + start, count, delayRight.begin() + writeIndex);
        writeIndex = (writeIndex + count) & mask;
        start += count;
    }
}

void AquaEffect::restartFilter() noexcept
{
    // Switched on from bypass: the filter starts from rest at its base cutoff.
    std::fill (std::begin (filterState), std::end (filterState), 0.0f);
    coefCounter = 0;
    setCutoff (baseCutoffHz (depthNow));
}

forcedinline void AquaEffect::writeThenReadChunk (BlockState& state, ChunkValues& chunk, const float* chunkLeft,
                                                  const float* chunkRight, int m) noexcept
{
    const int firstWrite = state.write;
    const float chunkFrom = state.from, chunkTo = state.to;
    int newPointAt = m; // the first sample on the walk's new point, if it takes one in this chunk

    // The motion sample by sample (each step adds to the last); the walk's phase waits in the chunk's walk.
    for (int j = 0; j < m; ++j)
    {
        if (state.advance())
            newPointAt = j;

        chunk.walk[j] = state.walkAt;
        chunk.sway[j] = state.sway;
        chunk.amount[j] = state.amount;
    }

    // A new point comes every 5 s: at most once in a chunk.
    walkFromPhases (chunk.walk, newPointAt, chunkFrom, chunkTo);
    walkFromPhases (chunk.walk + newPointAt, m - newPointAt, state.from, state.to);

    // The chunk into the lines, up to their end and on from their start.
    const int beforeEnd = std::min (m, lineSize - firstWrite);
    for (int side = 0; side < 2; ++side)
    {
        const float* const dry = side == 0 ? chunkLeft : chunkRight;
        std::copy_n (dry, beforeEnd, state.lines[side] + firstWrite);
        std::copy_n (dry + beforeEnd, m - beforeEnd, state.lines[side]);
    }

    state.write = (state.write + m) & state.mask;

    // Whole lanes: the reads past m repeat the last sample's motion.
    const int lanesEnd = (m + 7) & ~7;
    std::fill (chunk.walk + m, chunk.walk + lanesEnd, chunk.walk[m - 1]);
    std::fill (chunk.sway + m, chunk.sway + lanesEnd, chunk.sway[m - 1]);
    std::fill (chunk.amount + m, chunk.amount + lanesEnd, chunk.amount[m - 1]);

    const ChunkReads reads { chunk.sway, chunk.walk, chunk.amount, state.lines[0], state.lines[1], firstWrite, state.mask,
                             state.samplesPerMs, state.size, chunk.wetLeft, chunk.wetRight };
#if defined(MORVANE_LANE_GATHERS)
    if (! loadsOneByOne && lanes::machineGathers())
        readChunkGathered (reads, m);
    else
#endif
        readChunkOneByOne (reads, m);
}

forcedinline void AquaEffect::readSampleBySample (BlockState& state, ChunkValues& chunk, const float* chunkLeft,
                                                  const float* chunkRight, int m) noexcept
{
    LaneSines<Lanes, lanes::OneByOne> swaySines; // both sides' sway, as the chunk's reads take it
    const int mask = state.mask;
    const float* lineL = state.lines[0];
    const float* lineR = state.lines[1];

    for (int j = 0; j < m; ++j)
    {
        state.advance();
        const float walk = walkBetween (state.from, state.to, state.walkAt);
        const int write = state.write;
        const Lanes dry = sidesOf (chunkLeft[j], chunkRight[j]);
        state.lines[0][write] = dry[0];
        state.lines[1][write] = dry[1];

        const float sway = state.sway;
        const Lanes swaySides = swaySines.at (sidesOf (sway * tableStepsPerRadian, (sway + rightSwayOffset) * tableStepsPerRadian));
        const Lanes position = readPosition ((float) write, swaySides, 0.2f * walk, state.swayDepthMs, state.samplesPerMs, state.size);

        const IntLanes index = __builtin_convertvector(position, IntLanes);
        const Lanes t = position - __builtin_convertvector(index, Lanes);
        Lanes wet;

        if (index[0] >= 1 && index[1] >= 1 && index[0] + 2 <= mask && index[1] + 2 <= mask)
        {
            // Neither side's four points wrap: each side's run in one load, the two interleaved so that
            // lanes 0 and 1 of each point are its two sides (lanes 2 and 3 carry a neighbour, dropped).
            Lanes runL, runR;
            std::memcpy (&runL, lineL + index[0] - 1, sizeof runL);
            std::memcpy (&runR, lineR + index[1] - 1, sizeof runR);
            const Lanes early = __builtin_shuffle (runL, runR, IntLanes { 0, 4, 1, 5 });
            const Lanes late = __builtin_shuffle (runL, runR, IntLanes { 2, 6, 3, 7 });
            wet = fxdsp::catmullRomLanes (early, __builtin_shuffle (early, IntLanes { 2, 3, 2, 3 }), late,
                                          __builtin_shuffle (late, IntLanes { 2, 3, 2, 3 }), t);
        }
        else
        {
            const Lanes xm1 = sidesOf (lineL[(index[0] - 1) & mask], lineR[(index[1] - 1) & mask]);
            const Lanes x0 = sidesOf (lineL[index[0] & mask], lineR[index[1] & mask]);
            const Lanes x1 = sidesOf (lineL[(index[0] + 1) & mask], lineR[(index[1] + 1) & mask]);
            const Lanes x2 = sidesOf (lineL[(index[0] + 2) & mask], lineR[(index[1] + 2) & mask]);
            wet = fxdsp::catmullRomLanes (xm1, x0, x1, x2, t);
        }
        chunk.wetLeft[j] = wet[0];
        chunk.wetRight[j] = wet[1];
        chunk.walk[j] = walk;
        chunk.amount[j] = state.amount;

        state.write = (write + 1) & mask;
    }
}

forcedinline void AquaEffect::filterWet (BlockState& state, ChunkValues& chunk, int m) noexcept
{
    // The lowpass in runs between its coefficient updates, the wet sample of each side replacing its
    // delayed one.
    for (int j = 0; j < m;)
    {
        if (state.counter == 0)
        {
            if (chunk.amount[j] != state.cutoffDepth)
            {
                state.cutoffDepth = chunk.amount[j];
                state.baseCutoff = baseCutoffHz (state.cutoffDepth);
            }
            setCutoff (state.baseCutoff * std::exp2 (walkCutoffOctaves * chunk.amount[j] * chunk.walk[j]));
            state.a1 = filterA1;
            state.a2 = filterA2;
            state.a3 = filterA3;
        }

        const int run = std::min (m - j, coefficientInterval - state.counter);
        state.counter = state.counter + run == coefficientInterval ? 0 : state.counter + run;

        const float a1 = state.a1, a2 = state.a2, a3 = state.a3;
        Lanes ic1 = state.ic1, ic2 = state.ic2;

        for (const int runEnd = j + run; j < runEnd; ++j)
        {
            // Topology-preserving state-variable lowpass.
            const Lanes d = sidesOf (chunk.wetLeft[j], chunk.wetRight[j]) - ic2;
            const Lanes band = a1 * ic1 + a2 * d;
            const Lanes low = ic2 + a2 * ic1 + a3 * d;
            ic1 = 2.0f * band - ic1;
            ic2 = 2.0f * low - ic2;
            chunk.wetLeft[j] = low[0];
            chunk.wetRight[j] = low[1];
        }

        state.ic1 = ic1;
        state.ic2 = ic2;
    }
}

forcedinline void AquaEffect::fadeIntoBus (BlockState& state, const ChunkValues& chunk, float* chunkLeft, float* chunkRight,
                                           int m) noexcept
{
    const auto fadeTo = [] (float dry, float wet, float fade) { return dry + (wet - dry) * fade; };

    // The fade between the bus and the wet sound; at rest on its target it is the same at every sample.
    if (state.fade == state.fadeTarget)
    {
        const float fade = state.fade;
        for (int j = 0; j < m; ++j)
        {
            chunkLeft[j] = fadeTo (chunkLeft[j], chunk.wetLeft[j], fade);
            chunkRight[j] = fadeTo (chunkRight[j], chunk.wetRight[j], fade);
        }
        return;
    }

    float fade = state.fade;
    const float target = state.fadeTarget;
    for (int j = 0; j < m; ++j)
    {
        fade = target > fade ? std::min (target, fade + mixStep) : std::max (target, fade - mixStep);
        chunkLeft[j] = fadeTo (chunkLeft[j], chunk.wetLeft[j], fade);
        chunkRight[j] = fadeTo (chunkRight[j], chunk.wetRight[j], fade);
    }
    state.fade = fade;
}
