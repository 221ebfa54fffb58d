#include "engine/effects/DelayEffect.h"

#include "engine/dsp/VectorClones.h"
#include "engine/effects/EffectDsp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
constexpr double longestDelaySeconds = 2.0;
constexpr double timeGlideSeconds = 0.06;    // time constant of the delay-time glide
constexpr double rampSeconds = 0.01;         // on/off switch and jumps of mix, feedback and tone
constexpr float maxFeedback = 0.95f;         // the repeats always die away
constexpr double loopLowCutHz = 90.0;
constexpr double toneLowestHz = 300.0;
constexpr double toneRange = 60.0;           // tone 0-100 % spans 300 Hz to 18 kHz

// The two sides side by side in lanes 0 and 1 (2 and 3 idle).
using Lanes = float __attribute__ ((vector_size (16)));

inline Lanes sidesOf (float left, float right) noexcept { return Lanes { left, right, 0.0f, 0.0f }; }

// The DELAY's kernel: its read between two samples, its loop filters with the send back into the line, and its
// output mix, each written once for every path (sample by sample while anything glides, steady chunks, two
// DELAYs together, and the AVX2 builds of the chunks' passes).

/** The read between samples: a straight line from the place at or before the read position to the one after.
    The one choice of interpolation: a read of another shape (its points before and after that place, and
    `between`) changes every path's reads, and with them the room the lines keep, the shortest delay and the
    length of a steady chunk. */
struct LinearRead
{
    static constexpr int pointsBefore = 0; // points read before the place at or before the position
    static constexpr int pointsAfter = 1;  // points read after it
    static constexpr int numPoints = pointsBefore + 1 + pointsAfter;

    /** The value `fraction` (0 to 1) of the way from points[pointsBefore] to the point after. */
    static float between (const float* points, float fraction) noexcept
    {
        return points[0] + (points[1] - points[0]) * fraction;
    }
};

using Read = LinearRead;

/** The shortest delay in samples: its reads reach the newest sample at most, never the place being written. */
constexpr double shortestDelay = (double) std::max (1, Read::pointsAfter);

/** The places in a line of `length` samples that a read at `position` (0 up to the length) takes, each wrapped into
    the line, and the fraction between them. */
struct ReadPlaces
{
    ReadPlaces (double position, int length) noexcept
    {
        const int first = (int) position;
        for (int k = 0; k < Read::numPoints; ++k)
        {
            const int at = first - Read::pointsBefore + k;
            places[k] = at < 0 ? at + length : (at >= length ? at - length : at);
        }
        fraction = (float) (position - (double) first);
    }

    /** The tap from a line whose first `valid` samples were written since the last clear (the rest is
        silence). */
    float tap (const float* line, int valid) const noexcept
    {
        float points[Read::numPoints];
        for (int k = 0; k < Read::numPoints; ++k)
            points[k] = places[k] < valid ? line[places[k]] : 0.0f;
        return Read::between (points, fraction);
    }

    int places[Read::numPoints];
    float fraction;
};

/** One sample of a side's feedback loop, for a float or for the lanes of a vector (each lane a side's own
    arithmetic): the tap through the tone lowpass and the low cut, times the feedback, plus the input as the
    switch lets it in; what goes back into the line. */
template <typename Value>
inline Value loopSend (Value tap, Value input, Value& tone, Value& level, Value toneCoef, Value lowCutCoef, Value feedback,
                       Value switchAmount) noexcept
{
    tone += (tap - tone) * toneCoef;
    level += (tone - level) * lowCutCoef;
    return (tone - level) * feedback + input * switchAmount;
}

/** The output: the input and the tap mixed by the wet amount. */
inline float mixOut (float input, float tap, float wet) noexcept
{
    return input * (1.0f - wet) + tap * wet;
}

/** What std::isfinite keeps, as a select that runs as vector code: a send that is not a finite number goes
    into the line as silence. */
inline float finiteOrSilence (float x) noexcept
{
    return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f; // false for NaN
}

// The steady chunk's passes over the bus are built for AVX2 too (MORVANE_AVX2_CLONES).

/** Both sides of a chunk made safe in place, left first. */
MORVANE_AVX2_CLONES void guardSides (float* left, float* right, int count) noexcept
{
    fxdsp::guardSamples (left, count);
    fxdsp::guardSamples (right, count);
}

/** One side's taps from neighbouring places at one fraction (`from` at the first point of the first read),
    its inputs kept and its output mixed on the bus. The line, the bus and the chunk's arrays are separate
    buffers: told so, the compiler runs the loop as vector code. */
MORVANE_AVX2_CLONES void readStretch (const float* __restrict from, float fraction, float wet, float* __restrict bus, float* __restrict taps,
                  float* __restrict in, int count) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        taps[j] = Read::between (from + j, fraction);
        in[j] = bus[j];
        bus[j] = mixOut (in[j], taps[j], wet);
    }
}

/** A run of sends into both lines, each made silent where it is not a finite number. */
MORVANE_AVX2_CLONES void sendIntoLines (float* __restrict lineL, float* __restrict lineR, const float* __restrict sendL,
                                         const float* __restrict sendR, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        lineL[k] = finiteOrSilence (sendL[k]);
        lineR[k] = finiteOrSilence (sendR[k]);
    }
}

int binadeOf (double x) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (int) ((bits >> 52) & 0x7ff);
}

/** The read position for `readAt` at `delay`, inside the line; `beforeWrap` receives the value before a
    negative one is wrapped into the line. A position a hair short of the line's end (a delay a hair over a
    whole number of samples, as 350 ms is at 44.1 kHz) rounds to the end itself when wrapped: it reads from
    the line's start, where the read between its last sample and the first would arrive. */
double readPosition (int readAt, double delay, int length, double& beforeWrap) noexcept
{
    double position = (double) readAt - delay;
    beforeWrap = position;
    if (position < 0.0)
    {
        position += (double) length;
        if (position >= (double) length)
            position = 0.0;
    }
    return position;
}

/** True when the `count` samples from `readAt` read neighbouring places, `first` + j and its points around it,
    at one `fraction`, all inside the line and its written part: exactly what the per-sample arithmetic gives.
    That holds when each rounding step's first and last results lie one binade apart by exactly count - 1:
    a double's spacing is then the same over the whole stretch and at most half a sample, so adding a whole
    number of samples to the first value rounds the same way at every sample. */
bool readsInOneStretch (int readAt, int count, double delay, int length, int valid, int& first, float& fraction) noexcept
{
    if (count < 2 || readAt + count > length)
        return false;

    const double steps = (double) (count - 1);
    double startBeforeWrap = 0.0, endBeforeWrap = 0.0;
    const double start = readPosition (readAt, delay, length, startBeforeWrap);
    const double end = readPosition (readAt + count - 1, delay, length, endBeforeWrap);

    const auto oneBinade = [steps] (double a, double b) { return b - a == steps && binadeOf (a) == binadeOf (b) && binadeOf (a) != 0; };

    if ((startBeforeWrap < 0.0) != (endBeforeWrap < 0.0) || ! oneBinade (startBeforeWrap, endBeforeWrap)
        || ! oneBinade (start, end))
        return false;

    first = (int) start;
    // valid never exceeds the length: the last read needs no wrap either.
    if (first < Read::pointsBefore || first + count - 1 + Read::pointsAfter >= valid)
        return false;

    fraction = (float) (start - (double) first);
    return true;
}
} // namespace

void DelayEffect::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;

    // Room past the longest delay for its read's points and the sample being written.
    const int longest = (int) std::ceil (longestDelaySeconds * sampleRate);
    lineLength = longest < 5 ? 8 : longest + 2 + Read::numPoints;

    for (auto& channel : channels)
        channel.line.assign ((size_t) lineLength, 0.0f);

    dcCoef = fxdsp::onePoleCoefficient (std::max (1.0, loopLowCutHz), sampleRate);
    timeCoef = 1.0 - std::exp (-1.0 / (timeGlideSeconds * sampleRate));

    for (auto* smoother : { &feedbackGain, &toneCoefficient, &wetAmount, &switchGain })
        smoother->reset (sampleRate, rampSeconds);

    reset();
}

void DelayEffect::reset() noexcept
{
    // The lines keep their old samples: validLength marks what was written since now, and reads beyond it
    // count as silence. A clear therefore costs nothing however long the lines are.
    for (auto& channel : channels)
        channel.toneState = channel.dcState = 0.0f;

    writeIndex = 0;
    validLength = 0;
    timeReady = false;
    active = settings.on;
    switchGain.setCurrentAndTargetValue (settings.on ? 1.0f : 0.0f);
}

void DelayEffect::startSmoothersAtTargets (float feedback, float toneCoef, float mix) noexcept
{
    feedbackGain.setCurrentAndTargetValue (feedback);
    toneCoefficient.setCurrentAndTargetValue (toneCoef);
    wetAmount.setCurrentAndTargetValue (mix);
}

void DelayEffect::process (float* left, float* right, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    const auto plan = beginBlock (left, right, numSamples);
    runBlock (plan, left, right, numSamples);
}

void DelayEffect::processTwo (DelayEffect& first, float* firstLeft, float* firstRight, DelayEffect& second,
                              float* secondLeft, float* secondRight, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    const auto firstPlan = first.beginBlock (firstLeft, firstRight, numSamples);
    const auto secondPlan = second.beginBlock (secondLeft, secondRight, numSamples);

    if (firstPlan.kind == BlockKind::steady && secondPlan.kind == BlockKind::steady
        && std::min (longestSteadyChunk (firstPlan.delay), longestSteadyChunk (secondPlan.delay)) >= minimumSteadyChunk)
    {
        // Both steady: in chunks short enough for both, their loop filters run side by side, four lanes in
        // one chain.
        SteadyPart parts[2] { { first, firstLeft, firstRight, firstPlan.delay }, { second, secondLeft, secondRight, secondPlan.delay } };
        runSteadyChunks<2> (parts, numSamples);
        first.endBlock();
        second.endBlock();
        return;
    }

    first.runBlock (firstPlan, firstLeft, firstRight, numSamples);
    second.runBlock (secondPlan, secondLeft, secondRight, numSamples);
}

DelayEffect::BlockPlan DelayEffect::beginBlock (float* left, float* right, int numSamples) noexcept
{
    BlockPlan plan;

    if ((left == nullptr && right == nullptr) || numSamples <= 0 || channels[0].line.empty())
        return plan;

    if (! settings.on && ! active)
    {
        // Off and empty: the bus passes as it came, only made safe.
        plan.kind = BlockKind::passing;
        return plan;
    }

    active = true;

    // The longest delay's first point lies a sample past the one being written.
    plan.lastPosition = (double) (lineLength - 2 - Read::pointsBefore);
    plan.time = std::clamp ((double) fxdsp::clampSetting (settings.delayTimeMs, 1.0f, 2000.0f) * 0.001 * sampleRate, shortestDelay,
                            plan.lastPosition);
    const float feedback = fxdsp::clampSetting (settings.feedbackPercent, 0.0f, 100.0f) * 0.01f * maxFeedback;
    const double tone = fxdsp::clampSetting (settings.tonePercent, 0.0f, 100.0f) * 0.01;
    const float toneCoef = fxdsp::onePoleCoefficient (std::max (1.0, toneLowestHz * std::pow (toneRange, tone)), sampleRate);
    const float mix = fxdsp::clampSetting (settings.mixPercent, 0.0f, 100.0f) * 0.01f;

    if (! timeReady)
    {
        // A fresh start takes every value at once: there is nothing in the lines to glide from.
        smoothedTime = plan.time;
        timeReady = true;
        startSmoothersAtTargets (feedback, toneCoef, mix);
    }
    else
    {
        feedbackGain.setTargetValue (feedback);
        toneCoefficient.setTargetValue (toneCoef);
        wetAmount.setTargetValue (mix);
    }

    switchGain.setTargetValue (settings.on ? 1.0f : 0.0f);

    // With the time settled and no ramp running, every sample would take the same values: the steady loop
    // computes exactly what the general one would, with the state in locals.
    const bool settled = smoothedTime + (plan.time - smoothedTime) * timeCoef == smoothedTime;

    if (settled && left != nullptr && right != nullptr && ! feedbackGain.isSmoothing() && ! toneCoefficient.isSmoothing()
        && ! wetAmount.isSmoothing() && ! switchGain.isSmoothing())
    {
        plan.kind = BlockKind::steady;
        plan.delay = std::clamp (smoothedTime, shortestDelay, plan.lastPosition);
    }
    else
    {
        plan.kind = BlockKind::ramping;
    }

    return plan;
}

void DelayEffect::runBlock (const BlockPlan& plan, float* left, float* right, int numSamples) noexcept
{
    switch (plan.kind)
    {
        case BlockKind::nothing:
            return;

        case BlockKind::passing:
            for (auto* output : { left, right })
                if (output != nullptr)
                    fxdsp::guardSamples (output, numSamples);
            return;

        case BlockKind::steady:
            processSteady (left, right, numSamples, plan.delay);
            break;

        case BlockKind::ramping:
        {
            float* outputs[2] = { left, right };
            processRamping (outputs, numSamples, plan.time, plan.lastPosition);
            break;
        }
    }

    endBlock();
}

void DelayEffect::endBlock() noexcept
{
    if (! settings.on && switchGain.getCurrentValue() <= 0.0f)
        reset(); // faded out: drop the echoes so that switching on again starts from silence
}

int DelayEffect::longestSteadyChunk (double delay) noexcept
{
    // Every read of the chunk, its points after included, lies before the chunk's first write.
    return std::min (steadyChunkLength, (int) delay - Read::pointsAfter);
}

DelayEffect::SteadyPart::SteadyPart (DelayEffect& owner, float* leftBus, float* rightBus, double steadyDelay) noexcept
    : effect (owner),
      left (leftBus),
      right (rightBus),
      delay (steadyDelay),
      length (owner.lineLength),
      lineL (owner.channels[0].line.data()),
      lineR (owner.channels[1].line.data()),
      w (owner.writeIndex),
      valid (owner.validLength),
      wet (owner.wetAmount.getTargetValue() * owner.switchGain.getTargetValue())
{
}

void DelayEffect::SteadyPart::readChunk (int start, int m) noexcept
{
    int first = 0;
    float fraction = 0.0f;

    if (readsInOneStretch (w, m, delay, length, valid, first, fraction))
    {
        // Neighbouring samples read neighbouring places at one fraction: no index or wrap work per
        // sample, and the loops run as vector code.
        guardSides (left + start, right + start, m);
        readStretch (lineL + first - Read::pointsBefore, fraction, wet, left + start, tapsL, inL, m);
        readStretch (lineR + first - Read::pointsBefore, fraction, wet, right + start, tapsR, inR, m);
        return;
    }

    int readAt = w;

    for (int j = 0; j < m; ++j)
    {
        double beforeWrap = 0.0;
        const ReadPlaces read (readPosition (readAt, delay, length, beforeWrap), length);

        const float xL = fxdsp::guardSample (left[start + j]);
        const float xR = fxdsp::guardSample (right[start + j]);
        const float tapL = read.tap (lineL, valid);
        const float tapR = read.tap (lineR, valid);

        tapsL[j] = tapL;
        tapsR[j] = tapR;
        inL[j] = xL;
        inR[j] = xR;
        left[start + j] = mixOut (xL, tapL, wet);
        right[start + j] = mixOut (xR, tapR, wet);

        if (++readAt == length)
            readAt = 0;
    }
}

void DelayEffect::SteadyPart::writeChunk (int m) noexcept
{
    // The writes, in runs up to the lines' end.
    for (int j = 0; j < m;)
    {
        const int run = std::min (m - j, length - w);

        sendIntoLines (lineL + w, lineR + w, tapsL + j, tapsR + j, run);

        j += run;
        valid = std::max (valid, w + run);
        w += run;
        if (w == length)
            w = 0;
    }
}

template <int numParts>
void DelayEffect::runSteadyChunks (SteadyPart* parts, int numSamples) noexcept
{
    // In chunks of three passes: first each part's taps and output, which do not depend on one another,
    // then the loop filters, whose every sample depends on the one before, then the writes into the lines.
    // A chunk is shorter than every part's delay, so its taps read nothing that the chunk itself writes:
    // every value is what one pass would compute. The filters of every side of every part run side by side, each lane
    // doing exactly its side's arithmetic (lanes 0 and 1 the first part's, 2 and 3 the second's); the sends
    // replace the taps they were made from.
    Lanes tone {}, level {}, c {}, dc {}, g {}, switchAmount {};

    for (int p = 0; p < numParts; ++p)
    {
        const DelayEffect& effect = parts[p].effect;

        for (int side = 0; side < 2; ++side)
        {
            const int lane = 2 * p + side;
            tone[lane] = effect.channels[side].toneState;
            level[lane] = effect.channels[side].dcState;
            c[lane] = effect.toneCoefficient.getTargetValue();
            dc[lane] = effect.dcCoef;
            g[lane] = effect.feedbackGain.getTargetValue();
            switchAmount[lane] = effect.switchGain.getTargetValue();
        }
    }

    int longest = steadyChunkLength;
    for (int p = 0; p < numParts; ++p)
        longest = std::min (longest, longestSteadyChunk (parts[p].delay));

    SteadyPart& a = parts[0];
    SteadyPart& b = parts[numParts - 1];

    for (int start = 0; start < numSamples; start += longest)
    {
        const int m = std::min (longest, numSamples - start);

        for (int p = 0; p < numParts; ++p)
            parts[p].readChunk (start, m);

        for (int j = 0; j < m; ++j)
        {
            Lanes taps, in;

            if constexpr (numParts == 1)
            {
                taps = sidesOf (a.tapsL[j], a.tapsR[j]);
                in = sidesOf (a.inL[j], a.inR[j]);
            }
            else
            {
                taps = Lanes { a.tapsL[j], a.tapsR[j], b.tapsL[j], b.tapsR[j] };
                in = Lanes { a.inL[j], a.inR[j], b.inL[j], b.inR[j] };
            }

            const Lanes send = loopSend (taps, in, tone, level, c, dc, g, switchAmount);
            a.tapsL[j] = send[0];
            a.tapsR[j] = send[1];

            if constexpr (numParts == 2)
            {
                b.tapsL[j] = send[2];
                b.tapsR[j] = send[3];
            }
        }

        for (int p = 0; p < numParts; ++p)
            parts[p].writeChunk (m);
    }

    for (int p = 0; p < numParts; ++p)
    {
        DelayEffect& effect = parts[p].effect;

        for (int side = 0; side < 2; ++side)
        {
            effect.channels[side].toneState = tone[2 * p + side];
            effect.channels[side].dcState = level[2 * p + side];
        }

        effect.writeIndex = parts[p].w;
        effect.validLength = parts[p].valid;
    }
}

void DelayEffect::processSteady (float* left, float* right, int numSamples, double delay) noexcept
{
    if (longestSteadyChunk (delay) >= minimumSteadyChunk)
    {
        SteadyPart part { *this, left, right, delay };
        runSteadyChunks<1> (&part, numSamples);
        return;
    }

    // A delay of a few samples: sample by sample, each read right after the write before it.
    const float g = feedbackGain.getTargetValue();
    const float c = toneCoefficient.getTargetValue();
    const float switchAmount = switchGain.getTargetValue();
    const float wet = wetAmount.getTargetValue() * switchAmount;
    const float dc = dcCoef;
    const int length = lineLength;
    float* const lineL = channels[0].line.data();
    float* const lineR = channels[1].line.data();
    float toneL = channels[0].toneState, dcL = channels[0].dcState;
    float toneR = channels[1].toneState, dcR = channels[1].dcState;
    int w = writeIndex, valid = validLength;

    for (int i = 0; i < numSamples; ++i)
    {
        double beforeWrap = 0.0;
        const ReadPlaces read (readPosition (w, delay, length, beforeWrap), length);

        const float xL = fxdsp::guardSample (left[i]);
        const float xR = fxdsp::guardSample (right[i]);
        const float tapL = read.tap (lineL, valid);
        const float tapR = read.tap (lineR, valid);

        lineL[w] = finiteOrSilence (loopSend (tapL, xL, toneL, dcL, c, dc, g, switchAmount));
        lineR[w] = finiteOrSilence (loopSend (tapR, xR, toneR, dcR, c, dc, g, switchAmount));

        left[i] = mixOut (xL, tapL, wet);
        right[i] = mixOut (xR, tapR, wet);

        valid = std::max (valid, w + 1);
        if (++w == length)
            w = 0;
    }

    channels[0].toneState = toneL;
    channels[0].dcState = dcL;
    channels[1].toneState = toneR;
    channels[1].dcState = dcR;
    writeIndex = w;
    validLength = valid;
}

void DelayEffect::processRamping (float* const* outputs, int numSamples, double time, double lastPosition) noexcept
{
    float* lines[2] = { channels[0].line.data(), channels[1].line.data() };

    for (int i = 0; i < numSamples; ++i)
    {
        // Time and position in double: in float, a two-second line leaves a resolution of 1/128 sample,
        // too coarse for the glide's small steps near its target.
        smoothedTime += (time - smoothedTime) * timeCoef;
        const double delay = std::clamp (smoothedTime, shortestDelay, lastPosition);
        const float g = feedbackGain.getNextValue();
        const float c = toneCoefficient.getNextValue();
        const float switchAmount = switchGain.getNextValue();
        const float wet = wetAmount.getNextValue() * switchAmount;

        double beforeWrap = 0.0;
        const ReadPlaces read (readPosition (writeIndex, delay, lineLength, beforeWrap), lineLength);

        for (int side = 0; side < 2; ++side)
        {
            auto& channel = channels[side];
            float* line = lines[side];
            // A missing channel runs on silence so that its line stays consistent.
            const float x = outputs[side] != nullptr ? fxdsp::guardSample (outputs[side][i]) : 0.0f;
            const float tap = read.tap (line, validLength);

            // The send into the line follows the switch too, so that echoes fade in after switching on
            // instead of starting with a step one delay later.
            line[writeIndex] = finiteOrSilence (loopSend (tap, x, channel.toneState, channel.dcState, c, dcCoef, g, switchAmount));

            if (outputs[side] != nullptr)
                outputs[side][i] = mixOut (x, tap, wet);
        }

        validLength = std::max (validLength, writeIndex + 1);
        if (++writeIndex == lineLength)
            writeIndex = 0;
    }
}
