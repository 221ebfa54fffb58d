#pragma once

/** Timing shared by the two stages of one layer filter: the 20 ms on/off fade and the 20 ms glide of the
    cutoff and Q (in the log domain, one coefficient update every 32 samples). */
struct LayerFilterTiming
{
    /** Sets the rate (44100 when 0 or less) and derives the fade step and smoothing. */
    void prepare (double rate) noexcept;

    /** Whether two timings are the same to the bit. */
    bool matches (const LayerFilterTiming& other) const noexcept;

    double sampleRate = 44100.0;
    float fadeStep = 0.001f;
    float smoothing = 0.1f;
};

/** One 2-pole topology-preserving state-variable section, with its own states for two channels. */
struct SvfSection
{
    enum Mode { lowPass = 0, highPass = 2 };

    /** Sets the coefficients for a cutoff and damping at this section's rate. */
    void setCoefficients (float cutoffHz, float damping) noexcept;

    /** One sample of one channel through the section. */
    inline float processSample (float x, float& ic1, float& ic2) const noexcept
    {
        const float t = x - ic2;
        const float band = a1 * ic1 + a2 * t;
        const float low = ic2 + a2 * ic1 + a3 * t;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        return mode == highPass ? x - k * band - low : low;
    }

    void clearStates() noexcept { ic1Left = ic1Right = ic2Left = ic2Right = 0.0f; }

    /** The section's gain at a frequency with its current coefficients: the magnitude of its transfer
        function, evaluated in double precision. */
    double magnitudeAt (double frequencyHz) const noexcept;

    double sampleRate = 44100.0;
    int mode = lowPass;
    float g = 0.0f, k = 0.0f;
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float ic1Left = 0.0f, ic1Right = 0.0f, ic2Left = 0.0f, ic2Right = 0.0f;
};

/** One stage of a layer's IN or OUT filter: a 4-pole low cut (high-pass) or high cut (low-pass) made of a
    Butterworth section and a section whose damping follows Q, cross-faded in and out over 20 ms.
    At Q = 1/sqrt(2) the stage is a 4th-order Butterworth filter; higher Q raises a peak at the cutoff. */
class LayerFilter
{
public:
    /** Rate and mode of both sections (high-pass for a low cut), then a reset. */
    void prepare (const LayerFilterTiming& timing, bool isLowCut) noexcept;

    /** Clears the states and jumps every smoothed value to its target. */
    void reset() noexcept;

    /** Filters two channels in place; a stage that is fully off returns at once, untouched. */
    void process (const LayerFilterTiming& timing, float* left, float* right, int numSamples) noexcept;

    /** The same from one pair of channels into another (which may be the same; otherwise they must not
        overlap); a stage that is fully off copies its input. */
    void process (const LayerFilterTiming& timing, const float* inLeft, const float* inRight, float* left,
                  float* right, int numSamples) noexcept;

    /** Whether the caller must run this stage: on, or fading in or out. */
    bool isActive() const noexcept { return enable > 0.0f || enableTarget > 0.0f; }

    /** Targets, written once per block by the layer's parameter intake. */
    void setTargets (bool on, float cutoffHz, float qValue, double rate) noexcept;

    /** Whether two stages have the same state to the bit (coefficients, integrators, targets, glides and
        fade): run with the same timing over the same audio, they then produce the same samples. */
    bool matches (const LayerFilter& other) const noexcept;

    /** Puts the cutoff and Q on their targets and computes the coefficients there, as a stage switching on
        from off does at its first sample; the integrator states are left alone. */
    void settleOnTargets (const LayerFilterTiming& timing) noexcept;

    /** The gain of the two sections in series at a frequency, with their current coefficients: what a
        steady sine at that frequency comes out with once the stage is fully on. */
    double magnitudeAt (double frequencyHz) const noexcept;

    SvfSection section1, section2;
    float enable = 0.0f, enableTarget = 0.0f;
    float logCutoff = 0.0f, logCutoffTarget = 0.0f;
    float q = 0.70710677f, qTarget = 0.70710677f;
    int countdown = 0;

private:
    void updateCoefficients (const LayerFilterTiming& timing) noexcept;

    // The clamped cutoff whose log was last taken, and that log: the cutoff mostly stands still, and the
    // targets are written every block.
    float logTakenOf = 0.0f, logTaken = 0.0f;
    bool logTakenValid = false;

    // The cutoff (log) and Q the sections' coefficients were last made for, at the prepared rate.
    float coefficientsLogCutoff = 0.0f, coefficientsQ = 0.0f;
    bool coefficientsValid = false;
};
