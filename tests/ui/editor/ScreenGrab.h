#pragma once

#include "ui/support/GuiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace editortest
{
/** What the display shows of a component now, read back from the X server: the pixels a user sees,
    including what an OpenGL context drew into its own child window (which a component snapshot, painted
    by the software renderer, never shows). Opaque RGB; a null image when the component is not on screen. */
juce::Image grabFromScreen (juce::Component& component);

/** Mean absolute difference of two images of the same size over red, green and blue, 0..1 (1 for images
    of different sizes). */
double meanDifference (const juce::Image& a, const juce::Image& b);

/** The share of pixels (0..1) whose red, green or blue differs by more than a tolerance (1 for images of
    different sizes). */
double changedShare (const juce::Image& a, const juce::Image& b, int tolerance = 6);

using guitest::savePicture;
} // namespace editortest
