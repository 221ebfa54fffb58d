#pragma once

#include <functional>

namespace fx
{
/** What a knob shows of the modulation that moves it. The knob's slider carries one, so the look finds it by
    a cast of the slider it draws. Positions are proportions 0..1 of the knob's travel (skew included). */
struct KnobModulation
{
    virtual ~KnobModulation() = default;

    bool active = false;         // a source drives the knob: the window view replaces the value arc
    float windowStart = 0.0f;
    float windowEnd = 1.0f;
    float position = 0.0f;       // the modulated position now; the pointer follows it

    bool rangeStartOn = false;   // the window's start is range-modulated
    bool rangeEndOn = false;     // the window's end is range-modulated
    float rangeStartFrom = 0.0f, rangeStartTo = 0.0f;
    float rangeEndFrom = 1.0f, rangeEndTo = 1.0f;

    /** Called on a popup-menu click on the slider; empty leaves the click to the slider. */
    std::function<void()> onPopupMenu;
};
} // namespace fx
