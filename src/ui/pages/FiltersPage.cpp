#include "ui/pages/FiltersPage.h"

namespace fxpanels
{
FiltersPage::FiltersPage (MorvaneFXProcessor&)
    : PagePlaceholder ("FILTERS")
{
}

void FiltersPage::collectLearnKnobs (std::vector<FXKnob*>&) {}

void FiltersPage::refreshLearnSwitches() {}

void FiltersPage::refresh() {}
} // namespace fxpanels
