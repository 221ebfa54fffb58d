/*
 * Reads a component's pixels back from the X server and puts the difference between two pictures
 * into a number. A grab finds the component's rectangle in the pixels of its native window, picks
 * the X window that covers it and has that area copied and decoded into a software image. A step
 * that fails gives a null image, and both comparisons answer 1.0 for one, so a failed grab counts
 * as wholly different and never as a match.
 */
#include "ui/editor/ScreenGrab.h"

#include "ui/support/GuiTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace editortest
{
namespace
{
/** Copies an area of a window, decoding each pixel through the window's visual masks. */
juce::Image readWindow (Display* display, Window window, juce::Rectangle<int> area)
{
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return {};

    // XGetImage fails with a BadMatch error when the rectangle leaves the window. Clipping avoids
    // that, so the picture can be smaller than the area asked for: x = -5 with width 100 becomes x
    // = 0 with width 95.
    area = area.getIntersection ({ 0, 0, attributes.width, attributes.height });
    if (area.isEmpty())
        return {};

    // XDestroyImage is a macro, so the deleter needs a function around it. It frees the pixel data
    // along with the structure.
    const auto destroy = [] (XImage* image) { XDestroyImage (image); };
    std::unique_ptr<XImage, decltype (destroy)> pixels (
        XGetImage (display, window, area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(),
                   AllPlanes, ZPixmap),
        destroy);

    if (pixels == nullptr)
        return {};

    const auto decode = [] (unsigned long value, unsigned long mask) -> juce::uint8
    {
        // Without a set bit the loop below would find no end, and the division would be by zero.
        if (mask == 0)
            return 0;
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        // Scales a channel of any width to 0..255, rounding down. With mask 0xF800 the shift is 11
        // and the maximum 31, so a field of 31 gives 255 and one of 16 gives 131.
        const auto maximum = mask >> shift;
        return (juce::uint8) (((value & mask) >> shift) * 255 / maximum);
    };

    // The memory is left uncleared because the loops below write every pixel.
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());
    const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < area.getHeight(); ++y)
    {
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto value = XGetPixel (pixels.get(), x, y);
            out.setPixelColour (x, y, juce::Colour (decode (value, attributes.visual->red_mask),
                                                    decode (value, attributes.visual->green_mask),
                                                    decode (value, attributes.visual->blue_mask)));
        }
    }

    return image;
}
} // namespace

juce::Image grabFromScreen (juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return {};

    // A connection of its own, closed before returning. Window ids are valid across the whole
    // server, so the peer's handle can be used on it.
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    XSync (display, False);
    const auto topWindow = (Window) peer->getNativeHandle();
    // The scale factor turns logical units into the X window's pixels: at 1.5, (10, 20, 100, 40)
    // becomes (15, 30, 150, 60).
    const auto area = peer->getComponent().getLocalArea (&component, component.getLocalBounds())
                      * (float) peer->getPlatformScaleFactor();

    // An attached OpenGL context draws into a child window of the peer's window, which may have a visual of
    // its own: read the child that covers the component, else the peer's window.
    Window window = topWindow;
    auto windowArea = area;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, topWindow, &root, &parent, &children, &count) != 0)
    {
        // X lists children from the bottom of the stack to the top. The loop runs on after a
        // match, so the topmost covering child wins.
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
                && juce::Rectangle<int> (attributes.x, attributes.y, attributes.width, attributes.height).contains (area))
            {
                window = children[i];
                // A child's position is relative to its parent, as the area is: an area at (30,
                // 40) in a child at (10, 20) is read from (20, 20).
                windowArea = area.translated (-attributes.x, -attributes.y);
            }
        }

        if (children != nullptr)
            XFree (children);
    }

    auto image = readWindow (display, window, windowArea);
    XCloseDisplay (display);
    return image;
}

double meanDifference (const juce::Image& a, const juce::Image& b)
{
    // Two null images have equal, empty bounds, so without the validity checks they would reach
    // the division by zero pixels.
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return 1.0;

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    double sum = 0.0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);
            sum += std::abs (ca.getRed() - cb.getRed()) + std::abs (ca.getGreen() - cb.getGreen())
                 + std::abs (ca.getBlue() - cb.getBlue());
        }
    }

    // The divisor is the largest possible sum. In a 10 x 10 picture, one channel of one pixel off
    // by 255 gives 255 / 76500, about 0.0033.
    return sum / (3.0 * 255.0 * a.getWidth() * a.getHeight());
}

double changedShare (const juce::Image& a, const juce::Image& b, int tolerance)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return 1.0;

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    int changed = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);
            // One channel is enough, and the limit itself still passes: at tolerance 6 a
            // difference of 6 is unchanged and 7 is changed.
            if (std::abs (ca.getRed() - cb.getRed()) > tolerance || std::abs (ca.getGreen() - cb.getGreen()) > tolerance
                || std::abs (ca.getBlue() - cb.getBlue()) > tolerance)
                ++changed;
        }
    }

    return (double) changed / (a.getWidth() * a.getHeight());
}
} // namespace editortest
