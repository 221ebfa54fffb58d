#pragma once

#include "engine/effects/EffectDsp.h"
#include "engine/effects/LaneLoads.h"
#include "engine/effects/SineTable.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <vector>

/** One time-domain pitch-shift voice. It writes its input into a short line and reads it back through 2, 3
    or 4 taps spread evenly over a window of W samples; each tap is weighted by a sine-shaped window and
    slides toward the newest sample by (ratio - 1) samples per sample. A tap that leaves the window jumps
    back to the other end where its weight is zero, so the jump is silent. Audio thread only. */
class PitchShifter
{
public:
    // A copy would go on reading the original's line; a move takes the line's memory along.
    PitchShifter() = default;
    PitchShifter (const PitchShifter&) = delete;
    PitchShifter& operator= (const PitchShifter&) = delete;
    PitchShifter (PitchShifter&&) noexcept = default;
    PitchShifter& operator= (PitchShifter&&) noexcept = default;

    /** Sizes the line for a window of windowMs at sampleRate (at least 64 samples) and empties it. The
        pitch step and tap count are kept. Allocates: call while no audio runs. */
    void prepareVoice (double sampleRate, double windowMs);

    /** Prepares this voice like `writer` (same rate and window) but without a line of its own: it keeps
        reading and writing the writer's line. Only for a voice that takes the very same input as the writer
        at every sample it runs, runs only in samples the writer runs, and is cleared with it or, after a
        pause, by clearBeside before it runs again: a chorus's up and down voices, a shimmer side's two
        intervals. What it writes is what the writer writes there, so one line serves both and the reads
        sound exactly as from a line of its own. Prepare the writer first and this voice again whenever the
        writer is prepared. Allocates nothing; frees its own line. */
    void prepareOnLineOf (const PitchShifter& writer);

    /** Empties the line and puts the taps back at their starting place. Costs the same however long the
        line is: the line is not swept, samples older than the clear read as silence. No allocation. */
    void clear() noexcept;

    /** clear() for a voice on the line of `writer` (prepareOnLineOf) while the writer goes on: it sounds as
        cleared on a line of its own, and from the writer's newest sample on both write the same places. On a
        line of its own, the same as clear(). No allocation. */
    void clearBeside (const PitchShifter& writer) noexcept;

    /** Takes one input sample and returns one output sample. Inline: the reverb runs up to eight voices per
        sample inside its feedback loop. */
    inline float processSample (float x) noexcept;

    /** Two voices each take an input sample; their outputs are the same as from processSample. While both
        read two taps from filled lines (the chorus always; the shimmer's voices at two taps), their four taps
        are read side by side in the lanes of one vector. */
    template <typename Loads = lanes::OneByOne>
    static inline void processPair (PitchShifter& a, PitchShifter& b, float xa, float xb, float& outA, float& outB) noexcept;

    /** Four voices (two pairs) each take an input sample; their outputs are the same as from processSample.
        While all four read two taps from filled lines, their eight taps are gathered side by side in the
        lanes of one vector from the first voice's line (the others must be in its reach: see
        pairWithinGatherReach); otherwise each reads alone. Only for functions built for AVX2. */
    static inline void processFourGathered (PitchShifter* const (&voices)[4], const float (&x)[4], float (&out)[4]) noexcept;

    /** Whether the voices read two taps from filled lines with no layout fading, so that they stay so for any
        number of samples: what TapLanes needs. */
    static bool pairReadsTwoTapsFromFilledLines (const PitchShifter& a, const PitchShifter& b) noexcept
    {
        return a.readsTwoTapsFromAFilledLine() && b.readsTwoTapsFromAFilledLine();
    }
    static bool fourReadTwoTapsFromFilledLines (PitchShifter* const (&voices)[4]) noexcept
    {
        return pairReadsTwoTapsFromFilledLines (*voices[0], *voices[1]) && pairReadsTwoTapsFromFilledLines (*voices[2], *voices[3]);
    }

    /** Two or four voices that read two taps from filled lines, run sample by sample with their taps side by
        side in the lanes of one vector (voice k's in lanes 2k and 2k + 1), each sample as processSample takes
        it. The lanes' settings are read from the voices once, and the taps' positions and the newest samples
        move in the lanes until finish() hands them back: a caller running a stretch keeps them in registers.
        Gathered, the other voices' lines must be in reach of the first one's (pairWithinGatherReach), and
        only functions built for AVX2 may use it. */
    template <std::size_t voiceCount, typename Loads>
    class TapLanes;

    /** Whether processPair<lanes::Gathered> may take these two voices: b's line is in reach of a's. */
    static bool pairWithinGatherReach (const PitchShifter& a, const PitchShifter& b) noexcept
    {
        return lanes::withinIndexReach (a.line, b.line, b.mask + 1);
    }

    /** Takes one input sample without reading the taps: the line and the tap position move exactly as in
        processSample, for a voice whose output is not heard at the moment. */
    void advance (float x) noexcept;

    /** advance over `count` samples, in order: the same line, position and fade as that many advance calls. */
    void advanceOver (const float* x, int count) noexcept;

    /** Weighted sum of the taps for a layout of `count` taps at the current position; advances nothing. */
    float readTaps (int count) const noexcept;

    /** Changes the tap layout (2-4). The old layout fades out over 20 ms so the change does not click. */
    void setTapCount (int count) noexcept;

    // Window length in samples, buffer length and the position of the first tap.
    float getWindow() const noexcept { return window; }
    int getBufferLength() const noexcept { return line != nullptr ? mask + 1 : 0; }
    /** The line this voice writes and reads: its own, or the writer's after prepareOnLineOf. */
    const float* getLine() const noexcept { return line; }

    /** Pitch ratio - 1: subtracted from the tap position every sample (1 is an octave up). */
    float step = 1.0f;

private:
    // Amplitude of each tap for 3 and 4 taps: sqrt (8 / (3 * count)) keeps the summed power of the sin^2
    // weighted taps constant as they slide through the window.
    static constexpr float threeTapAmplitude = 0.9428090f;
    static constexpr float fourTapAmplitude = 0.8164966f;

    // The line's first samples are written again past its end, so that the four points of any tap lie side
    // by side in memory from the first one's masked index on and load in one go.
    static constexpr int guardSamples = 3;

    template <int count>
    float readFilledLine() const noexcept;
    bool readsTwoTapsFromAFilledLine() const noexcept { return line != nullptr && written > mask && fadeLeft == 0 && taps == 2; }
    float readAfterWrite() noexcept;
    float readTap (float offset) const noexcept;
    float writtenSample (int index) const noexcept;
    void write (float x) noexcept;
    void moveTaps() noexcept;

    std::vector<float> buffer; // the voice's own line and its guard; empty on another voice's line
    float* line = nullptr;     // the line written and read: buffer's, or the writer's (prepareOnLineOf)
    int mask = 15;
    int writeIndex = 0;        // position of the newest sample
    int written = 0;           // samples written since the last clear, up to the buffer length
    float window = 64.0f;      // W in samples
    float tableSteps = 16.0f;  // 1024 / W: sine table steps per sample, half a sine period across the window
    float delay = 32.0f;       // offset of the first tap behind the newest sample, 0 <= delay < W
    int taps = 2;
    int previousTaps = 2;
    int fadeLeft = 0;
    int fadeLength = 960;
};

// The hot path. Once the line has been filled since the last clear (after one buffer length) every read
// lands on written samples: no check per point, no branch per tap, and the loop over the taps unrolled for
// each layout. The sums run in the order of the general read, so the result is the same to the bit.
template <int count>
inline float PitchShifter::readFilledLine() const noexcept
{
    static_assert (count >= 2 && count <= 4);
    const auto& table = sineTable();
    const float* data = line;
    const float stepsPerSample = tableSteps;
    const float spacing = count == 2 ? window * 0.5f : window / (float) count;
    float sum = 0.0f;

    for (int k = 0; k < count; ++k)
    {
        // With two taps the first is read at the delay as it stands, as in the general read.
        float offset = delay + (float) k * spacing;
        if (count > 2 || k > 0)
            offset = offset >= window ? offset - window : offset;

        // The tap sits offset + 2 samples behind the newest one; with a fraction its four points start one
        // sample further back.
        const int whole = (int) offset;
        const float fraction = offset - (float) whole;
        const bool between = fraction > 0.0f;
        const float* points = data + ((writeIndex - 3 - whole - (between ? 1 : 0)) & mask); // side by side: the guard
        const float t = between ? 1.0f - fraction : 0.0f;
        const float value = fxdsp::catmullRom (points[0], points[1], points[2], points[3], t);
        const float weight = sineAtTableSteps (table, offset * stepsPerSample);

        if constexpr (count == 2)
            sum = k == 0 ? value * weight : sum + value * weight; // a sine and a cosine: constant power
        else
            sum += value * weight * weight;
    }

    if constexpr (count == 2)
        return sum;
    else
        return sum * (count == 3 ? threeTapAmplitude : fourTapAmplitude);
}

inline float PitchShifter::processSample (float x) noexcept
{
    if (line == nullptr)
        return 0.0f;

    write (x);
    const float out = readAfterWrite();
    moveTaps();
    return out;
}

inline float PitchShifter::readAfterWrite() noexcept
{
    if (written > mask && fadeLeft == 0)
        return taps == 2 ? readFilledLine<2>() : taps == 3 ? readFilledLine<3>() : readFilledLine<4>();

    float out = readTaps (taps);
    if (fadeLeft > 0)
    {
        const float old = readTaps (previousTaps);
        out += ((float) fadeLeft / (float) fadeLength) * (old - out);
        --fadeLeft;
    }

    return out;
}

inline void PitchShifter::write (float x) noexcept
{
    writeIndex = (writeIndex + 1) & mask;
    line[writeIndex] = x;
    if (writeIndex < guardSamples)
        line[writeIndex + mask + 1] = x;

    if (written <= mask)
        ++written;
}

inline void PitchShifter::moveTaps() noexcept
{
    delay -= step;
    if (delay < 0.0f)
        delay += window;
    else if (delay >= window)
        delay -= window;
}

// Eight-float lanes pass between inlined helpers only: no call uses the vector ABI the compiler warns about.
#if defined(__GNUC__) && ! defined(__clang__)
#    pragma GCC diagnostic push
#    pragma GCC diagnostic ignored "-Wpsabi"
#endif

template <std::size_t voiceCount, typename Loads>
class PitchShifter::TapLanes
{
    static_assert (voiceCount == 2 || voiceCount == 4);
    static constexpr bool gathered = ! std::is_same_v<Loads, lanes::OneByOne>;
    static constexpr int count = (int) voiceCount;

public:
    using Lanes = std::conditional_t<voiceCount == 2, lanes::Four, lanes::Eight>;
    using LaneIndices = std::conditional_t<voiceCount == 2, lanes::FourIndices, lanes::EightIndices>;

    /** The most samples one processStretch call takes. */
    static constexpr int maxStretch = 64;

    explicit TapLanes (PitchShifter* const (&voicesToRun)[voiceCount]) noexcept
    {
        for (int k = 0; k < count; ++k)
        {
            const PitchShifter& v = *voicesToRun[k];
            voices[k] = voicesToRun[k];
            lines[k] = voicesToRun[k]->line;

            for (int lane = 2 * k; lane < 2 * k + 2; ++lane)
            {
                const bool second = lane == 2 * k + 1;
                taps.window[lane] = v.window;
                taps.spacing[lane] = second ? v.window * 0.5f : 0.0f;
                taps.stepsPerSample[lane] = v.tableSteps;
                taps.mask[lane] = v.mask;
                taps.secondTap[lane] = second ? -1 : 0;
                taps.lineStart[lane] = gathered ? lanes::indexFrom (lines[0], lines[k]) : 0;
                taps.line[lane] = lines[k];
                step[lane] = v.step;
                delay[lane] = v.delay;
                newest[lane] = v.writeIndex;
            }
        }

        for (int k = 0; k + 1 < count; ++k)
            sharesNextLine[k] = lines[k] == lines[k + 1] && voices[k]->writeIndex == voices[k + 1]->writeIndex;

        // A stretch writes its later samples over the oldest places of the lines before any of its taps reads:
        // it must stay short of the farthest a tap reaches back (the window and the interpolator's points),
        // and voices may share a line only as a pair that writes it once.
        for (int k = 0; k < count; ++k)
        {
            longestStretch = std::min (longestStretch, taps.mask[2 * k] + 1 - (int) voices[k]->window - stretchMargin);
            for (int j = k + 1; j < count; ++j)
                if (lines[j] == lines[k] && ! (j == k + 1 && sharesNextLine[k]))
                    longestStretch = 0;
        }

        if constexpr (voiceCount == 2)
        {
            // Two samples side by side: the four lanes twice over.
            for (int lane = 0; lane < 8; ++lane)
            {
                pairTaps.window[lane] = taps.window[lane % 4];
                pairTaps.spacing[lane] = taps.spacing[lane % 4];
                pairTaps.stepsPerSample[lane] = taps.stepsPerSample[lane % 4];
                pairTaps.mask[lane] = taps.mask[lane % 4];
                pairTaps.secondTap[lane] = taps.secondTap[lane % 4];
                pairTaps.lineStart[lane] = taps.lineStart[lane % 4];
                pairTaps.line[lane] = taps.line[lane % 4];
            }
        }
    }

    /** One sample: voice k takes in[k] and gives out[k]. */
    void process (const float (&in)[voiceCount], float (&out)[voiceCount]) noexcept
    {
        const Lanes outputs = processInLanes (in);
        for (int k = 0; k < count; ++k)
            out[k] = outputs[2 * k];
    }

    /** One sample as process takes it, voice k's output in lanes 2k and 2k + 1 of the result: for a caller
        that goes on with the outputs in lanes. */
    Lanes processInLanes (const float (&in)[voiceCount]) noexcept
    {
        // write(): the lines are filled, so only the newest index moves. A voice on the next one's line (a
        // chorus's pair, which takes the same input) leaves the write to it.
        newest = (newest + 1) & taps.mask;
        for (int k = 0; k < count; ++k)
        {
            if (sharesNextLine[k])
                continue;

            const int index = newest[2 * k];
            lines[k][index] = in[k];
            if (index < guardSamples)
                lines[k][index + 1 + taps.mask[2 * k]] = in[k];
        }

        const Lanes weighted = weighTaps (taps, delay, newest, sines);
        moveTaps();
        return sumEachVoicesTaps (weighted);
    }

    /** Whether processStretch may take `samples` samples from here. */
    bool stretchFits (int samples) const noexcept { return samples <= longestStretch; }

    /** `samples` samples (stretchFits) as processInLanes takes them one after another, voice k taking in[k][i]
        and sample i's lanes handed to take (i, lanes) in order. The lines take the whole stretch first and the
        taps read it after: no read waits for the write before it, two voices' samples share the lanes of one
        vector, and the caller's next stage runs in the same loop as the reads, its chain beside theirs. */
    template <typename Take>
    void processStretch (const float* const (&in)[voiceCount], int samples, Take&& take) noexcept
    {
        for (int k = 0; k < count; ++k)
        {
            if (sharesNextLine[k])
                continue;

            // In one or two runs, up to the line's end and on from its start; then the guard, which always
            // repeats the line's first samples (see write()).
            float* const data = lines[k];
            const float* const x = in[k];
            const int length = taps.mask[2 * k] + 1;
            const int start = (newest[2 * k] + 1) & taps.mask[2 * k];
            const int beforeEnd = std::min (samples, length - start);
            for (int i = 0; i < beforeEnd; ++i)
                data[start + i] = x[i];
            for (int i = beforeEnd; i < samples; ++i)
                data[i - beforeEnd] = x[i];
            for (int p = 0; p < guardSamples; ++p)
                data[length + p] = data[p];
        }

        const LaneIndices before = newest;
        newest = (newest + samples) & taps.mask;

        int i = 0;
        if constexpr (voiceCount == 2)
        {
            // Samples i and i + 1 in the low and the high four lanes.
            for (; i + 2 <= samples; i += 2)
            {
                const Lanes now = delay;
                moveTaps();
                const lanes::Eight delayPair = __builtin_shufflevector (now, delay, 0, 1, 2, 3, 4, 5, 6, 7);
                moveTaps();
                const lanes::EightIndices newestPair = (__builtin_shufflevector (before, before, 0, 1, 2, 3, 0, 1, 2, 3)
                                                        + laterSample + (i + 1)) & pairTaps.mask;
                const lanes::Eight weighted = weighTaps (pairTaps, delayPair, newestPair, pairSines);
                const lanes::Eight sums = weighted + __builtin_shufflevector (weighted, weighted, 1, 0, 3, 2, 5, 4, 7, 6);
                take (i, __builtin_shufflevector (sums, sums, 0, 1, 2, 3));
                take (i + 1, __builtin_shufflevector (sums, sums, 4, 5, 6, 7));
            }
        }

        for (; i < samples; ++i)
        {
            const Lanes now = delay;
            moveTaps();
            take (i, sumEachVoicesTaps (weighTaps (taps, now, (before + (i + 1)) & taps.mask, sines)));
        }
    }

    /** processStretch with sample i's lanes stored in outputs[i]. */
    void processStretch (const float* const (&in)[voiceCount], Lanes* outputs, int samples) noexcept
    {
        processStretch (in, samples, [outputs] (int i, Lanes lanesOut) noexcept { outputs[i] = lanesOut; });
    }

    /** Hands the taps' positions and the newest samples back to the voices. */
    void finish() noexcept
    {
        for (int k = 0; k < count; ++k)
        {
            voices[k]->delay = delay[2 * k];
            voices[k]->writeIndex = newest[2 * k];
        }
    }

private:
    // What a stretch keeps clear of a tap's farthest reach beyond its window: the interpolator's four points
    // and a little more.
    static constexpr int stretchMargin = 8;

    /** What every lane reads with: its tap's place in the window and the table, and its line. */
    template <typename V, typename VI>
    struct TapLayout
    {
        static constexpr int laneCount = (int) (sizeof (V) / sizeof (float));
        V window {}, spacing {}, stepsPerSample {};
        VI mask {}, secondTap {}, lineStart {};
        float* line[sizeof (V) / sizeof (float)] {};
    };

    /** Each lane's tap read at the lane's delay with the newest sample at `newestNow`, weighted by the
        window: what readFilledLine<2> computes for each tap (the first tap of each voice is read at its delay
        as it stands; the second wraps at the window). */
    template <typename V, typename VI>
    static V weighTaps (const TapLayout<V, VI>& layout, V delayNow, VI newestNow, LaneSines<V, Loads>& weights) noexcept
    {
        const V none {}, one = none + 1.0f;
        V offset = delayNow + layout.spacing;
        offset = (offset >= layout.window) & layout.secondTap ? offset - layout.window : offset;

        const VI whole = __builtin_convertvector(offset, VI);
        const V fraction = offset - __builtin_convertvector(whole, V);
        const VI between = fraction > none; // -1 where the tap falls between samples
        const VI first = (newestNow - 3 - whole + between) & layout.mask;
        const V t = between ? one - fraction : none;

        // Each tap's four points lie side by side from its first one on (the lines' guards), so they load
        // in one go and are turned into one vector per point.
        V points[4];
        if constexpr (gathered)
        {
            loadPoints (layout.line[0], first + layout.lineStart, points);
        }
        else
        {
            for (int lane = 0; lane < TapLayout<V, VI>::laneCount; ++lane)
            {
                const float* at = layout.line[lane] + first[lane];
                for (int p = 0; p < 4; ++p)
                    points[p][lane] = at[p];
            }
        }

        const V value = fxdsp::catmullRomLanes (points[0], points[1], points[2], points[3], t);
        return value * weights.at (offset * layout.stepsPerSample);
    }

    /** Each voice's two taps summed, in both of its lanes (the sum is the same either way round). */
    static Lanes sumEachVoicesTaps (Lanes weighted) noexcept
    {
        if constexpr (voiceCount == 2)
            return weighted + __builtin_shufflevector (weighted, weighted, 1, 0, 3, 2);
        else
            return weighted + __builtin_shufflevector (weighted, weighted, 1, 0, 3, 2, 5, 4, 7, 6);
    }

    /** moveTaps() in every lane. */
    void moveTaps() noexcept
    {
        const Lanes moved = delay - step;
        delay = moved < zero ? moved + taps.window : (moved >= taps.window ? moved - taps.window : moved);
    }

#if defined(MORVANE_LANE_GATHERS)
    /** Four floats from base + at[lane] for every lane, turned so that points[p] holds each lane's p-th:
        loads and shuffles only, so the same floats as four gathers. Only for functions built for AVX2. */
    __attribute__ ((target ("avx2"))) static void loadPoints (const float* base, lanes::FourIndices at, lanes::Four (&points)[4]) noexcept
    {
        __m128 r0 = _mm_loadu_ps (base + at[0]), r1 = _mm_loadu_ps (base + at[1]);
        __m128 r2 = _mm_loadu_ps (base + at[2]), r3 = _mm_loadu_ps (base + at[3]);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        points[0] = (lanes::Four) r0;
        points[1] = (lanes::Four) r1;
        points[2] = (lanes::Four) r2;
        points[3] = (lanes::Four) r3;
    }

    __attribute__ ((target ("avx2"))) static void loadPoints (const float* base, lanes::EightIndices at, lanes::Eight (&points)[4]) noexcept
    {
        // Lanes l and l + 4 share a register, one in each half; the halves transpose alike.
        const __m256 r0 = _mm256_loadu2_m128 (base + at[4], base + at[0]);
        const __m256 r1 = _mm256_loadu2_m128 (base + at[5], base + at[1]);
        const __m256 r2 = _mm256_loadu2_m128 (base + at[6], base + at[2]);
        const __m256 r3 = _mm256_loadu2_m128 (base + at[7], base + at[3]);
        const __m256 low01 = _mm256_unpacklo_ps (r0, r1), high01 = _mm256_unpackhi_ps (r0, r1);
        const __m256 low23 = _mm256_unpacklo_ps (r2, r3), high23 = _mm256_unpackhi_ps (r2, r3);
        points[0] = (lanes::Eight) _mm256_shuffle_ps (low01, low23, _MM_SHUFFLE (1, 0, 1, 0));
        points[1] = (lanes::Eight) _mm256_shuffle_ps (low01, low23, _MM_SHUFFLE (3, 2, 3, 2));
        points[2] = (lanes::Eight) _mm256_shuffle_ps (high01, high23, _MM_SHUFFLE (1, 0, 1, 0));
        points[3] = (lanes::Eight) _mm256_shuffle_ps (high01, high23, _MM_SHUFFLE (3, 2, 3, 2));
    }
#endif

    PitchShifter* voices[voiceCount] {};
    float* lines[voiceCount] {};
    bool sharesNextLine[voiceCount] {};
    int longestStretch = maxStretch;
    TapLayout<Lanes, LaneIndices> taps;
    Lanes step {}, delay {};
    LaneIndices newest {};
    const Lanes zero {};
    LaneSines<Lanes, Loads> sines; // the window's weights: a slow tap (a chorus voice's) keeps its entries for long

    // Two voices over a stretch read two samples at a time (lanes::Eight), with weights of their own.
    struct NoPairs
    {
    };
    static constexpr lanes::EightIndices laterSample { 0, 0, 0, 0, 1, 1, 1, 1 };
    [[no_unique_address]] std::conditional_t<voiceCount == 2, TapLayout<lanes::Eight, lanes::EightIndices>, NoPairs> pairTaps;
    [[no_unique_address]] std::conditional_t<voiceCount == 2, LaneSines<lanes::Eight, Loads>, NoPairs> pairSines;
};

#if defined(__GNUC__) && ! defined(__clang__)
#    pragma GCC diagnostic pop
#endif

template <typename Loads>
inline void PitchShifter::processPair (PitchShifter& a, PitchShifter& b, float xa, float xb, float& outA, float& outB) noexcept
{
    if (pairReadsTwoTapsFromFilledLines (a, b))
    {
        PitchShifter* const pair[2] = { &a, &b };
        TapLanes<2, Loads> taps (pair);
        float out[2];
        taps.process ({ xa, xb }, out);
        taps.finish();
        outA = out[0];
        outB = out[1];
        return;
    }

    // The general read, each voice alone.
    outA = a.processSample (xa);
    outB = b.processSample (xb);
}

#if defined(MORVANE_LANE_GATHERS)
 // Eight-float vectors pass between inlined helpers only: no call uses the vector ABI the compiler warns about.
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpsabi"

inline void PitchShifter::processFourGathered (PitchShifter* const (&voices)[4], const float (&x)[4], float (&out)[4]) noexcept
{
    if (fourReadTwoTapsFromFilledLines (voices))
    {
        TapLanes<4, lanes::Gathered> taps (voices);
        taps.process (x, out);
        taps.finish();
        return;
    }

    // The general read, each voice alone.
    for (int v = 0; v < 4; ++v)
        out[v] = voices[v]->processSample (x[v]);
}

 #pragma GCC diagnostic pop
#endif
