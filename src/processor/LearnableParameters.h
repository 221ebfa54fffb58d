#pragma once

// The parameters MIDI learn can bind, in entry order. An entry's index is its identity in MIDI learn (maps,
// states and the editor address entries by parameter ID, but the order decides which entries act first when
// several share one controller or note): append new entries at the end, never reorder.

namespace learnables
{
/** A learnable parameter: its ID and whether it is an on/off switch (only switches learn notes and toggle). */
struct Learnable
{
    const char* id;
    bool isSwitch;
};

constexpr bool knob = false, toggle = true;

inline constexpr Learnable table[] = {
    // 0-21
    { "tail", knob }, { "fade", knob }, { "space", knob }, { "dry", knob },
    { "loopBeats", knob }, { "loopBeatsAmp", knob }, { "loopSparkle", knob }, { "loopSnap", knob },
    { "loopDarken", knob }, { "loopStretch", knob },
    { "reverbDecay", knob }, { "reverbSize", knob }, { "reverbDamping", knob }, { "reverbPreDelay", knob },
    { "reverbWidth", knob }, { "reverbShimmer", knob },
    { "delayTime", knob }, { "delayFeedback", knob }, { "delayTone", knob }, { "delayMix", knob },
    { "aquaDepth", knob }, { "volume", knob },

    // 22-33: drift, level and FREEZE of each layer
    { "drift", knob }, { "level1", knob }, { "freeze", toggle },
    { "drift2", knob }, { "level2", knob }, { "freeze2", toggle },
    { "drift3", knob }, { "level3", knob }, { "freeze3", toggle },
    { "drift4", knob }, { "level4", knob }, { "freeze4", toggle },

    // 34-45
    { "lfo1Rate", knob }, { "lfo1Depth", knob }, { "lfo1Division", knob },
    { "lfo2Rate", knob }, { "lfo2Depth", knob }, { "lfo2Division", knob },
    { "lfo3Rate", knob }, { "lfo3Depth", knob }, { "lfo3Division", knob },
    { "lfo4Rate", knob }, { "lfo4Depth", knob }, { "lfo4Division", knob },

    // 46-53
    { "env1Rate", knob }, { "env1Division", knob }, { "env2Rate", knob }, { "env2Division", knob },
    { "env3Rate", knob }, { "env3Division", knob }, { "env4Rate", knob }, { "env4Division", knob },

    // 54-57
    { "pan1", knob }, { "pan2", knob }, { "pan3", knob }, { "pan4", knob },

    // 58-64
    { "orbit", toggle }, { "orbitRate", knob }, { "limiterThreshold", knob }, { "limiterCeiling", knob },
    { "orbitSens", knob }, { "orbitDelay", knob }, { "orbitGap", knob },

    // 65-80
    { "lfo1Phase", knob }, { "lfo1Skew", knob }, { "lfo1Smooth", knob }, { "lfo1Fade", knob },
    { "lfo2Phase", knob }, { "lfo2Skew", knob }, { "lfo2Smooth", knob }, { "lfo2Fade", knob },
    { "lfo3Phase", knob }, { "lfo3Skew", knob }, { "lfo3Smooth", knob }, { "lfo3Fade", knob },
    { "lfo4Phase", knob }, { "lfo4Skew", knob }, { "lfo4Smooth", knob }, { "lfo4Fade", knob },

    // 81-86
    { "inVolFloor", knob }, { "inVolAttack", knob }, { "inVolRelease", knob },
    { "inPitchLow", knob }, { "inPitchHigh", knob }, { "inPitchSmooth", knob },

    // 87-94
    { "mute1", toggle }, { "solo1", toggle }, { "mute2", toggle }, { "solo2", toggle },
    { "mute3", toggle }, { "solo3", toggle }, { "mute4", toggle }, { "solo4", toggle },

    // 95-114: the filters of each layer
    { "filtLow1", knob }, { "filtHigh1", knob }, { "filtQ1", knob }, { "filtIn1", toggle }, { "filtOut1", toggle },
    { "filtLow2", knob }, { "filtHigh2", knob }, { "filtQ2", knob }, { "filtIn2", toggle }, { "filtOut2", toggle },
    { "filtLow3", knob }, { "filtHigh3", knob }, { "filtQ3", knob }, { "filtIn3", toggle }, { "filtOut3", toggle },
    { "filtLow4", knob }, { "filtHigh4", knob }, { "filtQ4", knob }, { "filtIn4", toggle }, { "filtOut4", toggle },

    // 115-125
    { "orbitPause", toggle }, { "dryReverbMix", knob }, { "dryDelayMix", knob }, { "reverbLow", knob },
    { "reverbLowXover", knob }, { "shimmerPitch", knob }, { "shimmerChorus", knob }, { "shimmerTimbre", knob },
    { "shimmerFilter", knob }, { "shimmerStereo", knob }, { "macro", knob },
};

constexpr int count = (int) (sizeof (table) / sizeof (table[0]));
static_assert (count == 126, "the learnable parameters are a fixed list");
} // namespace learnables
