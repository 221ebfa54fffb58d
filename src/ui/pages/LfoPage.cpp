/*
 * Stacks four LFO panels and passes the editor's calls on to them in order. The array index is the
 * LFO index, so it also fixes which parameters each panel edits.
 */
#include "ui/pages/LfoPage.h"

namespace fxpanels
{
LfoPage::LfoPage (juce::AudioProcessorValueTreeState& tree, fxmod::ModulationEngine& engine, MidiLearn& learn)
{
    for (int n = 0; n < (int) panels.size(); ++n)
    {
        panels[(size_t) n] = std::make_unique<LfoPanel> (tree, engine, learn, n);
        addAndMakeVisible (*panels[(size_t) n]);
    }
}

LfoPage::~LfoPage() = default;

void LfoPage::collectLearnKnobs (std::vector<FXKnob*>& knobs)
{
    for (auto& panel : panels)
        panel->collectLearnKnobs (knobs);
}

void LfoPage::refresh()
{
    for (auto& panel : panels)
        panel->refresh();
}

void LfoPage::resized()
{
    const int w = getWidth(), h = getHeight();
    // 24 is the three gaps of 8: a height of 500 gives panels of 119. When too little height is
    // left, gaps and panels shrink to 0.
    const int ph = (h - 24) / 4;
    int y = 0, rest = h;

    for (size_t n = 0; n < panels.size(); ++n)
    {
        if (n > 0)
        {
            const int gap = juce::jmin (rest, 8);
            y += gap;
            rest -= gap;
        }

        const int height = juce::jmax (0, juce::jmin (rest, ph));
        panels[n]->setBounds (0, y, w, height);
        y += height;
        rest -= height;
    }
}
} // namespace fxpanels
