#pragma once

#include "ui/look/ChannelSwitch.h"
#include "ui/look/FXKnob.h"
#include "ui/pages/FilterResponse.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class MorvaneFXProcessor;

namespace fxpanels
{
/** One FREEZE layer's filter on the FILTERS page: the type buttons, the LOW, HIGH and Q knobs, the IN and OUT
    switches, the layer's M and S, and the response curve.

    The knobs and switches follow their parameters through their attachments. The type buttons, the dimming
    of the knobs a type does not use and the curve follow the parameters (and modulation) through refresh,
    which the editor's timer runs while the page shows. Message thread only. */
class LayerFilterPanel : public juce::Component
{
public:
    LayerFilterPanel (MorvaneFXProcessor& processor, int layer);
    ~LayerFilterPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Brings the type buttons, the knobs' dimming and the curve up to date with the parameters; unless
        forced, does nothing (and repaints nothing) while every value it shows is unchanged. */
    void refresh (bool force);

    /** Brings the learn display of the IN, OUT, M and S switches up to date. */
    void refreshLearnSwitches();

    /** What the curve was last handed. */
    struct ShownState
    {
        int type = filterLowCut;
        float lowHz = 20.0f, highHz = 20000.0f, q = 0.70710677f;
        bool inOn = false, outOn = false;
        double sampleRate = 0.0;

        bool operator== (const ShownState& other) const noexcept
        {
            return type == other.type && lowHz == other.lowHz && highHz == other.highHz && q == other.q
                   && inOn == other.inOn && outOn == other.outOn && sampleRate == other.sampleRate;
        }
    };

    MorvaneFXProcessor& processor;
    const int layer;

    std::array<juce::TextButton, 4> typeButtons;
    FXKnob lowKnob, highKnob, qKnob;
    ChannelSwitch inSwitch, outSwitch, muteSwitch, soloSwitch;
    FilterResponse response;

    juce::Rectangle<int> captionArea;
    ShownState shownState;

private:
    void typeClicked (int type);

    /** A filter parameter of the layer as the engine hears it: its modulated value while a source moves
        it, else its own value. */
    float shownValue (int targetSlot, int rawIndex) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayerFilterPanel)
};
} // namespace fxpanels
