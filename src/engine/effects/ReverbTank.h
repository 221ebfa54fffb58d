#pragma once

#include "engine/effects/OnePoleValue.h"

#include <array>
#include <vector>

/** The REVERB's tank: eight allpass diffusers (four a side) and an eight-line feedback delay network with
    slowly modulated lines, orthonormal Hadamard mixing and a two-band decay with damping. Its shape (size,
    decay, low decay, damping) glides sample by sample to where the settings ask, so that a change never
    steps the tail. It runs in chunks: each chunk's reads first, then its diffusion and mixing back into the
    lines. Audio thread only. */
class ReverbTank
{
public:
    static constexpr int numLines = 8;
    static constexpr int maxChunk = 64; // samples of a chunk at most

    /** The tank's settings in the parameters' own units; clamped here when they are used. */
    struct Settings
    {
        float decaySeconds = 4.0f; // T60, at least 0.1 s
        float dampingPercent = 40.0f;
        float sizePercent = 50.0f;
        float lowDecay = 1.0f;      // 0.1-2: decay-time multiplier below the crossover
        float crossoverHz = 200.0f; // 20-2000 Hz
    };

    /** Sizes every line and diffuser for the rate. Allocates: call while no audio runs. */
    void prepare (double sampleRate);

    /** Makes the coefficients anew from the next settings taken (after a preparation or a fresh start). */
    void forgetSettings() noexcept;

    /** Takes the settings of a block: where the shape glides to, and the crossover. */
    void takeSettings (const Settings& settings) noexcept;

    /** Puts the shape where the settings ask, at once. */
    void snap() noexcept;

    /** Empties every line and diffuser. Costs little however high the rate: the long buffers are not swept
        here; each block zeroes just the part it is about to read for the first time (zeroAheadOfReads). */
    void clear() noexcept;

    /** Zeroes the positions from before the last clear that the next `numSamples` read; returns whether some
        are still left for later blocks. */
    bool zeroAheadOfReads (int numSamples) noexcept;

    /** Puts every line's modulation back to its starting phase. */
    void restartModulation() noexcept;

    /** At a block's start: works out the glide of the shape over the block's `numSamples`. */
    void startBlock (int numSamples) noexcept;

    /** The longest chunk that reads nothing it writes itself: no longer than the shortest line read. */
    int shortestReadAhead (int longest) const noexcept;

    /** The reads of a chunk: each line's read, damped and weighed, before the mixing, into `lines`, and the
        output taps (the left from lines 0, 3, 4 and 7, the right from lines 1, 2, 5 and 6). */
    void readLines (float (*lines)[numLines], float* tapLeft, float* tapRight, int count) noexcept;

    /** The diffusion of each side's send plus (left) or minus (right) its shimmer feedback, and the mixing of
        the chunk's reads back into the lines with it. */
    void mixIntoLines (const float (*lines)[numLines], const float* sendLeft, const float* sendRight, const float* feedbackLeft,
                       const float* feedbackRight, int count) noexcept;

    int getBaseLength (int line) const noexcept { return (int) baseLength[line]; }
    int getLineBufferLength (int line) const noexcept { return lineMask[line] + 1; }
    /** Full-band gain of a line per pass, as used in the last block (before the 1/sqrt 8 of the mixing). */
    float getLineGain (int line) const noexcept;

    /** The ways of running, each the same sound (see ShimmerReverb's flags of the same names). */
    bool loadsOneByOne = false;
    bool runsStagesApart = false;

private:
    struct Diffuser
    {
        std::vector<float> buffer;
        int index = 0;
        int staleLeft = 0; // samples from index on not yet passed since the last clear
    };

    /** What the lines use at one moment: lengths, gains per pass and the damping coefficient. */
    struct LineValues
    {
        float length[numLines] {};
        float fullGain[numLines] {};     // per pass, divided by sqrt 8
        float lowExtraGain[numLines] {}; // extra low-band gain per pass, divided by sqrt 8
        float damping = 1.0f;            // one-pole coefficient of every line's damping
    };

    void makeBlockGains() noexcept;
    void makeLineValues (LineValues& values) noexcept;
    void stepGlide() noexcept;
    void readLinesOneByOne (float (*lines)[numLines], float* tapLeft, float* tapRight, int count) noexcept;
    void readLinesGathered (float (*lines)[numLines], float* tapLeft, float* tapRight, int count) noexcept;
    template <typename Loads>
    void readLinesWith (float (*lines)[numLines], float* tapLeft, float* tapRight, int count) noexcept;
    void readGlidingLines (float* outputs, float* weighed, int ahead) noexcept;
    void dampAndWeigh (const float* outputs, float* weighed, int line) noexcept;

    double sampleRate = 44100.0;

    // The eight lines lie one after another in one block, so that a gather reaches every line from the
    // block's start by an index fixed when they are sized, wherever the allocator puts the block.
    std::vector<float> lineBlock;
    int lineStart[numLines] {}; // each line's first float in the block
    float* lineData[numLines] {};
    int lineMask[numLines] {};
    int lineWrite[numLines] {};      // index of each line's latest write
    float modPhase[numLines] {};     // cycles
    float modIncrement[numLines] {}; // cycles per sample
    float modDepth = 0.0f;           // samples
    float allpassState[numLines] {};
    float baseLength[numLines] {};
    float effectiveLength[numLines] {};
    float dampCoef[numLines] {};
    LineValues glideEnd, glideStep;    // a glide of the line values over the block, to where the settings are
    int glideLeft = 0;                 // samples of the glide still to go; 0 when the values stand still
    bool lengthsGlide = false;         // the glide moves the lengths: the lines are read by cubic interpolation
    double glidingLength[numLines] {}; // the lengths during a glide, finer than a float holds them
    double glidingLengthStep[numLines] {};
    float dampState[numLines] {};
    float crossoverCoef[numLines] {};
    float crossoverState[numLines] {};
    float fullGain[numLines] {};       // per pass, divided by sqrt 8
    float lowExtraGain[numLines] {};   // extra low-band gain per pass, divided by sqrt 8
    std::array<Diffuser, 8> diffusers; // four per side, left first

    // Since the last clear (see zeroAheadOfReads): samples the tank has run, up to its longest line, and per
    // line the stretch of positions from before the clear that has been zeroed, counted from the write
    // position at the clear (0) backwards.
    int tankSamples = 0;
    int zeroedFrom[numLines] {}, zeroedTo[numLines] {};

    // The shape and its glides: T60 (s), low-band multiplier, damping (0-1), and the size in two stages.
    OnePoleValue decayGlide, lowDecayGlide, dampingGlide;
    OnePoleValue sizeLead; // first of the size's two smoothing stages; sizeScale follows it
    OnePoleValue sizeScale;
    float sizeCoef = 1.0f, tankCoef = 1.0f;

    // The lines' lengths and gains last made, and the size, decay and low decay they were made from (they
    // stand still most of the time; sixteen pow per block otherwise).
    LineValues madeLineValues;
    float lineValuesMadeFor[3] {};
    bool lineValuesValid = false;

    // Settings for which the coefficients were last made (-1: make them again).
    float lastDampingCoef = 1.0f; // the damping coefficient made for lastDamping
    float lastDamping = -1.0f, lastCrossover = -1.0f;
};
