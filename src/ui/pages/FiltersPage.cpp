/*
 * Builds one filter panel per layer, lays them out in equal columns and passes the learn and
 * refresh calls on to them in layer order.
 */
#include "ui/pages/FiltersPage.h"

namespace fxpanels
{
FiltersPage::FiltersPage (MorvaneFXProcessor& processor)
{
    setName ("FILTERS");

    for (int layer = 0; layer < (int) panels.size(); ++layer)
    {
        panels[(size_t) layer] = std::make_unique<LayerFilterPanel> (processor, layer);
        addAndMakeVisible (*panels[(size_t) layer]);
    }
}

FiltersPage::~FiltersPage() = default;

void FiltersPage::resized()
{
    constexpr int gap = 8;
    const int W = getWidth(), H = juce::jmax (0, getHeight());
    // At a width of 424 the gaps leave 400, so the panels are 100 wide at 0, 108, 216 and 324. A
    // remainder of up to 3 pixels stays free at the right.
    const int b = juce::jmax (0, (W - 3 * gap) / 4);

    for (int i = 0; i < (int) panels.size(); ++i)
    {
        const int x = i * (b + gap);
        // Where a column starts beyond the right edge, W - x is negative and the width becomes 0.
        const int width = juce::jlimit (0, b, W - x);
        panels[(size_t) i]->setBounds (x, 0, width, H);
    }
}

void FiltersPage::collectLearnKnobs (std::vector<FXKnob*>& knobs)
{
    for (auto& panel : panels)
        knobs.insert (knobs.end(), { &panel->lowKnob, &panel->highKnob, &panel->qKnob });
}

void FiltersPage::refreshLearnSwitches()
{
    for (auto& panel : panels)
        panel->refreshLearnSwitches();
}

void FiltersPage::refresh()
{
    for (auto& panel : panels)
        panel->refresh (false);
}
} // namespace fxpanels
