#include "engine/effects/DelayEffect.h"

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

/** What std::isfinite keeps, as a select that runs as vector code. */
inline float finiteOrSilence (float x) noexcept
{
    return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f; // false for NaN
}

int binadeOf (double x) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (int) ((bits >> 52) & 0x7ff);
}

/** The steady loop's read position for `readAt` at `delay`, as the per-sample loop works it out; `beforeWrap`
    receives the value before a negative one is wrapped into the line. */
double readPosition (int readAt, double delay, int length, double& beforeWrap) noexcept
{
    double position = (double) readAt - delay;
    beforeWrap = position;
    if (position < 0.0)
        position += (double) length;
    return position;
}

/** True when the `count` samples from `readAt` read neighbouring places, `first` + j and the one after, at
    one `fraction`, all inside the line and its written part: exactly what the per-sample arithmetic gives.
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
    if (first + count >= valid) // valid never exceeds the length: the last read needs no wrap either
        return false;

    fraction = (float) (start - (double) first);
    return true;
}
} // namespace

void DelayEffect::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;

    const int longest = (int) std::ceil (longestDelaySeconds * sampleRate);
    lineLength = longest < 5 ? 8 : longest + 4;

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
    if ((left == nullptr && right == nullptr) || numSamples <= 0 || channels[0].line.empty())
        return;

    juce::ScopedNoDenormals noDenormals;
    float* outputs[2] = { left, right };

    if (! settings.on && ! active)
    {
        // Off and empty: the bus passes as it came, only made safe.
        for (auto* output : outputs)
            if (output != nullptr)
                fxdsp::guardSamples (output, numSamples);
        return;
    }

    active = true;

    const double lastPosition = (double) lineLength - 2.0;
    const double time = std::clamp ((double) fxdsp::clampSetting (settings.delayTimeMs, 1.0f, 2000.0f) * 0.001 * sampleRate,
                                    1.0, lastPosition);
    const float feedback = fxdsp::clampSetting (settings.feedbackPercent, 0.0f, 100.0f) * 0.01f * maxFeedback;
    const double tone = fxdsp::clampSetting (settings.tonePercent, 0.0f, 100.0f) * 0.01;
    const float toneCoef = fxdsp::onePoleCoefficient (std::max (1.0, toneLowestHz * std::pow (toneRange, tone)), sampleRate);
    const float mix = fxdsp::clampSetting (settings.mixPercent, 0.0f, 100.0f) * 0.01f;

    if (! timeReady)
    {
        // A fresh start takes every value at once: there is nothing in the lines to glide from.
        smoothedTime = time;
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
    const bool settled = smoothedTime + (time - smoothedTime) * timeCoef == smoothedTime;

    if (settled && left != nullptr && right != nullptr && ! feedbackGain.isSmoothing() && ! toneCoefficient.isSmoothing()
        && ! wetAmount.isSmoothing() && ! switchGain.isSmoothing())
    {
        processSteady (left, right, numSamples, std::clamp (smoothedTime, 1.0, lastPosition));
    }
    else
    {
        processRamping (outputs, numSamples, time, lastPosition);
    }

    if (! settings.on && switchGain.getCurrentValue() <= 0.0f)
        reset(); // faded out: drop the echoes so that switching on again starts from silence
}

void DelayEffect::processSteady (float* left, float* right, int numSamples, double delay) noexcept
{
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

    // In chunks of two passes: first the taps and the output, which do not depend on one another, then the
    // loop filters and the writes into the lines, whose every sample depends on the one before. A chunk is
    // shorter than the delay, so its taps read nothing that the chunk itself writes: every value is what
    // one pass would compute.
    constexpr int chunkLength = 64;
    const int longestChunk = std::min (chunkLength, (int) delay - 1);

    if (longestChunk >= 8)
    {
        float tapsL[chunkLength], tapsR[chunkLength], inL[chunkLength], inR[chunkLength];
        Lanes tone = sidesOf (toneL, toneR), level = sidesOf (dcL, dcR);

        for (int start = 0; start < numSamples; start += longestChunk)
        {
            const int m = std::min (longestChunk, numSamples - start);
            int first = 0;
            float fraction = 0.0f;

            if (readsInOneStretch (w, m, delay, length, valid, first, fraction))
            {
                // Neighbouring samples read neighbouring places at one fraction: no index or wrap work per
                // sample, and the loops run as vector code.
                const float* const fromL = lineL + first;
                const float* const fromR = lineR + first;
                float* const outL = left + start;
                float* const outR = right + start;
                fxdsp::guardSamples (outL, m);
                fxdsp::guardSamples (outR, m);

                for (int j = 0; j < m; ++j)
                {
                    tapsL[j] = fromL[j] + (fromL[j + 1] - fromL[j]) * fraction;
                    tapsR[j] = fromR[j] + (fromR[j + 1] - fromR[j]) * fraction;
                    inL[j] = outL[j];
                    inR[j] = outR[j];
                    outL[j] = inL[j] * (1.0f - wet) + tapsL[j] * wet;
                    outR[j] = inR[j] * (1.0f - wet) + tapsR[j] * wet;
                }
            }
            else
            {
                int readAt = w;

                for (int j = 0; j < m; ++j)
                {
                    double beforeWrap = 0.0;
                    const double position = readPosition (readAt, delay, length, beforeWrap);
                    const int at = (int) position;
                    const int next = at + 1 == length ? 0 : at + 1;
                    const float part = (float) (position - (double) at);

                    const float xL = fxdsp::guardSample (left[start + j]);
                    const float xR = fxdsp::guardSample (right[start + j]);
                    const float aL = at < valid ? lineL[at] : 0.0f, bL = next < valid ? lineL[next] : 0.0f;
                    const float aR = at < valid ? lineR[at] : 0.0f, bR = next < valid ? lineR[next] : 0.0f;
                    const float tapL = aL + (bL - aL) * part;
                    const float tapR = aR + (bR - aR) * part;

                    tapsL[j] = tapL;
                    tapsR[j] = tapR;
                    inL[j] = xL;
                    inR[j] = xR;
                    left[start + j] = xL * (1.0f - wet) + tapL * wet;
                    right[start + j] = xR * (1.0f - wet) + tapR * wet;

                    if (++readAt == length)
                        readAt = 0;
                }
            }

            // The loop filters of both sides side by side, each lane doing exactly its side's arithmetic;
            // the sends replace the taps they were made from.
            for (int j = 0; j < m; ++j)
            {
                tone += (sidesOf (tapsL[j], tapsR[j]) - tone) * c;
                level += (tone - level) * dc;
                const Lanes send = (tone - level) * g + sidesOf (inL[j], inR[j]) * switchAmount;
                tapsL[j] = send[0];
                tapsR[j] = send[1];
            }

            // The writes, in runs up to the lines' end.
            for (int j = 0; j < m;)
            {
                const int run = std::min (m - j, length - w);

                for (int k = 0; k < run; ++k)
                {
                    lineL[w + k] = finiteOrSilence (tapsL[j + k]);
                    lineR[w + k] = finiteOrSilence (tapsR[j + k]);
                }

                j += run;
                valid = std::max (valid, w + run);
                w += run;
                if (w == length)
                    w = 0;
            }
        }

        toneL = tone[0];
        toneR = tone[1];
        dcL = level[0];
        dcR = level[1];
        numSamples = 0; // all done: the loop below has nothing left
    }

    for (int i = 0; i < numSamples; ++i)
    {
        double beforeWrap = 0.0;
        const double position = readPosition (w, delay, length, beforeWrap);

        const int first = (int) position;
        const int second = first + 1 == length ? 0 : first + 1;
        const float fraction = (float) (position - (double) first);

        const float xL = fxdsp::guardSample (left[i]);
        const float xR = fxdsp::guardSample (right[i]);
        const float aL = first < valid ? lineL[first] : 0.0f, bL = second < valid ? lineL[second] : 0.0f;
        const float aR = first < valid ? lineR[first] : 0.0f, bR = second < valid ? lineR[second] : 0.0f;
        const float tapL = aL + (bL - aL) * fraction;
        const float tapR = aR + (bR - aR) * fraction;

        toneL += (tapL - toneL) * c;
        toneR += (tapR - toneR) * c;
        dcL += (toneL - dcL) * dc;
        dcR += (toneR - dcR) * dc;

        const float inputL = (toneL - dcL) * g + xL * switchAmount;
        const float inputR = (toneR - dcR) * g + xR * switchAmount;
        lineL[w] = std::isfinite (inputL) ? inputL : 0.0f;
        lineR[w] = std::isfinite (inputR) ? inputR : 0.0f;

        left[i] = xL * (1.0f - wet) + tapL * wet;
        right[i] = xR * (1.0f - wet) + tapR * wet;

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
        const double delay = std::clamp (smoothedTime, 1.0, lastPosition);
        const float g = feedbackGain.getNextValue();
        const float c = toneCoefficient.getNextValue();
        const float switchAmount = switchGain.getNextValue();
        const float wet = wetAmount.getNextValue() * switchAmount;

        double position = (double) writeIndex - delay;
        if (position < 0.0)
            position += (double) lineLength;

        const int first = (int) position;
        const int second = first + 1 == lineLength ? 0 : first + 1;
        const float fraction = (float) (position - (double) first);

        for (int side = 0; side < 2; ++side)
        {
            auto& channel = channels[side];
            float* line = lines[side];
            // A missing channel runs on silence so that its line stays consistent.
            const float x = outputs[side] != nullptr ? fxdsp::guardSample (outputs[side][i]) : 0.0f;

            const float a = first < validLength ? line[first] : 0.0f;
            const float b = second < validLength ? line[second] : 0.0f;
            const float tap = a + (b - a) * fraction;

            channel.toneState += (tap - channel.toneState) * c;
            channel.dcState += (channel.toneState - channel.dcState) * dcCoef;
            // The send into the line follows the switch too, so that echoes fade in after switching on
            // instead of starting with a step one delay later.
            const float input = (channel.toneState - channel.dcState) * g + x * switchAmount;
            line[writeIndex] = std::isfinite (input) ? input : 0.0f;

            if (outputs[side] != nullptr)
                outputs[side][i] = x * (1.0f - wet) + tap * wet;
        }

        validLength = std::max (validLength, writeIndex + 1);
        if (++writeIndex == lineLength)
            writeIndex = 0;
    }
}
