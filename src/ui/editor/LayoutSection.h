#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** One framed box of the MAIN or SHIMMER page: its caption or header toggle, the controls placed in its
    cells, and the rectangles the layout gives it. The editor fills the records once; layoutSectionRow sets
    the bounds, group boxes and label column; the editor's paint draws the frames from them. */
struct LayoutSection
{
    juce::String title;                          // caption; empty for none
    juce::Component* headerToggle = nullptr;     // an on/off switch standing in the header instead of a caption
    std::vector<juce::Component*> items;         // the controls, one per cell, left to right
    float weight = 1.0f;                         // share of its row's width
    juce::Rectangle<int> bounds;
    int columns = 0;                             // items per group when the box is divided into groups; 0 for none
    std::vector<juce::Rectangle<int>> groupBoxes;
    juce::StringArray rowLabels;                 // one caption per group
    int labelColumnWidth = 0;                    // an extra column at the box's right end; 0 for none
    juce::Rectangle<int> labelColumn;
    int page = 0;                                // the page that shows the box: 0 MAIN, 6 SHIMMER
};

/** Lays sections out side by side in a row (x, y, w, h): widths shared by weight after 8-pixel gaps, the
    last taking what is left, and each section's controls centred in equal cells under a 20-pixel header.
    Knobs, combo boxes and other controls each get their own size rule. */
void layoutSectionRow (juce::Rectangle<int> row, const std::vector<LayoutSection*>& sectionsInRow);

/** Rounds to the nearest integer with a tie going to the even one (188.5 gives 188), as the layout's
    half-pixel cells need. */
int roundHalfEven (float value) noexcept;
