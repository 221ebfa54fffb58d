#pragma once

#include "engine/effects/PitchShifter.h"

#include <algorithm>

/** Thickens the shimmer: two voices detuned slightly up and down, averaged, dulled by a two-stage lowpass
    and mixed with the dry signal at an equal-power pair of gains that ramps when it changes. */
class ShimmerChorus
{
public:
    struct GainPair
    {
        double dry = 1.0, wet = 0.0;
        bool operator== (const GainPair& other) const noexcept { return dry == other.dry && wet == other.wet; }
        bool operator!= (const GainPair& other) const noexcept { return ! (*this == other); }
    };

    /** Prepares both voices with 80 ms windows on one line, which they both write with the chorus's input
        (rate <= 0 counts as 44100). Allocates. */
    void prepare (double sampleRate);

    /** Empties both voices and the lowpass; the next gain pair is taken without a ramp. No allocation. */
    void clear() noexcept;

    /** Sets the lowpass cutoff in Hz; the pair of stages is 3 dB down there. */
    void setCutoff (double cutoffHz) noexcept;

    /** Sets the dry and wet gains to ramp to over rampLength samples (at once the first time after a clear,
        or when rampLength is 0 or less). An unchanged pair leaves a running ramp alone. */
    void setGains (GainPair gains) noexcept;

    /** Takes one input sample and returns one output sample. Inline: the reverb runs it for every sample of
        each side inside its shimmer loop. */
    template <typename Loads = lanes::OneByOne>
    inline float process (float x) noexcept;

    /** process<Loads> over `count` samples, in place. While the voices are heard with no gain ramp and read a
        filled line, they keep their lanes for the whole stretch (PitchShifter::TapLanes); otherwise sample by
        sample. Gathered, only for functions built for AVX2. */
    template <typename Loads = lanes::OneByOne>
    inline void run (float* samples, int count) noexcept;

    /** Both sides' choruses at once, each as process<lanes::Gathered> would take its sample: while both are
        heard, their four voices are read together (PitchShifter::processFourGathered; the right chorus's
        lines in reach of the left's up voice). Only for functions built for AVX2. */
    static inline void processTwoGathered (ShimmerChorus& left, ShimmerChorus& right, float xLeft, float xRight,
                                           float& outLeft, float& outRight) noexcept;

    /** Both sides' choruses over `count` samples, in place, each sample as processTwoGathered takes it. While
        both are heard with no gain ramp and their voices read filled lines, the four voices keep their lanes
        for the whole stretch (PitchShifter::TapLanes); otherwise sample by sample. Only for functions built
        for AVX2. */
    static inline void runTwoGathered (ShimmerChorus& left, ShimmerChorus& right, float* samplesLeft, float* samplesRight,
                                       int count) noexcept;

    const GainPair& getCurrentGains() const noexcept { return mixCurrent; }
    float getFilterCoefficient() const noexcept { return filterCoef; }

    PitchShifter voiceUp, voiceDown; // always two taps; voiceDown reads and writes voiceUp's line
    int rampLength = 0;              // samples of a gain ramp, set by the reverb

private:
    bool stepGains() noexcept;
    float passUnheard (float x) noexcept;
    float mix (float x, float up, float down) noexcept;

    /** The mix of the voices into the dry signal through the lowpass, with the chorus's filter state and gains
        held apart from it (in registers over a stretch) until finish() hands the state back. */
    struct Mixer
    {
        explicit Mixer (const ShimmerChorus& chorus) noexcept
            : coef (chorus.filterCoef), state0 (chorus.filterState[0]), state1 (chorus.filterState[1]),
              dry (chorus.mixCurrent.dry), wet (chorus.mixCurrent.wet)
        {
        }

        float mix (float x, float up, float down) noexcept
        {
            const float voices = (up + down) * 0.5f;
            state0 += (voices - state0) * coef;
            state1 += (state0 - state1) * coef;
            return (float) ((double) x * dry + (double) state1 * wet);
        }

        void finish (ShimmerChorus& chorus) const noexcept
        {
            chorus.filterState[0] = state0;
            chorus.filterState[1] = state1;
        }

        const float coef;
        float state0, state1;
        const double dry, wet;
    };

#if defined(MORVANE_LANE_GATHERS)
    /** Two choruses' mixes side by side, the left one's in lane 0 and the right one's in lane 1 (the other two
        lanes carry zeros): each lane computes what Mixer::mix does for its chorus, in the same order. */
    struct MixerPair
    {
        using Lanes = lanes::Four;
        using Doubles = double __attribute__ ((vector_size (16)));
        using TwoFloats = float __attribute__ ((vector_size (8)));

        MixerPair (const ShimmerChorus& left, const ShimmerChorus& right) noexcept
            : coef { left.filterCoef, right.filterCoef, 0.0f, 0.0f },
              state0 { left.filterState[0], right.filterState[0], 0.0f, 0.0f },
              state1 { left.filterState[1], right.filterState[1], 0.0f, 0.0f },
              dry { left.mixCurrent.dry, right.mixCurrent.dry }, wet { left.mixCurrent.wet, right.mixCurrent.wet }
        {
        }

        /** Lanes 0 and 1 of the result: the left and the right chorus's output. */
        TwoFloats mix (Lanes x, Lanes up, Lanes down) noexcept
        {
            const Lanes voices = (up + down) * 0.5f;
            state0 += (voices - state0) * coef;
            state1 += (state0 - state1) * coef;
            const Doubles wide = __builtin_convertvector(__builtin_shufflevector (x, x, 0, 1), Doubles) * dry
                + __builtin_convertvector(__builtin_shufflevector (state1, state1, 0, 1), Doubles) * wet;
            return __builtin_convertvector(wide, TwoFloats);
        }

        void finish (ShimmerChorus& left, ShimmerChorus& right) const noexcept
        {
            left.filterState[0] = state0[0];
            left.filterState[1] = state1[0];
            right.filterState[0] = state0[1];
            right.filterState[1] = state1[1];
        }

        const Lanes coef;
        Lanes state0, state1;
        const Doubles dry, wet;
    };
#endif

    float filterCoef = 1.0f;
    float filterState[2] {};
    double sampleRate = 44100.0;
    double cutoff = 9000.0;
    GainPair mixCurrent, mixTarget, mixStep { 0.0, 0.0 };
    int rampLeft = 0;
    bool initialised = false;
};

inline bool ShimmerChorus::stepGains() noexcept
{
    if (rampLeft > 0)
    {
        mixCurrent.dry += mixStep.dry;
        mixCurrent.wet += mixStep.wet;

        if (--rampLeft == 0)
            mixCurrent = mixTarget;
    }

    return mixCurrent.wet != 0.0 || rampLeft != 0;
}

inline float ShimmerChorus::passUnheard (float x) noexcept
{
    // Nothing of the voices is heard: keep their lines running so that raising the chorus later finds
    // them full, but skip the reads and the lowpass, which starts again from rest under a 20 ms fade-in.
    voiceUp.advance (x);
    voiceDown.advance (x);
    filterState[0] = filterState[1] = 0.0f;
    return (float) ((double) x * mixCurrent.dry);
}

inline float ShimmerChorus::mix (float x, float up, float down) noexcept
{
    Mixer mixer (*this);
    const float out = mixer.mix (x, up, down);
    mixer.finish (*this);
    return out;
}

template <typename Loads>
inline float ShimmerChorus::process (float x) noexcept
{
    if (! stepGains())
        return passUnheard (x);

    float up, down;
    PitchShifter::processPair<Loads> (voiceUp, voiceDown, x, x, up, down);
    return mix (x, up, down);
}

template <typename Loads>
inline void ShimmerChorus::run (float* samples, int count) noexcept
{
    if (rampLeft == 0 && mixCurrent.wet == 0.0 && count > 0)
    {
        // Unheard without a ramp, stepGains changes nothing and every sample passes unheard: the voices'
        // lines take the whole stretch at once (the down voice writes what the up voice wrote there).
        voiceUp.advanceOver (samples, count);
        voiceDown.advanceOver (samples, count);
        filterState[0] = filterState[1] = 0.0f;
        const double dry = mixCurrent.dry;
        for (int i = 0; i < count; ++i)
            samples[i] = (float) ((double) samples[i] * dry);
        return;
    }

    if (! (rampLeft == 0 && mixCurrent.wet != 0.0 && PitchShifter::pairReadsTwoTapsFromFilledLines (voiceUp, voiceDown)))
    {
        for (int i = 0; i < count; ++i)
            samples[i] = process<Loads> (samples[i]);
        return;
    }

    // Heard without a ramp, stepGains changes nothing; the lanes and the mix stay in registers for the stretch.
    PitchShifter* const voices[2] = { &voiceUp, &voiceDown };
    PitchShifter::TapLanes<2, Loads> taps (voices);
    Mixer mixer (*this);

    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        float out[2];
        taps.process ({ x, x }, out);
        samples[i] = mixer.mix (x, out[0], out[1]);
    }

    taps.finish();
    mixer.finish (*this);
}

#if defined(MORVANE_LANE_GATHERS)
// Eight-float lanes pass between inlined helpers only: no call uses the vector ABI the compiler warns about.
#    pragma GCC diagnostic push
#    pragma GCC diagnostic ignored "-Wpsabi"

inline void ShimmerChorus::processTwoGathered (ShimmerChorus& left, ShimmerChorus& right, float xLeft, float xRight,
                                               float& outLeft, float& outRight) noexcept
{
    const bool leftHeard = left.stepGains(), rightHeard = right.stepGains();

    if (! (leftHeard && rightHeard))
    {
        float up, down;
        if (leftHeard)
            PitchShifter::processPair<lanes::Gathered> (left.voiceUp, left.voiceDown, xLeft, xLeft, up, down);
        outLeft = leftHeard ? left.mix (xLeft, up, down) : left.passUnheard (xLeft);

        if (rightHeard)
            PitchShifter::processPair<lanes::Gathered> (right.voiceUp, right.voiceDown, xRight, xRight, up, down);
        outRight = rightHeard ? right.mix (xRight, up, down) : right.passUnheard (xRight);
        return;
    }

    PitchShifter* const voices[4] = { &left.voiceUp, &left.voiceDown, &right.voiceUp, &right.voiceDown };
    const float in[4] = { xLeft, xLeft, xRight, xRight };
    float out[4];
    PitchShifter::processFourGathered (voices, in, out);
    outLeft = left.mix (xLeft, out[0], out[1]);
    outRight = right.mix (xRight, out[2], out[3]);
}

inline void ShimmerChorus::runTwoGathered (ShimmerChorus& left, ShimmerChorus& right, float* samplesLeft,
                                           float* samplesRight, int count) noexcept
{
    // A side unheard without a ramp takes nothing from the other side: each side runs alone over the stretch,
    // the unheard one's lines taking it at once.
    if ((left.rampLeft == 0 && left.mixCurrent.wet == 0.0) || (right.rampLeft == 0 && right.mixCurrent.wet == 0.0))
    {
        left.run<lanes::Gathered> (samplesLeft, count);
        right.run<lanes::Gathered> (samplesRight, count);
        return;
    }

    PitchShifter* const voices[4] = { &left.voiceUp, &left.voiceDown, &right.voiceUp, &right.voiceDown };
    const bool steady = left.rampLeft == 0 && right.rampLeft == 0 && left.mixCurrent.wet != 0.0
        && right.mixCurrent.wet != 0.0 && PitchShifter::fourReadTwoTapsFromFilledLines (voices);

    if (! steady)
    {
        for (int i = 0; i < count; ++i)
            processTwoGathered (left, right, samplesLeft[i], samplesRight[i], samplesLeft[i], samplesRight[i]);
        return;
    }

    // Heard without a ramp, stepGains changes nothing. The mixes' states in locals for the stretch: kept in the
    // objects, they would be reloaded after every store.
    using Taps = PitchShifter::TapLanes<4, lanes::Gathered>;
    Taps taps (voices);
    MixerPair mixes (left, right);
    const auto mixInto = [&mixes] (float& outLeft, float& outRight, lanes::Eight voiced) noexcept
    {
        const auto mixed = mixes.mix (lanes::Four { outLeft, outRight, 0.0f, 0.0f }, __builtin_shufflevector (voiced, lanes::Eight {}, 0, 4, 8, 8),
                                      __builtin_shufflevector (voiced, lanes::Eight {}, 2, 6, 8, 8));
        outLeft = mixed[0];
        outRight = mixed[1];
    };

    // The voices take each stretch at once (their lines written first, no read waiting on a write), the mixes
    // following each read.
    int i = 0;
    for (int stretch = std::min (count, Taps::maxStretch); stretch > 0 && taps.stretchFits (stretch);
         stretch = std::min (count - i, Taps::maxStretch))
    {
        float* const stretchLeft = samplesLeft + i;
        float* const stretchRight = samplesRight + i;
        taps.processStretch ({ stretchLeft, stretchLeft, stretchRight, stretchRight }, stretch,
                             [&] (int j, lanes::Eight voiced) noexcept { mixInto (stretchLeft[j], stretchRight[j], voiced); });
        i += stretch;
    }

    for (; i < count; ++i)
    {
        const float xLeft = samplesLeft[i], xRight = samplesRight[i];
        mixInto (samplesLeft[i], samplesRight[i], taps.processInLanes ({ xLeft, xLeft, xRight, xRight }));
    }

    taps.finish();
    mixes.finish (left, right);
}
#    pragma GCC diagnostic pop
#endif
