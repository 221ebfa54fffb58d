#include "engine/effects/ShimmerReverb.h"

#include "engine/dsp/VectorClones.h"
#include "engine/effects/EffectDsp.h"
#include "engine/effects/LaneLoads.h"
#include "engine/effects/ShimmerIntervals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

// The kernels below pass vectors of lanes by value; they are always inlined, so no call ever uses the vector
// ABI the compiler warns about.
#if defined (__GNUC__) && ! defined (__clang__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace
{
constexpr double halfPi = 1.5707963267948966;
constexpr double sleepSeconds = 0.5;
constexpr float silentInputLevel = 1.0e-7f;
constexpr float silentTailLevel = 1.0e-6f;
constexpr float offWetLevel = 1.0e-5f;
constexpr float wetGainHeadroom = 1.3f;             // the wet side peaks at 1.3 at full mix
constexpr double dcBlockHz = 12.0;
constexpr float shimmerOutScale = 2.63f;
constexpr float shimmerFeedbackScale = 0.85f;

// Feedback factor for 3 and 4 taps per voice, by pitch choice (2 taps: 1): more taps sum differently.
constexpr float voiceGains[2][7] = {
    { 0.970f, 1.075f, 0.778f, 0.972f, 0.812f, 0.831f, 0.905f },
    { 0.966f, 1.014f, 0.831f, 0.827f, 0.915f, 0.857f, 0.972f },
};

using fxdsp::fromPercent;

// The REVERB's own kernel: the balance of its two sends and its DC blockers, each written once for a float and
// for the lanes of a vector (each lane a sample's or a side's own arithmetic).

/** The sends of the two buses into the tank: the louder send's gain sets the output scale, and each bus goes
    in at its own gain over it; where both are as good as silent the buses go in as they are, at 1. */
template <typename Value>
struct SendBalance
{
    Value scale, layerSend, drySend;
};

template <typename Value>
forcedinline SendBalance<Value> balanceSends (Value wetGain, Value dryBusWetGain, Value one, Value silent) noexcept
{
    const Value louder = wetGain < dryBusWetGain ? dryBusWetGain : wetGain; // as std::max chooses
    const auto sends = louder > silent;
    return { louder, sends ? wetGain / louder : one, sends ? dryBusWetGain / louder : one };
}

/** One sample through a DC blocker: the input less the one-pole's slow follow of it. */
template <typename Value>
forcedinline Value blockDc (Value in, Value& state, float coefficient) noexcept
{
    state += (in - state) * coefficient;
    return in - state;
}

constexpr float silentSend = 1.0e-9f;

/** The shimmer's part of an output sample: the shimmer times its gain, or -0 where the gain is 0, so that
    adding it leaves a -0 tap -0. Chosen with a mask of bits: chosen between floats, the compiler would make
    the addition a conditional one and keep the output loop from vector code. */
forcedinline float shimmerPart (float shimmer, float gain) noexcept
{
    const float product = shimmer * gain;
    std::uint32_t gainBits, bits;
    std::memcpy (&gainBits, &gain, sizeof gainBits);
    std::memcpy (&bits, &product, sizeof bits);
    const std::uint32_t keep = 0u - (std::uint32_t) ((gainBits & 0x7fffffffu) != 0); // all ones unless the gain is 0
    bits = (bits & keep) | (0x80000000u & ~keep);
    float part;
    std::memcpy (&part, &bits, sizeof part);
    return part;
}
} // namespace

void ShimmerReverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    const double sr = sampleRate;

    tank.prepare (sr);
    preDelay.prepare (sr);
    sleepThreshold = (int) std::lround (sleepSeconds * sr) + preDelay.getLength();
    shimmer.prepare (sr, secondIntervalsOnOwnLines);

    dcCoef = fxdsp::onePoleCoefficient (dcBlockHz, sr);
    fastCoef = OnePoleValue::coefficientFor (0.001, sr);
    gainCoef = OnePoleValue::coefficientFor (0.02, sr);

    prepared = true;
    settingValuesValid = false;
    updateCoefficients();
    snapSmoothedValues();
    clear();
}

void ShimmerReverb::reset() noexcept
{
    if (! prepared)
        return;

    tank.forgetSettings();
    shimmer.forgetSettings();
    settingValuesValid = false;
    updateCoefficients();
    snapSmoothedValues();
    clear();
}

void ShimmerReverb::clear() noexcept
{
    // A preset change clears a chain on the audio thread. Sweeping the lines, diffusers and pre-delay here
    // would be a pass over megabytes at 192 kHz inside one block; instead each block zeroes only the
    // positions from before the clear that it is about to read (clearAheadOfReads), and the pitch voices
    // read theirs as silence.
    tank.clear();
    preDelay.clear();
    clearPending = true;
    dcState[0] = dcState[1] = 0.0f;
    shimmer.clear();
    silentInput = silentTail = 0;
    tailLevel = 0.0f;
}

void ShimmerReverb::clearAheadOfReads (int numSamples) noexcept
{
    const bool tankPending = tank.zeroAheadOfReads (numSamples);
    const bool preDelayPending = preDelay.zeroAheadOfReads (numSamples);
    clearPending = tankPending || preDelayPending;
}

void ShimmerReverb::restartModulation() noexcept
{
    tank.restartModulation();
}

bool ShimmerReverb::sameSettings (const Settings& a, const Settings& b) noexcept
{
    // Every field, to the bit. After `on` (in the first four bytes with its padding) come nineteen fields of
    // four bytes with nothing between them: those compare as one stretch of bytes, the padding left out. A
    // new field changes the size and must be placed so that this still holds.
    constexpr std::size_t fieldsFrom = offsetof (Settings, mixPercent);
    static_assert (fieldsFrom == sizeof (float) && sizeof (Settings) == 20 * sizeof (float), "compare every setting");
    const auto fieldsOf = [] (const Settings& s) { return reinterpret_cast<const char*> (&s) + fieldsFrom; };
    return a.on == b.on && std::memcmp (fieldsOf (a), fieldsOf (b), sizeof (Settings) - fieldsFrom) == 0;
}

void ShimmerReverb::makeSettingValues() noexcept
{
    const auto& s = settings;
    auto& v = settingValues;

    // Equal-power balance, the wet side with a little headroom.
    const double mainAngle = fromPercent (s.mixPercent) * halfPi;
    const double dryBusAngle = fromPercent (s.dryMixPercent) * halfPi;
    v.dry = (float) std::cos (mainAngle);
    v.wet = wetGainHeadroom * (float) std::sin (mainAngle);
    v.dryBusDry = (float) std::cos (dryBusAngle);
    v.dryBusWet = wetGainHeadroom * (float) std::sin (dryBusAngle);

    v.preDelay = preDelay.framesFor ({ s.preDelayMs });
    v.width = fromPercent (s.widthPercent);
    v.shimmerOut = fromPercent (s.outPercent) * shimmerOutScale;

    // Long decays already hold the sound a long time: they get less shimmer feedback.
    const float t60 = fxdsp::clampSetting (s.decaySeconds, 0.1f, 1.0e6f);
    const int pitch = std::clamp (s.pitchIndex, 0, 6);
    const int voices = std::clamp (s.voices, 2, 4);
    const float voiceFactor = voices == 2 ? 1.0f : voiceGains[voices - 3][pitch];
    v.shimmerFeedback = shimmerIntervals[(size_t) pitch].feedbackGain
        * (fromPercent (s.shimmerPercent) * shimmerFeedbackScale * std::sqrt (4.0f / std::max (4.0f, t60)))
        * voiceFactor;

    settingValuesMadeFor = s;
    settingValuesValid = true;
}

void ShimmerReverb::updateCoefficients() noexcept
{
    const auto& s = settings;

    if (s.on && ! onLatched)
        bypassed = false;
    onLatched = s.on;

    if (! settingValuesValid || ! sameSettings (s, settingValuesMadeFor))
        makeSettingValues();

    const auto& v = settingValues;
    dryTarget = v.dry;
    wetTarget = v.wet;
    dryBusDryTarget = v.dryBusDry;
    dryBusWetTarget = v.dryBusWet;
    width.target = v.width;
    shimmerOut.target = v.shimmerOut;
    shimmerFeedback.target = v.shimmerFeedback;

    preDelay.setTarget (v.preDelay);
    tank.takeSettings ({ s.decaySeconds, s.dampingPercent, s.sizePercent, s.lowDecay, s.crossoverHz });
    shimmer.takeSettings ({ s.pitchIndex, s.voices, s.lowCutHz, s.highCutHz, s.chorusPercent, s.timbrePercent, s.filterPercent,
                            s.stereoPercent });
}

void ShimmerReverb::snapSmoothedValues() noexcept
{
    mainDry.target = onLatched ? dryTarget : 1.0f;
    mainWet.target = onLatched ? wetTarget : 0.0f;
    dryBusDry.target = onLatched ? dryBusDryTarget : 1.0f;
    dryBusWet.target = onLatched ? dryBusWetTarget : 0.0f;

    for (auto* value : { &mainDry, &mainWet, &dryBusDry, &dryBusWet, &width, &shimmerFeedback, &shimmerOut })
        value->snap();

    tank.snap();
    shimmer.snap();
    preDelay.snapToTarget();
}

void ShimmerReverb::passWaysOfRunning() noexcept
{
    tank.loadsOneByOne = shimmer.loadsOneByOne = loadsOneByOne;
    tank.runsStagesApart = shimmer.runsStagesApart = runsStagesApart;
    shimmer.stepsSettledValues = stepsSettledValues;
}

float ShimmerReverb::getLineGain (int line) const noexcept
{
    return tank.getLineGain (line);
}

void ShimmerReverb::restBlock() noexcept
{
    shimmerOutArray = nullptr;

    // At rest nothing but the settings moves what taking them makes: with the same settings as the rest
    // block before, taking them again would change nothing.
    if (settingsTakenAtRest && sameSettings (settings, settingValuesMadeFor))
        return;

    juce::ScopedNoDenormals noDenormals;
    updateCoefficients();
    settingsTakenAtRest = true;
}

MORVANE_AVX2_CLONES
void ShimmerReverb::process (float* layerLeft, float* layerRight, const float* dryLeft, const float* dryRight,
                             int numSamples) noexcept
{
    if (! prepared || layerLeft == nullptr || layerRight == nullptr || numSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    passWaysOfRunning();
    updateCoefficients();
    settingsTakenAtRest = false;
    const float* outValues = shimmerOutArray;
    shimmerOutArray = nullptr;

    const bool hasDry = dryLeft != nullptr && dryRight != nullptr;
    auto dryAt = [&] (const float* channel, int i) { return hasDry ? fxdsp::guardSample (channel[i]) : 0.0f; };

    if (isBypassed())
    {
        // Off: both buses pass, made safe, without the tank.
        fxdsp::guardSamples (layerLeft, numSamples);
        fxdsp::guardSamples (layerRight, numSamples);

        if (hasDry)
            for (int i = 0; i < numSamples; ++i)
            {
                layerLeft[i] += dryAt (dryLeft, i);
                layerRight[i] += dryAt (dryRight, i);
            }
        return;
    }

    // Nothing unsafe gets past this point: NaN, infinities and absurd levels are made safe on the way in
    // (loops of selects, which run as vector code).
    fxdsp::guardSamples (layerLeft, numSamples);
    fxdsp::guardSamples (layerRight, numSamples);

    // A sample is heard where its guarded value rises above the silence: where it does and is finite (the
    // guard holds huge values at its ceiling and makes NaN and infinities 0).
    const auto heardIn = [numSamples] (const float* samples) {
        int heard = 0;
        for (int i = 0; i < numSamples; ++i)
        {
            const float magnitude = std::abs (samples[i]);
            heard |= (int) (magnitude > silentInputLevel) & (int) (magnitude <= std::numeric_limits<float>::max());
        }
        return heard != 0;
    };
    const bool heard = heardIn (layerLeft) || heardIn (layerRight) || (hasDry && (heardIn (dryLeft) || heardIn (dryRight)));

    silentInput = heard ? 0 : std::min (sleepThreshold, silentInput + numSamples);

    if (silentInput >= sleepThreshold && silentTail >= sleepThreshold)
    {
        // Asleep: silence in and a tail below hearing for half a second plus the pre-delay.
        snapSmoothedValues();
        if (hasDry)
            for (int i = 0; i < numSamples; ++i)
            {
                layerLeft[i] += dryAt (dryLeft, i) * dryBusDry.current;
                layerRight[i] += dryAt (dryRight, i) * dryBusDry.current;
            }
        finishBlock (numSamples, 0.0f);
        return;
    }

    startBlock (hasDry, numSamples);
    float blockTail = 0.0f;

    // The tank runs in chunks no longer than its shortest line read: within a chunk no read reaches a sample
    // the same chunk writes, so each stage (sends, line reads, shimmer, diffusion and mixing, output) runs
    // as its own short loop over the chunk, with the same arithmetic per sample as one long loop would do.
    const int readAhead = tank.shortestReadAhead (maxChunk);

    for (int start = 0; start < numSamples;)
    {
        const int count = std::min ({ maxChunk, readAhead, numSamples - start });
        processChunk (layerLeft + start, layerRight + start, hasDry ? dryLeft + start : nullptr,
                      hasDry ? dryRight + start : nullptr, outValues != nullptr ? outValues + start : nullptr, count,
                      blockTail);
        start += count;
    }

    if (outValues != nullptr)
        shimmerOut.target = fromPercent (settings.outPercent) * shimmerOutScale;

    finishBlock (numSamples, blockTail);
}

MORVANE_AVX2_CLONES
void ShimmerReverb::processChunk (float* layerLeft, float* layerRight, const float* dryLeft, const float* dryRight,
                                  const float* outValues, int count, float& blockTail) noexcept
{
    const bool hasDry = dryLeft != nullptr;
    ChunkValues& c = chunkValues;

    // The smoothed gains of the chunk's samples.
    mainDry.stepOver (gainCoef, c.dryGain, count, stepsSettledValues);
    mainWet.stepOver (gainCoef, c.wetGain, count, stepsSettledValues);
    width.stepOver (gainCoef, c.width, count, stepsSettledValues);
    shimmerFeedback.stepOver (gainCoef, c.feedbackGain, count, stepsSettledValues);

    // Both buses share the tank at their own levels; the louder send sets the output scale W (without a dry
    // bus, the wet gain). Where both sends are as good as silent the buses go in as they are: a send of 1.
    const float* scale = c.wetGain;
    if (hasDry)
    {
        dryBusDry.stepOver (gainCoef, c.dryBusDryGain, count, stepsSettledValues);
        dryBusWet.stepOver (gainCoef, c.dryBusWetGain, count, stepsSettledValues);

        if (runsStagesApart)
        {
            for (int i = 0; i < count; ++i)
            {
                const auto sends = balanceSends (c.wetGain[i], c.dryBusWetGain[i], 1.0f, silentSend);
                c.scale[i] = sends.scale;
                c.layerSend[i] = sends.layerSend;
                c.drySend[i] = sends.drySend;
            }
        }
        else
        {
            // Eight samples at a time, written out in lanes: left to itself the compiler keeps this loop's
            // divisions scalar. A chunk's arrays hold a whole number of eights; the lanes past the chunk's end
            // are never read.
            static_assert (maxChunk % 8 == 0);
            using Eight = lanes::Eight;
            const auto load = lanes::load<Eight>;
            const auto store = lanes::store<Eight>;
            const Eight one = Eight {} + 1.0f, silent = Eight {} + silentSend;

            for (int i = 0; i < count; i += 8)
            {
                const auto sends = balanceSends (load (c.wetGain + i), load (c.dryBusWetGain + i), one, silent);
                store (c.scale + i, sends.scale);
                store (c.layerSend + i, sends.layerSend);
                store (c.drySend + i, sends.drySend);
            }
        }

        scale = c.scale;
    }

    // The sends, then the pre-delay and the DC blockers, each over the chunk.
    if (hasDry)
    {
        for (int i = 0; i < count; ++i)
        {
            const float dryL = fxdsp::guardSampleSelect (dryLeft[i]), dryR = fxdsp::guardSampleSelect (dryRight[i]);
            c.sendLeft[i] = layerLeft[i] * c.layerSend[i] + dryL * c.drySend[i];
            c.sendRight[i] = layerRight[i] * c.layerSend[i] + dryR * c.drySend[i];
            c.directLeft[i] = dryL * c.dryBusDryGain[i];
            c.directRight[i] = dryR * c.dryBusDryGain[i];
        }
    }
    else
    {
        std::copy_n (layerLeft, count, c.sendLeft);
        std::copy_n (layerRight, count, c.sendRight);
        std::fill_n (c.directLeft, count, 0.0f);
        std::fill_n (c.directRight, count, 0.0f);
    }

    preDelay.process (c.sendLeft, c.sendRight, count, runsStagesApart);

    if (runsStagesApart)
    {
        float dc[2] = { dcState[0], dcState[1] };

        for (int i = 0; i < count; ++i)
        {
            c.sendLeft[i] = blockDc (c.sendLeft[i] * 0.5f, dc[0], dcCoef);
            c.sendRight[i] = blockDc (c.sendRight[i] * 0.5f, dc[1], dcCoef);
        }

        dcState[0] = dc[0];
        dcState[1] = dc[1];
    }
    else
    {
        // The two DC blockers in the lanes of a pair, fed from the chunk's sends laid out in frames: a sample
        // of the recursion is then one load and one store, the sides' gathering and parting run as vector
        // code over the chunk. The same arithmetic per side as the blockers run apart.
        using Pair = float __attribute__ ((vector_size (8)));
        alignas (32) float frames[maxChunk][2];
        for (int i = 0; i < count; ++i)
        {
            frames[i][0] = c.sendLeft[i] * 0.5f;
            frames[i][1] = c.sendRight[i] * 0.5f;
        }

        Pair dc = { dcState[0], dcState[1] };
        const float coefficient = dcCoef;
        for (int i = 0; i < count; ++i)
        {
            Pair in;
            std::memcpy (&in, frames[i], sizeof in);
            const Pair out = blockDc (in, dc, coefficient);
            std::memcpy (frames[i], &out, sizeof out);
        }

        for (int i = 0; i < count; ++i)
        {
            c.sendLeft[i] = frames[i][0];
            c.sendRight[i] = frames[i][1];
        }

        dcState[0] = dc[0];
        dcState[1] = dc[1];
    }

    // The line reads, damped and weighed, and the output taps. The lines are written after the chunk's
    // reads: sample i reads as if i more had been written.
    tank.readLines (c.lines, c.tapLeft, c.tapRight, count);

    shimmer.process (c.tapLeft, c.tapRight, c.feedbackGain, count);

    // Diffusion and the mixing back into the lines.
    tank.mixIntoLines (c.lines, c.sendLeft, c.sendRight, shimmer.getFeedbackLeft(), shimmer.getFeedbackRight(), count);

    // Shimmer straight to the output, per sample when the block brings modulated values; then the output.
    if (outValues != nullptr)
    {
        OnePoleValue gain = shimmerOut;
        for (int i = 0; i < count; ++i)
        {
            gain.target = fromPercent (outValues[i]) * shimmerOutScale;
            c.shimmerOutGain[i] = gain.next (fastCoef);
        }
        shimmerOut = gain;
    }
    else
    {
        shimmerOut.stepOver (gainCoef, c.shimmerOutGain, count, stepsSettledValues);
    }

    const float* const __restrict shimmerLeft = shimmer.getLeft();
    const float* const __restrict shimmerRight = shimmer.getRight();
    float* const __restrict outLeft = layerLeft;
    float* const __restrict outRight = layerRight;

    for (int i = 0; i < count; ++i)
    {
        const float gain = c.shimmerOutGain[i], tapL = c.tapLeft[i], tapR = c.tapRight[i];
        const float pL = tapL + shimmerPart (shimmerLeft[i], gain), pR = tapR + shimmerPart (shimmerRight[i], gain);
        const float outMid = (pL + pR) * 0.5f;
        const float outSide = (pL - pR) * 0.5f * c.width[i];
        outLeft[i] = (outMid + outSide) * scale[i] + outLeft[i] * c.dryGain[i] + c.directLeft[i];
        outRight[i] = (outMid - outSide) * scale[i] + outRight[i] * c.dryGain[i] + c.directRight[i];
    }

    blockTail = std::max (blockTail, largestTapSum (count));

    // The AVX2 build of this chunk has been seen returning with its registers' upper halves in use, which
    // slows every SSE instruction after it on the thread.
    dsp::leaveUpperHalvesClear();
}

void ShimmerReverb::startBlock (bool hasDry, int numSamples) noexcept
{
    tank.startBlock (numSamples);
    preDelay.startBlock();

    if (clearPending)
        clearAheadOfReads (numSamples);

    mainDry.target = onLatched ? dryTarget : 1.0f;
    mainWet.target = onLatched ? wetTarget : 0.0f;
    dryBusDry.target = onLatched ? dryBusDryTarget : 1.0f;
    dryBusWet.target = onLatched ? dryBusWetTarget : 0.0f;

    if (! hasDry)
    {
        // Without a dry bus its gains have nothing to fade; keep them settled so they never hold off the bypass.
        dryBusDry.snap();
        dryBusWet.snap();
    }
}

float ShimmerReverb::largestTapSum (int count) const noexcept
{
    // The largest |left tap| + |right tap| of the chunk, four samples at a time: the largest of the same
    // values in any order. A NaN sum is passed over, as std::max with the largest so far first passes it.
    using Quad = lanes::Four;
    using QuadIndices = lanes::FourIndices;
    const ChunkValues& c = chunkValues;
    const auto magnitude = [] (Quad x) { return (Quad) ((QuadIndices) x & 0x7fffffff); };
    Quad largest {};
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        const Quad sum = magnitude (lanes::load<Quad> (c.tapLeft + i)) + magnitude (lanes::load<Quad> (c.tapRight + i));
        largest = sum > largest ? sum : largest;
    }

    float result = std::max ({ largest[0], largest[1], largest[2], largest[3] });
    for (; i < count; ++i)
        result = std::max (result, std::abs (c.tapLeft[i]) + std::abs (c.tapRight[i]));
    return result;
}

void ShimmerReverb::finishBlock (int numSamples, float blockTail) noexcept
{
    tailLevel = blockTail;

    shimmer.finishBlock();

    silentTail = blockTail > silentTailLevel ? 0 : std::min (sleepThreshold, silentTail + numSamples);

    if (! onLatched && mainWet.current < offWetLevel && dryBusWet.current < offWetLevel)
    {
        // Switched off and faded below hearing: whatever still rings in the tank leaves it more than 100 dB
        // down, so it is not rung out. The tank, the shimmer's voices and choruses and the pre-delay are
        // emptied (lazily: the blocks that run next zero what they read first) and the buses pass from the
        // next block on. Switched on again, the wet gains fade in from a silent tank: nothing from before
        // the switch-off comes back.
        clear();
        bypassed = true;
    }
}
