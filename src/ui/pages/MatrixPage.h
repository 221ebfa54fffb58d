#pragma once

#include "params/ModulationEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace fxpanels
{
/** The MATRIX page: every modulation assignment in one scrolling table, a row each: the source with a bar
    of its live value, the kind (plain modulation or a range slot), the target, the window in the target's
    own units, an invert switch and a remove cross. A click on the source picks another one.

    The assignments live in the engine's target records; the page reads them on every refresh and writes
    its changes back into the same records, each with an atomic exchange followed by a count in the
    engine's change counter, so every other view of an assignment (a knob's lamps and menu) follows.

    Message thread only; the members are public for the page's tests. */
class MatrixPage : public juce::Component
{
public:
    /** One assignment: a target record and which of its sources. */
    struct Entry
    {
        enum Kind { modulation = 0, rangeStart = 1, rangeEnd = 2, range = 3 };

        int targetIndex = 0;
        int kind = modulation;

        /** "12#0": the target index and the kind. */
        juce::String key() const;

        bool operator== (const Entry& o) const noexcept { return targetIndex == o.targetIndex && kind == o.kind; }
        bool operator!= (const Entry& o) const noexcept { return ! operator== (o); }
    };

    class Row : public juce::Component,
                public juce::TooltipClient
    {
    public:
        Row (MatrixPage& owner, Entry entry);

        void mouseMove (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        juce::String getTooltip() override;

        /** The width the columns are laid out for: the row's, or 436 when it is narrower. */
        int columnWidth() const noexcept;

        Entry entry;
        juce::String rangeText;
        bool invert = false;
        float liveValue = -1.0f;
        int source = 0;
        MatrixPage* page;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
    };

    explicit MatrixPage (fxmod::ModulationEngine& engine);
    ~MatrixPage() override;

    /** The refresh timer's step while the page shows: rebuilds the rows when the assignments changed, then
        brings every row's source, invert switch, live value and window text up to date. */
    void refresh();

    /** Every assignment of the engine's targets in target order, per target MOD, RANGE, RANGE S, RANGE E. */
    std::vector<Entry> collectEntries() const;

    /** Removes an assignment (its invert switch first). False for an entry whose target does not exist. */
    bool removeAssignment (const Entry& entry);

    /** Flips an assignment's invert switch. False for an entry whose target does not exist. */
    bool toggleInvert (const Entry& entry);

    /** Carries out a choice of the source menu (1 NONE, 2..12 LFO1..MACRO); nothing for a dismissed menu or
        an entry whose target does not exist. A range slot given a source clears the slots it excludes. */
    void applySourceChoice (const Entry& entry, int result);

    /** Opens the source menu of an entry at a row. */
    void showMenu (const Entry& entry, juce::Component& row);

    /** An entry's source and invert switch as the target record holds them now. */
    int sourceOf (const Entry& entry) const;
    bool invertOf (const Entry& entry) const;

    /** The window of an entry in its target's own units, e.g. "-12.0 dB → 0.0 dB". */
    juce::String rangeTextOf (const Entry& entry) const;

    /** "1 assignment", "3 assignments"; empty without rows (the page then shows its empty text). */
    juce::String assignmentCountText() const;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int minRowWidth = 436;

    fxmod::ModulationEngine* engine;
    fxmod::ModulationEngine::SourceView sourceView { *engine }; // the live column shows every source
    const juce::String emptyText;
    juce::Viewport viewport;
    juce::Component content;
    std::vector<std::unique_ptr<Row>> rows;
    std::vector<Entry> entries; // the list the rows were built from

private:
    fxmod::ModulationTarget* targetOf (const Entry& entry) const;
    void rebuildRows (std::vector<Entry> newEntries);
    void layoutRows();
    void updateRow (Row& row);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatrixPage)
};
} // namespace fxpanels
