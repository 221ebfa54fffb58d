#pragma once

#include <juce_core/juce_core.h>

/** The help texts of the editor's own controls: the left column and header, the MAIN page and the SHIMMER
    page. The tooltip window shows them while the pointer rests on a control and TIPS is on. A command-key
    click is written "Ctrl-click", the key Linux users press. */
namespace helptexts
{
// Left column and header.
extern const char* const compact;
juce::String freeze (int layerNumber);
extern const char* const orbitMode;
extern const char* const tail;
extern const char* const fade;
extern const char* const rate;
extern const char* const macro;
extern const char* const savedFreezes;

// MAIN page.
extern const char* const freezeMode;
juce::String level (int layerNumber);
juce::String drift (int layerNumber);
juce::String pan (int layerNumber);
extern const char* const beats;
extern const char* const amp;
extern const char* const sparkle;
extern const char* const snap;
extern const char* const darken;
extern const char* const stretch;
extern const char* const reverbToggle;
extern const char* const decay;
extern const char* const size;
extern const char* const damp;
extern const char* const low;
extern const char* const xover;
extern const char* const pre;
extern const char* const width;
extern const char* const reverbShimmer;
extern const char* const reverbMix;
extern const char* const outVolume;
extern const char* const delayToggle;
extern const char* const time;
extern const char* const feedback;
extern const char* const tone;
extern const char* const delayMix;
extern const char* const aquaToggle;
extern const char* const depth;
extern const char* const limiterToggle;
extern const char* const threshold;
extern const char* const ceiling;
extern const char* const sens;
extern const char* const orbitDelay;
extern const char* const gap;
extern const char* const dryVolume;
extern const char* const dryReverbMix;
extern const char* const dryDelayMix;

// SHIMMER page.
extern const char* const shimmer;
extern const char* const pitch;
extern const char* const voices;
extern const char* const stereo;
extern const char* const shimmerOut;
extern const char* const lowCut;
extern const char* const highCut;
extern const char* const chorusAmount;
extern const char* const chorusTimbre;
extern const char* const chorusFilter;

// Page tabs, by page index (0 MAIN, 1 LFO, 2 ENV, 3 MATRIX, 4 SETTINGS, 5 FILTERS, 6 SHIMMER).
extern const char* const pageTabs[7];
} // namespace helptexts

/** The page tab texts by page index. */
extern const char* const pageTabNames[7];
