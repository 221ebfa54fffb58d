#include "engine/effects/AquaEffect.h"

#include "engine/effects/EffectDsp.h"
#include "engine/effects/SineTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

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

float AquaEffect::nextRandom() noexcept
{
    // xorshift32: cheap, allocation-free and the same sequence on every run.
    rngState ^= rngState << 13;
    rngState ^= rngState >> 17;
    rngState ^= rngState << 5;
    return (float) (rngState >> 8) / 16777216.0f;
}

void AquaEffect::process (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || right == nullptr || numSamples <= 0 || lineSize == 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    const int mask = lineSize - 1;

    const float depthTarget = depthSetting();

    if (! settings.on && mix <= 0.0f)
    {
        depthNow = depthLead = depthTarget; // nothing is heard: no glide to wait for
        // Bypassed: the bus passes as it came, only made safe. The lines keep filling, so that switching on
        // fades in the delayed signal itself instead of one that starts abruptly 6 ms after the switch.
        for (int i = 0; i < numSamples; ++i)
        {
            delayLeft[(size_t) writeIndex] = left[i] = fxdsp::guardSample (left[i]);
            delayRight[(size_t) writeIndex] = right[i] = fxdsp::guardSample (right[i]);
            writeIndex = (writeIndex + 1) & mask;
        }
        return;
    }

    if (mix <= 0.0f)
    {
        // Switched on from bypass: the filter starts from rest at its base cutoff.
        std::fill (std::begin (filterState), std::end (filterState), 0.0f);
        coefCounter = 0;
        setCutoff (baseCutoffHz (depthNow));
    }

    const float target = settings.on ? 1.0f : 0.0f;
    const float swayStep = (float) (twoPi * swayHz / sampleRate);
    const float walkStep = (float) (walkPointsPerSecond / sampleRate);
    float amount = depthNow, cutoffDepth = depthNow;
    float baseCutoff = baseCutoffHz (amount);
    float swayDepthMs = swayDepthMsPerDepth * amount;
    const float samplesPerMs = (float) (0.001 * sampleRate);
    const float size = (float) lineSize;
    float* const lines[2] = { delayLeft.data(), delayRight.data() };
    const auto& table = sineTable();

    // The running state in locals: kept in the object, it would be stored and reloaded at every sample,
    // since the compiler must assume the writes to the lines and the bus might change it.
    float lead = depthLead, fade = mix, sway = lfoPhase, walkAt = walkPhase, from = walkFrom, to = walkTo;
    float a1 = filterA1, a2 = filterA2, a3 = filterA3;
    float state[4] = { filterState[0], filterState[1], filterState[2], filterState[3] };
    int counter = coefCounter, write = writeIndex;

    for (int i = 0; i < numSamples; ++i)
    {
        if (amount != depthTarget)
        {
            const float nextLead = lead + (depthTarget - lead) * depthCoef;
            const float next = amount + (nextLead - amount) * depthCoef;
            // Arrived, or stalled where the float steps round to nothing (within a few hundredths of a
            // sample of the read position): take the setting itself, and the sway runs steady again.
            const bool stalled = nextLead == lead && next == amount;
            lead = nextLead;
            amount = next;
            if (stalled || (std::abs (depthTarget - amount) < depthSettled && std::abs (depthTarget - lead) < depthSettled))
                amount = lead = depthTarget;
            swayDepthMs = swayDepthMsPerDepth * amount;
        }

        walkAt += walkStep;
        if (walkAt >= 1.0f)
        {
            walkAt -= 1.0f;
            from = to;
            to = 2.0f * nextRandom() - 1.0f;
        }

        const float p = walkAt;
        const float walk = from + (to - from) * (3.0f - 2.0f * p) * p * p;

        sway += swayStep;
        if (sway > twoPiF)
            sway -= twoPiF;

        const float dry[2] = { fxdsp::guardSample (left[i]), fxdsp::guardSample (right[i]) };
        lines[0][write] = dry[0];
        lines[1][write] = dry[1];

        const float swayLeft = sineAtTableSteps (table, sway * tableStepsPerRadian);
        const float swayRight = sineAtTableSteps (table, (sway + rightSwayOffset) * tableStepsPerRadian);
        const float delayMs[2] = { centreDelayMs + swayDepthMs * (0.8f * swayLeft + 0.2f * walk),
                                   centreDelayMs + swayDepthMs * (0.8f * swayRight + 0.2f * walk) };
        float wet[2];

        for (int side = 0; side < 2; ++side)
        {
            float position = (float) write - delayMs[side] * samplesPerMs;
            while (position < 0.0f)
                position += size;

            const int index = (int) position;
            const float t = position - (float) index;
            const float* line = lines[side];
            wet[side] = fxdsp::catmullRom (line[(index - 1) & mask], line[index & mask],
                                           line[(index + 1) & mask], line[(index + 2) & mask], t);
        }

        write = (write + 1) & mask;

        if (counter == 0)
        {
            if (amount != cutoffDepth)
            {
                cutoffDepth = amount;
                baseCutoff = baseCutoffHz (amount);
            }
            setCutoff (baseCutoff * std::exp2 (walkCutoffOctaves * amount * walk));
            a1 = filterA1;
            a2 = filterA2;
            a3 = filterA3;
        }
        counter = (counter + 1) % coefficientInterval;

        for (int side = 0; side < 2; ++side)
        {
            // Topology-preserving state-variable lowpass.
            float& ic1 = state[2 * side];
            float& ic2 = state[2 * side + 1];
            const float d = wet[side] - ic2;
            const float band = a1 * ic1 + a2 * d;
            const float low = ic2 + a2 * ic1 + a3 * d;
            ic1 = 2.0f * band - ic1;
            ic2 = 2.0f * low - ic2;
            wet[side] = low;
        }

        fade = target > fade ? std::min (target, fade + mixStep) : std::max (target, fade - mixStep);

        left[i] = dry[0] + (wet[0] - dry[0]) * fade;
        right[i] = dry[1] + (wet[1] - dry[1]) * fade;
    }

    depthLead = lead;
    mix = fade;
    lfoPhase = sway;
    walkPhase = walkAt;
    walkFrom = from;
    walkTo = to;
    std::copy (std::begin (state), std::end (state), std::begin (filterState));
    coefCounter = counter;
    writeIndex = write;
    depthNow = amount;
}
