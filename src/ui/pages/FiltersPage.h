#pragma once

#include "ui/pages/LayerFilterPanel.h"

#include <array>
#include <memory>
#include <vector>

class FXKnob;
class MorvaneFXProcessor;

namespace fxpanels
{
/** The FILTERS page: the filter of each FREEZE layer with its response, four panels side by side. */
class FiltersPage : public juce::Component
{
public:
    explicit FiltersPage (MorvaneFXProcessor& processor);
    ~FiltersPage() override;

    void resized() override;

    /** Appends the LOW, HIGH and Q knobs of panel 1 to 4, for the editor's learn and modulation refresh. */
    void collectLearnKnobs (std::vector<FXKnob*>& knobs);

    /** Brings the learn display of the IN, OUT, M and S switches of panel 1 to 4 up to date (the editor calls
        it when MIDI learn's change counter moved). */
    void refreshLearnSwitches();

    /** The refresh timer's step while the page shows: each panel's refresh, not forced, panel 1 to 4. */
    void refresh();

    std::array<std::unique_ptr<LayerFilterPanel>, 4> panels;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiltersPage)
};
} // namespace fxpanels
