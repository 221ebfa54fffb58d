#include "ui/pages/ShimmerClimb.h"

namespace fxpanels
{
ShimmerClimb::ShimmerClimb (juce::AudioProcessorValueTreeState&, fxmod::ModulationEngine&)
    : PagePlaceholder ("", false)
{
}

void ShimmerClimb::refresh() {}
} // namespace fxpanels
