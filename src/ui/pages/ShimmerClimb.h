#pragma once

#include "ui/pages/PagePlaceholder.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace fxmod { class ModulationEngine; }

namespace fxpanels
{
/** The SHIMMER page's graph of how the reverb's shimmer climbs, in the page's CLIMB box. */
class ShimmerClimb : public PagePlaceholder
{
public:
    ShimmerClimb (juce::AudioProcessorValueTreeState& tree, fxmod::ModulationEngine& engine);

    /** The refresh timer's step while the graph shows. */
    void refresh();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShimmerClimb)
};
} // namespace fxpanels
