#include "engine/effects/PitchShifter.h"

#include "engine/effects/EffectDsp.h"
#include "engine/effects/SineTable.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double minimumWindowSamples = 64.0;
constexpr double tapFadeSeconds = 0.02;
} // namespace

void PitchShifter::prepareVoice (double sampleRate, double windowMs)
{
    window = (float) std::max (minimumWindowSamples, windowMs * 0.001 * sampleRate);
    tableSteps = 1024.0f / window; // made once: a division per tap and sample would cost more than the read
    fadeLength = std::max (1, (int) std::lround (tapFadeSeconds * sampleRate));

    // Room for a whole window behind the newest sample plus the interpolator's reach, and the guard.
    const int length = fxdsp::powerOfTwoAtLeast (2.0 * (double) window + 8.0);
    buffer.assign ((size_t) (length + guardSamples), 0.0f);
    line = buffer.data();
    mask = length - 1;
    clear();
}

void PitchShifter::prepareOnLineOf (const PitchShifter& writer)
{
    window = writer.window;
    tableSteps = writer.tableSteps;
    fadeLength = writer.fadeLength;
    std::vector<float>().swap (buffer);
    line = writer.line;
    mask = writer.mask;
    clear();
}

void PitchShifter::clear() noexcept
{
    // Sweeping the line would cost a long pass of memory at high rates, in the very block that starts a
    // fresh effect chain: instead, reads older than the clear count as silence (see writtenSample).
    writeIndex = 0;
    written = 0;
    delay = window * 0.5f;
    fadeLeft = 0;
}

void PitchShifter::clearBeside (const PitchShifter& writer) noexcept
{
    clear();

    // Every read counts back from the newest sample and finds nothing older than the clear: where that
    // newest sample lies on the line changes no value read.
    if (line == writer.line)
        writeIndex = writer.writeIndex;
}

float PitchShifter::readTap (float offset) const noexcept
{
    // The tap sits offset + 2 samples behind the newest one, so the interpolator's last point (i + 2) is
    // always a sample already written. Splitting the offset into whole and fraction keeps the position
    // exact however long the line is.
    const int whole = (int) offset;
    const float fraction = offset - (float) whole;
    int i = writeIndex - 2 - whole;
    float t = 0.0f;

    if (fraction > 0.0f)
    {
        i -= 1;
        t = 1.0f - fraction;
    }

    // i - 1 is the oldest of the four points, writeIndex - (i - 1) samples behind the newest.
    if (writeIndex - (i - 1) < written)
    {
        const float* data = line;
        return fxdsp::catmullRom (data[(i - 1) & mask], data[i & mask], data[(i + 1) & mask], data[(i + 2) & mask], t);
    }

    return fxdsp::catmullRom (writtenSample (i - 1), writtenSample (i), writtenSample (i + 1), writtenSample (i + 2), t);
}

float PitchShifter::writtenSample (int index) const noexcept
{
    return writeIndex - index < written ? line[index & mask] : 0.0f;
}

float PitchShifter::readTaps (int count) const noexcept
{
    if (count <= 0 || line == nullptr)
        return 0.0f;

    if (written > mask)
        return count == 2 ? readFilledLine<2>() : count == 3 ? readFilledLine<3>() : readFilledLine<4>();

    const auto& table = sineTable();
    const float stepsPerSample = tableSteps;

    if (count == 2)
    {
        // Half a window apart, the two weights are a sine and a cosine: constant power.
        float second = delay + window * 0.5f;
        if (second >= window)
            second -= window;

        return readTap (delay) * sineAtTableSteps (table, delay * stepsPerSample)
             + readTap (second) * sineAtTableSteps (table, second * stepsPerSample);
    }

    const int tapCount = std::min (count, 4);
    const float spacing = window / (float) tapCount;
    float sum = 0.0f;

    for (int k = 0; k < tapCount; ++k)
    {
        float offset = delay + (float) k * spacing;
        if (offset >= window)
            offset -= window;

        const float weight = sineAtTableSteps (table, offset * stepsPerSample);
        sum += readTap (offset) * weight * weight;
    }

    return sum * (tapCount == 3 ? threeTapAmplitude : fourTapAmplitude);
}

void PitchShifter::advance (float x) noexcept
{
    if (line == nullptr)
        return;

    write (x);

    if (fadeLeft > 0)
        --fadeLeft;

    moveTaps();
}

void PitchShifter::advanceOver (const float* x, int count) noexcept
{
    if (line == nullptr || count <= 0)
        return;

    // The position and the tap's delay in locals: kept in the object, they would be reloaded after every
    // store into the line.
    float* const data = line;
    const int lineMask = mask;
    int index = writeIndex;
    float tapDelay = delay;
    const float tapStep = step, length = window;

    for (int i = 0; i < count; ++i)
    {
        index = (index + 1) & lineMask;
        data[index] = x[i];
        if (index < guardSamples)
            data[index + lineMask + 1] = x[i];

        // moveTaps(), step for step.
        tapDelay -= tapStep;
        if (tapDelay < 0.0f)
            tapDelay += length;
        else if (tapDelay >= length)
            tapDelay -= length;
    }

    writeIndex = index;
    delay = tapDelay;
    written = std::min (written + count, mask + 1);
    fadeLeft = std::max (0, fadeLeft - count);
}

void PitchShifter::setTapCount (int count) noexcept
{
    count = std::clamp (count, 2, 4);

    if (count != taps)
    {
        previousTaps = taps;
        taps = count;
        fadeLeft = fadeLength;
    }
}
