/*
 * Finds files embedded in the program by their original names and turns them into the typeface,
 * fonts and images of the controls. Lookups go through findEmbedded, whose null data pointer means
 * "not found"; callers turn that into a null typeface, a null image or an empty block.
 * shiftImageHue stands apart and recolours an image it is given.
 */
#include "ui/look/LookResources.h"

#include "BinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr const char* typefaceFile = "VarelaRound-Regular.ttf";
constexpr float hueTurn = 0.16f;        // blue rim light to the palette's teal
constexpr float minimumSaturation = 0.05f;

struct EmbeddedData
{
    const char* data = nullptr;
    int size = 0;
};

EmbeddedData findEmbedded (const char* originalFileName)
{
    for (int i = 0; i < MorvaneResources::namedResourceListSize; ++i)
    {
        const char* name = MorvaneResources::namedResourceList[i];

        // Resources are listed under generated identifiers, so the match is made on the original
        // file name, case included.
        if (juce::String (MorvaneResources::getNamedResourceOriginalFilename (name)) == originalFileName)
        {
            EmbeddedData found;
            // The call also writes the byte count into found.size.
            found.data = MorvaneResources::getNamedResource (name, found.size);
            return found;
        }
    }
    return {};
}

juce::Image decodeEmbedded (const char* originalFileName)
{
    const auto file = findEmbedded (originalFileName);
    return file.data != nullptr ? juce::ImageCache::getFromMemory (file.data, file.size) : juce::Image();
}
} // namespace

namespace fx
{
juce::Typeface::Ptr embeddedTypeface()
{
    // The static runs the lookup once, on first use, and keeps the result even when it is null, so
    // a failed load is not retried.
    static const juce::Typeface::Ptr typeface = []
    {
        const auto file = findEmbedded (typefaceFile);
        return file.data != nullptr ? juce::Typeface::createSystemTypefaceFor (file.data, (size_t) file.size)
                                    : juce::Typeface::Ptr();
    }();
    return typeface;
}

size_t embeddedTypefaceSize()
{
    return (size_t) findEmbedded (typefaceFile).size;
}

juce::MemoryBlock embeddedFile (const char* originalFileName)
{
    const auto file = findEmbedded (originalFileName);
    return file.data != nullptr ? juce::MemoryBlock (file.data, (size_t) file.size) : juce::MemoryBlock();
}

juce::Image knobFaceImage() { return decodeEmbedded ("KnobFace.png"); }
juce::Image tickBoxImage()  { return decodeEmbedded ("TickBox.png"); }
} // namespace fx

juce::Font fxFont (float height, float horizontalScale)
{
    if (auto typeface = fx::embeddedTypeface())
        return juce::Font (typeface).withHeight (height).withHorizontalScale (horizontalScale);

    // Without the embedded typeface, text still draws in the default font.
    return juce::Font (height).withHorizontalScale (horizontalScale);
}

juce::Image shiftImageHue (const juce::Image& image)
{
    if (! image.isValid())
        return {};

    // Conversion returns the same shared pixels when the image is already ARGB, so without
    // createCopy the loop would recolour the caller's image, and with it the one in the image
    // cache.
    auto shifted = image.convertedToFormat (juce::Image::ARGB).createCopy();
    const juce::Image::BitmapData pixels (shifted, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < pixels.height; ++y)
    {
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto colour = pixels.getPixelColour (x, y); // un-premultiplied
            const auto maxChannel = juce::jmax (colour.getRed(), colour.getGreen(), colour.getBlue());
            const auto minChannel = juce::jmin (colour.getRed(), colour.getGreen(), colour.getBlue());

            // The zero test on maxChannel also guards the division. Near-greys are left alone:
            // 200, 195, 192 gives 8 / 200 = 0.04, below the 0.05 limit.
            if (colour.getAlpha() == 0 || maxChannel == 0
                || (float) (maxChannel - minChannel) / (float) maxChannel <= minimumSaturation)
                continue;

            // Hue is a circle from 0 to 1: 0.60 becomes 0.44, while 0.10 becomes -0.06 and wraps
            // to 0.94.
            float hue = colour.getHue() - hueTurn;
            if (hue < 0.0f)
                hue += 1.0f;

            pixels.setPixelColour (x, y, juce::Colour (hue, colour.getSaturation(), colour.getBrightness(),
                                                       colour.getAlpha()));
        }
    }
    return shifted;
}
