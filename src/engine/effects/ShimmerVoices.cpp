#include "engine/effects/ShimmerVoices.h"

#include "engine/dsp/VectorClones.h"
#include "engine/effects/EffectDsp.h"
#include "engine/effects/LaneLoads.h"
#include "engine/effects/ShimmerIntervals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE__)
#    include <xmmintrin.h>
#endif

// The voices' helpers pass vectors of lanes by value; they are always inlined, so no call ever uses the
// vector ABI the compiler warns about.
#if defined(__GNUC__) && ! defined(__clang__)
#    pragma GCC diagnostic ignored "-Wpsabi"
#endif

void ShimmerVoices::prepare (double newSampleRate, bool secondIntervalsOnOwnLines)
{
    sampleRate = newSampleRate;
    const double sr = sampleRate;

    // A side's two intervals transpose the same input: the second reads the first one's line.
    for (int side = 0; side < 2; ++side)
    {
        auto& first = voices[(size_t) (2 * side)];
        auto& second = voices[(size_t) (2 * side + 1)];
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
    stereoCoef = OnePoleValue::coefficientFor (0.1, sr);
    stereoActive = false;
    forgetSettings();
}

void ShimmerVoices::forgetSettings() noexcept
{
    lastPitch = -1;
    lastLowCut = lastHighCut = -1.0f;
    chorusValuesValid = false;
}

void ShimmerVoices::takeSettings (const Settings& s) noexcept
{
    const double sr = sampleRate;
    const int pitch = std::clamp (s.pitchIndex, 0, 6);
    const auto& choice = shimmerIntervals[(size_t) pitch];
    const float highCut = fxdsp::clampSetting (s.highCutHz, 2000.0f, 12000.0f);

    if (pitch != lastPitch || highCut != lastHighCut)
    {
        voices[0].step = voices[2].step = choice.firstRatio - 1.0f;

        if (choice.secondRatio > 0.0f)
        {
            // A silent second interval starts again from empty voices; a sounding one glides on. Silent, it
            // has not run while the first went on: it joins the first one's line where that one is.
            if (pitch != lastPitch && secondGain <= 0.0f)
            {
                voices[1].clearBeside (voices[0]);
                voices[3].clearBeside (voices[2]);
            }
            voices[1].step = voices[3].step = choice.secondRatio - 1.0f;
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

    const int taps = std::clamp (s.voices, 2, 4);
    for (auto& voice : voices)
        voice.setTapCount (taps);

    const float stereoTarget = fxdsp::fromPercent (s.stereoPercent);
    stereoAmount.target = stereoTarget;
    if (stereoTarget > 0.0f && ! stereoActive)
    {
        // The right path has not run: start it from rest and fade it in.
        voices[2].clear();
        voices[3].clear();
        choruses[1].clear();
        filters[1] = Filters {};
        stereoAmount.current = 0.0f;
        stereoActive = true;
    }

    // The chorus's balance, detune and cutoff go through costly functions: made again only for settings
    // that differ to the bit. The choruses keep their cutoff (and its coefficient) until it is set again;
    // prepare sets it from the same value.
    const float chorusSettings[3] { s.chorusPercent, s.timbrePercent, s.filterPercent };
    if (! chorusValuesValid || std::memcmp (chorusSettings, chorusMadeFor, sizeof chorusSettings) != 0)
    {
        const double halfPi = 1.5707963267948966;
        const double chorusAngle = fxdsp::fromPercent (s.chorusPercent) * halfPi;
        const double detuneCents = std::sqrt ((double) fxdsp::fromPercent (s.timbrePercent)) * 18.0;
        const double chorusCutoff = 500.0 * std::pow (18.0, (double) fxdsp::fromPercent (s.filterPercent));
        chorusGains = { std::cos (chorusAngle), std::sin (chorusAngle) };
        chorusUpStep = (float) (std::exp2 (detuneCents / 1200.0) - 1.0);
        chorusDownStep = (float) (std::exp2 (-detuneCents / 1200.0) - 1.0);

        for (auto& chorus : choruses)
            chorus.setCutoff (chorusCutoff);

        std::memcpy (chorusMadeFor, chorusSettings, sizeof chorusSettings);
        chorusValuesValid = true;
    }

    for (auto& chorus : choruses)
    {
        chorus.rampLength = std::max (chorusRamp, 0);
        chorus.setGains (chorusGains);
        chorus.voiceUp.step = chorusUpStep;
        chorus.voiceDown.step = chorusDownStep;
    }
}

void ShimmerVoices::snap() noexcept
{
    secondGain = secondGainTarget;
    stereoAmount.snap();
}

void ShimmerVoices::clear() noexcept
{
    for (auto& voice : voices)
        voice.clear();
    for (auto& chorus : choruses)
        chorus.clear();
    for (auto& side : filters)
        side = Filters {};

    lastFeedbackLeft = lastFeedbackRight = 0.0f;
}

void ShimmerVoices::finishBlock() noexcept
{
    if (stereoActive && stereoAmount.target <= 0.0f && stereoAmount.current < 1.0e-4f)
    {
        stereoActive = false;
        stereoAmount.current = 0.0f;
    }
}

namespace
{
using Quad = lanes::Four;

/** Square roots of four values, each rounded as the scalar square root rounds it. */
forcedinline Quad squareRoots (Quad x) noexcept
{
#if defined(__SSE__)
    return (Quad) _mm_sqrt_ps ((__m128) x);
#else
    return Quad { std::sqrt (x[0]), std::sqrt (x[1]), std::sqrt (x[2]), std::sqrt (x[3]) };
#endif
}
} // namespace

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
struct ShimmerVoices::SideFilters : ShimmerFilterStages<float>
{
    SideFilters (ShimmerVoices& shimmer, int side) noexcept
        : ShimmerFilterStages<float> { shimmer.preLowCoef,
                                       shimmer.lowCutCoef,
                                       shimmer.highCutCoef,
                                       { shimmer.filters[side].preLow[0], shimmer.filters[side].preLow[1],
                                         shimmer.filters[side].preLow[2], shimmer.filters[side].preLow[3] },
                                       shimmer.filters[side].lowCut,
                                       { shimmer.filters[side].highCut[0], shimmer.filters[side].highCut[1] } },
          filters (shimmer.filters[side])
    {
    }

    void finish() const noexcept
    {
        std::copy (std::begin (preLow), std::end (preLow), std::begin (filters.preLow));
        filters.lowCut = lowCut;
        std::copy (std::begin (highCut), std::end (highCut), std::begin (filters.highCut));
    }

    Filters& filters;
};

void ShimmerVoices::limitBeforeVoices (const float* input, float* output, int count, int side) noexcept
{
    SideFilters run (*this, side);
    for (int i = 0; i < count; ++i)
        output[i] = run.limit (input[i]);
    run.finish();
}

template <typename Loads>
forcedinline float ShimmerVoices::runIntervals (float x, int side, float secondAmount) noexcept
{
    auto& first = voices[(size_t) (2 * side)];
    auto& second = voices[(size_t) (2 * side + 1)];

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
forcedinline void ShimmerVoices::runBothIntervals (float* samples, int count, int side) noexcept
{
    PitchShifter* const pair[2] = { &voices[(size_t) (2 * side)], &voices[(size_t) (2 * side + 1)] };
    PitchShifter::TapLanes<2, Loads> taps (pair);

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
forcedinline void ShimmerVoices::runFirstInterval (float* samples, int count) noexcept
{
    // The voice takes both pairs of lanes: the second pair is on the first one's line at its position, so it
    // leaves the write to the first and reads the very same taps. Lane 0 gives what processSample gives.
    using Taps = PitchShifter::TapLanes<2, Loads>;
    PitchShifter* const pair[2] = { &voices[0], &voices[0] };
    Taps taps (pair);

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

void ShimmerVoices::filterSide (float* samples, int count, int side) noexcept
{
    SideFilters run (*this, side);
    for (int i = 0; i < count; ++i)
        samples[i] = run.filter (samples[i]);
    run.finish();
}

template <typename Loads>
forcedinline void ShimmerVoices::runChoruses (int count) noexcept
{
    if (! stereoActive)
    {
        choruses[0].run<Loads> (left, count);
        return;
    }

#if defined(MORVANE_LANE_GATHERS)
    if constexpr (std::is_same_v<Loads, lanes::Gathered>)
    {
        // Both sides' choruses read their four voices together.
        ShimmerChorus::runTwoGathered (choruses[0], choruses[1], left, right, count);
        return;
    }
#endif

    // The sides' choruses take nothing from each other: one after the other over the chunk.
    choruses[0].run<Loads> (left, count);
    choruses[1].run<Loads> (right, count);
}

/** Both shimmer sides' filters at once, the left side's in lane 0 and the right side's in lane 1 (the other
    two lanes carry zeros): each lane computes what SideFilters computes for its side. */
struct ShimmerVoices::BothSideFilters : ShimmerFilterStages<Quad>
{
    explicit BothSideFilters (ShimmerVoices& shimmer) noexcept
        : ShimmerFilterStages<Quad> { Quad {} + shimmer.preLowCoef, Quad {} + shimmer.lowCutCoef, Quad {} + shimmer.highCutCoef },
          left (shimmer.filters[0]), right (shimmer.filters[1])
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

    Filters &left, &right;
};

template <typename Loads>
forcedinline void ShimmerVoices::runSidesTogether (int count) noexcept
{
    // One interval on both sides, the second staying out: both sides' stages up to the choruses in one pass,
    // their two voices side by side in lanes, and their filters too.
    BothSideFilters both (*this);
    PitchShifter* const pair[2] = { &voices[0], &voices[2] };
    PitchShifter::TapLanes<2, Loads> taps (pair);

    if (! taps.stretchFits (count))
    {
        for (int i = 0; i < count; ++i)
        {
            const Quad x = both.limit (Quad { inLeft[i], inRight[i], 0.0f, 0.0f });
            const Quad q = taps.processInLanes ({ x[0], x[1] });
            const Quad y = both.filter (__builtin_shufflevector (q, Quad {}, 0, 2, 4, 4));
            left[i] = y[0];
            right[i] = y[1];
        }

        taps.finish();
        both.finish();
        return;
    }

    // Each stage takes only the one before: the lowpass runs over the whole chunk first, then the voices' lines
    // take it and their taps read it two samples at a time, the filters following each read.
    for (int i = 0; i < count; ++i)
    {
        const Quad x = both.limit (Quad { inLeft[i], inRight[i], 0.0f, 0.0f });
        left[i] = x[0];
        right[i] = x[1];
    }

    taps.processStretch ({ left, right }, count, [&both, this] (int i, Quad voiced) noexcept {
        const Quad y = both.filter (__builtin_shufflevector (voiced, Quad {}, 0, 2, 4, 4));
        left[i] = y[0];
        right[i] = y[1];
    });

    taps.finish();
    both.finish();
}

template <typename Loads>
forcedinline void ShimmerVoices::runVoicesWith (int count) noexcept
{
    // A side's stages (the limiting lowpass, the interval voices, the filters, the chorus) each take nothing
    // but the stage before: they may run one after another over the chunk, each as it would between the samples.
    if (! runsStagesApart && stereoActive && secondGain == 0.0f && secondGainTarget == 0.0f
        && PitchShifter::pairReadsTwoTapsFromFilledLines (voices[0], voices[2]))
    {
        runSidesTogether<Loads> (count);
    }
    else
    {
        limitBeforeVoices (inLeft, left, count, 0);
        if (stereoActive)
            limitBeforeVoices (inRight, right, count, 1);

        if (secondGain >= 1.0f && secondGainTarget >= 1.0f && PitchShifter::pairReadsTwoTapsFromFilledLines (voices[0], voices[1])
            && (! stereoActive || PitchShifter::pairReadsTwoTapsFromFilledLines (voices[2], voices[3])))
        {
            // Both intervals fully in (the ramp below would leave the gain at 1): each side's pair keeps its
            // lanes for the chunk.
            runBothIntervals<Loads> (left, count, 0);
            if (stereoActive)
                runBothIntervals<Loads> (right, count, 1);
        }
        else if (! runsStagesApart && ! stereoActive && secondGain == 0.0f && secondGainTarget == 0.0f
                 && PitchShifter::pairReadsTwoTapsFromFilledLines (voices[0], voices[0]))
        {
            // One side, its second interval out and staying out (the ramp below would leave it at 0): the
            // first interval alone keeps its lanes for the chunk.
            runFirstInterval<Loads> (left, count);
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                secondGain = secondGainTarget > secondGain ? std::min (secondGainTarget, secondGain + secondGainStep)
                                                           : std::max (secondGainTarget, secondGain - secondGainStep);

                if (stereoActive && secondGain <= 0.0f)
                {
                    PitchShifter::processPair<Loads> (voices[0], voices[2], left[i], right[i],
                                                      left[i], right[i]);
                    continue;
                }

                left[i] = runIntervals<Loads> (left[i], 0, secondGain);
                if (stereoActive)
                    right[i] = runIntervals<Loads> (right[i], 1, secondGain);
            }
        }

        filterSide (left, count, 0);
        if (stereoActive)
            filterSide (right, count, 1);
    }

    runChoruses<Loads> (count);
}

#if defined(MORVANE_LANE_GATHERS)
bool ShimmerVoices::voicesWithinGatherReach() const noexcept
{
    // Every pair the shimmer runs side by side: the two intervals of a side, the two sides' first
    // intervals, and the four chorus voices (read from the left up voice's line).
    const auto& v = voices;
    return PitchShifter::pairWithinGatherReach (v[0], v[1]) && PitchShifter::pairWithinGatherReach (v[2], v[3])
        && PitchShifter::pairWithinGatherReach (v[0], v[2])
        && PitchShifter::pairWithinGatherReach (choruses[0].voiceUp, choruses[0].voiceDown)
        && PitchShifter::pairWithinGatherReach (choruses[1].voiceUp, choruses[1].voiceDown)
        && PitchShifter::pairWithinGatherReach (choruses[0].voiceUp, choruses[1].voiceUp)
        && PitchShifter::pairWithinGatherReach (choruses[0].voiceUp, choruses[1].voiceDown);
}

__attribute__ ((noinline, target ("avx2"), flatten)) void ShimmerVoices::runVoicesGathered (int count) noexcept
{
    runVoicesWith<lanes::Gathered> (count);
}
#endif

MORVANE_AVX2_CLONES
void ShimmerVoices::process (const float* tapLeft, const float* tapRight, const float* feedbackGain, int count) noexcept
{
    // Shimmer inputs: the mid of the tank's taps, or with the stereo shimmer a side part widened by the
    // (smoothed) stereo amount at constant level. The square roots go four samples at a time; the arrays
    // hold room for the samples past the chunk's end that a last group of four computes and never uses.
    if (stereoActive)
    {
        stereoAmount.stepOver (stereoCoef, stereo, count, stepsSettledValues);

        for (int i = 0; i < count; i += 4)
        {
            const Quad tapL = lanes::load<Quad> (tapLeft + i), tapR = lanes::load<Quad> (tapRight + i);
            const Quad amount = lanes::load<Quad> (stereo + i);
            const Quad mid = (tapL + tapR) * 0.5f;
            const Quad side = (tapL - tapR) * 0.5f * amount;
            const Quad k = 1.0f / squareRoots (1.0f + amount * amount);
            lanes::store (inLeft + i, (mid + side) * k);
            lanes::store (inRight + i, (mid - side) * k);
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
            inLeft[i] = (tapLeft[i] + tapRight[i]) * 0.5f;
    }

    // Shimmer: the tank's output transposed, sample by sample through the voices and filters.
#if defined(MORVANE_LANE_GATHERS)
    if (! loadsOneByOne && lanes::machineGathers() && voicesWithinGatherReach())
        runVoicesGathered (count);
    else
#endif
        runVoicesWith<lanes::OneByOne> (count);

    // The feedback into the next sample's diffusion, soft-limited so that it never exceeds 1; with the
    // stereo shimmer the right side's path is blended in by the stereo amount.
    feedbackLeft[0] = lastFeedbackLeft;
    feedbackRight[0] = lastFeedbackRight;

    for (int i = 0; i < count; i += 4)
    {
        const Quad gain = lanes::load<Quad> (feedbackGain + i), shimmerL = lanes::load<Quad> (left + i);
        const Quad uL = gain * shimmerL;
        const Quad limitedL = uL / squareRoots (1.0f + uL * uL);
        Quad limitedRight = limitedL, shimmerRight = shimmerL;

        if (stereoActive)
        {
            const Quad amount = lanes::load<Quad> (stereo + i), shimmerR = lanes::load<Quad> (right + i);
            const Quad uR = gain * shimmerR;
            const Quad limitedR = uR / squareRoots (1.0f + uR * uR);
            shimmerRight = shimmerL + (shimmerR - shimmerL) * amount;
            limitedRight = limitedL + (limitedR - limitedL) * amount;
        }

        lanes::store (right + i, shimmerRight);
        lanes::store (feedbackLeft + i + 1, limitedL);
        lanes::store (feedbackRight + i + 1, limitedRight);
    }

    lastFeedbackLeft = feedbackLeft[count];
    lastFeedbackRight = feedbackRight[count];
}
