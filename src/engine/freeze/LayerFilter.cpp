#include "engine/freeze/LayerFilter.h"

#include "engine/dsp/DspConstants.h"
#include "engine/dsp/SameBits.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr double fadeSeconds = 0.02;
constexpr int samplesPerUpdate = 32;

// Damping and Q of the two pole pairs of a 4th-order Butterworth filter: 2 cos(pi/8) and 1 / (2 cos(3 pi/8)).
constexpr float butterworthDamping = 1.847759f;
constexpr float butterworthSecondQ = 1.3065629f;
constexpr float butterworthQ = 0.70710677f;

using dsp::sameBits;

bool sameSection (const SvfSection& a, const SvfSection& b) noexcept
{
    return sameBits (a.sampleRate, b.sampleRate) && a.mode == b.mode && sameBits (a.g, b.g) && sameBits (a.k, b.k)
           && sameBits (a.a1, b.a1) && sameBits (a.a2, b.a2) && sameBits (a.a3, b.a3)
           && sameBits (a.ic1Left, b.ic1Left) && sameBits (a.ic1Right, b.ic1Right)
           && sameBits (a.ic2Left, b.ic2Left) && sameBits (a.ic2Right, b.ic2Right);
}
} // namespace

void LayerFilterTiming::prepare (double rate) noexcept
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    fadeStep = (float) (1.0 / (fadeSeconds * sampleRate));
    smoothing = (float) (1.0 - std::exp (-(double) samplesPerUpdate / (fadeSeconds * sampleRate)));
}

bool LayerFilterTiming::matches (const LayerFilterTiming& other) const noexcept
{
    return sameBits (sampleRate, other.sampleRate) && sameBits (fadeStep, other.fadeStep) && sameBits (smoothing, other.smoothing);
}

void SvfSection::setCoefficients (float cutoffHz, float damping) noexcept
{
    const float fc = cutoffHz < 1.0f ? 1.0f : std::min (cutoffHz, 0.49f * (float) sampleRate);
    g = std::tan (dsp::pi * fc / (float) sampleRate);
    k = damping;
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

double SvfSection::magnitudeAt (double frequencyHz) const noexcept
{
    // The section is the bilinear transform of 1 / (s^2 + k s + 1) (low-pass) or s^2 / (s^2 + k s + 1)
    // (high-pass) with s = (1 - z^-1) / (g (1 + z^-1)); multiplied through by g^2 (1 + z^-1)^2:
    // H = {g^2 (1 + z^-1)^2 or (1 - z^-1)^2} / ((1 - z^-1)^2 + g k (1 - z^-2) + g^2 (1 + z^-1)^2).
    const double w = 2.0 * 3.14159265358979323846 * frequencyHz / sampleRate;
    const std::complex<double> zInv = std::polar (1.0, -w);
    const std::complex<double> minus = 1.0 - zInv, plus = 1.0 + zInv;
    const double gd = g, kd = k;
    const auto denominator = minus * minus + gd * kd * minus * plus + gd * gd * plus * plus;
    const auto numerator = mode == highPass ? minus * minus : gd * gd * plus * plus;
    const double d = std::abs (denominator);
    return d > 0.0 ? std::abs (numerator) / d : 0.0;
}

void LayerFilter::prepare (const LayerFilterTiming& timing, bool isLowCut) noexcept
{
    for (auto* section : { &section1, &section2 })
    {
        section->sampleRate = timing.sampleRate;
        section->mode = isLowCut ? SvfSection::highPass : SvfSection::lowPass;
    }

    coefficientsValid = false; // made for another rate

    reset();
}

void LayerFilter::reset() noexcept
{
    section1.clearStates();
    section2.clearStates();
    enable = enableTarget;
    logCutoff = logCutoffTarget;
    q = qTarget;
    countdown = 0;
}

void LayerFilter::setTargets (bool on, float cutoffHz, float qValue, double rate) noexcept
{
    enableTarget = on ? 1.0f : 0.0f;
    const float cutoff = std::clamp (cutoffHz, 10.0f, 0.45f * (float) rate);

    if (! logTakenValid || ! sameBits (cutoff, logTakenOf))
    {
        logTaken = std::log (cutoff);
        logTakenOf = cutoff;
        logTakenValid = true;
    }

    logCutoffTarget = logTaken;
    qTarget = std::clamp (qValue, 0.5f, 10.0f);
}

bool LayerFilter::matches (const LayerFilter& other) const noexcept
{
    return sameSection (section1, other.section1) && sameSection (section2, other.section2)
           && sameBits (enable, other.enable) && sameBits (enableTarget, other.enableTarget)
           && sameBits (logCutoff, other.logCutoff) && sameBits (logCutoffTarget, other.logCutoffTarget)
           && sameBits (q, other.q) && sameBits (qTarget, other.qTarget) && countdown == other.countdown;
}

void LayerFilter::settleOnTargets (const LayerFilterTiming& timing) noexcept
{
    logCutoff = logCutoffTarget;
    q = qTarget;
    updateCoefficients (timing);
}

double LayerFilter::magnitudeAt (double frequencyHz) const noexcept
{
    return section1.magnitudeAt (frequencyHz) * section2.magnitudeAt (frequencyHz);
}

void LayerFilter::updateCoefficients (const LayerFilterTiming& timing) noexcept
{
    logCutoff += (logCutoffTarget - logCutoff) * timing.smoothing;
    q += (qTarget - q) * timing.smoothing;

    // Once the glide has arrived the same cutoff and Q come back every 32 samples: keep what they gave.
    if (coefficientsValid && sameBits (logCutoff, coefficientsLogCutoff) && sameBits (q, coefficientsQ))
        return;

    coefficientsLogCutoff = logCutoff;
    coefficientsQ = q;
    coefficientsValid = true;
    const float cutoff = std::exp (logCutoff);

    section1.setCoefficients (cutoff, butterworthDamping);
    section2.setCoefficients (cutoff, 1.0f / std::max (0.01f, q / butterworthQ * butterworthSecondQ));
}

namespace
{
using Lanes = float __attribute__ ((vector_size (16)));
using LaneMask = int __attribute__ ((vector_size (16)));

/** Both sections of a stage side by side, so that one vector step does the work of four section steps:
    lanes 0 and 1 run section 1 (left, right), lanes 2 and 3 run section 2 (left, right) one sample
    behind, on what section 1 gave the step before. Each lane does exactly the arithmetic of
    SvfSection::processSample, so the result is the same to the bit. Working on locals also keeps the
    states and coefficients in registers, where the object's fields would be reloaded after every store
    to the audio (which might alias them). */
struct PipelinedStage
{
    Lanes a1, a2, a3, k, ic1, ic2;
    LaneMask highPass;

    explicit PipelinedStage (const LayerFilter& f) noexcept
        : ic1 { f.section1.ic1Left, f.section1.ic1Right, f.section2.ic1Left, f.section2.ic1Right },
          ic2 { f.section1.ic2Left, f.section1.ic2Right, f.section2.ic2Left, f.section2.ic2Right }
    {
        takeCoefficients (f);
    }

    void takeCoefficients (const LayerFilter& f) noexcept
    {
        const auto& s1 = f.section1;
        const auto& s2 = f.section2;
        a1 = Lanes { s1.a1, s1.a1, s2.a1, s2.a1 };
        a2 = Lanes { s1.a2, s1.a2, s2.a2, s2.a2 };
        a3 = Lanes { s1.a3, s1.a3, s2.a3, s2.a3 };
        k = Lanes { s1.k, s1.k, s2.k, s2.k };
        const int hp1 = s1.mode == SvfSection::highPass ? -1 : 0;
        const int hp2 = s2.mode == SvfSection::highPass ? -1 : 0;
        highPass = LaneMask { hp1, hp1, hp2, hp2 };
    }

    void storeStates (LayerFilter& f) const noexcept
    {
        f.section1.ic1Left = ic1[0];
        f.section1.ic1Right = ic1[1];
        f.section2.ic1Left = ic1[2];
        f.section2.ic1Right = ic1[3];
        f.section1.ic2Left = ic2[0];
        f.section1.ic2Right = ic2[1];
        f.section2.ic2Left = ic2[2];
        f.section2.ic2Right = ic2[3];
    }

    Lanes step (Lanes x) noexcept
    {
        const Lanes t = x - ic2;
        const Lanes band = a1 * ic1 + a2 * t;
        const Lanes low = ic2 + a2 * ic1 + a3 * t;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        return highPass ? x - k * band - low : low;
    }

    /** The first step of a run (section 2 has nothing to take yet) and the last (section 1 has nothing
        left): the idle section's lanes keep their states. */
    Lanes stepSection1Only (Lanes x) noexcept
    {
        const Lanes old1 = ic1, old2 = ic2;
        const Lanes y = step (x);
        ic1 = Lanes { ic1[0], ic1[1], old1[2], old1[3] };
        ic2 = Lanes { ic2[0], ic2[1], old2[2], old2[3] };
        return y;
    }

    Lanes stepSection2Only (Lanes x) noexcept
    {
        const Lanes old1 = ic1, old2 = ic2;
        const Lanes y = step (x);
        ic1 = Lanes { old1[0], old1[1], ic1[2], ic1[3] };
        ic2 = Lanes { old2[0], old2[1], ic2[2], ic2[3] };
        return y;
    }
};

/** Runs samples [begin, end) through both sections with fixed coefficients; while the stage is fading,
    enable moves by fadeStep per sample and the output cross-fades from the dry input. */
template <bool fading>
void runStage (PipelinedStage& stage, const float* inLeft, const float* inRight, float* left, float* right, int begin,
               int end, float& enable, float enableTarget, float fadeStep) noexcept
{
    // Sample i is read before sample i - 1 is written: the same whether the output is the input or not.
    const auto emit = [&] (int i, float yl, float yr)
    {
        if constexpr (fading)
        {
            enable = enable < enableTarget ? std::min (enableTarget, enable + fadeStep)
                                           : std::max (enableTarget, enable - fadeStep);

            if (enable < 1.0f)
            {
                const float xl = inLeft[i], xr = inRight[i];
                left[i] = xl + (yl - xl) * enable;
                right[i] = xr + (yr - xr) * enable;
                return;
            }
        }

        left[i] = yl;
        right[i] = yr;
    };

    Lanes y = stage.stepSection1Only (Lanes { inLeft[begin], inRight[begin], 0.0f, 0.0f });

    for (int i = begin + 1; i < end; ++i)
    {
        y = stage.step (Lanes { inLeft[i], inRight[i], y[0], y[1] });
        emit (i - 1, y[2], y[3]);
    }

    y = stage.stepSection2Only (Lanes { 0.0f, 0.0f, y[0], y[1] });
    emit (end - 1, y[2], y[3]);
}
} // namespace

void LayerFilter::process (const LayerFilterTiming& timing, float* left, float* right, int numSamples) noexcept
{
    process (timing, left, right, left, right, numSamples);
}

void LayerFilter::process (const LayerFilterTiming& timing, const float* inLeft, const float* inRight, float* left,
                           float* right, int numSamples) noexcept
{
    if (enable <= 0.0f)
    {
        if (enableTarget <= 0.0f)
        {
            if (inLeft != left)
                std::copy (inLeft, inLeft + numSamples, left);
            if (inRight != right)
                std::copy (inRight, inRight + numSamples, right);
            return;
        }

        // Switching on from fully off: the first sample already uses the target cutoff and Q.
        logCutoff = logCutoffTarget;
        q = qTarget;
        countdown = 0;
    }

    PipelinedStage stage (*this);
    float level = enable;

    for (int i = 0; i < numSamples;)
    {
        // The coefficients hold for a run of samples: the one that updates them and the 31 after it.
        if (countdown <= 1)
        {
            updateCoefficients (timing);
            stage.takeCoefficients (*this);
            countdown = samplesPerUpdate + 1;
        }

        const int end = std::min (numSamples, i + countdown - 1);
        countdown -= end - i;

        // A stage that has reached its level (fully on, in practice) needs no per-sample fade.
        if (level == enableTarget && level >= 1.0f)
            runStage<false> (stage, inLeft, inRight, left, right, i, end, level, enableTarget, timing.fadeStep);
        else
            runStage<true> (stage, inLeft, inRight, left, right, i, end, level, enableTarget, timing.fadeStep);

        i = end;
    }

    stage.storeStates (*this);
    enable = level;

    if (enable <= 0.0f && enableTarget <= 0.0f)
    {
        // A stage that has faded out starts clean next time.
        section1.clearStates();
        section2.clearStates();
    }
}
