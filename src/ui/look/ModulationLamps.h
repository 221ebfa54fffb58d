#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The lamp over a knob's top-left corner: a small rotary slider, bound to the knob's "modEnd_" parameter,
    that sets how far the modulator moves the knob. Lit in the colour of the assigned source. */
class ModLamp : public juce::Slider
{
public:
    ModLamp();
    ~ModLamp() override;

    void paint (juce::Graphics&) override;

    juce::Colour colour;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModLamp)
};

/** The lamp over a knob's top-right corner, shown while range modulation moves the knob's window: dragged
    sideways it sets how far the window's start may travel, up and down how far its end may. */
class RangeLamp : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    RangeLamp();
    ~RangeLamp() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The cursor for the ends that range modulation moves now: start only sideways, end only up and down,
        else both ways. */
    void updateCursor();

    /** Never shown: they carry "modRangeStart_" and "modRangeEnd_" through the knob's attachments. */
    juce::Slider startSlider, endSlider;

    std::function<void()> onChange;
    std::function<float()> startFrom, endFrom;  // where the start's and the end's travel begin

    bool startOn = false, endOn = false;
    double dragStartValue = 0.0, dragEndValue = 1.0;
    int dragAxis = 0;                            // 0 not chosen yet, 1 sideways (start), 2 up and down (end)

    enum DragAxis { axisNone = 0, axisStart = 1, axisEnd = 2 };

    static constexpr float pixelsPerRange = 220.0f;
    static constexpr float finePixelsPerRange = 600.0f;  // with Shift
    static constexpr int axisLockPixels = 3;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RangeLamp)
};
