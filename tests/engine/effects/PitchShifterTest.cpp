#include <gtest/gtest.h>

#include "EffectTestSignals.h"
#include "engine/effects/PitchShifter.h"
#include "engine/effects/SineTable.h"
#include "support/AllocationCounter.h"

using namespace effecttest;

// The eight-lane runs pass their lanes between inlined helpers only: no call uses the vector ABI the compiler
// warns about.
#if defined(__GNUC__) && ! defined(__clang__)
#    pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace
{
std::vector<float> run (PitchShifter& voice, const std::vector<float>& input)
{
    std::vector<float> out (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        out[i] = voice.processSample (input[i]);
    return out;
}

/** Voices run over a stretch with their lanes held for the whole of it, as the reverb runs them. */
template <std::size_t count, typename Loads>
void runTapLanes (PitchShifter* const (&voices)[count], const float* const (&in)[count], float* const (&out)[count], int length)
{
    PitchShifter::TapLanes<count, Loads> taps (voices);
    for (int i = 0; i < length; ++i)
    {
        float x[count], y[count];
        for (size_t v = 0; v < count; ++v)
            x[v] = in[v][i];
        taps.process (x, y);
        for (size_t v = 0; v < count; ++v)
            out[v][i] = y[v];
    }
    taps.finish();
}

/** Voices run over a stretch with their lines written for the whole of it before the taps read, as the reverb's
    sides and the stereo chorus run them: each voice's outputs, or false where the stretch does not fit. */
template <std::size_t count, typename Loads>
bool runStretch (PitchShifter* const (&voices)[count], const float* const (&in)[count], float* const (&out)[count], int length)
{
    using Taps = PitchShifter::TapLanes<count, Loads>;
    Taps taps (voices);
    if (length > Taps::maxStretch || ! taps.stretchFits (length))
        return false;

    typename Taps::Lanes outputs[Taps::maxStretch];
    taps.processStretch (in, outputs, length);
    taps.finish();
    for (int i = 0; i < length; ++i)
        for (size_t v = 0; v < count; ++v)
            out[v][i] = outputs[i][2 * v];
    return true;
}

#if defined(MORVANE_LANE_GATHERS)
__attribute__ ((noinline, target ("avx2"), flatten)) void processPairGathered (PitchShifter& a, PitchShifter& b, float xa,
                                                                            float xb, float& outA, float& outB)
{
    PitchShifter::processPair<lanes::Gathered> (a, b, xa, xb, outA, outB);
}

__attribute__ ((noinline, target ("avx2"), flatten)) void runPairGathered (PitchShifter* const (&voices)[2], const float* const (&in)[2],
                                                                           float* const (&out)[2], int length)
{
    runTapLanes<2, lanes::Gathered> (voices, in, out, length);
}

__attribute__ ((noinline, target ("avx2"), flatten)) void runFour (PitchShifter* const (&voices)[4], const float* const (&in)[4],
                                                                   float* const (&out)[4], int length)
{
    runTapLanes<4, lanes::Gathered> (voices, in, out, length);
}

__attribute__ ((noinline, target ("avx2"), flatten)) bool runStretchGathered (PitchShifter* const (&voices)[2], const float* const (&in)[2],
                                                                              float* const (&out)[2], int length)
{
    return runStretch<2, lanes::Gathered> (voices, in, out, length);
}

__attribute__ ((noinline, target ("avx2"), flatten)) bool runStretchGathered (PitchShifter* const (&voices)[4], const float* const (&in)[4],
                                                                              float* const (&out)[4], int length)
{
    return runStretch<4, lanes::Gathered> (voices, in, out, length);
}
#endif
} // namespace

TEST (SineTable, OnePeriodClosedAtTheEnd)
{
    const auto& table = sineTable();
    ASSERT_EQ (table.size(), 2049u);
    EXPECT_FLOAT_EQ (table[0], 0.0f);
    EXPECT_FLOAT_EQ (table[512], 1.0f);
    EXPECT_NEAR (table[1024], 0.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (table[1536], -1.0f);
    EXPECT_NEAR (table[2048], 0.0f, 1.0e-6f);

    // Interpolated lookups stay within a few millionths of the true sine, also past the last entry.
    for (float steps : { 0.25f, 256.5f, 1000.3f, 2047.5f, 2048.0f + 100.75f })
        EXPECT_NEAR (sineAtTableSteps (table, steps), std::sin (2.0 * pi * steps / 2048.0), 2.0e-6) << steps;
}

TEST (PitchShifter, WindowAndBufferFollowTheRate)
{
    struct Case { double sampleRate, windowMs; float window; int bufferLength; };
    const Case cases[] = {
        { 44100, 80, 3528.0f, 8192 },
        { 44100, 91, 4013.1f, 8192 },
        { 96000, 80, 7680.0f, 16384 },
        { 96000, 91, 8736.0f, 32768 },
        { 48000, 0.5, 64.0f, 256 },   // never below 64 samples
    };

    for (const auto& c : cases)
    {
        PitchShifter voice;
        voice.prepareVoice (c.sampleRate, c.windowMs);
        EXPECT_NEAR (voice.getWindow(), c.window, 1.0e-3f) << c.sampleRate << " Hz, " << c.windowMs << " ms";
        EXPECT_EQ (voice.getBufferLength(), c.bufferLength) << c.sampleRate << " Hz, " << c.windowMs << " ms";
    }
}

TEST (PitchShifter, UnshiftedVoiceDelaysByHalfAWindowPlusTwo)
{
    struct Case { double sampleRate; int expectedDelay; };
    for (const auto& c : { Case { 48000, 3840 / 2 + 2 }, Case { 44100, 3528 / 2 + 2 } })
    {
        PitchShifter voice;
        voice.step = 0.0f;
        voice.prepareVoice (c.sampleRate, 80.0);

        const auto out = run (voice, impulse (4000, 10));
        EXPECT_FLOAT_EQ (out[(size_t) (10 + c.expectedDelay)], 1.0f) << c.sampleRate;

        float elsewhere = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (i != (size_t) (10 + c.expectedDelay))
                elsewhere += std::abs (out[i]);
        EXPECT_LT (elsewhere, 1.0e-6f) << c.sampleRate;
    }
}

TEST (PitchShifter, TransposesByTheRatio)
{
    constexpr double rate = 48000, input = 440;
    const int length = 24000;

    struct Case { float ratio; int taps; };
    const Case cases[] = { { 2.0f, 2 }, { 0.5f, 2 }, { 1.498307f, 2 }, { 2.0f, 4 }, { 2.996614f, 3 } };

    for (const auto& c : cases)
    {
        PitchShifter voice;
        voice.step = c.ratio - 1.0f;
        voice.prepareVoice (rate, 80.0);
        voice.setTapCount (c.taps);

        const auto out = run (voice, sine (input, rate, length));
        const int from = 8000; // after the first window and the layout fade
        const double shifted = shortTimeToneLevel (out, from, length, input * c.ratio, rate);
        const double original = shortTimeToneLevel (out, from, length, input, rate);

        EXPECT_GT (shifted, 0.25) << "ratio " << c.ratio << ", " << c.taps << " taps";
        EXPECT_LT (original, 0.1 * shifted) << "ratio " << c.ratio << ", " << c.taps << " taps";
    }
}

TEST (PitchShifter, ChangingTheTapCountDoesNotClick)
{
    constexpr double rate = 48000;
    PitchShifter voice;
    voice.step = 1.0f;
    voice.prepareVoice (rate, 80.0);

    const auto input = sine (220, rate, 24000);
    std::vector<float> out (input.size());
    for (size_t i = 0; i < input.size(); ++i)
    {
        if (i == 12000)
            voice.setTapCount (4);
        out[i] = voice.processSample (input[i]);
    }

    const float steady = largestKink (out, 4000, 12000);
    const float around = largestKink (out, 12000, 14000);
    EXPECT_LT (around, 1.5f * steady);
}

TEST (PitchShifter, APairOfVoicesSoundsAsEachVoiceAlone)
{
    // Paired voices read their taps side by side, one float at a time or (where the machine can) gathered;
    // they must give what each voice gives on its own, bit for bit: while the lines fill, at two taps, and
    // through a change of tap layout on either voice.
    struct Case { const char* name; double windowA, windowB; float stepA, stepB; int layoutChangeA, layoutChangeB; };
    const Case cases[] = {
        { "chorus: same window, detuned up and down", 80, 80, 0.0104f, -0.0103f, 0, 0 },
        { "two intervals", 80, 80, 1.0f, 1.996614f, 0, 0 },
        { "two sides, octave down", 80, 91, -0.5f, -0.5f, 0, 0 },
        { "one voice changes layout", 80, 91, 1.0f, 1.0f, 4, 0 },
        { "both change layout", 91, 80, 0.498307f, 3.0f, 3, 4 },
    };
    const int length = 24000, change = 12000; // 80 and 91 ms lines fill after 8192 and 16384 samples
    const auto inputA = noise (length, 7u), inputB = noise (length, 8u);

    for (const auto& c : cases)
    {
        PitchShifter alone[2], paired[2], gathered[2];
        for (int v = 0; v < 2; ++v)
        {
            for (auto* voice : { &alone[v], &paired[v], &gathered[v] })
            {
                voice->step = v == 0 ? c.stepA : c.stepB;
                voice->prepareVoice (48000, v == 0 ? c.windowA : c.windowB);
            }
        }

        int mismatches = 0, gatheredMismatches = 0;
        for (int i = 0; i < length; ++i)
        {
            if (i == change)
            {
                for (auto* voice : { &alone[0], &paired[0], &gathered[0] })
                    voice->setTapCount (c.layoutChangeA > 0 ? c.layoutChangeA : 2);
                for (auto* voice : { &alone[1], &paired[1], &gathered[1] })
                    voice->setTapCount (c.layoutChangeB > 0 ? c.layoutChangeB : 2);
            }

            float a, b;
            PitchShifter::processPair (paired[0], paired[1], inputA[(size_t) i], inputB[(size_t) i], a, b);
            const float expectedA = alone[0].processSample (inputA[(size_t) i]);
            const float expectedB = alone[1].processSample (inputB[(size_t) i]);
            mismatches += (a != expectedA) + (b != expectedB);

#if defined(MORVANE_LANE_GATHERS)
            if (lanes::machineGathers() && PitchShifter::pairWithinGatherReach (gathered[0], gathered[1]))
            {
                processPairGathered (gathered[0], gathered[1], inputA[(size_t) i], inputB[(size_t) i], a, b);
                gatheredMismatches += (a != expectedA) + (b != expectedB);
            }
#endif
        }
        EXPECT_EQ (mismatches, 0) << c.name;
        EXPECT_EQ (gatheredMismatches, 0) << c.name;
    }
}

TEST (PitchShifter, VoicesRunOverAStretchAsSampleBySample)
{
    // Voices with filled lines run over a stretch with their lanes held for the whole of it: each stretch must
    // give what each voice gives sample by sample, bit for bit, and leave the voice where that leaves it (the
    // next stretch starts from it). The steps make the taps wrap at either end of the window, often or rarely.
    struct Case
    {
        const char* name;
        double windows[4];
        float steps[4];
    };
    const Case cases[] = {
        { "chorus pairs, detuned up and down", { 80, 80, 80, 80 }, { 0.0104f, -0.0103f, 0.0104f, -0.0103f } },
        { "intervals up and down", { 80, 91, 80, 91 }, { 1.0f, -0.5f, 1.996614f, 3.0f } },
        { "standing taps", { 91, 80, 91, 80 }, { 0.0f, 0.0f, 1.0f, -1.0f } },
    };
    const int stretches[] = { 1, 7, 64, 3, 64, 50 };
    const int fill = 16384; // the longest line (91 ms at 48 kHz) is 8192 samples
    const int length = 4000;
    std::vector<float> inputs[4];
    for (int v = 0; v < 4; ++v)
        inputs[v] = noise (fill + length, 11u + (unsigned) v);

    for (const auto& c : cases)
    {
        PitchShifter alone[4], paired[4];
#if defined(MORVANE_LANE_GATHERS)
        PitchShifter gatheredPair[4], four[4];
#endif
        for (int v = 0; v < 4; ++v)
        {
#if defined(MORVANE_LANE_GATHERS)
            PitchShifter* const copies[] = { &alone[v], &paired[v], &gatheredPair[v], &four[v] };
#else
            PitchShifter* const copies[] = { &alone[v], &paired[v] };
#endif
            for (auto* voice : copies)
            {
                voice->step = c.steps[v];
                voice->prepareVoice (48000, c.windows[v]);
                for (int i = 0; i < fill; ++i)
                    voice->processSample (inputs[v][(size_t) i]);
            }
        }

        ASSERT_TRUE (PitchShifter::pairReadsTwoTapsFromFilledLines (paired[0], paired[1])) << c.name;

        int mismatches = 0, gatheredMismatches = 0, fourMismatches = 0;
        float out[4][64];

        for (int at = fill, k = 0; at < fill + length; ++k)
        {
            const int count = std::min (stretches[(size_t) k % std::size (stretches)], fill + length - at);
            const float* in[4] = { &inputs[0][(size_t) at], &inputs[1][(size_t) at], &inputs[2][(size_t) at],
                                   &inputs[3][(size_t) at] };
            float expected[4][64];
            for (int v = 0; v < 4; ++v)
                for (int i = 0; i < count; ++i)
                    expected[v][i] = alone[v].processSample (in[v][i]);

            const auto compare = [&] (int voicesRun, int& into) {
                for (int v = 0; v < voicesRun; ++v)
                    for (int i = 0; i < count; ++i)
                        into += out[v][i] != expected[v][i];
            };

            PitchShifter* const pair[2] = { &paired[0], &paired[1] };
            runTapLanes<2, lanes::OneByOne> (pair, { in[0], in[1] }, { out[0], out[1] }, count);
            compare (2, mismatches);

#if defined(MORVANE_LANE_GATHERS)
            PitchShifter* const fourVoices[4] = { &four[0], &four[1], &four[2], &four[3] };
            if (lanes::machineGathers() && PitchShifter::pairWithinGatherReach (gatheredPair[0], gatheredPair[1]))
            {
                PitchShifter* const gatheredVoices[2] = { &gatheredPair[0], &gatheredPair[1] };
                runPairGathered (gatheredVoices, { in[0], in[1] }, { out[0], out[1] }, count);
                compare (2, gatheredMismatches);
            }
            if (lanes::machineGathers() && PitchShifter::pairWithinGatherReach (four[0], four[1])
                && PitchShifter::pairWithinGatherReach (four[0], four[2]) && PitchShifter::pairWithinGatherReach (four[0], four[3]))
            {
                runFour (fourVoices, in, { out[0], out[1], out[2], out[3] }, count);
                compare (4, fourMismatches);
            }
#endif
            at += count;
        }

        EXPECT_EQ (mismatches, 0) << c.name;
        EXPECT_EQ (gatheredMismatches, 0) << c.name;
        EXPECT_EQ (fourMismatches, 0) << c.name;
    }
}

TEST (PitchShifter, AStretchWrittenBeforeItsTapsReadSoundsAsSampleBySample)
{
    // Over a stretch the lines take all of its samples before any tap reads, and two voices read two samples
    // at a time. Each voice must give what it gives sample by sample, bit for bit, and be left where that
    // leaves it: at every rate down to the shortest line (whose window barely leaves room for a whole
    // stretch), stretches of one sample, of odd and even lengths and of the longest, taps wrapping through the
    // newest samples, and pairs sharing one line as a chorus's do.
    struct Case
    {
        const char* name;
        double sampleRate;
        double windowsMs[4];
        float steps[4];
        bool pairsShareLines; // voice 1 on voice 0's line, voice 3 on voice 2's, each pair taking one input
    };
    const Case cases[] = {
        { "shimmer sides, 48 kHz", 48000, { 80, 91, 80, 91 }, { 1.0f, 1.0f, -0.5f, 3.0f }, false },
        { "chorus pairs, 44.1 kHz", 44100, { 80, 80, 80, 80 }, { 0.0104f, -0.0103f, 0.0104f, -0.0103f }, true },
        { "chorus pairs, 192 kHz", 192000, { 80, 80, 80, 80 }, { 0.0104f, -0.0103f, 0.0104f, -0.0103f }, true },
        { "intervals, 22.05 kHz", 22050, { 80, 91, 80, 91 }, { 0.498307f, 1.996614f, 3.0f, -0.5f }, false },
        { "intervals, 96 kHz", 96000, { 80, 91, 80, 91 }, { 1.0f, 0.0f, 1.996614f, -0.5f }, false },
        { "shortest lines (64-sample windows)", 4000, { 1, 1, 1, 1 }, { 3.0f, -0.5f, 1.0f, 0.0104f }, false },
    };
    const int stretches[] = { 1, 64, 2, 63, 3, 64, 17, 64, 64 };
    const int length = 6000;

    for (const auto& c : cases)
    {
        enum { alone, pairs, four, gatheredPairs, gatheredFour, sets };
        PitchShifter voices[sets][4];
        for (auto& set : voices)
            for (int v = 0; v < 4; ++v)
            {
                set[v].step = c.steps[v];
                // The expected voices keep lines of their own: sharing one must not be heard.
                if (c.pairsShareLines && v % 2 == 1 && &set != &voices[alone])
                    set[v].prepareOnLineOf (set[v - 1]);
                else
                    set[v].prepareVoice (c.sampleRate, c.windowsMs[v]);
            }

        const int fill = voices[alone][1].getBufferLength() + voices[alone][3].getBufferLength();
        std::vector<float> inputs[4];
        for (int v = 0; v < 4; ++v)
            inputs[v] = noise (fill + length, c.pairsShareLines ? 21u + (unsigned) (v / 2) : 21u + (unsigned) v);

        for (auto& set : voices)
            for (int i = 0; i < fill; ++i)
                for (auto& voice : set)
                    voice.processSample (inputs[(size_t) (&voice - set)][(size_t) i]);

        int mismatches[sets] {}, unfit = 0;
        for (int at = fill, k = 0; at < fill + length; ++k)
        {
            const int count = std::min (stretches[(size_t) k % std::size (stretches)], fill + length - at);
            const float* in[4];
            float expected[4][64], out[4][64];
            for (int v = 0; v < 4; ++v)
            {
                in[v] = &inputs[v][(size_t) at];
                for (int i = 0; i < count; ++i)
                    expected[v][i] = voices[alone][v].processSample (in[v][i]);
            }

            const auto compare = [&] (bool ran, int set, int from, int to) {
                unfit += ! ran;
                for (int v = from; v < to; ++v)
                    for (int i = 0; i < count; ++i)
                        mismatches[set] += out[v][i] != expected[v][i];
            };

            for (int first : { 0, 2 })
            {
                PitchShifter* const pair[2] = { &voices[pairs][first], &voices[pairs][first + 1] };
                compare (runStretch<2, lanes::OneByOne> (pair, { in[first], in[first + 1] }, { out[first], out[first + 1] }, count),
                         pairs, first, first + 2);
            }
            {
                auto& set = voices[four];
                PitchShifter* const all[4] = { &set[0], &set[1], &set[2], &set[3] };
                compare (runStretch<4, lanes::OneByOne> (all, in, { out[0], out[1], out[2], out[3] }, count), four, 0, 4);
            }

#if defined(MORVANE_LANE_GATHERS)
            const auto inReach = [] (PitchShifter (&set)[4]) {
                return PitchShifter::pairWithinGatherReach (set[0], set[1]) && PitchShifter::pairWithinGatherReach (set[0], set[2])
                       && PitchShifter::pairWithinGatherReach (set[0], set[3]) && PitchShifter::pairWithinGatherReach (set[2], set[3]);
            };
            if (lanes::machineGathers() && inReach (voices[gatheredPairs]) && inReach (voices[gatheredFour]))
            {
                for (int first : { 0, 2 })
                {
                    PitchShifter* const pair[2] = { &voices[gatheredPairs][first], &voices[gatheredPairs][first + 1] };
                    compare (runStretchGathered (pair, { in[first], in[first + 1] }, { out[first], out[first + 1] }, count),
                             gatheredPairs, first, first + 2);
                }
                auto& set = voices[gatheredFour];
                PitchShifter* const all[4] = { &set[0], &set[1], &set[2], &set[3] };
                compare (runStretchGathered (all, in, { out[0], out[1], out[2], out[3] }, count), gatheredFour, 0, 4);
            }
#endif
            at += count;
        }

        EXPECT_EQ (unfit, 0) << c.name;
        for (int set = pairs; set < sets; ++set)
            EXPECT_EQ (mismatches[set], 0) << c.name << ", set " << set;
    }

    // Two voices on one line that do not write it as a pair (one behind the other) cannot take a stretch: the
    // later one's writes would land where the other reads.
    PitchShifter writer, behind;
    writer.prepareVoice (48000, 80);
    behind.prepareOnLineOf (writer);
    for (int i = 0; i < 20000; ++i)
        writer.processSample (0.5f);
    PitchShifter* const unpaired[2] = { &writer, &behind };
    EXPECT_FALSE ((PitchShifter::TapLanes<2, lanes::OneByOne> (unpaired).stretchFits (1)));
}

TEST (PitchShifter, AdvancingOverAStretchMovesAsAdvancingSampleBySample)
{
    // An unheard voice takes a whole stretch at once. It must leave the line, the taps' position, the filling
    // and a layout's fade where as many single advances leave them: what the voice then plays shows all four.
    // Stretches while the line fills, across its end (the guard), through a fade and long past one.
    struct Case
    {
        const char* name;
        double windowMs;
        float step;
        int tapsBefore, tapsAfter; // a change between them starts a fade just before the stretches
        int stretches[4];
    };
    const Case cases[] = {
        { "filling, +12", 80, 1.0f, 2, 2, { 1, 3, 64, 500 } },
        { "across the line's end, -12", 80, -0.5f, 2, 2, { 4093, 5, 64, 4100 } },
        { "a fade, 3 to 4 taps", 91, 1.996614f, 3, 4, { 7, 63, 65, 300 } },
        { "a fade outlasted, 2 to 3 taps", 80, 0.0104f, 2, 3, { 900, 64, 10, 9000 } },
        { "standing taps", 80, 0.0f, 2, 2, { 64, 64, 64, 9000 } },
    };
    const int warmUp = 9000, listen = 3000;
    const auto input = noise (warmUp + 20000 + listen, 17u);

    for (const auto& c : cases)
    {
        PitchShifter one, stretch;
        for (auto* voice : { &one, &stretch })
        {
            voice->step = c.step;
            voice->prepareVoice (48000, c.windowMs);
            voice->setTapCount (c.tapsBefore);
        }

        int at = 0, mismatches = 0;
        for (int k = 0; k < 4; ++k)
        {
            // The first stretch starts on an empty line, the others after a warm-up played by both.
            if (k == 1)
            {
                for (int i = 0; i < warmUp; ++i, ++at)
                    mismatches += one.processSample (input[(size_t) at]) != stretch.processSample (input[(size_t) at]);
                one.setTapCount (c.tapsAfter);
                stretch.setTapCount (c.tapsAfter);
            }

            for (int i = 0; i < c.stretches[k]; ++i)
                one.advance (input[(size_t) (at + i)]);
            stretch.advanceOver (&input[(size_t) at], c.stretches[k]);
            at += c.stretches[k];
        }

        for (int i = 0; i < listen; ++i, ++at)
            mismatches += one.processSample (input[(size_t) at]) != stretch.processSample (input[(size_t) at]);
        EXPECT_EQ (mismatches, 0) << c.name;
        EXPECT_TRUE (std::equal (one.getLine(), one.getLine() + one.getBufferLength() + 3, stretch.getLine())) << c.name;
    }
}

TEST (PitchShifter, RunsWithoutAllocating)
{
    PitchShifter voice;
    voice.step = 1.0f;
    voice.prepareVoice (48000, 91.0);
    const auto input = noise (4096);

    testsupport::ScopedAllocationCount count;
    float sum = 0;
    for (int i = 0; i < 4096; ++i)
    {
        if (i == 1000)
            voice.setTapCount (3);
        sum += voice.processSample (input[(size_t) i]);
    }
    voice.clear();
    EXPECT_EQ (count.allocations(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}
