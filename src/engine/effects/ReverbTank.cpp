#include "engine/effects/ReverbTank.h"

#include "engine/dsp/SameBits.h"
#include "engine/dsp/VectorClones.h"
#include "engine/effects/EffectDsp.h"
#include "engine/effects/LaneLoads.h"
#include "engine/effects/SineTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

// The tank's helpers pass eight-float vectors by value; they are always inlined, so no call ever uses the
// vector ABI the compiler warns about.
#if defined(__GNUC__) && ! defined(__clang__)
#    pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace
{
// Line times (ms): spread so that no two share a common factor once made prime in samples.
constexpr double lineTimesMs[ReverbTank::numLines] = { 24.1, 29.8, 35.3, 41.7, 47.9, 54.3, 61.1, 68.9 };
constexpr double diffuserTimesMs[8] = { 4.77, 7.13, 10.91, 16.31,   // left, in order
                                        5.31, 8.09, 12.13, 18.47 }; // right, in order
constexpr float diffuserCoefficient = 0.72f;
constexpr float inverseSqrtOfLines = 0.35355339f; // 1 / sqrt 8: makes the Hadamard mixing orthonormal
constexpr double largestSizeScale = 1.85;
constexpr int lineStagger = 16;                  // floats (a cache line) between two lines of the tank's block:
                                                 // lines a power of two apart would put the eight writes of a
                                                 // sample into one cache set
constexpr double modulationDepthPerHz = 6.25e-5; // 0.0625 ms of line modulation
constexpr double tankGlideSeconds = 0.05;        // time constant of a new decay, low decay or damping
constexpr double sizeStageSeconds = 0.6;         // each of the two stages of a size glide (about 1.2 s in all)
constexpr float glideArrival = 1.0e-5f;          // relative distance at which a glide has arrived
constexpr int maxChunk = ReverbTank::maxChunk;

// The tank's kernel: a line's modulation, and the damping and weighing of its read, each written once for a
// line's float and for the eight lines in the lanes of a vector (each lane a line's own arithmetic).

/** A modulation phase one sample on, in cycles from 0 to 1. */
template <typename Value>
forcedinline Value nextPhase (Value phase, Value increment, Value one, Value zero) noexcept
{
    phase += increment;
    return phase - (phase > one ? one : zero);
}

/** A line's read through its damping lowpass and the crossover's low band, weighed by the full-band gain and
    the low band's extra gain (0 without a low band): what the mixing takes from the line. */
template <typename Value>
forcedinline Value dampedAndWeighed (Value read, Value& damped, Value& low, Value dampCoefficient, Value crossoverCoefficient,
                                     Value full, Value lowExtra) noexcept
{
    damped += (read - damped) * dampCoefficient;
    low += (damped - low) * crossoverCoefficient;
    return damped * full + low * lowExtra;
}

bool isPrime (int n) noexcept
{
    if (n < 2)
        return false;
    if (n % 2 == 0)
        return n == 2;
    for (int d = 3; d * d <= n; d += 2)
        if (n % d == 0)
            return false;
    return true;
}
} // namespace

void ReverbTank::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const double sr = sampleRate;

    int blockLength = 0;
    for (int j = 0; j < numLines; ++j)
    {
        // Prime lengths keep the lines' echoes from lining up.
        int n = (int) std::lround (std::max (lineTimesMs[j] * 0.001 * sr, 16.0)) | 1;
        while (! isPrime (n))
            n += 2;

        baseLength[j] = (float) n;
        lineStart[j] = blockLength;
        lineMask[j] = fxdsp::powerOfTwoAtLeast (std::ceil (largestSizeScale * n) + 24.0) - 1;
        blockLength += lineMask[j] + 1 + lineStagger;
        modIncrement[j] = (float) ((0.11 + 0.09 * j * (1.0 + 0.13 * (j % 3))) / sr);
    }

    lineBlock.assign ((size_t) blockLength, 0.0f);
    for (int j = 0; j < numLines; ++j)
        lineData[j] = lineBlock.data() + lineStart[j];

    modDepth = (float) (modulationDepthPerHz * sr);
    restartModulation();

    for (size_t k = 0; k < diffusers.size(); ++k)
        diffusers[k].buffer.assign ((size_t) std::max (1L, std::lround (diffuserTimesMs[k] * 0.001 * sr)), 0.0f);

    sizeCoef = OnePoleValue::coefficientFor (sizeStageSeconds, sr);
    tankCoef = OnePoleValue::coefficientFor (tankGlideSeconds, sr);
    forgetSettings();
}

void ReverbTank::forgetSettings() noexcept
{
    lastDamping = lastCrossover = -1.0f;
    lineValuesValid = false;
}

void ReverbTank::takeSettings (const Settings& s) noexcept
{
    decayGlide.target = fxdsp::clampSetting (s.decaySeconds, 0.1f, 1.0e6f);
    sizeLead.target = 0.35f + 1.5f * fxdsp::fromPercent (s.sizePercent);
    dampingGlide.target = fxdsp::fromPercent (s.dampingPercent);
    lowDecayGlide.target = fxdsp::clampSetting (s.lowDecay, 0.1f, 2.0f);

    const float crossover = fxdsp::clampSetting (s.crossoverHz, 20.0f, 2000.0f);
    if (crossover != lastCrossover)
    {
        std::fill (std::begin (crossoverCoef), std::end (crossoverCoef), fxdsp::onePoleCoefficient (crossover, sampleRate));
        lastCrossover = crossover;
    }
}

void ReverbTank::snap() noexcept
{
    sizeScale.target = sizeLead.target;

    for (auto* value : { &sizeLead, &sizeScale, &decayGlide, &lowDecayGlide, &dampingGlide })
        value->snap();

    makeBlockGains();
}

void ReverbTank::clear() noexcept
{
    for (int j = 0; j < numLines; ++j)
    {
        lineWrite[j] = 0;
        allpassState[j] = dampState[j] = crossoverState[j] = 0.0f;
        zeroedFrom[j] = 1; // nothing zeroed yet
        zeroedTo[j] = 0;
    }

    for (auto& diffuser : diffusers)
    {
        diffuser.index = 0;
        diffuser.staleLeft = (int) diffuser.buffer.size();
    }

    tankSamples = 0;
}

bool ReverbTank::zeroAheadOfReads (int numSamples) noexcept
{
    // Positions are counted from the write position at the clear: 0 and below were written before it.
    // A line is read between its shortest and its longest modulated length behind the write; that length
    // moves within the block at most from its start to its end value (a glide), and the size glides far
    // slower than one sample per sample, so the reads only move forward and each old position needs
    // zeroing once, just before the block that reads it first.
    constexpr int margin = 3; // samples of slack on each side of the block's read span
    bool pending = false;

    for (int j = 0; j < numLines; ++j)
    {
        const int size = lineMask[j] + 1;

        if (tankSamples >= size)
            continue; // every position read from now on was written after the clear

        pending = true;
        const float endLength = glideLeft > 0 ? glideEnd.length[j] : effectiveLength[j];
        const float longest = std::max (effectiveLength[j], endLength), shortest = std::min (effectiveLength[j], endLength);
        const int farthest = (int) (longest + modDepth) + 1 + margin;
        const int nearest = (int) std::max (2.0f, shortest - modDepth) - 1 - margin;
        const int from = std::max (tankSamples - farthest, tankSamples - size + 1);
        const int to = std::min (0, tankSamples + numSamples - 1 - nearest);
        float* line = lineData[j];
        const int mask = lineMask[j];
        const auto zero = [line, mask] (int first, int last) {
            for (int p = first; p <= last; ++p)
                line[p & mask] = 0.0f;
        };

        if (from > to)
            continue;

        if (zeroedFrom[j] > zeroedTo[j])
        {
            zero (from, to);
            zeroedFrom[j] = from;
            zeroedTo[j] = to;
            continue;
        }

        if (from < zeroedFrom[j])
        {
            zero (from, zeroedFrom[j] - 1);
            zeroedFrom[j] = from;
        }

        if (to > zeroedTo[j])
        {
            zero (zeroedTo[j] + 1, to);
            zeroedTo[j] = to;
        }
    }

    if (pending)
        tankSamples += numSamples;

    // A diffuser reads each position just before it writes it: zero the ones this block passes first.
    for (auto& diffuser : diffusers)
    {
        if (diffuser.staleLeft <= 0)
            continue;

        const int count = std::min (numSamples, diffuser.staleLeft);
        const int size = (int) diffuser.buffer.size();

        for (int k = 0, p = diffuser.index; k < count; ++k, p = p + 1 == size ? 0 : p + 1)
            diffuser.buffer[(size_t) p] = 0.0f;

        diffuser.staleLeft -= count;
        pending = pending || diffuser.staleLeft > 0;
    }

    return pending;
}

void ReverbTank::restartModulation() noexcept
{
    for (int j = 0; j < numLines; ++j)
        modPhase[j] = 0.1173f * (float) j;
}

float ReverbTank::getLineGain (int line) const noexcept
{
    return fullGain[line] / inverseSqrtOfLines;
}

void ReverbTank::makeBlockGains() noexcept
{
    LineValues values;
    makeLineValues (values);
    std::copy (std::begin (values.length), std::end (values.length), std::begin (effectiveLength));
    std::copy (std::begin (values.fullGain), std::end (values.fullGain), std::begin (fullGain));
    std::copy (std::begin (values.lowExtraGain), std::end (values.lowExtraGain), std::begin (lowExtraGain));
    std::fill (std::begin (dampCoef), std::end (dampCoef), values.damping);
    glideLeft = 0;
}

void ReverbTank::makeLineValues (LineValues& values) noexcept
{
    // A pass through a line of L samples loses 60 dB * L / (T60 * sr): the whole tank falls 60 dB in T60.
    const double samplesT60 = (double) decayGlide.current * sampleRate;
    const float lowDecay = lowDecayGlide.current;
    const bool lowBandActive = std::abs (lowDecay - 1.0f) > 0.001f;

    const float madeFor[3] { sizeScale.current, decayGlide.current, lowDecay };

    if (lineValuesValid && dsp::sameBits (madeFor[0], lineValuesMadeFor[0]) && dsp::sameBits (madeFor[1], lineValuesMadeFor[1])
        && dsp::sameBits (madeFor[2], lineValuesMadeFor[2]))
    {
        values = madeLineValues; // the damping is made below, in either case
    }
    else
    {
        for (int j = 0; j < numLines; ++j)
        {
            values.length[j] = std::max (4.0f, baseLength[j] * sizeScale.current);
            const double full = std::pow (10.0, -3.0 * values.length[j] / samplesT60);
            const double low = std::pow (10.0, -3.0 * values.length[j] / (lowDecay * samplesT60));
            values.fullGain[j] = (float) full * inverseSqrtOfLines;
            values.lowExtraGain[j] = lowBandActive ? (float) (low - full) * inverseSqrtOfLines : 0.0f;
        }

        madeLineValues = values;
        std::copy (std::begin (madeFor), std::end (madeFor), std::begin (lineValuesMadeFor));
        lineValuesValid = true;
    }

    const float damping = dampingGlide.current;
    if (damping != lastDamping)
    {
        // From no damping at 0 down to 800 Hz at full damping, evenly in log frequency.
        lastDampingCoef = fxdsp::onePoleCoefficient (sampleRate * std::pow (800.0 / sampleRate, (double) damping), sampleRate);
        lastDamping = damping;
    }
    values.damping = lastDampingCoef;
}

void ReverbTank::startBlock (int numSamples) noexcept
{
    // The settings that shape the lines move smoothly (the size over about 1.2 s, decay, low decay and
    // damping over 50 ms). Where they will be at the block's end is worked out here, and every line value
    // glides there linearly, sample by sample: a length or a gain that stepped once per block would make
    // each read jump and the tail crackle. Values that stand still stay exactly as they are.
    const auto arrive = [] (OnePoleValue& value, float before) {
        // Close enough to be inaudible, or stuck where a float one-pole's steps round to nothing (a slow
        // one stalls a fraction of a percent short): arrive, so that the lines stand still again. What is
        // left of the way is then covered by this block's linear glide.
        if (value.current == before || std::abs (value.target - value.current) <= glideArrival * std::abs (value.target))
            value.snap();
    };

    if (sizeLead.current != sizeLead.target || sizeScale.current != sizeLead.target)
    {
        // Two stages: the reads through the lines speed up gently instead of setting off at full speed,
        // which would put a kink into everything in the tank.
        const float leadBefore = sizeLead.current, scaleBefore = sizeScale.current;
        for (int i = 0; i < numSamples; ++i)
        {
            sizeScale.target = sizeLead.next (sizeCoef);
            sizeScale.next (sizeCoef);
        }
        arrive (sizeLead, leadBefore);
        sizeScale.target = sizeLead.current;
        arrive (sizeScale, scaleBefore);
    }

    for (auto* value : { &decayGlide, &lowDecayGlide, &dampingGlide })
        if (value->current != value->target)
        {
            const float before = value->current;
            for (int i = 0; i < numSamples; ++i)
                value->next (tankCoef);
            arrive (*value, before);
        }

    makeLineValues (glideEnd);

    bool moves = ! (glideEnd.damping == dampCoef[0]);
    lengthsGlide = false;
    for (int j = 0; j < numLines; ++j)
    {
        lengthsGlide = lengthsGlide || ! (glideEnd.length[j] == effectiveLength[j]);
        moves = moves || ! (glideEnd.fullGain[j] == fullGain[j] && glideEnd.lowExtraGain[j] == lowExtraGain[j]);
    }
    moves = moves || lengthsGlide;

    if (! moves)
    {
        glideLeft = 0;
        return;
    }

    const float perSample = 1.0f / (float) numSamples;
    for (int j = 0; j < numLines; ++j)
    {
        glidingLength[j] = effectiveLength[j];
        glidingLengthStep[j] = ((double) glideEnd.length[j] - (double) effectiveLength[j]) / numSamples;
        glideStep.fullGain[j] = (glideEnd.fullGain[j] - fullGain[j]) * perSample;
        glideStep.lowExtraGain[j] = (glideEnd.lowExtraGain[j] - lowExtraGain[j]) * perSample;
    }
    glideStep.damping = (glideEnd.damping - dampCoef[0]) * perSample;
    glideLeft = numSamples;
}

// Kept out of the per-sample loop (only glides need it), so that the loop stays as lean as without it.
[[gnu::noinline]] void ReverbTank::stepGlide() noexcept
{
    if (--glideLeft == 0)
    {
        std::copy (std::begin (glideEnd.length), std::end (glideEnd.length), std::begin (effectiveLength));
        std::copy (std::begin (glideEnd.length), std::end (glideEnd.length), std::begin (glidingLength));
        std::copy (std::begin (glideEnd.fullGain), std::end (glideEnd.fullGain), std::begin (fullGain));
        std::copy (std::begin (glideEnd.lowExtraGain), std::end (glideEnd.lowExtraGain), std::begin (lowExtraGain));
        std::fill (std::begin (dampCoef), std::end (dampCoef), glideEnd.damping);
        return;
    }

    for (int j = 0; j < numLines; ++j)
    {
        glidingLength[j] += glidingLengthStep[j];
        effectiveLength[j] = (float) glidingLength[j];
        fullGain[j] += glideStep.fullGain[j];
        lowExtraGain[j] += glideStep.lowExtraGain[j];
        dampCoef[j] += glideStep.damping;
    }
}

int ReverbTank::shortestReadAhead (int longest) const noexcept
{
    // A read sits at least (int) max (2, length - depth) samples behind the newest write, at the shorter
    // of the block's start and end lengths while they glide; one sample less leaves room for the rounding
    // of a gliding length.
    int shortest = longest;
    for (int j = 0; j < numLines; ++j)
    {
        const float length = glideLeft > 0 ? std::min (effectiveLength[j], glideEnd.length[j]) : effectiveLength[j];
        shortest = std::min (shortest, (int) std::max (2.0f, length - modDepth) - 1);
    }
    return std::max (1, shortest);
}

namespace
{
/** The output taps from the eight lines' reads (of one sample, or turned, of eight samples each): the left
    from lines 0, 3, 4 and 7, the right from lines 1, 2, 5 and 6. */
template <typename Reads, typename Value>
forcedinline void outputTaps (const Reads& o, Value& left, Value& right) noexcept
{
    left = (o[0] + o[3] - o[4] - o[7]) * 0.5f;
    right = (o[1] + o[2] - o[5] - o[6]) * 0.5f;
}

} // namespace

forcedinline void ReverbTank::dampAndWeigh (const float* o, float* y, int j) noexcept
{
    allpassState[j] = o[j];
    y[j] = dampedAndWeighed (o[j], dampState[j], crossoverState[j], dampCoef[j], crossoverCoef[j], fullGain[j], lowExtraGain[j]);
}

[[gnu::noinline]] void ReverbTank::readGlidingLines (float* o, float* y, int ahead) noexcept
{
    // While the size glides, every read moves steadily through the line. The allpass of readLines would
    // then pass its switch point (a tenth of a sample) every few dozen samples, and each pass leaves a small
    // step in the tail; a cubic read has no state and no switch point. The allpass takes over again from the
    // last output when the lengths stand still.
    const auto& table = sineTable();

    for (int j = 0; j < numLines; ++j)
    {
        modPhase[j] = nextPhase (modPhase[j], modIncrement[j], 1.0f, 0.0f);
        const float sine = sineAtTableSteps (table, modPhase[j] * 2048.0f);
        const double position = std::max (2.0, glidingLength[j] + (double) (modDepth * sine));
        const int read = (int) position;
        const int base = lineWrite[j] + ahead - read - 1;
        const float* line = lineData[j];
        const int mask = lineMask[j];
        o[j] = fxdsp::catmullRom (line[(base - 1) & mask], line[base & mask], line[(base + 1) & mask],
                                  line[(base + 2) & mask], (float) (1.0 - (position - read)));
        dampAndWeigh (o, y, j);
    }
}

namespace
{
// The eight lines side by side in the lanes of one vector: every lane computes exactly what one line's
// scalar code would, so the values are the same to the bit.
using LineVector = float __attribute__ ((vector_size (4 * ReverbTank::numLines)));
using LineIndices = int __attribute__ ((vector_size (4 * ReverbTank::numLines)));

forcedinline LineVector loadLines (const float* values) noexcept { return lanes::load<LineVector> (values); }

forcedinline LineVector broadcast (float value) noexcept
{
    return LineVector {} + value;
}

/** An 8 x 8 block of floats turned about its diagonal: lane k of row j in the result is lane j of row k. */
struct TurnedBlock
{
    LineVector rows[8];
    const LineVector& operator[] (int j) const noexcept { return rows[j]; }
};

/** Eight rows of eight floats from `rows` on, turned: entry k of line j is row k's entry j. */
forcedinline TurnedBlock eightByEightTurned (const float (*rows)[ReverbTank::numLines]) noexcept
{
    const LineVector r[8] = { loadLines (rows[0]), loadLines (rows[1]), loadLines (rows[2]), loadLines (rows[3]),
                              loadLines (rows[4]), loadLines (rows[5]), loadLines (rows[6]), loadLines (rows[7]) };

    // Pairs of rows interleaved, then pairs of pairs, then the halves exchanged.
    const auto low = [] (LineVector a, LineVector b) { return __builtin_shufflevector (a, b, 0, 8, 1, 9, 4, 12, 5, 13); };
    const auto high = [] (LineVector a, LineVector b) { return __builtin_shufflevector (a, b, 2, 10, 3, 11, 6, 14, 7, 15); };
    const auto lowPairs = [] (LineVector a, LineVector b) { return __builtin_shufflevector (a, b, 0, 1, 8, 9, 4, 5, 12, 13); };
    const auto highPairs = [] (LineVector a, LineVector b) { return __builtin_shufflevector (a, b, 2, 3, 10, 11, 6, 7, 14, 15); };
    const auto lowHalves = [] (LineVector a, LineVector b) { return __builtin_shufflevector (a, b, 0, 1, 2, 3, 8, 9, 10, 11); };
    const auto highHalves = [] (LineVector a, LineVector b) { return __builtin_shufflevector (a, b, 4, 5, 6, 7, 12, 13, 14, 15); };

    const LineVector t0 = low (r[0], r[1]), t1 = high (r[0], r[1]), t2 = low (r[2], r[3]), t3 = high (r[2], r[3]);
    const LineVector t4 = low (r[4], r[5]), t5 = high (r[4], r[5]), t6 = low (r[6], r[7]), t7 = high (r[6], r[7]);
    const LineVector u0 = lowPairs (t0, t2), u1 = highPairs (t0, t2), u2 = lowPairs (t1, t3), u3 = highPairs (t1, t3);
    const LineVector u4 = lowPairs (t4, t6), u5 = highPairs (t4, t6), u6 = lowPairs (t5, t7), u7 = highPairs (t5, t7);
    return { { lowHalves (u0, u4), lowHalves (u1, u5), lowHalves (u2, u6), lowHalves (u3, u7),
               highHalves (u0, u4), highHalves (u1, u5), highHalves (u2, u6), highHalves (u3, u7) } };
}

/** a + b in the lanes whose sign bit in `minus` is clear, a - b where it is set (adding -b is exactly
    subtracting b). */
forcedinline LineVector addOrSubtract (LineVector a, LineVector b, LineIndices minus) noexcept
{
    return a + (LineVector) ((LineIndices) b ^ minus);
}
} // namespace

// Line reads with slow modulation and first-order allpass interpolation, the lines in the lanes of a vector;
// only the table and line lookups are loads of one float per lane, one by one or gathered (see LaneLoads.h).
// Every machine with AVX2 gathers them; the others, and ThreadSanitizer builds, read one by one.
void ReverbTank::readLines (float (*lines)[numLines], float* tapLeft, float* tapRight, int count) noexcept
{
    if (lengthsGlide)
    {
        for (int i = 0; i < count; ++i)
        {
            if (glideLeft > 0)
                stepGlide();

            float o[numLines];
            readGlidingLines (o, lines[i], i);
            outputTaps (o, tapLeft[i], tapRight[i]);
        }
        return;
    }

#if defined(MORVANE_LANE_GATHERS)
    if (! loadsOneByOne && lanes::machineGathers())
    {
        readLinesGathered (lines, tapLeft, tapRight, count);
        return;
    }
#endif

    readLinesOneByOne (lines, tapLeft, tapRight, count);
}

#if defined(MORVANE_LANE_GATHERS)
__attribute__ ((noinline, target ("avx2"), flatten)) void ReverbTank::readLinesGathered (float (*lines)[numLines], float* tapLeft, float* tapRight, int count) noexcept
{
    readLinesWith<lanes::Gathered> (lines, tapLeft, tapRight, count);
}
#endif

void ReverbTank::readLinesOneByOne (float (*lines)[numLines], float* tapLeft, float* tapRight, int count) noexcept
{
    readLinesWith<lanes::OneByOne> (lines, tapLeft, tapRight, count);
}

template <typename Loads>
inline void ReverbTank::readLinesWith (float (*lines)[numLines], float* tapLeft, float* tapRight, int count) noexcept
{
    const LineVector one = broadcast (1.0f), zero = {}, two = broadcast (2.0f), tenth = broadcast (0.1f);
    const LineVector increment = loadLines (modIncrement), length = loadLines (effectiveLength);
    const LineVector crossoverCoefficient = loadLines (crossoverCoef), depth = broadcast (modDepth);
    LineVector dampCoefficient = loadLines (dampCoef), full = loadLines (fullGain), lowExtra = loadLines (lowExtraGain);
    LineVector phase = loadLines (modPhase), allpass = loadLines (allpassState);
    LineVector damped = loadLines (dampState), low = loadLines (crossoverState);
    LineIndices write, mask, start;
    std::memcpy (&write, lineWrite, sizeof write);
    std::memcpy (&mask, lineMask, sizeof mask);
    std::memcpy (&start, lineStart, sizeof start);

    // Gathered, every line's samples are indices from the start of the block that holds the lines.
    constexpr bool gathered = ! std::is_same_v<Loads, lanes::OneByOne>;
    const float* const block = lineBlock.data();

    // Nothing but stepGlide moves glideLeft, one a step: the chunk's first glideSteps samples glide. Counted
    // here, the test stays in a register (the stores below could alias the member as far as the compiler knows).
    const int glideSteps = std::min (count, glideLeft);

    LaneSines<LineVector, Loads> sines; // a line's phase stays on one entry for 25-200 samples
    alignas (32) float reads[maxChunk][numLines];
    LineIndices writeNow = write; // each line's latest write as sample i sees it: write + i

    for (int i = 0; i < count; ++i, writeNow += 1)
    {
        if (i < glideSteps)
        {
            // Decay, low decay or damping glide while the lengths stand still.
            stepGlide();
            dampCoefficient = loadLines (dampCoef);
            full = loadLines (fullGain);
            lowExtra = loadLines (lowExtraGain);
        }

        phase = nextPhase (phase, increment, one, zero);
        const LineVector sine = sines.at (phase * 2048.0f);
        LineVector position = length + depth * sine;
        position = two < position ? position : two;
        const LineIndices whole = __builtin_convertvector(position, LineIndices);
        const LineVector fraction = position - __builtin_convertvector(whole, LineVector);
        // Below a tenth of a sample the allpass coefficient would near 1 and ring: read one sample further
        // back with a fraction above 1 instead. `further` is all ones (-1) in those lanes, 0 in the others.
        const LineIndices further = fraction < tenth;
        const LineVector shift = (LineVector) (further & (LineIndices) one);
        const LineVector usedFraction = fraction + shift;
        const LineVector coefficient = (one - usedFraction) / (one + usedFraction);
        const LineIndices readIndex = writeNow - whole - further;

        LineVector newest, older;
        if constexpr (gathered)
        {
            newest = Loads::eight (block, (readIndex & mask) + start);
            older = Loads::eight (block, ((readIndex - 1) & mask) + start);
        }
        else
        {
            const auto sample = [&] (int j, int back) { return lineData[j][(readIndex[j] - back) & lineMask[j]]; };
            newest = LineVector { sample (0, 0), sample (1, 0), sample (2, 0), sample (3, 0),
                                  sample (4, 0), sample (5, 0), sample (6, 0), sample (7, 0) };
            older = LineVector { sample (0, 1), sample (1, 1), sample (2, 1), sample (3, 1),
                                 sample (4, 1), sample (5, 1), sample (6, 1), sample (7, 1) };
        }

        const LineVector o = coefficient * (newest - allpass) + older;
        allpass = o;
        lanes::store (lines[i], dampedAndWeighed (o, damped, low, dampCoefficient, crossoverCoefficient, full, lowExtra));
        lanes::store (reads[i], o);
    }

    // The output taps, eight samples at a time, turned so that each line's eight reads lie side by side.
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        LineVector left, right;
        outputTaps (eightByEightTurned (reads + i), left, right);
        lanes::store (tapLeft + i, left);
        lanes::store (tapRight + i, right);
    }

    for (; i < count; ++i)
        outputTaps (reads[i], tapLeft[i], tapRight[i]);

    lanes::store (modPhase, phase);
    lanes::store (allpassState, allpass);
    lanes::store (dampState, damped);
    lanes::store (crossoverState, low);
}

MORVANE_AVX2_CLONES
void ReverbTank::mixIntoLines (const float (*lines)[numLines], const float* sendLeft, const float* sendRight,
                               const float* feedbackLeft, const float* feedbackRight, int count) noexcept
{
    constexpr int minus = (int) 0x80000000u;
    const LineIndices oddMinus = { 0, minus, 0, minus, 0, minus, 0, minus };
    const LineIndices pairMinus = { 0, 0, minus, minus, 0, 0, minus, minus };
    const LineIndices halfMinus = { 0, 0, 0, 0, minus, minus, minus, minus };

    // Diffusion: each side through its four allpasses in order (left ones first in the arrays). Each allpass
    // takes nothing but the one before it, so each runs over the whole chunk in turn, in stretches up to its
    // buffer's end, where its samples are side by side in memory.
    float diffused[2][maxChunk];
    for (int i = 0; i < count; ++i)
    {
        diffused[0][i] = sendLeft[i] + feedbackLeft[i];
        diffused[1][i] = sendRight[i] - feedbackRight[i];
    }

    for (int side = 0; side < 2; ++side)
    {
        for (int k = 0; k < 4; ++k)
        {
            Diffuser& diffuser = diffusers[(size_t) (4 * side + k)];
            const int size = (int) diffuser.buffer.size();
            float* const buffer = diffuser.buffer.data();
            int index = diffuser.index;

            for (int done = 0; done < count;)
            {
                const int stretch = std::min (count - done, size - index);
                float* __restrict x = diffused[side] + done;
                float* __restrict stored = buffer + index;

                for (int i = 0; i < stretch; ++i)
                {
                    const float y = stored[i];
                    const float v = x[i] - diffuserCoefficient * y;
                    stored[i] = v;
                    x[i] = y + diffuserCoefficient * v;
                }

                done += stretch;
                index = index + stretch == size ? 0 : index + stretch;
            }

            diffuser.index = index;
        }
    }

    // Orthonormal mixing (8-point Hadamard, natural order) in three butterfly stages: even lines take the
    // left diffusion, odd ones the right. Then back into the lines. The lines' positions stay in registers
    // for the chunk (the writes could alias the members as far as the compiler knows).
    LineIndices write, mask;
    std::memcpy (&write, lineWrite, sizeof write);
    std::memcpy (&mask, lineMask, sizeof mask);
    float* const data[numLines] = { lineData[0], lineData[1], lineData[2], lineData[3],
                                    lineData[4], lineData[5], lineData[6], lineData[7] };
    int i = 0;

    // Eight samples at a time the reads are turned first, so that each line's eight samples lie side by side:
    // the butterflies then pair whole lines instead of lanes (no shuffles), each line takes its side's
    // diffusion as it lies in memory, and the result goes into the line in one store where it does not reach
    // past the line's end. Each sum is the one the lanes of a sample make, so the values are the same.
    for (; i + 8 <= count && ! runsStagesApart; i += 8)
    {
        const auto turned = eightByEightTurned (lines + i);
        LineVector y[numLines];
        for (int j = 0; j < numLines; ++j)
            y[j] = turned[j];

        for (int half = 1; half < numLines; half *= 2)
            for (int j = 0; j < numLines; ++j)
                if ((j & half) == 0)
                {
                    const LineVector a = y[j], b = y[j + half];
                    y[j] = a + b;
                    y[j + half] = a - b;
                }

        const LineVector diffL = loadLines (diffused[0] + i), diffR = loadLines (diffused[1] + i);
        for (int j = 0; j < numLines; ++j)
            y[j] += (j & 1) == 0 ? diffL : diffR;

        const LineIndices first = (write + 1) & mask;
        const LineIndices reachesEnd = first + 8 > mask + 1;
        bool anyReachesEnd = false;
        for (int j = 0; j < numLines; ++j)
            anyReachesEnd |= reachesEnd[j] != 0;

        if (! anyReachesEnd)
        {
            for (int j = 0; j < numLines; ++j)
                lanes::store (data[j] + first[j], y[j]);
        }
        else
        {
            for (int j = 0; j < numLines; ++j)
                for (int k = 0; k < 8; ++k)
                    data[j][(first[j] + k) & mask[j]] = y[j][k];
        }

        write = (write + 8) & mask;
    }

    // The chunk's last samples one at a time, the lines in the lanes of a vector.
    for (; i < count; ++i)
    {
        const float diffL = diffused[0][i], diffR = diffused[1][i];
        LineVector y = loadLines (lines[i]);
        y = addOrSubtract (__builtin_shufflevector (y, y, 0, 0, 2, 2, 4, 4, 6, 6),
                           __builtin_shufflevector (y, y, 1, 1, 3, 3, 5, 5, 7, 7), oddMinus);
        y = addOrSubtract (__builtin_shufflevector (y, y, 0, 1, 0, 1, 4, 5, 4, 5),
                           __builtin_shufflevector (y, y, 2, 3, 2, 3, 6, 7, 6, 7), pairMinus);
        y = addOrSubtract (__builtin_shufflevector (y, y, 0, 1, 2, 3, 0, 1, 2, 3),
                           __builtin_shufflevector (y, y, 4, 5, 6, 7, 4, 5, 6, 7), halfMinus);
        y += LineVector { diffL, diffR, diffL, diffR, diffL, diffR, diffL, diffR };

        write = (write + 1) & mask;
        for (int j = 0; j < numLines; ++j)
            data[j][write[j]] = y[j];
    }

    std::memcpy (lineWrite, &write, sizeof write);
}
