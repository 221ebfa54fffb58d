#pragma once

#include <juce_graphics/juce_graphics.h>

/** The embedded typeface at a height and a horizontal scale: the font of every custom control. */
juce::Font fxFont (float height, float horizontalScale);

/** A copy of an image as ARGB with every coloured pixel's hue turned back by 0.16 (blue becomes teal);
    grey, black and transparent pixels stay as they are. A null image gives a null image. */
juce::Image shiftImageHue (const juce::Image& image);

namespace fx
{
/** The one typeface made from the embedded font file; built on first use and shared until the program ends.
    Null only when the file is missing or does not load. */
juce::Typeface::Ptr embeddedTypeface();

/** An embedded file by its original name ("KnobFace.png"); an empty block when there is none. */
juce::MemoryBlock embeddedFile (const char* originalFileName);

/** The knob face and the tick box as stored (before the hue shift), decoded through the image cache. */
juce::Image knobFaceImage();
juce::Image tickBoxImage();

/** The size in bytes of the embedded typeface file. */
size_t embeddedTypefaceSize();
} // namespace fx
