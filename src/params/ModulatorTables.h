#pragma once

// The modulators' fixed tables: counts, shape and division names, and the cycles per bar of each division.
// Plain data, so the modulator stages can use them without the plug-in framework.

namespace fxmod
{
constexpr int numLfos = 4;
constexpr int numEnvelopes = 4;
constexpr int numLfoShapes = 11;
constexpr int numLfoDivisions = 21;
constexpr int numEnvDivisions = 13;

inline constexpr const char* lfoShapeNames[numLfoShapes] = {
    "SINE", "SAW", "SQUARE", "TRIANGLE", "DRIFT", "CHAOS", "BOUNCE", "STAIRS", "EXP", "LOG", "S&H"
};

inline constexpr const char* lfoTriggerNames[] = { "FREE", "RETRIG", "ONE SHOT" };

// Ordered by note name, not by speed. A dotted division is 2/3 of the plain one's cycles, a triplet 3/2.
inline constexpr const char* lfoDivisionNames[numLfoDivisions] = {
    "16BAR", "8BAR", "4BAR", "2BAR", "1BAR", "1/2D", "1/2T", "1/2", "1/4D", "1/4T", "1/4",
    "1/8D", "1/8T", "1/8", "1/16D", "1/16T", "1/16", "1/32T", "1/32", "1/64T", "1/64"
};

/** Cycles per 4/4 bar of each LFO division. */
inline constexpr float lfoDivisionCycles[numLfoDivisions] = {
    0.0625f, 0.125f, 0.25f, 0.5f, 1.0f, 1.3333334f, 3.0f, 2.0f, 2.6666667f, 6.0f, 4.0f,
    5.3333335f, 12.0f, 8.0f, 10.666667f, 24.0f, 16.0f, 48.0f, 32.0f, 96.0f, 64.0f
};

inline constexpr const char* envDivisionNames[numEnvDivisions] = {
    "16BAR", "8BAR", "4BAR", "2BAR", "1BAR", "1/2T", "1/2", "1/4T", "1/4", "1/8T", "1/8", "1/16T", "1/16"
};

/** Cycles per 4/4 bar of each envelope division. */
inline constexpr float envDivisionCycles[numEnvDivisions] = {
    0.0625f, 0.125f, 0.25f, 0.5f, 1.0f, 3.0f, 2.0f, 6.0f, 4.0f, 12.0f, 8.0f, 24.0f, 16.0f
};

constexpr int defaultLfoDivision = 13; // "1/8"
constexpr int defaultEnvDivision = 10; // "1/8"
} // namespace fxmod
