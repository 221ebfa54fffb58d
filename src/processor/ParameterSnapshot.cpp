/*
 * Maps one running index to a snapshot value, the per-layer groups of four first and the single
 * values after them.
 */
#include "processor/ParameterSnapshot.h"

// Index 13 passes the first three tests and gives filtLow[1]. The index must not be negative; from
// 34 up it gives limiterCeiling.
float& MorphSnapshot::field (int i) noexcept
{
    if (i < 4)  return level[(std::size_t) i];
    if (i < 8)  return pan[(std::size_t) (i - 4)];
    if (i < 12) return drift[(std::size_t) (i - 8)];
    if (i < 16) return filtLow[(std::size_t) (i - 12)];
    if (i < 20) return filtHigh[(std::size_t) (i - 16)];
    if (i < 24) return filtQ[(std::size_t) (i - 20)];

    switch (i)
    {
        case 24: return tail;
        case 25: return dry;
        case 26: return loopBeats;
        case 27: return loopBeatsAmp;
        case 28: return loopSparkle;
        case 29: return loopSnap;
        case 30: return loopDarken;
        case 31: return loopStretch;
        case 32: return volume;
        case 33: return limiterThreshold;
        default: return limiterCeiling;
    }
}
