#pragma once

#include <array>
#include <cstddef>

// What one audio block uses of the parameters: the snapshot that a preset morph blends, and the effect
// settings handed to an effect chain.

/** The parameters the snapshot reads modulated, as indices into MorvaneFXProcessor::targetSlots. */
namespace targetslot
{
enum Slot
{
    space, dry, loopSnap, loopDarken, loopStretch, reverbShimmer, reverbWidth,
    level1, level2, level3, level4,
    drift1, drift2, drift3, drift4,
    pan1, pan2, pan3, pan4,
    shimmerChorus, shimmerTimbre, shimmerStereo, shimmerOut,
    tail, fade,
    loopBeats, loopBeatsAmp, loopSparkle,
    reverbDecay, reverbSize, reverbDamping, reverbPreDelay, reverbLow, reverbLowXover,
    delayTime, delayFeedback, delayTone, delayMix, aquaDepth,
    volume, limiterThreshold, limiterCeiling,
    orbitSens, orbitDelay, orbitGap,
    dryReverbMix, dryDelayMix,
    shimmerLowCut, shimmerHighCut, shimmerFilter, shimmerPitch, shimmerVoices,
    orbitRate,
    filtLow1, filtLow2, filtLow3, filtLow4,
    filtHigh1, filtHigh2, filtHigh3, filtHigh4,
    filtQ1, filtQ2, filtQ3, filtQ4,
    count
};

inline constexpr const char* ids[count] = {
    "space", "dry", "loopSnap", "loopDarken", "loopStretch", "reverbShimmer", "reverbWidth",
    "level1", "level2", "level3", "level4",
    "drift", "drift2", "drift3", "drift4",
    "pan1", "pan2", "pan3", "pan4",
    "shimmerChorus", "shimmerTimbre", "shimmerStereo", "shimmerOut",
    "tail", "fade",
    "loopBeats", "loopBeatsAmp", "loopSparkle",
    "reverbDecay", "reverbSize", "reverbDamping", "reverbPreDelay", "reverbLow", "reverbLowXover",
    "delayTime", "delayFeedback", "delayTone", "delayMix", "aquaDepth",
    "volume", "limiterThreshold", "limiterCeiling",
    "orbitSens", "orbitDelay", "orbitGap",
    "dryReverbMix", "dryDelayMix",
    "shimmerLowCut", "shimmerHighCut", "shimmerFilter", "shimmerPitch", "shimmerVoices",
    "orbitRate",
    "filtLow1", "filtLow2", "filtLow3", "filtLow4",
    "filtHigh1", "filtHigh2", "filtHigh3", "filtHigh4",
    "filtQ1", "filtQ2", "filtQ3", "filtQ4"
};

static_assert (count == 65, "the snapshot reads 65 parameters modulated");
} // namespace targetslot

/** The 35 values a preset morph blends, each in its parameter's own units. */
struct MorphSnapshot
{
    static constexpr int numFields = 35;

    std::array<float, 4> level {};    // dB
    std::array<float, 4> pan {};      // -100 .. 100
    std::array<float, 4> drift {};    // percent
    std::array<float, 4> filtLow {};  // Hz
    std::array<float, 4> filtHigh {}; // Hz
    std::array<float, 4> filtQ {};
    float tail = 0.0f;                // dB
    float dry = 0.0f;                 // dB
    float loopBeats = 0.0f;
    float loopBeatsAmp = 1.0f;
    float loopSparkle = 0.0f;
    float loopSnap = 0.0f;
    float loopDarken = 0.0f;
    float loopStretch = 0.0f;
    float volume = 0.0f;              // dB
    float limiterThreshold = 0.0f;    // dB
    float limiterCeiling = -0.3f;     // dB

    /** Field i in table order (0-34). */
    float& field (int i) noexcept;
    float field (int i) const noexcept { return const_cast<MorphSnapshot&> (*this).field (i); }

    /** Fields 12-23 (filter frequencies and Q) glide geometrically; all others linearly. */
    static bool isGeometric (int i) noexcept { return i >= 12 && i <= 23; }
};

/** The effect parameters handed to an effect chain, scaled as the chain uses them. */
struct FxSettings
{
    bool aquaOn = false;
    float aquaDepth = 0.5f;       // 0-1
    bool delayOn = false;
    float delayTime = 350.0f;     // ms
    float delayFeedback = 35.0f;  // percent
    float delayTone = 65.0f;      // percent
    float delayMix = 25.0f;       // percent
    bool reverbOn = true;
    float space = 30.0f;          // percent: REVERB mix
    float reverbPreDelay = 20.0f; // ms
    float reverbDecay = 4.0f;     // s
    float reverbDamping = 40.0f;  // percent
    float reverbSize = 50.0f;     // percent
    float reverbWidth = 100.0f;   // percent
    float reverbShimmer = 35.0f;  // percent
    float dryReverbMix = 30.0f;   // percent
    float dryDelayMix = 25.0f;    // percent
    float reverbLow = 1.0f;       // multiplier
    float reverbLowXover = 200.0f; // Hz
    int shimmerPitch = 2;         // choice index 0-6
    int shimmerVoices = 2;        // voice count 2-4
    float shimmerLowCut = 200.0f; // Hz, whole
    float shimmerHighCut = 7000.0f; // Hz, multiple of 10
    float shimmerStereo = 0.0f;   // percent
    float shimmerOut = 0.0f;      // percent
    float shimmerChorus = 0.0f;   // percent
    float shimmerTimbre = 50.0f;  // percent
    float shimmerFilter = 60.0f;  // percent, rounded to 0.1
};

/** The snapshot of the current block and the morph state that blends towards it. */
struct MorphSnapshots
{
    MorphSnapshot current;
    MorphSnapshot from;
    float position = 1.0f; // 0-1; 1 means no morph runs
    float step = 0.0f;     // progress per sample
};
