#pragma once

#include <juce_graphics/juce_graphics.h>

namespace fxcloud
{
/** Where the FREEZE buttons get their porthole pictures: the current picture of a layer, square, to be
    drawn at a size in physical pixels (asking also tells the source that size), or a null image when none
    is available. */
class ImageSource
{
public:
    virtual ~ImageSource() = default;

    virtual juce::Image getImage (int layer, int sizePixels) = 0;
};
} // namespace fxcloud
