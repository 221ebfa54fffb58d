/*
 * Paints the editor's buttons, toggles, combo boxes, popup menus, tooltips and rotary sliders from
 * the palette, the embedded typeface and two hue-shifted images. The constructor prepares the
 * images, sets the stops of one shared gradient and registers the palette under the framework's
 * colour ids; the draw calls then aim that gradient and look the colours up again. Code that uses
 * the gradient must call aimGradient before setGradientFill, because the previous draw left its
 * own end points in it. Toggles go on to buttonTextColour and drawTickBox, tooltips to
 * layoutTooltip and the menu background. A rotary slider that is also an active fx::KnobModulation
 * shows a modulation window instead of its plain value arc.
 */
#include "ui/look/FXLookAndFeel.h"

#include "ui/look/KnobModulation.h"
#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"

#include <cmath>

namespace
{
constexpr float buttonCorner = 5.0f;
constexpr float highlightAlpha = 1.6f;  // outline alpha factor under the pointer
// Applied to the text of a disabled button and to the tick of a disabled toggle.
constexpr float disabledAlpha = 0.6f;

// Tooltips: the text's size, its widest line before it wraps, and the room around it.
constexpr float tooltipFontHeight = 12.5f;
constexpr float tooltipMaxWidth = 400.0f;
constexpr int tooltipPaddingX = 8, tooltipPaddingY = 4;

// Knob proportions, relative to the knob's radius R.
constexpr float trackThicknessOfRadius = 0.15116f;

/** The float rectangle of a component's bounds reduced by half a pixel, never negative. */
juce::Rectangle<float> halfPixelInset (float width, float height)
{
    // A one-pixel outline is centred on its path, so the half-pixel inset makes it cover whole
    // pixels. A 100 x 20 button gives 0.5, 0.5, 99, 19, and its outline fills exactly the
    // outermost row of pixels.
    return { 0.5f, 0.5f, juce::jmax (0.0f, width - 1.0f), juce::jmax (0.0f, height - 1.0f) };
}

// Angles run clockwise from twelve o'clock, as in JUCE's arcs, hence the sine for x and the
// negative cosine for y: angle 0 is straight above the centre, pi / 2 is to its right.
juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angle)
{
    return centre + juce::Point<float> (radius * std::sin (angle), -radius * std::cos (angle));
}

void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float thickness,
                juce::PathStrokeType::EndCapStyle ends)
{
    // Small knobs arrive here with a thickness below zero: the value arc is t - 1 wide, which
    // turns negative once the knob's radius is under about 6.6 pixels.
    if (thickness <= 0.0f || radius <= 0.0f || from == to)
        return; // a zero-length arc shows nothing, not a lone end cap

    juce::Path arc;
    // The two angles are sorted, so callers may pass the ends in either order, as a bipolar knob
    // left of its middle does.
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, juce::jmin (from, to), juce::jmax (from, to), true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, ends));
}

// Presence alone counts: a property that is set to false still answers true here.
bool hasProperty (const juce::Component& component, const char* name)
{
    return component.getProperties().contains (juce::Identifier (name));
}
} // namespace

FXLookAndFeel::FXLookAndFeel()
    : knobImage (shiftImageHue (fx::knobFaceImage())),
      tickImage (shiftImageHue (fx::tickBoxImage()))
{
    // Dark at both ends with the light band at one third, so the band lies nearer to point1.
    // Swapping the two end points therefore moves it to the opposite side, which is how a pressed
    // button is drawn.
    gradient.addColour (0.0, fxcolours::panelDark);
    gradient.addColour (0.33, fxcolours::panelLight);
    gradient.addColour (1.0, fxcolours::panelDark);

    // Registered under the framework's ids, so the inherited drawing picks up the palette too, and
    // a single component can still override a colour with its own setColour.
    setColour (juce::ToggleButton::tickColourId, fxcolours::warm);
    setColour (juce::ComboBox::textColourId, fxcolours::textBright);
    setColour (juce::ComboBox::outlineColourId, fxcolours::accentLine);
    setColour (juce::ComboBox::arrowColourId, fxcolours::accent);
    setColour (juce::PopupMenu::backgroundColourId, fxcolours::bgBottom);
    setColour (juce::PopupMenu::textColourId, fxcolours::menuText);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, fxcolours::accentSoft);
    setColour (juce::PopupMenu::headerTextColourId, fxcolours::menuText);
    setColour (juce::PopupMenu::highlightedTextColourId, fxcolours::menuText);
    setColour (juce::Label::textColourId, fxcolours::textDim);
}

FXLookAndFeel::~FXLookAndFeel() = default;

// Moves only the end points; the colour stops stay as the constructor set them.
void FXLookAndFeel::aimGradient (juce::Point<float> from, juce::Point<float> to)
{
    gradient.point1 = from;
    gradient.point2 = to;
}

juce::Typeface::Ptr FXLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // The embedded typeface answers for whatever font is asked for; the base class is consulted
    // only if there is none.
    if (auto typeface = fx::embeddedTypeface())
        return typeface;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

//==============================================================================
void FXLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto r = halfPixelInset (w, h);
    const juce::Point<float> top (r.getCentreX(), 0.5f), bottom (r.getCentreX(), 0.5f + r.getHeight());

    // The light band sits near the top; pressed, it moves to the bottom.
    if (down)
        aimGradient (bottom, top);
    else
        aimGradient (top, bottom);

    g.setGradientFill (gradient);
    g.fillRoundedRectangle (r, buttonCorner);

    g.setColour (highlighted ? fxcolours::withAlphaTimes (fxcolours::accentLine, highlightAlpha) : fxcolours::accentLine);
    g.drawRoundedRectangle (r, buttonCorner, 1.0f);

    if (button.getToggleState())
    {
        // The bar of a switched-on button is half as wide as the outline and centred at its
        // bottom: a 101 pixel wide button has an inset width of 100, so the bar starts at 25.5 and
        // is 50 wide. The jmin keeps it inside a button lower than 2.5 pixels.
        const float barHeight = juce::jmin (2.5f, r.getHeight());
        g.setColour (fxcolours::warm);
        g.fillRoundedRectangle (0.5f + r.getWidth() / 4.0f, r.getBottom() - barHeight, r.getWidth() / 2.0f,
                                barHeight, 1.2f);
    }
}

juce::Font FXLookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    return hasProperty (button, "fxSmall") ? fxFont (10.5f, 1.05f) : fxFont (12.0f, 1.1f);
}

// The toggle state picks the base colour, then the highlight and the disabled fade are applied on
// top of each other, so text buttons and toggles in the same state get the same colour.
juce::Colour FXLookAndFeel::buttonTextColour (const juce::Button& button, bool highlighted)
{
    auto colour = button.getToggleState() ? fxcolours::textOn : fxcolours::textOff;

    if (highlighted)
        colour = colour.brighter (0.2f);

    if (! button.isEnabled())
        colour = fxcolours::withAlphaTimes (colour, disabledAlpha);

    return colour;
}

void FXLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    g.setColour (buttonTextColour (button, highlighted));
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // One line with four pixels free on each side; longer text is squeezed and then shortened to
    // fit.
    g.drawFittedText (button.getButtonText(),
                      juce::Rectangle<int> (4, 0, juce::jmax (0, button.getWidth() - 8), juce::jmax (0, button.getHeight())),
                      juce::Justification::centred, 1);
}

//==============================================================================
void FXLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (button.getLocalBounds()); // its line, tick box and text have fixed sizes
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const bool on = button.getToggleState();

    aimGradient ({ w / 2.0f, on ? 1.0f : 0.0f }, { w / 2.0f, h });
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (1.0f, 1.0f, w - 1.0f, h - 1.0f, 6.0f);

    g.setColour (juce::Colours::black);
    // The line is two pixels thick and centred on the bottom edge, so the clip set above leaves
    // only its upper pixel.
    g.drawLine (6.0f, h, w - 6.0f, h, 2.0f);

    // The tick box takes 45 % of the height. For a height of 24 that is 10.8, so the text starts
    // at 11 + 10 = 21 and gets the width less 27, which leaves 6 pixels free on the right.
    const float tickSize = h * 0.75f * 0.6f;
    const int textX = juce::roundToInt (tickSize) + 10;

    g.setColour (buttonTextColour (button, highlighted));
    g.setFont (fxFont (12.0f, 1.1f));
    g.drawFittedText (button.getButtonText(),
                      juce::Rectangle<int> (textX, 0, juce::jmax (0, button.getWidth() - juce::roundToInt (tickSize) - 16),
                                            button.getHeight()),
                      juce::Justification::centredLeft, 1);

    drawTickBox (g, button, 4.0f, (h - tickSize) / 2.0f, tickSize, tickSize, on, button.isEnabled(), highlighted, down);
}

void FXLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                 bool ticked, bool isEnabled, bool, bool)
{
    if (tickImage.getWidth() >= 1 && tickImage.getHeight() >= 1 && ! g.getClipBounds().isEmpty())
    {
        // The image goes on whole pixels, one pixel lower, while the disc below keeps the exact
        // position. In a toggle 24 pixels high, y is 6.6 and the size 10.8, so the image box
        // starts at y = 7 and is 10 x 10.
        const juce::Rectangle<float> box ((float) (int) x, (float) ((int) y + 1), (float) (int) w, (float) (int) h);

        if (! box.isEmpty())
            g.drawImage (tickImage, box, juce::RectanglePlacement::centred);
    }

    if (! ticked)
        return;

    // Looked up through the component, so a toggle with its own tick colour keeps it.
    const auto tick = component.findColour (juce::ToggleButton::tickColourId);
    const float disc = 0.65f * w;
    const juce::Rectangle<float> discArea (x + (w - disc) / 2.0f, y + (h - disc) / 2.0f, disc, disc);

    // A disabled tick is a flat, paler disc and returns before the glow.
    if (! isEnabled)
    {
        g.setColour (fxcolours::withAlphaTimes (tick, disabledAlpha));
        g.fillEllipse (discArea);
        return;
    }

    g.setColour (tick);
    g.fillEllipse (discArea);

    const auto centre = juce::Point<float> (x + w / 2.0f, y + h / 2.0f);
    // The glow is a radial fade around the middle of the box. Its end point lies above the box's
    // corner, farther out than the ellipse reaches, so the glow has not quite faded to nothing at
    // the ellipse's edge.
    const auto lit = tick.withBrightness (1.0f);
    g.setGradientFill (juce::ColourGradient (lit.withAlpha ((juce::uint8) 0xb2), centre, lit.withAlpha ((juce::uint8) 0),
                                             juce::Point<float> (x, y - 3.0f), true));
    g.fillEllipse (x, y, w, h);
}

//==============================================================================
void FXLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // drawTooltip uses this background as well, so a change here also alters the tooltips.
    g.setGradientFill (juce::ColourGradient (fxcolours::bgTop, 0.0f, 0.0f, fxcolours::bgBottom, 0.0f, (float) height, false));
    g.fillAll();
    g.setColour (fxcolours::accentLine);
    g.drawRect (0, 0, width, height, 1);
}

//==============================================================================
juce::TextLayout FXLookAndFeel::layoutTooltip (const juce::String& text, float maxWidth)
{
    // The framework's own tooltip asks the host's global look for its (bold system) font; this one carries
    // the embedded typeface itself.
    juce::AttributedString string;
    string.setJustification (juce::Justification::centred);
    string.append (text, fxFont (tooltipFontHeight, 1.0f), fxcolours::textBright);

    juce::TextLayout layout;
    // The lower limit keeps the width positive when the parent is narrower than the padding: a
    // parent 10 pixels wide would otherwise ask for 10 - 16 = -6.
    layout.createLayoutWithBalancedLineLengths (string, juce::jmax (1.0f, maxWidth));
    return layout;
}

juce::Rectangle<int> FXLookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> pointer,
                                                      juce::Rectangle<int> parentArea)
{
    // Beside the pointer, on the side of the window where there is room, as the framework places it; no
    // wider than the window (the compact view is narrower than the framework's widest tooltip).
    const auto layout = layoutTooltip (text, juce::jmin (tooltipMaxWidth, (float) (parentArea.getWidth() - 2 * tooltipPaddingX)));
    // Rounded up, because drawTooltip takes the same padding off again and lays the text out anew
    // in what is left. An area narrower than the measured text could wrap it differently: a layout
    // 130.4 wide gives 131 + 16 = 147.
    const int w = (int) std::ceil (layout.getWidth()) + 2 * tooltipPaddingX;
    const int h = (int) std::ceil (layout.getHeight()) + 2 * tooltipPaddingY;

    // Right of the parent's middle the tooltip ends 12 pixels before the pointer: at x = 500 with
    // w = 147 it starts at 341. Otherwise it starts 24 pixels after the pointer. The same choice
    // is made vertically with 6 pixels, and the result is then pushed back inside the parent.
    return juce::Rectangle<int> (pointer.x > parentArea.getCentreX() ? pointer.x - (w + 12) : pointer.x + 24,
                                 pointer.y > parentArea.getCentreY() ? pointer.y - (h + 6) : pointer.y + 6, w, h)
        .constrainedWithin (parentArea);
}

void FXLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // As a popup menu: the window is opaque, so its whole area is filled.
    drawPopupMenuBackground (g, width, height);
    const auto area = juce::Rectangle<int> (width, height).reduced (tooltipPaddingX, tooltipPaddingY).toFloat();
    layoutTooltip (text, area.getWidth()).draw (g, area);
}

void FXLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                       bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                       const juce::String& text, const juce::String& shortcutKeyText,
                                       const juce::Drawable* icon, const juce::Colour* textColour)
{
    // Coloured items (modulation sources) get a stronger highlight: once here, once more from the base.
    if (! isSeparator && isActive && isHighlighted && textColour != nullptr)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (area.reduced (1));
    }

    // The base call comes last, so the item's text and icon lie over the extra fill.
    juce::LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                             shortcutKeyText, icon, textColour);
}

juce::Font FXLookAndFeel::getPopupMenuFont()
{
    return fxFont (14.0f, 1.0f);
}

//==============================================================================
void FXLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto w = (float) width, h = (float) height;
    const auto r = halfPixelInset (w, h);

    aimGradient ({ w / 2.0f, 0.0f }, { w / 2.0f, h });
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (r, buttonCorner);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (r, buttonCorner, 1.0f);

    juce::Path arrow;
    // A triangle pointing down, 8 wide and 5 high, with its tip 14 pixels from the right edge.
    arrow.addTriangle (w - 18.0f, h / 2.0f - 2.0f, w - 10.0f, h / 2.0f - 2.0f, w - 14.0f, h / 2.0f + 3.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrow);
}

juce::Font FXLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return hasProperty (box, "fxSmall") ? fxFont (11.0f, 1.0f) : fxFont (12.0f, 1.0f);
}

// The combo box calls this when it is resized, so the label's font follows the same "fxSmall"
// choice as getComboBoxFont.
void FXLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (6, 1, box.getWidth() - 22, box.getHeight() - 2);

    const auto font = getComboBoxFont (box);
    if (label.getFont() != font)
        label.setFont (font);

    label.setJustificationType (juce::Justification::centred);
}

juce::Font FXLookAndFeel::getLabelFont (juce::Label& label)
{
    // The framework's label drawing asks for its font here, so a font set on a label shows only if
    // the label carries "fxOwnFont".
    return hasProperty (label, "fxOwnFont") ? label.getFont() : fxFont (11.0f, 1.0f);
}

//==============================================================================
void FXLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                      float startAngle, float endAngle, juce::Slider& slider)
{
    // A margin of 3 pixels, then R is half the shorter side, t the thickness of the track and A
    // the radius of its centre line. A 66 x 66 slider gives R = 30, t = 4.53 and A = 27.73; the
    // numbers below go on from there.
    const juce::Rectangle<float> b ((float) x + 3.0f, (float) y + 3.0f, juce::jmax (0.0f, (float) width - 6.0f),
                                    juce::jmax (0.0f, (float) height - 6.0f));
    const auto c = b.getCentre();
    const float R = juce::jmin (b.getWidth(), b.getHeight()) / 2.0f;
    const float t = trackThicknessOfRadius * R;
    const float A = R - t / 2.0f;

    // A slider that is no fx::KnobModulation gives null here and is drawn as a plain knob.
    const auto* modulation = dynamic_cast<const fx::KnobModulation*> (&slider);
    const bool modulated = modulation != nullptr && modulation->active;
    // The proportion is clamped, so a modulated position or window beyond 0..1 stops at the end of
    // the track.
    const auto angleOf = [&] (float proportion)
    { return startAngle + juce::jlimit (0.0f, 1.0f, proportion) * (endAngle - startAngle); };

    const float a = modulated ? angleOf (modulation->position) : startAngle + sliderPos * (endAngle - startAngle);
    const auto tip = pointOnCircle (c, A - 0.3f * t, a);
    // L is the pointer's length, A - 0.3 t, about 26.4 in the example. The face and the centre
    // disc are scaled from it.
    const float L = c.getDistanceFrom (tip);

    // Knob face, scaled with the pointer so that its rim sits just outside the track.
    if (knobImage.isValid() && ! g.getClipBounds().isEmpty())
    {
        // In the example the side is 65 pixels, a radius of about 32.5 against the track's outer
        // 30. A knob too small for one whole pixel gets no face.
        const int side = (int) (2.5f * L);
        if (side >= 1)
            g.drawImage (knobImage, (int) (c.x - 1.25f * L), (int) (c.y - 1.25f * L), side, side, 0, 0,
                         knobImage.getWidth(), knobImage.getHeight());
    }

    g.setColour (fxcolours::accentLine);
    strokeArc (g, c, A, startAngle, endAngle, t, juce::PathStrokeType::rounded);

    // A disabled knob without modulation keeps the bare track and its pointer but shows no value
    // arc.
    if (slider.isEnabled() && ! modulated)
    {
        // The origin's angle by the pointer's own arithmetic, so that a knob at its origin (the middle of a
        // bipolar one) has an arc of no length at all rather than a sliver drawn as a dot.
        const bool bipolar = (bool) slider.getProperties().getWithDefault ("bipolar", false);
        // With angles from -2 to 2, a bipolar knob has its origin at 0, and a sliderPos of 0.25
        // puts the pointer at -1, so the arc covers -1 to 0. A unipolar knob has its origin at -2.
        const float origin = startAngle + (bipolar ? 0.5f : 0.0f) * (endAngle - startAngle);

        g.setGradientFill (juce::ColourGradient (fxcolours::accent, b.getBottomLeft(), fxcolours::accentBright,
                                                 b.getTopRight(), true));
        strokeArc (g, c, A, origin, a, t - 1.0f, juce::PathStrokeType::square);
    }

    if (modulated)
    {
        const float ws = angleOf (modulation->windowStart), we = angleOf (modulation->windowEnd);
        const float p = angleOf (modulation->position);

        // Three strokes build the window, and their order matters: a wide dark rim, a narrower
        // black channel inside it, then the bright part from the window's start to the current
        // position.
        g.setColour (fxcolours::modulation.darker (0.4f));
        strokeArc (g, c, A, ws, we, t + 2.0f, juce::PathStrokeType::rounded);
        g.setColour (juce::Colours::black);
        strokeArc (g, c, A, ws, we, t - 1.0f, juce::PathStrokeType::rounded);

        g.setColour (fxcolours::modulation);
        strokeArc (g, c, A, ws, p, t, juce::PathStrokeType::rounded);

        const auto drawRangeMarker = [&] (float from, float to)
        {
            // The marker sits inside the track: a thin arc showing the way from one proportion to
            // the other, and a triangle at its end pointing outwards. If both proportions are
            // equal, strokeArc draws nothing and the triangle remains.
            const float af = angleOf (from), at = angleOf (to);
            const float inner = A - t / 2.0f;

            g.setColour (fxcolours::range.withAlpha ((juce::uint8) 0x8c));
            strokeArc (g, c, inner - 5.5f, af, at, 1.2f, juce::PathStrokeType::rounded);

            const auto apex = pointOnCircle (c, inner - 2.0f, at);
            const auto baseCentre = pointOnCircle (c, inner - 6.5f, at);
            // The tangent at that angle, perpendicular to the radius, so the triangle's base is 5
            // pixels wide and square to its axis at any position.
            const juce::Point<float> across (std::cos (at) * 2.5f, std::sin (at) * 2.5f);

            juce::Path triangle;
            triangle.addTriangle (apex, baseCentre + across, baseCentre - across);
            g.setColour (fxcolours::range);
            g.fillPath (triangle);
        };

        if (modulation->rangeStartOn)
            drawRangeMarker (modulation->rangeStartFrom, modulation->rangeStartTo);
        if (modulation->rangeEndOn)
            drawRangeMarker (modulation->rangeEndFrom, modulation->rangeEndTo);
    }

    // Pointer: from a little out of the centre to one pixel beyond the tip. A zero-length pointer stays a
    // point at the centre rather than being divided by its length.
    if (t > 0.0f)
    {
        auto lineStart = c, lineEnd = tip;

        if (L > 0.0f)
        {
            const auto direction = (tip - c) / L;
            // Starts three track thicknesses from the centre, 13.6 of the 26.4 pixels in the
            // example.
            lineStart = c + direction * juce::jmin (3.0f * t, L);
            lineEnd = tip + direction;
        }

        g.setColour (fxcolours::pointer);
        g.drawLine ({ lineStart, lineEnd }, t);
    }

    // Drawn after the pointer, so it lies over the pointer's inner end: its radius in the example
    // is 13.8, and the outline adds half of t.
    const float disc = 1.05f * L;
    if (disc > 0.0f)
    {
        const auto discArea = juce::Rectangle<float> (disc, disc).withCentre (c);
        g.setColour (fxcolours::accentLine);
        g.fillEllipse (discArea);
        if (t > 0.0f)
            g.drawEllipse (discArea, t);
    }
}
