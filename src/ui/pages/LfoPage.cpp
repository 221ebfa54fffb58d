#include "ui/pages/LfoPage.h"

namespace fxpanels
{
LfoPage::LfoPage (juce::AudioProcessorValueTreeState&, fxmod::ModulationEngine&, MidiLearn&)
    : PagePlaceholder ("LFO")
{
}

void LfoPage::collectLearnKnobs (std::vector<FXKnob*>&) {}

void LfoPage::refresh() {}
} // namespace fxpanels
