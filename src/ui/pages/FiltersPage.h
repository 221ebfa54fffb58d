#pragma once

#include "ui/pages/PagePlaceholder.h"

#include <vector>

class FXKnob;
class MorvaneFXProcessor;

namespace fxpanels
{
/** The FILTERS page: the filter of each FREEZE layer with its response, four panels side by side. */
class FiltersPage : public PagePlaceholder
{
public:
    explicit FiltersPage (MorvaneFXProcessor& processor);

    /** Appends the LOW, HIGH and Q knobs of panel 1 to 4, for the editor's learn and modulation refresh. */
    void collectLearnKnobs (std::vector<FXKnob*>& knobs);

    /** Brings the learn display of the IN, OUT, M and S switches of panel 1 to 4 up to date (the editor calls
        it when MIDI learn's change counter moved). */
    void refreshLearnSwitches();

    /** The refresh timer's step while the page shows: each panel's refresh, not forced, panel 1 to 4. */
    void refresh();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiltersPage)
};
} // namespace fxpanels
