#include "ui/pages/EnvPage.h"

namespace fxpanels
{
EnvPage::EnvPage (juce::AudioProcessorValueTreeState&, fxmod::ModulationEngine&, MidiLearn&)
    : PagePlaceholder ("ENV")
{
}

void EnvPage::collectLearnKnobs (std::vector<FXKnob*>&) {}

void EnvPage::refresh() {}
} // namespace fxpanels
