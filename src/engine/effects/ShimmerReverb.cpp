#include "engine/effects/ShimmerReverb.h"
#include "engine/dsp/SameBits.h"
#include "engine/dsp/VectorClones.h"

#include "engine/effects/EffectDsp.h"
#include "engine/effects/LaneLoads.h"
#include "engine/effects/ShimmerIntervals.h"
#include "engine/effects/SineTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined (__SSE__)
 #include <xmmintrin.h>
#endif

// The tank's helpers pass eight-float vectors by value; they are always inlined, so no call ever uses the
// vector ABI the compiler warns about.
#if defined (__GNUC__) && ! defined (__clang__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace
{
constexpr double halfPi = 1.5707963267948966;

// Tank line times (ms): spread so that no two share a common factor once made prime in samples.
constexpr double lineTimesMs[ShimmerReverb::numLines] = { 24.1, 29.8, 35.3, 41.7, 47.9, 54.3, 61.1, 68.9 };
constexpr double diffuserTimesMs[8] = { 4.77, 7.13, 10.91, 16.31,   // left, in order
                                        5.31, 8.09, 12.13, 18.47 }; // right, in order
constexpr float diffuserCoefficient = 0.72f;
constexpr float inverseSqrtOfLines = 0.35355339f;    // 1 / sqrt 8: makes the Hadamard mixing orthonormal
constexpr double largestSizeScale = 1.85;
constexpr int lineStagger = 16;                     // floats (a cache line) between two lines of the tank's block:
                                                    // lines a power of two apart would put the eight writes of a
                                                    // sample into one cache set
constexpr double modulationDepthPerHz = 6.25e-5;    // 0.0625 ms of line modulation
constexpr double longestPreDelaySeconds = 0.2;
constexpr double sleepSeconds = 0.5;
constexpr float silentInputLevel = 1.0e-7f;
constexpr float silentTailLevel = 1.0e-6f;
constexpr float offWetLevel = 1.0e-5f;
constexpr float wetGainHeadroom = 1.3f;             // the wet side peaks at 1.3 at full mix
constexpr double dcBlockHz = 12.0;
constexpr float shimmerOutScale = 2.63f;
constexpr float shimmerFeedbackScale = 0.85f;
constexpr double tankGlideSeconds = 0.05;           // time constant of a new decay, low decay or damping
constexpr double preDelayFadeSeconds = 0.03;        // cross-fade from the old pre-delay to a new one
constexpr double sizeStageSeconds = 0.6;            // each of the two stages of a size glide (about 1.2 s in all)
constexpr float glideArrival = 1.0e-5f;             // relative distance at which a glide has arrived

// Feedback factor for 3 and 4 taps per voice, by pitch choice (2 taps: 1): more taps sum differently.
constexpr float voiceGains[2][7] = {
    { 0.970f, 1.075f, 0.778f, 0.972f, 0.812f, 0.831f, 0.905f },
    { 0.966f, 1.014f, 0.831f, 0.827f, 0.915f, 0.857f, 0.972f },
};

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

float smoothingCoefficient (double seconds, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

float percent (float value) noexcept
{
    return fxdsp::clampSetting (value, 0.0f, 100.0f) * 0.01f;
}
} // namespace

void ShimmerReverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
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

    preDelayLength = (int) std::ceil (longestPreDelaySeconds * sr) + 4;
    preDelayLine.assign ((size_t) (2 * preDelayLength), 0.0f);
    sleepThreshold = (int) std::lround (sleepSeconds * sr) + preDelayLength;

    // A side's two intervals transpose the same input: the second reads the first one's line.
    for (int side = 0; side < 2; ++side)
    {
        auto& first = shimmerVoices[(size_t) (2 * side)];
        auto& second = shimmerVoices[(size_t) (2 * side + 1)];
        first.prepareVoice (sr, side == 0 ? 80.0 : 91.0);

        if (secondIntervalsOnOwnLines)
            second.prepareVoice (sr, side == 0 ? 80.0 : 91.0);
        else
            second.prepareOnLineOf (first);
    }

    for (auto& chorus : choruses)
        chorus.prepare (sr);

    chorusRamp = (int) std::nearbyint (0.02 * sr); // halves go to even
    secondGainStep = (float) (1.0 / std::max (0.02 * sr, 1.0));
    dcCoef = fxdsp::onePoleCoefficient (dcBlockHz, sr);
    stereoCoef = smoothingCoefficient (0.1, sr);
    fastCoef = smoothingCoefficient (0.001, sr);
    gainCoef = smoothingCoefficient (0.02, sr);
    sizeCoef = smoothingCoefficient (sizeStageSeconds, sr);
    tankCoef = smoothingCoefficient (tankGlideSeconds, sr);
    preDelayFadeStep = (float) (1.0 / std::max (1.0, preDelayFadeSeconds * sr));

    prepared = true;
    stereoActive = false;
    lastPitch = -1;
    lastDamping = lastCrossover = lastLowCut = lastHighCut = -1.0f;
    settingValuesValid = tankValuesValid = false;
    updateCoefficients();
    snapSmoothedValues();
    clear();
}

void ShimmerReverb::reset() noexcept
{
    if (! prepared)
        return;

    lastPitch = -1;
    lastDamping = lastCrossover = lastLowCut = lastHighCut = -1.0f;
    settingValuesValid = tankValuesValid = false;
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

    preDelayWrite = 0;
    preDelayWritten = 0;
    tankSamples = 0;
    clearPending = true;
    dcState[0] = dcState[1] = 0.0f;

    for (auto& voice : shimmerVoices)
        voice.clear();
    for (auto& chorus : choruses)
        chorus.clear();
    for (auto& filters : shimmerFilters)
        filters = ShimmerFilters {};

    feedbackLeft = feedbackRight = 0.0f;
    silentInput = silentTail = 0;
    tailLevel = 0.0f;
}

void ShimmerReverb::clearAheadOfReads (int numSamples) noexcept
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
        const auto zero = [line, mask] (int first, int last)
        {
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

    // The pre-delay reads the frame preDelaySamples behind each write, and during a cross-fade also the
    // frame preDelayNext behind it (both fixed for the block, but free to change between blocks): zero the
    // frames from before the clear among those this block reads.
    if (preDelayWritten < preDelayLength)
    {
        const int other = preDelayFade < 1.0f ? preDelayNext : preDelaySamples;
        const int first = preDelayWritten - std::max (preDelaySamples, other);
        const int last = std::min (preDelayWritten - std::min (preDelaySamples, other) + numSamples - 1, -1);

        for (int p = first; p <= last; ++p)
        {
            const int frame = p + preDelayLength;
            preDelayLine[(size_t) (2 * frame)] = preDelayLine[(size_t) (2 * frame + 1)] = 0.0f;
        }

        preDelayWritten = std::min (preDelayLength, preDelayWritten + numSamples);
        pending = pending || preDelayWritten < preDelayLength;
    }

    clearPending = pending;
}

void ShimmerReverb::restartModulation() noexcept
{
    for (int j = 0; j < numLines; ++j)
        modPhase[j] = 0.1173f * (float) j;
}

float ShimmerReverb::getLineGain (int line) const noexcept
{
    return fullGain[line] / inverseSqrtOfLines;
}

namespace
{
using dsp::sameBits;
} // namespace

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
    const double sr = sampleRate;
    auto& v = settingValues;

    // Equal-power balance, the wet side with a little headroom.
    const double mainAngle = percent (s.mixPercent) * halfPi;
    const double dryBusAngle = percent (s.dryMixPercent) * halfPi;
    v.dry = (float) std::cos (mainAngle);
    v.wet = wetGainHeadroom * (float) std::sin (mainAngle);
    v.dryBusDry = (float) std::cos (dryBusAngle);
    v.dryBusWet = wetGainHeadroom * (float) std::sin (dryBusAngle);

    v.preDelay = std::min (preDelayLength - 1,
                           (int) std::lround (fxdsp::clampSetting (s.preDelayMs, 0.0f, 10000.0f) * 0.001 * sr));
    v.t60 = fxdsp::clampSetting (s.decaySeconds, 0.1f, 1.0e6f);
    v.size = 0.35f + 1.5f * percent (s.sizePercent);
    v.width = percent (s.widthPercent);
    v.stereo = percent (s.stereoPercent);
    v.shimmerOut = percent (s.outPercent) * shimmerOutScale;

    // Long decays already hold the sound a long time: they get less shimmer feedback.
    const int pitch = std::clamp (s.pitchIndex, 0, 6);
    const int voices = std::clamp (s.voices, 2, 4);
    const float voiceFactor = voices == 2 ? 1.0f : voiceGains[voices - 3][pitch];
    v.shimmerFeedback = shimmerIntervals[(size_t) pitch].feedbackGain
                      * (percent (s.shimmerPercent) * shimmerFeedbackScale * std::sqrt (4.0f / std::max (4.0f, v.t60)))
                      * voiceFactor;

    const double chorusAngle = percent (s.chorusPercent) * halfPi;
    const double detuneCents = std::sqrt ((double) percent (s.timbrePercent)) * 18.0;
    const double chorusCutoff = 500.0 * std::pow (18.0, (double) percent (s.filterPercent));
    v.chorusGains = { std::cos (chorusAngle), std::sin (chorusAngle) };
    v.chorusUpStep = (float) (std::exp2 (detuneCents / 1200.0) - 1.0);
    v.chorusDownStep = (float) (std::exp2 (-detuneCents / 1200.0) - 1.0);

    // The choruses keep their cutoff (and its coefficient) until it is set again; prepare sets it from
    // the same value.
    for (auto& chorus : choruses)
        chorus.setCutoff (chorusCutoff);

    v.damping = percent (s.dampingPercent);
    v.lowDecay = fxdsp::clampSetting (s.lowDecay, 0.1f, 2.0f);

    settingValuesMadeFor = s;
    settingValuesValid = true;
}

void ShimmerReverb::updateCoefficients() noexcept
{
    const auto& s = settings;
    const double sr = sampleRate;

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

    preDelayTarget = v.preDelay;
    t60 = v.t60;
    decayGlide.target = t60;

    sizeLead.target = v.size;
    width.target = v.width;

    const int pitch = std::clamp (s.pitchIndex, 0, 6);
    const auto& choice = shimmerIntervals[(size_t) pitch];
    const float highCut = fxdsp::clampSetting (s.highCutHz, 2000.0f, 12000.0f);

    if (pitch != lastPitch || highCut != lastHighCut)
    {
        shimmerVoices[0].step = shimmerVoices[2].step = choice.firstRatio - 1.0f;

        if (choice.secondRatio > 0.0f)
        {
            // A silent second interval starts again from empty voices; a sounding one glides on. Silent, it
            // has not run while the first went on: it joins the first one's line where that one is.
            if (pitch != lastPitch && secondGain <= 0.0f)
            {
                shimmerVoices[1].clearBeside (shimmerVoices[0]);
                shimmerVoices[3].clearBeside (shimmerVoices[2]);
            }
            shimmerVoices[1].step = shimmerVoices[3].step = choice.secondRatio - 1.0f;
        }

        secondGainTarget = choice.secondRatio > 0.0f ? 1.0f : 0.0f;

        // Limit the content before transposing so that after the shift up it stays below the high cut.
        const float largestRatio = std::max ({ choice.firstRatio, choice.secondRatio, 1.0f });
        const double preCutoff = std::min ((double) highCut / largestRatio, 0.45 * sr);
        preLowCoef = fxdsp::onePoleCoefficient (fxdsp::cascadeStageCutoffHz (preCutoff, 4), sr);

        if (highCut != lastHighCut)
            highCutCoef = fxdsp::onePoleCoefficient (fxdsp::cascadeStageCutoffHz (highCut, 2), sr);

        lastPitch = pitch;
        lastHighCut = highCut;
    }

    const float lowCut = fxdsp::clampSetting (s.lowCutHz, 50.0f, 1000.0f);
    if (lowCut != lastLowCut)
    {
        lowCutCoef = fxdsp::onePoleCoefficient (lowCut, sr);
        lastLowCut = lowCut;
    }

    const int voices = std::clamp (s.voices, 2, 4);
    for (auto& voice : shimmerVoices)
        voice.setTapCount (voices);

    stereoAmount.target = v.stereo;
    if (v.stereo > 0.0f && ! stereoActive)
    {
        // The right path has not run: start it from rest and fade it in.
        shimmerVoices[2].clear();
        shimmerVoices[3].clear();
        choruses[1].clear();
        shimmerFilters[1] = ShimmerFilters {};
        stereoAmount.current = 0.0f;
        stereoActive = true;
    }

    shimmerOut.target = v.shimmerOut;
    shimmerFeedback.target = v.shimmerFeedback;

    for (auto& chorus : choruses)
    {
        chorus.rampLength = std::max (chorusRamp, 0);
        chorus.setGains (v.chorusGains);
        chorus.voiceUp.step = v.chorusUpStep;
        chorus.voiceDown.step = v.chorusDownStep;
    }

    dampingGlide.target = v.damping;
    lowDecayGlide.target = v.lowDecay;

    const float crossover = fxdsp::clampSetting (s.crossoverHz, 20.0f, 2000.0f);
    if (crossover != lastCrossover)
    {
        std::fill (std::begin (crossoverCoef), std::end (crossoverCoef), fxdsp::onePoleCoefficient (crossover, sr));
        lastCrossover = crossover;
    }
}

void ShimmerReverb::snapSmoothedValues() noexcept
{
    mainDry.target = onLatched ? dryTarget : 1.0f;
    mainWet.target = onLatched ? wetTarget : 0.0f;
    dryBusDry.target = onLatched ? dryBusDryTarget : 1.0f;
    dryBusWet.target = onLatched ? dryBusWetTarget : 0.0f;

    sizeScale.target = sizeLead.target;

    for (auto* value : { &mainDry, &mainWet, &dryBusDry, &dryBusWet, &width, &shimmerFeedback, &sizeLead, &sizeScale,
                         &stereoAmount, &shimmerOut, &decayGlide, &lowDecayGlide, &dampingGlide })
        value->snap();

    secondGain = secondGainTarget;
    preDelaySamples = preDelayTarget;
    preDelayFade = 1.0f;
    makeBlockGains();
}

void ShimmerReverb::makeBlockGains() noexcept
{
    TankValues values;
    makeTankValues (values);
    std::copy (std::begin (values.length), std::end (values.length), std::begin (effectiveLength));
    std::copy (std::begin (values.fullGain), std::end (values.fullGain), std::begin (fullGain));
    std::copy (std::begin (values.lowExtraGain), std::end (values.lowExtraGain), std::begin (lowExtraGain));
    std::fill (std::begin (dampCoef), std::end (dampCoef), values.damping);
    glideLeft = 0;
}

void ShimmerReverb::makeTankValues (TankValues& values) noexcept
{
    // A pass through a line of L samples loses 60 dB * L / (T60 * sr): the whole tank falls 60 dB in T60.
    const double samplesT60 = (double) decayGlide.current * sampleRate;
    const float lowDecay = lowDecayGlide.current;
    const bool lowBandActive = std::abs (lowDecay - 1.0f) > 0.001f;

    const float madeFor[3] { sizeScale.current, decayGlide.current, lowDecay };

    if (tankValuesValid && sameBits (madeFor[0], tankValuesMadeFor[0]) && sameBits (madeFor[1], tankValuesMadeFor[1])
        && sameBits (madeFor[2], tankValuesMadeFor[2]))
    {
        values = madeTankValues; // the damping is made below, in either case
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

        madeTankValues = values;
        std::copy (std::begin (madeFor), std::end (madeFor), std::begin (tankValuesMadeFor));
        tankValuesValid = true;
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

void ShimmerReverb::startTankGlide (int numSamples) noexcept
{
    // The settings that shape the lines move smoothly (the size over about 1.2 s, decay, low decay and
    // damping over 50 ms). Where they will be at the block's end is worked out here, and every line value
    // glides there linearly, sample by sample: a length or a gain that stepped once per block would make
    // each read jump and the tail crackle. Values that stand still stay exactly as they are.
    const auto arrive = [] (Smoothed& value, float before)
    {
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

    makeTankValues (glideEnd);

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
[[gnu::noinline]] void ShimmerReverb::stepTankGlide() noexcept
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

[[gnu::noinline]] void ShimmerReverb::fadeToNextPreDelay (float& inL, float& inR) noexcept
{
    int readFrame = preDelayWrite - preDelayNext;
    if (readFrame < 0)
        readFrame += preDelayLength;

    preDelayFade = std::min (1.0f, preDelayFade + preDelayFadeStep);
    const float w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * preDelayFade);
    inL += (preDelayLine[(size_t) (2 * readFrame)] - inL) * w;
    inR += (preDelayLine[(size_t) (2 * readFrame + 1)] - inR) * w;

    if (preDelayFade >= 1.0f)
        preDelaySamples = preDelayNext;
}

void ShimmerReverb::startPreDelayFade() noexcept
{
    // A new pre-delay is not jumped to (the read would skip or repeat a stretch of the input): the frames
    // at the old and the new delay are cross-faded, and a change during the fade waits for its end.
    if (preDelayFade >= 1.0f && preDelayTarget != preDelaySamples)
    {
        preDelayNext = preDelayTarget;
        preDelayFade = 0.0f;
    }
}

namespace
{
/** The filters of the shimmer path, for one side (floats) or both sides side by side (the lanes of a vector):
    the same arithmetic either way. */
template <typename Value>
struct ShimmerFilterStages
{
    /** The lowpass before the voices. */
    forcedinline Value limit (Value x) noexcept
    {
        for (Value& stage : preLow)
            x = stage += (x - stage) * preLowCoef;
        return x;
    }

    /** The low cut and the lowpass after the voices. */
    forcedinline Value filter (Value q) noexcept
    {
        lowCut += (q - lowCut) * lowCutCoef;
        q -= lowCut;
        highCut[0] += (q - highCut[0]) * highCutCoef;
        highCut[1] += (highCut[0] - highCut[1]) * highCutCoef;
        return highCut[1];
    }

    Value preLowCoef {}, lowCutCoef {}, highCutCoef {};
    Value preLow[4] {};
    Value lowCut {};
    Value highCut[2] {};
};
} // namespace

/** One shimmer side's filters with their states held apart (in registers over a chunk: kept in the object,
    they would be reloaded after every store) until finish() hands them back. */
struct ShimmerReverb::SideFilters : ShimmerFilterStages<float>
{
    SideFilters (ShimmerReverb& reverb, int side) noexcept
        : ShimmerFilterStages<float> { reverb.preLowCoef,
                                       reverb.lowCutCoef,
                                       reverb.highCutCoef,
                                       { reverb.shimmerFilters[side].preLow[0], reverb.shimmerFilters[side].preLow[1],
                                         reverb.shimmerFilters[side].preLow[2], reverb.shimmerFilters[side].preLow[3] },
                                       reverb.shimmerFilters[side].lowCut,
                                       { reverb.shimmerFilters[side].highCut[0], reverb.shimmerFilters[side].highCut[1] } },
          filters (reverb.shimmerFilters[side])
    {
    }

    void finish() const noexcept
    {
        std::copy (std::begin (preLow), std::end (preLow), std::begin (filters.preLow));
        filters.lowCut = lowCut;
        std::copy (std::begin (highCut), std::end (highCut), std::begin (filters.highCut));
    }

    ShimmerFilters& filters;
};

void ShimmerReverb::limitBeforeVoices (const float* input, float* output, int count, int side) noexcept
{
    SideFilters run (*this, side);
    for (int i = 0; i < count; ++i)
        output[i] = run.limit (input[i]);
    run.finish();
}

template <typename Loads>
forcedinline float ShimmerReverb::runIntervals (float x, int side, float secondAmount) noexcept
{
    auto& first = shimmerVoices[(size_t) (2 * side)];
    auto& second = shimmerVoices[(size_t) (2 * side + 1)];

    // The second interval joins at equal power: both at 1/sqrt 2 once fully in. While it sounds, the two
    // voices run side by side.
    if (secondAmount <= 0.0f)
        return first.processSample (x);

    float q, q2;
    PitchShifter::processPair<Loads> (first, second, x, x, q, q2);
    return secondAmount >= 1.0f ? (q + q2) * 0.70710677f
                                : q * (1.0f - 0.29289323f * secondAmount) + q2 * 0.70710677f * secondAmount;
}

template <typename Loads>
forcedinline void ShimmerReverb::runBothIntervals (float* samples, int count, int side) noexcept
{
    PitchShifter* const voices[2] = { &shimmerVoices[(size_t) (2 * side)], &shimmerVoices[(size_t) (2 * side + 1)] };
    PitchShifter::TapLanes<2, Loads> taps (voices);

    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        float q[2];
        taps.process ({ x, x }, q);
        samples[i] = (q[0] + q[1]) * 0.70710677f; // as runIntervals with the second interval fully in
    }

    taps.finish();
}

template <typename Loads>
forcedinline void ShimmerReverb::runFirstInterval (float* samples, int count) noexcept
{
    // The voice takes both pairs of lanes: the second pair is on the first one's line at its position, so it
    // leaves the write to the first and reads the very same taps. Lane 0 gives what processSample gives.
    using Taps = PitchShifter::TapLanes<2, Loads>;
    PitchShifter* const voices[2] = { &shimmerVoices[0], &shimmerVoices[0] };
    Taps taps (voices);

    if (taps.stretchFits (count))
    {
        // The line takes the chunk before the taps read it, two samples at a time.
        taps.processStretch ({ samples, samples }, count,
                             [samples] (int i, typename Taps::Lanes voiced) noexcept { samples[i] = voiced[0]; });
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            const float x = samples[i];
            float q[2];
            taps.process ({ x, x }, q);
            samples[i] = q[0];
        }
    }

    taps.finish();
}

void ShimmerReverb::filterShimmerSide (float* samples, int count, int side) noexcept
{
    SideFilters run (*this, side);
    for (int i = 0; i < count; ++i)
        samples[i] = run.filter (samples[i]);
    run.finish();
}

template <typename Loads>
forcedinline void ShimmerReverb::runChoruses (int count) noexcept
{
    ChunkValues& c = chunkValues;

    if (! stereoActive)
    {
        choruses[0].run<Loads> (c.shimmerLeft, count);
        return;
    }

#if defined(MORVANE_LANE_GATHERS)
    if constexpr (std::is_same_v<Loads, lanes::Gathered>)
    {
        // Both sides' choruses read their four voices together.
        ShimmerChorus::runTwoGathered (choruses[0], choruses[1], c.shimmerLeft, c.shimmerRight, count);
        return;
    }
#endif

    // The sides' choruses take nothing from each other: one after the other over the chunk.
    choruses[0].run<Loads> (c.shimmerLeft, count);
    choruses[1].run<Loads> (c.shimmerRight, count);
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
    const int readAhead = shortestReadAhead();

    for (int start = 0; start < numSamples;)
    {
        const int count = std::min ({ maxChunk, readAhead, numSamples - start });
        processChunk (layerLeft + start, layerRight + start, hasDry ? dryLeft + start : nullptr,
                      hasDry ? dryRight + start : nullptr, outValues != nullptr ? outValues + start : nullptr, count,
                      blockTail);
        start += count;
    }

    if (outValues != nullptr)
        shimmerOut.target = percent (settings.outPercent) * shimmerOutScale;

    finishBlock (numSamples, blockTail);
}

int ShimmerReverb::shortestReadAhead() const noexcept
{
    // A read sits at least (int) max (2, length - depth) samples behind the newest write, at the shorter
    // of the block's start and end lengths while they glide; one sample less leaves room for the rounding
    // of a gliding length.
    int shortest = maxChunk;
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

bool ShimmerReverb::Smoothed::settled (float coefficient) const noexcept
{
    Smoothed stepped = *this;
    stepped.next (coefficient);
    return sameBits (stepped.current, current);
}

MORVANE_AVX2_CLONES
void ShimmerReverb::stepOver (Smoothed& value, float coefficient, float* values, int count) const noexcept
{
    // A step that leaves the value as it is, to the bit, leaves everything it depends on as it is too: every
    // step of the chunk would give that value again. Most of the time the gains stand still like this.
    if (! stepsSettledValues && value.settled (coefficient))
    {
        std::fill_n (values, count, value.current);
        return;
    }

    Smoothed now = value; // in a register for the loop (the stores could alias the member)
    for (int i = 0; i < count; ++i)
        values[i] = now.next (coefficient);
    value = now;
}

MORVANE_AVX2_CLONES
void ShimmerReverb::processChunk (float* layerLeft, float* layerRight, const float* dryLeft, const float* dryRight,
                                  const float* outValues, int count, float& blockTail) noexcept
{
    const bool hasDry = dryLeft != nullptr;
    ChunkValues& c = chunkValues;

    // The smoothed gains of the chunk's samples.
    stepOver (mainDry, gainCoef, c.dryGain, count);
    stepOver (mainWet, gainCoef, c.wetGain, count);
    stepOver (width, gainCoef, c.width, count);
    stepOver (shimmerFeedback, gainCoef, c.feedbackGain, count);

    // Both buses share the tank at their own levels; the louder send sets the output scale W (without a dry
    // bus, the wet gain). Where both sends are as good as silent the buses go in as they are: a send of 1.
    const float* scale = c.wetGain;
    if (hasDry)
    {
        stepOver (dryBusDry, gainCoef, c.dryBusDryGain, count);
        stepOver (dryBusWet, gainCoef, c.dryBusWetGain, count);

        if (runsStagesApart)
        {
            for (int i = 0; i < count; ++i)
            {
                const float wetGain = c.wetGain[i], dryBusWetGain = c.dryBusWetGain[i];
                const float louder = std::max (wetGain, dryBusWetGain);
                const bool sends = louder > 1.0e-9f;
                c.scale[i] = louder;
                c.layerSend[i] = sends ? wetGain / louder : 1.0f;
                c.drySend[i] = sends ? dryBusWetGain / louder : 1.0f;
            }
        }
        else
        {
            // Eight samples at a time, written out in lanes: left to itself the compiler keeps this loop's
            // divisions scalar. A chunk's arrays hold a whole number of eights; the lanes past the chunk's end
            // are never read.
            static_assert (maxChunk % 8 == 0);
            using Eight = lanes::Eight;
            const auto load = [] (const float* values) { Eight v; std::memcpy (&v, values, sizeof v); return v; };
            const auto store = [] (float* values, Eight v) { std::memcpy (values, &v, sizeof v); };
            const Eight one = Eight {} + 1.0f, silent = Eight {} + 1.0e-9f;

            for (int i = 0; i < count; i += 8)
            {
                const Eight wetGain = load (c.wetGain + i), dryBusWetGain = load (c.dryBusWetGain + i);
                const Eight louder = wetGain < dryBusWetGain ? dryBusWetGain : wetGain; // as std::max chooses
                const auto sends = louder > silent;
                store (c.scale + i, louder);
                store (c.layerSend + i, sends ? wetGain / louder : one);
                store (c.drySend + i, sends ? dryBusWetGain / louder : one);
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

    preDelayChunk (count);

    if (runsStagesApart)
    {
        float dc[2] = { dcState[0], dcState[1] };

        for (int i = 0; i < count; ++i)
        {
            const float inL = c.sendLeft[i] * 0.5f, inR = c.sendRight[i] * 0.5f;
            dc[0] += (inL - dc[0]) * dcCoef;
            dc[1] += (inR - dc[1]) * dcCoef;
            c.sendLeft[i] = inL - dc[0];
            c.sendRight[i] = inR - dc[1];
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
            dc += (in - dc) * coefficient;
            const Pair out = in - dc;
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
    if (lengthsGlide)
    {
        for (int i = 0; i < count; ++i)
        {
            if (glideLeft > 0)
                stepTankGlide();

            float o[numLines];
            readGlidingLines (o, c.lines[i], i);
            outputTaps (o, c.tapLeft[i], c.tapRight[i]);
        }
    }
    else
    {
        readLines (count);
    }

    runShimmer (count);

    // Diffusion and the mixing back into the lines.
    mixIntoLines (count);

    // Shimmer straight to the output, per sample when the block brings modulated values; then the output.
    if (outValues != nullptr)
    {
        Smoothed gain = shimmerOut;
        for (int i = 0; i < count; ++i)
        {
            gain.target = percent (outValues[i]) * shimmerOutScale;
            c.shimmerOutGain[i] = gain.next (fastCoef);
        }
        shimmerOut = gain;
    }
    else
    {
        stepOver (shimmerOut, gainCoef, c.shimmerOutGain, count);
    }

    float* const __restrict outLeft = layerLeft;
    float* const __restrict outRight = layerRight;

    for (int i = 0; i < count; ++i)
    {
        const float gain = c.shimmerOutGain[i], tapL = c.tapLeft[i], tapR = c.tapRight[i];
        const float pL = tapL + shimmerPart (c.shimmerLeft[i], gain), pR = tapR + shimmerPart (c.shimmerRight[i], gain);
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
    startTankGlide (numSamples);
    startPreDelayFade();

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

forcedinline void ShimmerReverb::preDelay (float& inL, float& inR) noexcept
{
    // Pre-delay.
    float* frame = preDelayLine.data() + 2 * preDelayWrite;
    frame[0] = inL;
    frame[1] = inR;
    int readFrame = preDelayWrite - preDelaySamples;
    if (readFrame < 0)
        readFrame += preDelayLength;
    inL = preDelayLine[(size_t) (2 * readFrame)];
    inR = preDelayLine[(size_t) (2 * readFrame + 1)];

    if (preDelayFade < 1.0f)
        fadeToNextPreDelay (inL, inR);

    if (++preDelayWrite == preDelayLength)
        preDelayWrite = 0;
}

MORVANE_AVX2_CLONES
void ShimmerReverb::preDelayChunk (int count) noexcept
{
    ChunkValues& c = chunkValues;

    // Without a cross-fade, and with no frame read in this chunk written in it too (the delay at least a
    // chunk, and at least a chunk short of the whole line), the chunk's frames go in and the delayed ones
    // come out each as one stretch (two where the line wraps): the same frames sample by sample would move.
    if (runsStagesApart || preDelayFade < 1.0f || preDelaySamples < count || preDelaySamples > preDelayLength - count)
    {
        for (int i = 0; i < count; ++i)
            preDelay (c.sendLeft[i], c.sendRight[i]);
        return;
    }

    float* const line = preDelayLine.data();
    const auto copyFrames = [this, count] (int firstFrame, auto&& copyFrame) {
        for (int done = 0, frame = firstFrame; done < count;)
        {
            const int stretch = std::min (count - done, preDelayLength - frame);
            for (int k = 0; k < stretch; ++k)
                copyFrame (frame + k, done + k);
            done += stretch;
            frame = 0;
        }
    };

    copyFrames (preDelayWrite, [line, &c] (int frame, int i) {
        line[2 * frame] = c.sendLeft[i];
        line[2 * frame + 1] = c.sendRight[i];
    });

    const int readFrame = preDelayWrite - preDelaySamples;
    copyFrames (readFrame < 0 ? readFrame + preDelayLength : readFrame, [line, &c] (int frame, int i) {
        c.sendLeft[i] = line[2 * frame];
        c.sendRight[i] = line[2 * frame + 1];
    });

    preDelayWrite += count;
    if (preDelayWrite >= preDelayLength)
        preDelayWrite -= preDelayLength;
}

forcedinline void ShimmerReverb::dampAndWeigh (const float* o, float* y, int j) noexcept
{
    allpassState[j] = o[j];
    dampState[j] += (o[j] - dampState[j]) * dampCoef[j];
    crossoverState[j] += (dampState[j] - crossoverState[j]) * crossoverCoef[j];
    y[j] = dampState[j] * fullGain[j] + crossoverState[j] * lowExtraGain[j]; // extra gain 0 without a low band
}

[[gnu::noinline]] void ShimmerReverb::readGlidingLines (float* o, float* y, int ahead) noexcept
{
    // While the size glides, every read moves steadily through the line. The allpass of readLines would
    // then pass its switch point (a tenth of a sample) every few dozen samples, and each pass leaves a small
    // step in the tail; a cubic read has no state and no switch point. The allpass takes over again from the
    // last output when the lengths stand still.
    const auto& table = sineTable();

    for (int j = 0; j < numLines; ++j)
    {
        modPhase[j] += modIncrement[j];
        modPhase[j] -= modPhase[j] > 1.0f ? 1.0f : 0.0f;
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
using LineVector = float __attribute__ ((vector_size (4 * ShimmerReverb::numLines)));
using LineIndices = int __attribute__ ((vector_size (4 * ShimmerReverb::numLines)));

/** Loads a vector of lanes from (and stores it to) floats of any alignment. */
template <typename Vector>
forcedinline Vector loadLanes (const float* values) noexcept
{
    Vector v;
    std::memcpy (&v, values, sizeof v);
    return v;
}

template <typename Vector>
forcedinline void storeLanes (float* values, Vector v) noexcept
{
    std::memcpy (values, &v, sizeof v);
}

forcedinline LineVector loadLines (const float* values) noexcept { return loadLanes<LineVector> (values); }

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
forcedinline TurnedBlock eightByEightTurned (const float (*rows)[ShimmerReverb::numLines]) noexcept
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
void ShimmerReverb::readLines (int count) noexcept
{
#if defined(MORVANE_LANE_GATHERS)
    if (! loadsOneByOne && lanes::machineGathers())
    {
        readLinesGathered (count);
        return;
    }
#endif

    readLinesOneByOne (count);
}

#if defined(MORVANE_LANE_GATHERS)
__attribute__ ((noinline, target ("avx2"), flatten)) void ShimmerReverb::readLinesGathered (int count) noexcept
{
    readLinesWith<lanes::Gathered> (count);
}
#endif

void ShimmerReverb::readLinesOneByOne (int count) noexcept
{
    readLinesWith<lanes::OneByOne> (count);
}

template <typename Loads>
inline void ShimmerReverb::readLinesWith (int count) noexcept
{
    ChunkValues& c = chunkValues;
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

    // Nothing but stepTankGlide moves glideLeft, one a step: the chunk's first glideSteps samples glide. Counted
    // here, the test stays in a register (the stores below could alias the member as far as the compiler knows).
    const int glideSteps = std::min (count, glideLeft);

    LaneSines<LineVector, Loads> sines; // a line's phase stays on one entry for 25-200 samples
    alignas (32) float reads[maxChunk][numLines];
    LineIndices writeNow = write;       // each line's latest write as sample i sees it: write + i

    for (int i = 0; i < count; ++i, writeNow += 1)
    {
        if (i < glideSteps)
        {
            // Decay, low decay or damping glide while the lengths stand still.
            stepTankGlide();
            dampCoefficient = loadLines (dampCoef);
            full = loadLines (fullGain);
            lowExtra = loadLines (lowExtraGain);
        }

        phase += increment;
        phase -= phase > one ? one : zero;
        const LineVector sine = sines.at (phase * 2048.0f);
        LineVector position = length + depth * sine;
        position = two < position ? position : two;
        const LineIndices whole = __builtin_convertvector (position, LineIndices);
        const LineVector fraction = position - __builtin_convertvector (whole, LineVector);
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
        damped += (o - damped) * dampCoefficient;
        low += (damped - low) * crossoverCoefficient;
        storeLanes (c.lines[i], damped * full + low * lowExtra); // extra gain 0 without a low band
        storeLanes (reads[i], o);
    }

    // The output taps, eight samples at a time, turned so that each line's eight reads lie side by side.
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        LineVector left, right;
        outputTaps (eightByEightTurned (reads + i), left, right);
        storeLanes (c.tapLeft + i, left);
        storeLanes (c.tapRight + i, right);
    }

    for (; i < count; ++i)
        outputTaps (reads[i], c.tapLeft[i], c.tapRight[i]);

    storeLanes (modPhase, phase);
    storeLanes (allpassState, allpass);
    storeLanes (dampState, damped);
    storeLanes (crossoverState, low);
}

namespace
{
using Quad = float __attribute__ ((vector_size (16)));
using QuadIndices = int __attribute__ ((vector_size (16)));

forcedinline Quad loadQuad (const float* values) noexcept { return loadLanes<Quad> (values); }

/** Square roots of four values, each rounded as the scalar square root rounds it. */
forcedinline Quad squareRoots (Quad x) noexcept
{
   #if defined (__SSE__)
    return (Quad) _mm_sqrt_ps ((__m128) x);
   #else
    return Quad { std::sqrt (x[0]), std::sqrt (x[1]), std::sqrt (x[2]), std::sqrt (x[3]) };
   #endif
}
} // namespace

/** Both shimmer sides' filters at once, the left side's in lane 0 and the right side's in lane 1 (the other
    two lanes carry zeros): each lane computes what SideFilters computes for its side. */
struct ShimmerReverb::BothSideFilters : ShimmerFilterStages<Quad>
{
    explicit BothSideFilters (ShimmerReverb& reverb) noexcept
        : ShimmerFilterStages<Quad> { Quad {} + reverb.preLowCoef, Quad {} + reverb.lowCutCoef, Quad {} + reverb.highCutCoef },
          left (reverb.shimmerFilters[0]), right (reverb.shimmerFilters[1])
    {
        for (int k = 0; k < 4; ++k)
            preLow[k] = Quad { left.preLow[k], right.preLow[k], 0.0f, 0.0f };
        lowCut = Quad { left.lowCut, right.lowCut, 0.0f, 0.0f };
        for (int k = 0; k < 2; ++k)
            highCut[k] = Quad { left.highCut[k], right.highCut[k], 0.0f, 0.0f };
    }

    void finish() const noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            left.preLow[k] = preLow[k][0];
            right.preLow[k] = preLow[k][1];
        }
        left.lowCut = lowCut[0];
        right.lowCut = lowCut[1];
        for (int k = 0; k < 2; ++k)
        {
            left.highCut[k] = highCut[k][0];
            right.highCut[k] = highCut[k][1];
        }
    }

    ShimmerFilters &left, &right;
};

template <typename Loads>
forcedinline void ShimmerReverb::runSidesTogether (int count) noexcept
{
    // One interval on both sides, the second staying out: both sides' stages up to the choruses in one pass,
    // their two voices side by side in lanes, and their filters too.
    ChunkValues& c = chunkValues;
    BothSideFilters filters (*this);
    PitchShifter* const voices[2] = { &shimmerVoices[0], &shimmerVoices[2] };
    PitchShifter::TapLanes<2, Loads> taps (voices);

    if (! taps.stretchFits (count))
    {
        for (int i = 0; i < count; ++i)
        {
            const Quad x = filters.limit (Quad { c.shimmerInLeft[i], c.shimmerInRight[i], 0.0f, 0.0f });
            const Quad q = taps.processInLanes ({ x[0], x[1] });
            const Quad y = filters.filter (__builtin_shufflevector (q, Quad {}, 0, 2, 4, 4));
            c.shimmerLeft[i] = y[0];
            c.shimmerRight[i] = y[1];
        }

        taps.finish();
        filters.finish();
        return;
    }

    // Each stage takes only the one before: the lowpass runs over the whole chunk first, then the voices' lines
    // take it and their taps read it two samples at a time, the filters following each read.
    for (int i = 0; i < count; ++i)
    {
        const Quad x = filters.limit (Quad { c.shimmerInLeft[i], c.shimmerInRight[i], 0.0f, 0.0f });
        c.shimmerLeft[i] = x[0];
        c.shimmerRight[i] = x[1];
    }

    taps.processStretch ({ c.shimmerLeft, c.shimmerRight }, count, [&filters, &c] (int i, Quad voiced) noexcept {
        const Quad y = filters.filter (__builtin_shufflevector (voiced, Quad {}, 0, 2, 4, 4));
        c.shimmerLeft[i] = y[0];
        c.shimmerRight[i] = y[1];
    });

    taps.finish();
    filters.finish();
}

template <typename Loads>
forcedinline void ShimmerReverb::runShimmerVoicesWith (int count) noexcept
{
    ChunkValues& c = chunkValues;

    // A side's stages (the limiting lowpass, the interval voices, the filters, the chorus) each take nothing
    // but the stage before: they may run one after another over the chunk, each as it would between the samples.
    if (! runsStagesApart && stereoActive && secondGain == 0.0f && secondGainTarget == 0.0f
        && PitchShifter::pairReadsTwoTapsFromFilledLines (shimmerVoices[0], shimmerVoices[2]))
    {
        runSidesTogether<Loads> (count);
    }
    else
    {
        limitBeforeVoices (c.shimmerInLeft, c.shimmerLeft, count, 0);
        if (stereoActive)
            limitBeforeVoices (c.shimmerInRight, c.shimmerRight, count, 1);

        if (secondGain >= 1.0f && secondGainTarget >= 1.0f && PitchShifter::pairReadsTwoTapsFromFilledLines (shimmerVoices[0], shimmerVoices[1])
            && (! stereoActive || PitchShifter::pairReadsTwoTapsFromFilledLines (shimmerVoices[2], shimmerVoices[3])))
        {
            // Both intervals fully in (the ramp below would leave the gain at 1): each side's pair keeps its
            // lanes for the chunk.
            runBothIntervals<Loads> (c.shimmerLeft, count, 0);
            if (stereoActive)
                runBothIntervals<Loads> (c.shimmerRight, count, 1);
        }
        else if (! runsStagesApart && ! stereoActive && secondGain == 0.0f && secondGainTarget == 0.0f
                 && PitchShifter::pairReadsTwoTapsFromFilledLines (shimmerVoices[0], shimmerVoices[0]))
        {
            // One side, its second interval out and staying out (the ramp below would leave it at 0): the
            // first interval alone keeps its lanes for the chunk.
            runFirstInterval<Loads> (c.shimmerLeft, count);
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                secondGain = secondGainTarget > secondGain ? std::min (secondGainTarget, secondGain + secondGainStep)
                                                           : std::max (secondGainTarget, secondGain - secondGainStep);

                if (stereoActive && secondGain <= 0.0f)
                {
                    PitchShifter::processPair<Loads> (shimmerVoices[0], shimmerVoices[2], c.shimmerLeft[i], c.shimmerRight[i],
                                                      c.shimmerLeft[i], c.shimmerRight[i]);
                    continue;
                }

                c.shimmerLeft[i] = runIntervals<Loads> (c.shimmerLeft[i], 0, secondGain);
                if (stereoActive)
                    c.shimmerRight[i] = runIntervals<Loads> (c.shimmerRight[i], 1, secondGain);
            }
        }

        filterShimmerSide (c.shimmerLeft, count, 0);
        if (stereoActive)
            filterShimmerSide (c.shimmerRight, count, 1);
    }

    runChoruses<Loads> (count);
}

#if defined(MORVANE_LANE_GATHERS)
bool ShimmerReverb::voicesWithinGatherReach() const noexcept
{
    // Every pair the shimmer runs side by side: the two intervals of a side, the two sides' first
    // intervals, and the four chorus voices (read from the left up voice's line).
    const auto& v = shimmerVoices;
    return PitchShifter::pairWithinGatherReach (v[0], v[1]) && PitchShifter::pairWithinGatherReach (v[2], v[3])
           && PitchShifter::pairWithinGatherReach (v[0], v[2])
           && PitchShifter::pairWithinGatherReach (choruses[0].voiceUp, choruses[0].voiceDown)
           && PitchShifter::pairWithinGatherReach (choruses[1].voiceUp, choruses[1].voiceDown)
           && PitchShifter::pairWithinGatherReach (choruses[0].voiceUp, choruses[1].voiceUp)
           && PitchShifter::pairWithinGatherReach (choruses[0].voiceUp, choruses[1].voiceDown);
}

__attribute__ ((noinline, target ("avx2"), flatten)) void ShimmerReverb::runShimmerVoicesGathered (int count) noexcept
{
    runShimmerVoicesWith<lanes::Gathered> (count);
}
#endif

void ShimmerReverb::runShimmer (int count) noexcept
{
    ChunkValues& c = chunkValues;

    // Shimmer inputs: the mid of the tank's taps, or with the stereo shimmer a side part widened by the
    // (smoothed) stereo amount at constant level. The square roots go four samples at a time; the arrays
    // hold room for the samples past the chunk's end that a last group of four computes and never uses.
    if (stereoActive)
    {
        stepOver (stereoAmount, stereoCoef, c.stereo, count);

        for (int i = 0; i < count; i += 4)
        {
            const Quad tapL = loadQuad (c.tapLeft + i), tapR = loadQuad (c.tapRight + i), stereo = loadQuad (c.stereo + i);
            const Quad mid = (tapL + tapR) * 0.5f;
            const Quad side = (tapL - tapR) * 0.5f * stereo;
            const Quad k = 1.0f / squareRoots (1.0f + stereo * stereo);
            storeLanes (c.shimmerInLeft + i, (mid + side) * k);
            storeLanes (c.shimmerInRight + i, (mid - side) * k);
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
            c.shimmerInLeft[i] = (c.tapLeft[i] + c.tapRight[i]) * 0.5f;
    }

    // Shimmer: the tank's output transposed, sample by sample through the voices and filters.
#if defined(MORVANE_LANE_GATHERS)
    if (! loadsOneByOne && lanes::machineGathers() && voicesWithinGatherReach())
        runShimmerVoicesGathered (count);
    else
#endif
        runShimmerVoicesWith<lanes::OneByOne> (count);

    // The feedback into the next sample's diffusion, soft-limited so that it never exceeds 1; with the
    // stereo shimmer the right side's path is blended in by the stereo amount.
    c.feedbackLeft[0] = feedbackLeft;
    c.feedbackRight[0] = feedbackRight;

    for (int i = 0; i < count; i += 4)
    {
        const Quad gain = loadQuad (c.feedbackGain + i), left = loadQuad (c.shimmerLeft + i);
        const Quad uL = gain * left;
        const Quad limitedL = uL / squareRoots (1.0f + uL * uL);
        Quad limitedRight = limitedL, right = left;

        if (stereoActive)
        {
            const Quad stereo = loadQuad (c.stereo + i), shimmerR = loadQuad (c.shimmerRight + i);
            const Quad uR = gain * shimmerR;
            const Quad limitedR = uR / squareRoots (1.0f + uR * uR);
            right = left + (shimmerR - left) * stereo;
            limitedRight = limitedL + (limitedR - limitedL) * stereo;
        }

        storeLanes (c.shimmerRight + i, right);
        storeLanes (c.feedbackLeft + i + 1, limitedL);
        storeLanes (c.feedbackRight + i + 1, limitedRight);
    }

    feedbackLeft = c.feedbackLeft[count];
    feedbackRight = c.feedbackRight[count];
}

float ShimmerReverb::largestTapSum (int count) const noexcept
{
    // The largest |left tap| + |right tap| of the chunk, four samples at a time: the largest of the same
    // values in any order. A NaN sum is passed over, as std::max with the largest so far first passes it.
    const ChunkValues& c = chunkValues;
    const auto magnitude = [] (Quad x) { return (Quad) ((QuadIndices) x & 0x7fffffff); };
    Quad largest {};
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        const Quad sum = magnitude (loadQuad (c.tapLeft + i)) + magnitude (loadQuad (c.tapRight + i));
        largest = sum > largest ? sum : largest;
    }

    float result = std::max ({ largest[0], largest[1], largest[2], largest[3] });
    for (; i < count; ++i)
        result = std::max (result, std::abs (c.tapLeft[i]) + std::abs (c.tapRight[i]));
    return result;
}

MORVANE_AVX2_CLONES
void ShimmerReverb::mixIntoLines (int count) noexcept
{
    ChunkValues& c = chunkValues;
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
        diffused[0][i] = c.sendLeft[i] + c.feedbackLeft[i];
        diffused[1][i] = c.sendRight[i] - c.feedbackRight[i];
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
        const auto turned = eightByEightTurned (c.lines + i);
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
                storeLanes (data[j] + first[j], y[j]);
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
        LineVector y = loadLines (c.lines[i]);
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

void ShimmerReverb::finishBlock (int numSamples, float blockTail) noexcept
{
    tailLevel = blockTail;

    if (stereoActive && stereoAmount.target <= 0.0f && stereoAmount.current < 1.0e-4f)
    {
        stereoActive = false;
        stereoAmount.current = 0.0f;
    }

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
