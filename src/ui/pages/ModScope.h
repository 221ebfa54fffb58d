#pragma once

#include "params/ModulationEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace fxpanels
{
/** A trace of a modulation source's last 512 values (about 1.3 s) from the engine's scope ring, the
    newest at the right end with a dot. Display only: it takes no clicks. Message thread. */
class ModScope : public juce::Component
{
public:
    static constexpr int numValues = 512;
    using Values = std::array<float, numValues>;

    ModScope (fxmod::ModulationEngine& engine, int source);

    void paint (juce::Graphics&) override;

    /** The newest values of the source, oldest first (0 where nothing was written yet, and for a source
        outside LFO1..MACRO). */
    void readValues (Values& out) const;

    /** The trace through values at the scope's size: point k at x = 4 + k * (w - 8) / 511, values clamped
        to 0..1 from the bottom (1) to the top (0) of the inner area. */
    juce::Path tracePath (const Values& values) const;

    fxmod::ModulationEngine* engine;
    fxmod::ModulationEngine::SourceView sourceView { *engine }; // the scope shows a source, read or not
    int source;

private:
    Values values {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModScope)
};
} // namespace fxpanels
