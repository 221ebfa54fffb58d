#pragma once

#include <juce_core/juce_core.h>

/** The knobs, header switches and choice boxes of the editor's left column and of the boxes of its MAIN and
    SHIMMER pages, one row each: the editor builds every control from its row, binds it to its parameter,
    gives it its help text and puts it in its box. Whether a control learns MIDI or carries a modulation view
    is not written here: the processor's list of learnable parameters and its modulation targets decide it.

    A new control is one row, placed among the rows of its box where it should stand (left to right). */
namespace fxcontrols
{
/** The pages of the editor that show boxes. */
constexpr int mainPageIndex = 0, shimmerPageIndex = 6;

/** The boxes of the MAIN and SHIMMER pages, in section-list order (their painting order), and the left
    column, which is no box. */
enum Section
{
    freezeSection, layerSection, spectralSection, reverbSection, outSection, delaySection, aquaSection,
    limiterSection, orbitSection, drySection, shimmerSection, bandSection, chorusSection, climbSection,
    numSections,
    leftColumn = numSections
};

enum class Kind
{
    knob,           // an FXKnob
    bipolarKnob,    // an FXKnob whose travel starts from its middle
    headerToggle,   // an FXToggle in its box's header, in place of a caption
    choice          // a combo box of the parameter's choices, named by its label
};

/** One control. In the layer box a row stands for one control per layer: its IDs are the layer's, and
    "%n" in its label and help text is the layer number (1-4). */
struct Row
{
    Section section;
    Kind kind;
    const char* parameterId;          // null for a row of the layer box
    const char* label;
    const char* helpText;
    const char* const* layerIds = nullptr;
};

/** Every row, the left column first, then box by box in section-list order. */
extern const Row rows[];
extern const int numRows;

/** A box's caption and share of its band. */
struct SectionStyle
{
    const char* title;                // empty for the boxes whose header holds a toggle, and the layer box
    float weight;
    int page;
    int columns = 0;                  // controls per group in a box divided into groups
    int labelColumnWidth = 0;         // a column at the box's right end for something else than cells
    const char* groupLabel = nullptr; // each group's caption; "%n" is the group's number
};

/** By Section. */
extern const SectionStyle sectionStyles[numSections];

/** A row's label or help text with the layer number put in. */
juce::String forLayer (const char* text, int layer);
} // namespace fxcontrols
