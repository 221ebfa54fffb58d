// The palette, the embedded typeface and artwork, and the look-and-feel's drawing of framework widgets.

#include "ui/look/FXLookAndFeel.h"
#include "ui/look/KnobModulation.h"
#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"
#include "ui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
TEST (Look, TypefaceAndImagesAreEmbeddedAndDecode)
{
    EXPECT_EQ (fx::embeddedTypefaceSize(), 132204u);
    auto typeface = fx::embeddedTypeface();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Varela Round");
    EXPECT_EQ (typeface, fx::embeddedTypeface()) << "one shared typeface";

    // A font from it lays out real glyphs.
    const auto font = fxFont (12.0f, 1.1f);
    EXPECT_EQ (font.getTypefacePtr(), typeface);
    EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.1f);
    EXPECT_GT (font.getStringWidthFloat ("FREEZE"), 20.0f);

    const auto knob = fx::knobFaceImage();
    const auto tick = fx::tickBoxImage();
    ASSERT_TRUE (knob.isValid());
    ASSERT_TRUE (tick.isValid());
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (206, 205));
    EXPECT_EQ (tick.getBounds(), juce::Rectangle<int> (30, 30));

    // Opaque black in the middle, transparent in the corners, a lit rim at the bottom only.
    for (const auto& image : { knob, tick })
    {
        const int w = image.getWidth(), h = image.getHeight();
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (w / 2, h / 2).getAlpha(), 255);
        EXPECT_LT (image.getPixelAt (w / 2, h / 2).getBrightness(), 0.1f);
        int rimBlue = 0;
        for (int y = h - 5; y < h; ++y)
            rimBlue = juce::jmax (rimBlue, (int) image.getPixelAt (w / 2, y).getBlue());
        EXPECT_GT (rimBlue, 100) << "rim light at the lower edge";
        EXPECT_LT (image.getPixelAt (w / 2, 3).getBrightness(), 0.1f) << "no light at the top";
    }

    EXPECT_GT (fx::embeddedFile ("VarelaRound-OFL.txt").getSize(), 1000u);
    EXPECT_EQ (fx::embeddedFile ("missing.png").getSize(), 0u);
}

TEST (Look, PaletteValuesThatAreWorkedOut)
{
    EXPECT_EQ (fxcolours::textOff.getARGB(), 0xff28cca7u);

    // Source colours by index, clamped at both ends; INPUT VOL is the darkened mint.
    const std::pair<int, juce::uint32> cases[] = {
        { -5, 0xfffafafa }, { 0, 0xfffafafa }, { 1, 0xffe6194b }, { 8, 0xfff58231 },
        { 9, 0xff79b68b }, { 10, 0xff42d4f4 }, { 11, 0xfffabed4 }, { 40, 0xfffabed4 },
    };
    for (const auto& [index, argb] : cases)
        EXPECT_EQ (fxcolours::sourceColour (index).getARGB(), argb) << "index " << index;

    EXPECT_EQ (fxcolours::withAlphaTimes (fxcolours::accentLine, 1.6f).getAlpha(), 0xa3);
    EXPECT_EQ (fxcolours::withAlphaTimes (fxcolours::accent, 1.6f).getAlpha(), 0xff);
}

TEST (Look, HueShiftTurnsColouredPixelsOnlyAndLeavesTheInputAlone)
{
    juce::Image image (juce::Image::ARGB, 4, 1, true);
    const juce::Colour blue = juce::Colour::fromHSV (0.6f, 0.8f, 0.9f, 1.0f);
    image.setPixelAt (0, 0, blue);
    image.setPixelAt (1, 0, juce::Colour (0xff808080));      // grey: no saturation
    image.setPixelAt (2, 0, juce::Colours::black);           // no brightness
    image.setPixelAt (3, 0, juce::Colour::fromHSV (0.1f, 0.8f, 0.9f, 1.0f)); // wraps below 0

    const auto shifted = shiftImageHue (image);
    EXPECT_NEAR (shifted.getPixelAt (0, 0).getHue(), 0.44f, 0.01f);
    EXPECT_EQ (shifted.getPixelAt (1, 0), juce::Colour (0xff808080));
    EXPECT_EQ (shifted.getPixelAt (2, 0), juce::Colours::black);
    EXPECT_NEAR (shifted.getPixelAt (3, 0).getHue(), 0.94f, 0.01f);
    EXPECT_EQ (image.getPixelAt (0, 0), blue) << "the input is not changed";

    EXPECT_FALSE (shiftImageHue (juce::Image()).isValid());

    // The look's knob face has a teal rim, not a blue one.
    FXLookAndFeel look;
    const auto rim = look.knobImage.getPixelAt (103, 201);
    EXPECT_GT (rim.getGreen(), rim.getRed());
    EXPECT_NEAR (rim.getHue(), juce::Colour::fromHSV (0.44f, 1, 1, 1).getHue(), 0.06f);
}

TEST (Look, FontsByProperty)
{
    FXLookAndFeel look;
    juce::TextButton button;
    juce::ComboBox box;
    juce::Label label;

    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 40).getHeight(), 12.0f);
    button.getProperties().set ("fxSmall", false); // any value, even false
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 40).getHeight(), 10.5f);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 40).getHorizontalScale(), 1.05f);

    EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), 12.0f);
    box.getProperties().set ("fxSmall", true);
    EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), 11.0f);

    EXPECT_FLOAT_EQ (look.getLabelFont (label).getHeight(), 11.0f);
    label.setFont (juce::Font (20.0f));
    label.getProperties().set ("fxOwnFont", true);
    EXPECT_FLOAT_EQ (look.getLabelFont (label).getHeight(), 20.0f);

    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 14.0f);
    EXPECT_EQ (look.getTypefaceForFont (juce::Font ("Some Other Font", 12.0f, 0)), fx::embeddedTypeface());

    box.setSize (120, 24);
    juce::Label boxLabel;
    look.positionComboBoxText (box, boxLabel);
    EXPECT_EQ (boxLabel.getBounds(), juce::Rectangle<int> (6, 1, 98, 22));
    EXPECT_EQ (boxLabel.getJustificationType(), juce::Justification::centred);
}

/** A rotary slider carrying a modulation view, as a knob's slider does. */
struct ViewSlider : juce::Slider, fx::KnobModulation
{
    ViewSlider() : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
    {
        setRotaryParameters (1.2f * juce::MathConstants<float>::pi, 2.8f * juce::MathConstants<float>::pi, true);
    }
};

/** Draws the slider's rotary into a square of the given size at an offset inside a larger canvas. */
juce::Image drawRotary (FXLookAndFeel& look, ViewSlider& slider, int size, float position, int margin = 0)
{
    juce::Image image (juce::Image::ARGB, size + 2 * margin, size + 2 * margin, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    look.drawRotarySlider (g, margin, margin, size, size, position, slider.getRotaryParameters().startAngleRadians,
                           slider.getRotaryParameters().endAngleRadians, slider);
    return image;
}

/** The colour on a rotary's arc radius at a proportion of its travel (80-pixel knob, angles 1.2 pi..2.8 pi). */
juce::Colour arcPixel (const juce::Image& image, float proportion)
{
    const float angle = (1.2f + 1.6f * proportion) * juce::MathConstants<float>::pi;
    const float radius = 37.0f - 0.15116f * 37.0f / 2.0f;
    return image.getPixelAt (juce::roundToInt (40.0f + radius * std::sin (angle)),
                             juce::roundToInt (40.0f - radius * std::cos (angle)));
}

bool isOpaqueArc (juce::Colour c) { return c.getAlpha() > 0xc0 && c.getGreen() > 120; }

TEST (Look, RotaryArcsFollowValueBipolarAndModulation)
{
    FXLookAndFeel look;
    look.knobImage = {}; // only the arcs and the track: the track is the accent at alpha 0x66
    ViewSlider slider;
    slider.setSize (80, 80);

    // The value arc runs from the start angle to the value.
    EXPECT_TRUE (isOpaqueArc (arcPixel (drawRotary (look, slider, 80, 1.0f), 0.9f)));
    EXPECT_FALSE (isOpaqueArc (arcPixel (drawRotary (look, slider, 80, 0.3f), 0.6f)));
    EXPECT_TRUE (isOpaqueArc (arcPixel (drawRotary (look, slider, 80, 0.3f), 0.2f)));

    // Bipolar: from the middle, down to the start at 0, nothing at 0.5.
    slider.getProperties().set ("bipolar", true);
    const auto low = drawRotary (look, slider, 80, 0.0f);
    EXPECT_TRUE (isOpaqueArc (arcPixel (low, 0.25f)));
    EXPECT_FALSE (isOpaqueArc (arcPixel (low, 0.75f)));
    for (float p : { 0.4f, 0.6f }) // (the pointer covers the middle)
        EXPECT_FALSE (isOpaqueArc (arcPixel (drawRotary (look, slider, 80, 0.5f), p))) << p;

    // Disabled: no value arc.
    slider.setEnabled (false);
    EXPECT_FALSE (isOpaqueArc (arcPixel (drawRotary (look, slider, 80, 0.0f), 0.25f)));

    // Modulated, enabled or not: the window band (an end below the start is drawn all the same), filled
    // from its start to the position in the modulation colour, hollow on to its end.
    slider.active = true;
    slider.windowStart = 0.8f;
    slider.windowEnd = 0.2f;
    slider.position = 0.5f;
    const auto modulated = drawRotary (look, slider, 80, 0.0f);
    const auto filled = arcPixel (modulated, 0.65f), hollow = arcPixel (modulated, 0.35f);
    EXPECT_LT (std::abs (filled.getRed() - fxcolours::modulation.getRed()), 20);
    EXPECT_LT (hollow.getBrightness(), 0.1f);
    EXPECT_GT (hollow.getAlpha(), 0xc0);
    EXPECT_FALSE (isOpaqueArc (arcPixel (modulated, 0.05f))) << "outside the window only the track";

    slider.rangeStartOn = true;
    slider.rangeStartFrom = 0.2f;
    slider.rangeStartTo = 0.0f;
    EXPECT_GT (guitest::countPixelsNear (drawRotary (look, slider, 80, 0.0f), fxcolours::range, 20), 3);
}

TEST (Look, ABipolarKnobAtItsMiddleDrawsNoValueArc)
{
    // PAN and STRETCH at their centre: exactly what a disabled knob (which has no value arc) draws.
    FXLookAndFeel look;
    ViewSlider slider;
    slider.getProperties().set ("bipolar", true);

    for (int size : { 36, 44, 80 })
    {
        const auto enabled = drawRotary (look, slider, size, 0.5f);
        slider.setEnabled (false);
        const auto withoutArc = drawRotary (look, slider, size, 0.5f);
        slider.setEnabled (true);

        int differing = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                differing += enabled.getPixelAt (x, y) != withoutArc.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0) << size;

        if (size == 80)
            guitest::savePicture (enabled, "look", "knob-bipolar-middle");
    }
}

TEST (Look, DegenerateRotarySizesDrawNothingOutside)
{
    FXLookAndFeel look;
    ViewSlider slider;

    // Up to 6 pixels the knob has no radius and draws nothing; just above, it stays inside its square.
    for (int size : { 0, 1, 3, 6, 7, 9 })
    {
        for (bool modulated : { false, true })
        {
            slider.active = modulated;
            const auto image = drawRotary (look, slider, size, 0.5f, 20);
            EXPECT_TRUE (guitest::paintsOnlyInside (image, { 20, 20, size, size })) << size;
        }
    }
}
} // namespace

namespace
{
TEST (Look, ColouredMenuItemsGetTheHighlightTwice)
{
    FXLookAndFeel look;
    const auto drawItem = [&] (const juce::Colour* colour)
    {
        juce::Image image (juce::Image::ARGB, 120, 24, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        look.drawPopupMenuItem (g, { 0, 0, 120, 24 }, false, true, true, false, false, "LFO1", {}, nullptr, colour);
        return image.getPixelAt (110, 12); // right of the text, inside the highlight
    };

    const auto colour = fxcolours::sourceColour (1);
    const auto plain = drawItem (nullptr), coloured = drawItem (&colour);
    EXPECT_GT (plain.getAlpha(), 0);
    EXPECT_GT (coloured.getAlpha(), plain.getAlpha()) << "a second layer of the highlight";
}

TEST (Look, TickedDisabledToggleShowsAPalerDiscWithoutGlow)
{
    FXLookAndFeel look;
    look.tickImage = {};
    juce::ToggleButton button;
    button.setLookAndFeel (&look);
    const auto drawTick = [&] (bool enabled)
    {
        juce::Image image (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        look.drawTickBox (g, button, 0.0f, 0.0f, 20.0f, 20.0f, true, enabled, false, false);
        return image;
    };

    const auto enabled = drawTick (true), disabled = drawTick (false);
    EXPECT_EQ (enabled.getPixelAt (10, 10).getAlpha(), 255);
    EXPECT_EQ (disabled.getPixelAt (10, 10).getAlpha(), 153) << "the tick colour at 0.6 alpha";
    EXPECT_GT (enabled.getPixelAt (10, 1).getAlpha(), 0) << "glow beyond the disc";
    EXPECT_EQ (disabled.getPixelAt (10, 1).getAlpha(), 0);
    button.setLookAndFeel (nullptr);
}
} // namespace
