#pragma once

#include "ui/editor/ControlTable.h"
#include "ui/editor/LayoutSection.h"

#include <array>
#include <vector>

class EditorControls;

/** The fourteen framed boxes of the MAIN and SHIMMER pages: filled once from the control table's places and
    the controls built for them, laid out in their bands, and painted as frames, captions and group boxes.
    Message thread only. */
class PageSections
{
public:
    explicit PageSections (const EditorControls& controls);

    /** Lays out both pages' boxes in the page area: MAIN in four bands, SHIMMER in one band with the CLIMB box
        under it taking the rest. */
    void layOut (juce::Rectangle<int> pageArea);

    /** Paints the frames, group boxes and captions of the boxes of one page. */
    void paint (juce::Graphics& g, int page) const;

    std::array<LayoutSection, fxcontrols::numSections> records;
    std::vector<LayoutSection*> sections;   // in section-list order

private:
    static void paintSection (juce::Graphics& g, const LayoutSection& section);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageSections)
};
