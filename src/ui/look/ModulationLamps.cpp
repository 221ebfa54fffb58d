/*
 * Paints the two small lamps over a knob's corners and turns drags on the range lamp into slider
 * values. ModLamp leaves the mouse to juce::Slider and adds only its painting. RangeLamp keeps its
 * two values in sliders: mouseDown notes where they stand, mouseDrag settles on one axis and
 * writes one of them, and the slider's own callback passes the change on to onChange. startOn and
 * endOn, set from outside, decide which axes a drag may take.
 */
#include "ui/look/ModulationLamps.h"

#include "ui/look/Palette.h"

#include <cmath>

namespace
{
/** A lamp's disc with a soft glow around it; m is the margin of the disc inside the lamp. */
void paintLamp (juce::Graphics& g, juce::Colour colour, float w, float h, float m)
{
    g.setColour (colour);
    g.fillEllipse (m, m, juce::jmax (0.0f, w - 2.0f * m), juce::jmax (0.0f, h - 2.0f * m));

    // The gradient ends at the corner, further out than the glow's edge, so the glow is cut off
    // before it has faded fully. A resting lamp 20 pixels wide has m = 4: the disc is 12 wide and
    // the glow 16.
    g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0xb2), w / 2.0f, h / 2.0f,
                                             colour.withAlpha ((juce::uint8) 0x03), w, h, true));
    g.fillEllipse (m / 2.0f, m / 2.0f, juce::jmax (0.0f, w - m), juce::jmax (0.0f, h - m));
}

float lampMargin (const juce::Component& lamp)
{
    return (lamp.isMouseOverOrDragging() ? 0.12f : 0.2f) * (float) lamp.getWidth();
}
} // namespace

//==============================================================================
ModLamp::ModLamp() = default;
ModLamp::~ModLamp() = default;

void ModLamp::paint (juce::Graphics& g)
{
    paintLamp (g, colour, (float) getWidth(), (float) getHeight(), lampMargin (*this));
}

//==============================================================================
RangeLamp::RangeLamp()
{
    // onChange is looked up at each call, so the owner may assign it after construction.
    for (auto* slider : { &startSlider, &endSlider })
        slider->onValueChange = [this] { if (onChange) onChange(); };
}

RangeLamp::~RangeLamp() = default;

void RangeLamp::updateCursor()
{
    if (startOn && ! endOn)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else if (endOn && ! startOn)
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    else
        setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
}

// paint reads the hover state for the margin and the cross, so entering and leaving each need a
// repaint.
void RangeLamp::mouseEnter (const juce::MouseEvent&) { repaint(); }
void RangeLamp::mouseExit (const juce::MouseEvent&)  { repaint(); }

void RangeLamp::mouseDown (const juce::MouseEvent&)
{
    // Drags are measured from these values rather than from the last event, so moving back to the
    // start point restores them.
    dragStartValue = startSlider.getValue();
    dragEndValue = endSlider.getValue();
    dragAxis = axisNone;
}

void RangeLamp::mouseDrag (const juce::MouseEvent& e)
{
    const float pixels = e.mods.isShiftDown() ? finePixelsPerRange : pixelsPerRange;
    const int dx = e.getDistanceFromDragStartX(), dy = e.getDistanceFromDragStartY();

    if (dragAxis == axisNone)
    {
        // With one end on, the axis is fixed at once. Otherwise the first 3 pixels of travel
        // decide, a tie goes to the start, and the choice holds until mouseUp.
        if (startOn && ! endOn)
            dragAxis = axisStart;
        else if (endOn && ! startOn)
            dragAxis = axisEnd;
        else if (juce::jmax (std::abs (dx), std::abs (dy)) >= axisLockPixels)
            dragAxis = std::abs (dx) >= std::abs (dy) ? axisStart : axisEnd;
        else
            return;
    }

    // 55 pixels to the right add 55 / 220 = 0.25 to the start. Screen y grows downwards, so dy is
    // subtracted and dragging up raises the end.
    if (dragAxis == axisStart)
        startSlider.setValue (juce::jlimit (0.0, 1.0, dragStartValue + dx / (double) pixels), juce::sendNotificationSync);
    else
        endSlider.setValue (juce::jlimit (0.0, 1.0, dragEndValue - dy / (double) pixels), juce::sendNotificationSync);
}

void RangeLamp::mouseUp (const juce::MouseEvent&)
{
    dragAxis = axisNone;
    // This also runs after a click that moved nothing.
    if (onChange)
        onChange();
}

void RangeLamp::mouseDoubleClick (const juce::MouseEvent&)
{
    // No travel: each end's travel begins and ends where it already is.
    if (startFrom)
        startSlider.setValue (startFrom(), juce::sendNotificationSync);
    if (endFrom)
        endSlider.setValue (endFrom(), juce::sendNotificationSync);
}

void RangeLamp::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    paintLamp (g, fxcolours::range, w, h, lampMargin (*this));

    const float arm = 0.28f * w;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (isMouseOverOrDragging() ? 0xb2 : 0x73)));
    g.drawLine (w / 2.0f - arm, h / 2.0f, w / 2.0f + arm, h / 2.0f, 1.0f);
    g.drawLine (w / 2.0f, h / 2.0f - arm, w / 2.0f, h / 2.0f + arm, 1.0f);
}
