/*
 * Draws two kinds of round glass button and sorts their presses: FreezeButton, a toggle with a
 * layer number over an optional picture, and OrbitButton, which builds on it with press-and-hold,
 * a trigger mode and a second learn entry. mouseDown decides whether a press becomes a menu, a
 * callback or an ordinary click. Painting derives a Glass from the current size and passes it
 * through the layers from back to front. It also moves the label transition on, while
 * onLabelVBlank keeps asking for repaints until that transition is done. OrbitButton's mouseDown,
 * timerCallback and mouseUp share the press fields, which make sure that one press leads to one
 * action.
 */
#include "ui/look/FreezeButton.h"

#include "processor/MidiLearn.h"
#include "ui/look/LearnDisplay.h"
#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"
#include "ui/look/UiClock.h"

#include <cmath>

/** The geometry of a glass button: the disc of diameter D at (ox, oy), its band t and the glass inside. */
struct FreezeButton::Glass
{
    // R is half of D, cx and cy are the middle of the component, and D2 is the diameter left
    // inside the band.
    float D, R, ox, oy, cx, cy, t, D2;

    Glass (float W, float H, float inset, float bandOfRadius)
    {
        // The shorter side sets the size and the disc is centred along the longer one. With W =
        // 120, H = 100, an inset of 10 and a band of 0.16: D = 80, ox = 20, oy = 10, t = 6.4 and
        // D2 = 67.2. If the insets use up the side, D and D2 are 0, which the paint methods test
        // for.
        const float s = juce::jmin (W, H);
        D = juce::jmax (0.0f, s - 2.0f * inset);
        R = D / 2.0f;
        ox = (W - s) / 2.0f + inset;
        oy = (H - s) / 2.0f + inset;
        cx = W / 2.0f;
        cy = H / 2.0f;
        t = bandOfRadius * R;
        D2 = juce::jmax (0.0f, D - 2.0f * t);
    }

    juce::Rectangle<float> disc() const  { return { ox, oy, D, D }; }
    juce::Rectangle<float> glass() const { return { ox + t, oy + t, D2, D2 }; }
};

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float glowReach = 10.0f;    // pixels the level glow reaches beyond the disc
constexpr float labelFadeEnd = 0.65f; // the word "FREEZE" is gone at this point of the transition
constexpr float numberShrink = 0.64f; // aside, the number keeps 36 % of its size

float smooth (float q)
{
    // The clamp lets callers pass a time past the end and get exactly 1. Between the ends the
    // curve starts and stops gently: 0.25 gives 0.156, 0.5 gives 0.5.
    q = juce::jlimit (0.0f, 1.0f, q);
    return q * q * (3.0f - 2.0f * q);
}

using Glass = FreezeButton::Glass;

void fillDisc (juce::Graphics& g, const Glass& geometry, bool highlighted)
{
    // The light comes from the top left: the gradient runs across the square around the disc, from
    // its upper left corner to its lower right one.
    g.setGradientFill (juce::ColourGradient (fxcolours::panelLight.brighter (highlighted ? 0.5f : 0.3f), geometry.ox,
                                             geometry.oy, fxcolours::panelDark, geometry.ox + geometry.D,
                                             geometry.oy + geometry.D, false));
    g.fillEllipse (geometry.disc());
    g.setColour (juce::Colours::black);
    g.drawEllipse (geometry.disc(), 1.5f);
}

void fillGlass (juce::Graphics& g, const Glass& geometry, juce::Colour inner)
{
    // The bright spot lies a tenth of the glass above its middle, and the fade reaches the
    // background colour at the bottom edge, a radius of 0.6 D2.
    g.setGradientFill (juce::ColourGradient (inner, geometry.cx, geometry.cy - 0.1f * geometry.D2, fxcolours::bgBottom,
                                             geometry.cx, geometry.oy + geometry.t + geometry.D2, true));
    g.fillEllipse (geometry.glass());
}

/** An arc of a circle around the centre, clockwise from twelve o'clock angles. */
void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float thickness)
{
    // A button too small for a disc or glass arrives here with a zero radius or thickness and
    // draws nothing.
    if (radius <= 0.0f || thickness <= 0.0f)
        return;

    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

/** The soft dark halo behind a label: the path's shadow and a faint fill, rendered at the pixel scale. */
juce::Image makeButtonShadow (const juce::Path& path, float glassSize, float pixelScale)
{
    // At least one pixel, so the image is valid for a tiny glass. A glass of 67.2 at a pixel scale
    // of 2 gives a side of 134.
    const int side = juce::jmax (1, juce::roundToInt (glassSize * pixelScale));
    juce::Image image (juce::Image::ARGB, side, side, true);
    juce::Graphics g (image);
    // With this transform the path, the blur radius and the fill stay in component units while the
    // image holds physical pixels.
    g.addTransform (juce::AffineTransform::scale (pixelScale));

    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0xd9), juce::jmax (2, juce::roundToInt (0.07f * glassSize)), {})
        .drawForPath (g, path);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    g.fillPath (path);
    return image;
}

juce::Path glyphPath (const juce::String& text, const juce::Font& font, juce::Rectangle<float> box)
{
    // The outline is laid out in the given box, which the halo code places relative to the top
    // left corner of the glass, not of the button.
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                          juce::Justification::centred, 1);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}

// Labels repeats this rounding to find the middle of the number's box, so the two must be changed
// together.
juce::Rectangle<int> roundedBox (float x, float y, float w, float h)
{
    return { juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h) };
}
} // namespace

//==============================================================================
FreezeButton::FreezeButton()
    : MenuPressGuard ("FREEZE"),
      labelVBlank (this, [this] { onLabelVBlank(); })
{
    setButtonText ("FREEZE");
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("FREEZE: hold the last moment of the input as an endless tail");
}

FreezeButton::~FreezeButton() = default;

void FreezeButton::refreshLearnLabel()
{
    if (midiLearn == nullptr)
        return;

    // The index is checked against both ends before isLearning is asked, since -1 or an index
    // beyond the table would name no entry.
    const bool nowLearning = learnIndex >= 0 && learnIndex < midiLearn->size() && midiLearn->isLearning (learnIndex);
    const auto shown = learnAssignmentText (*midiLearn, learnIndex);

    // Repaints only when the state or the text has changed, so frequent calls cost little.
    if (nowLearning != learning || shown != learnText)
    {
        learning = nowLearning;
        learnText = shown;
        repaint();
    }
}

// Needs midiLearn to be set, as it is dereferenced here; both mouseDown methods check it first.
void FreezeButton::openLearnMenu (int entry2, const juce::String& header2, std::function<void()> onChange)
{
    fx::showLearnMenu (*this, *midiLearn, learnIndex, std::move (onChange), entry2, header2,
                       menuActions ? menuActions() : std::vector<fx::MenuAction>());
}

void FreezeButton::mouseDown (const juce::MouseEvent& e)
{
    // The order of the tests decides which modifier wins: the menu first, then command, then shift
    // or alt. A test whose target is not set falls through to the next, so without MidiLearn and
    // callbacks each press ends in passPress.
    if (e.mods.isPopupMenu() && midiLearn != nullptr)
    {
        return takePress ([this] {
            // The change callback is given away to the menu, so it goes through a SafePointer and
            // does nothing if the button has been deleted by then.
            juce::Component::SafePointer<FreezeButton> self (this);
            openLearnMenu (-1, {}, [self] { if (self != nullptr) self->refreshLearnLabel(); });
        });
    }

    if (e.mods.isCommandDown() && onCommandClick)
        return takePress (onCommandClick);

    // With shift and alt both held, shift wins: the callback gets true for shift and false for alt
    // alone.
    if ((e.mods.isShiftDown() || e.mods.isAltDown()) && onModifierClick)
        return takePress ([this, shift = e.mods.isShiftDown()] { onModifierClick (shift); });

    passPress (e);
}

bool FreezeButton::hitTest (int x, int y)
{
    // The circle of the disc: its radius comes from the shorter side, as the disc's does.
    const float side = (float) juce::jmin (getWidth(), getHeight());
    // Uses hitInset without the extra pixel of the pressed look, so the clickable circle does not
    // shrink during a press. An 80 x 80 button with an inset of 5 has a radius of 35, and a click
    // 36 pixels from the middle misses.
    const float radius = juce::jmax (0.0f, side - 2.0f * hitInset) / 2.0f;
    return juce::Point<float> ((float) x, (float) y).getDistanceFrom ({ getWidth() / 2.0f, getHeight() / 2.0f }) <= radius;
}

float FreezeButton::labelPositionAt (double now) const noexcept
{
    // Depends only on the stored start, target and time and changes nothing. Once the transition
    // time has passed, smooth returns 1 and the result is the target itself.
    return labelValue + (labelTarget - labelValue) * smooth ((float) ((now - labelStartMs) / labelTransitionMs));
}

juce::Rectangle<int> FreezeButton::glassRepaintArea() const
{
    const Glass geometry ((float) getWidth(), (float) getHeight(), 10.0f, 0.16f);
    const auto glass = geometry.glass();

    if (glass.isEmpty())
        return {};

    // Rounded outwards to whole pixels plus one on each side: for a 100 x 100 button the glass
    // spans 16.4 to 83.6, so the area runs from 15 to 85.
    return glass.getSmallestIntegerContainer().expanded (1).getIntersection (getLocalBounds());
}

void FreezeButton::onLabelVBlank()
{
    // labelDone is set during painting, by advanceLabelTransition. While it is false, each display
    // refresh asks for a repaint of the glass alone, and that paint moves the labels on.
    if (labelDone)
        return;

    const auto area = glassRepaintArea();
    if (! area.isEmpty())
        repaint (area);
}

/** Where the labels stand at one point v of the labels-aside transition: the number moves to the top and
    shrinks, the word fades out. */
struct FreezeButton::Labels
{
    Labels (const FreezeButton& button, const Glass& geometry, float position)
        : v (position),
          fade (1.0f - juce::jlimit (0.0f, 1.0f, v / labelFadeEnd)),
          numberFont (fxFont (0.36f * geometry.D2, 1.0f)),
          textFont (fxFont (0.11f * geometry.D2, 1.2f)),
          number (button.layer + 1)
    {
        // The number's middle is computed from the same rounded box that paintLabels draws it in,
        // so the number shrinks around its own centre and does not drift sideways.
        const float ox = geometry.ox, oy = geometry.oy, t = geometry.t, D2 = geometry.D2;
        const float numberX = (float) juce::roundToInt (ox + t) + (float) juce::roundToInt (D2) / 2.0f;
        const float numberY = (float) juce::roundToInt (oy + t) + (float) juce::roundToInt (0.86f * D2) / 2.0f;
        // Moves the number's middle to the origin, scales, and moves it back with an offset. At v
        // = 0 this changes nothing; at v = 1 the number has 0.36 of its size and its middle lies
        // 12 % down the glass.
        aside = juce::AffineTransform::translation (-numberX, -numberY)
                    .scaled (1.0f - numberShrink * v)
                    .translated (numberX + v * ((ox + t + D2 / 2.0f) - numberX),
                                 numberY + v * ((oy + t + 0.12f * D2) - numberY));
    }

    // v is the point of the transition and fade the opacity of the word, which falls faster: at v
    // = 0.325 it is 0.5, and from 0.65 on it is 0.
    float v, fade;
    juce::Font numberFont, textFont;
    juce::String number;
    juce::AffineTransform aside; // takes the number from the middle to its place at v
};

void FreezeButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The glow, brackets and labels are laid out for a button of a sensible size; a tiny one keeps them in.
    g.reduceClipRegion (getLocalBounds());
    // A pressed button is inset by one more pixel, so the whole disc shrinks slightly under the
    // pointer.
    const Glass geometry ((float) getWidth(), (float) getHeight(), down ? hitInset + 1.0f : hitInset, 0.16f);
    // A level that is infinite or not a number counts as silence; clamping alone would not catch
    // the latter.
    const float shownLevel = std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;

    paintLevelGlow (g, geometry, shownLevel);
    fillDisc (g, geometry, highlighted);
    paintBandMarks (g, geometry);
    fillGlass (g, geometry, fxcolours::bgTop.brighter (0.25f).interpolatedWith (fxcolours::glow, 0.6f * shownLevel));
    // The picture has to be tried before the labels, because whether it was drawn decides both
    // where the labels go and whether they need halos.
    const bool pictureShown = paintPorthole (g, geometry, shownLevel);
    paintShadeRingAndHighlight (g, geometry);
    // Called before the early return, so labelDone is still brought up to date when the button is
    // too small to have a glass.
    const float aside = advanceLabelTransition (pictureShown);

    if (geometry.D2 <= 0.0f)
        return;

    const Labels labels (*this, geometry, aside);

    if (pictureShown)
        paintLabelHalos (g, geometry, labels, shownLevel, g.getInternalContext().getPhysicalPixelScaleFactor());

    paintLabels (g, geometry, labels, highlighted, shownLevel);
    paintMuteSoloPill (g, geometry, labels);
    paintLearnState (g, geometry);
}

void FreezeButton::paintLevelGlow (juce::Graphics& g, const Glass& geometry, float shownLevel) const
{
    if (shownLevel <= 0.0f)
        return;

    const float R = geometry.R, cx = geometry.cx, cy = geometry.cy;
    // A silenced layer glows at a quarter of the strength: at full level the alpha is 38 instead
    // of 153.
    const float a = shownLevel * (silenced ? 0.15f : 0.6f);
    const auto alpha = (juce::uint8) (a <= 0.0f ? 0 : a >= 1.0f ? 255
                                                                : juce::roundToInt (255.0f * a));
    // The fade starts at the centre, but the disc is painted over it afterwards, so only the ring
    // outside the disc remains visible.
    g.setGradientFill (juce::ColourGradient (fxcolours::warm.withAlpha (alpha), cx, cy,
                                             fxcolours::warm.withAlpha ((juce::uint8) 0), cx + R + glowReach, cy, true));
    g.fillEllipse (cx - R - glowReach, cy - R - glowReach, 2.0f * (R + glowReach), 2.0f * (R + glowReach));
}

void FreezeButton::paintBandMarks (juce::Graphics& g, const Glass& geometry)
{
    const float R = geometry.R, cx = geometry.cx, cy = geometry.cy, t = geometry.t;
    const float markDiameter = 0.34f * t;
    if (markDiameter <= 0.0f)
        return;

    for (int k = 0; k < 8; ++k)
    {
        // Odd multiples of 22.5 degrees, so the eight marks are evenly spaced and none sits
        // exactly at the top, bottom or sides. They lie on the middle of the band.
        const float angle = (float) (2 * k + 1) * pi / 8.0f;
        const juce::Point<float> p (cx + (R - t / 2.0f) * std::cos (angle), cy + (R - t / 2.0f) * std::sin (angle));
        g.setGradientFill (juce::ColourGradient (fxcolours::accentBright.withAlpha ((juce::uint8) 0x8c),
                                                 p - juce::Point<float> (0.3f, 0.3f) * markDiameter, fxcolours::glassDark,
                                                 p + juce::Point<float> (0.5f, 0.5f) * markDiameter, true));
        g.fillEllipse (juce::Rectangle<float> (markDiameter, markDiameter).withCentre (p));
    }
}

bool FreezeButton::paintPorthole (juce::Graphics& g, const Glass& geometry, float shownLevel) const
{
    const float D2 = geometry.D2;
    // The return value tells paintButton whether a picture is really on the glass: without a
    // source, a level or room for it, the labels stay in the middle.
    if (imageSource == nullptr || shownLevel <= 0.0f || D2 <= 0.0f)
        return false;

    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Asked for in physical pixels so that it stays sharp: a glass of 67.2 at a scale of 2 asks
    // for 134. The drawing below divides by the size actually received, so a picture of another
    // size still fills the glass.
    const int size = juce::jmax (8, juce::roundToInt (D2 * pixelScale));
    const auto picture = imageSource->getImage (layer, size);
    if (! picture.isValid())
        return false;

    g.setOpacity (shownLevel);
    g.drawImageTransformed (picture, juce::AffineTransform::scale (D2 / (float) picture.getWidth(), D2 / (float) picture.getHeight()).translated (geometry.ox + geometry.t, geometry.oy + geometry.t));
    // Back to full opacity, so the picture's level does not fade what is drawn next.
    g.setOpacity (1.0f);
    return true;
}

void FreezeButton::paintShadeRingAndHighlight (juce::Graphics& g, const Glass& geometry) const
{
    const bool on = getToggleState();

    // The shade goes over the picture but under the ring and the highlight, so a silenced layer's
    // on/off state stays readable.
    if (silenced)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
        g.fillEllipse (geometry.glass());
    }

    g.setColour (on ? fxcolours::warm : fxcolours::accentLine);
    g.drawEllipse (geometry.glass(), on ? 2.5f : 1.5f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x21));
    // The reflection on the glass: an arc at the upper left, from 99 to 22.5 degrees before twelve
    // o'clock.
    strokeArc (g, { geometry.cx, geometry.cy }, 0.4f * geometry.D2, -0.55f * pi, -pi / 8.0f, 0.035f * geometry.D2);
}

float FreezeButton::advanceLabelTransition (bool pictureShown)
{
    const double now = fx::nowMs();
    const float target = pictureShown && labelsAside ? 1.0f : 0.0f;
    if (target != labelTarget)
    {
        // A change of direction starts from where the labels are now, so this must be read before
        // the target and the start time are overwritten. Turned back at position 0.5, the labels
        // travel from 0.5 to 0 without a jump.
        labelValue = labelPositionAt (now);
        labelTarget = target;
        labelStartMs = now;
    }
    // A new start makes this false again, which sets the repaints of onLabelVBlank going.
    labelDone = now - labelStartMs >= labelTransitionMs;
    return labelPositionAt (now);
}

void FreezeButton::paintLabelHalos (juce::Graphics& g, const Glass& geometry, const Labels& labels, float shownLevel,
                                    float pixelScale)
{
    // Soft shadows behind the labels, so they read over the picture.
    const float D2 = geometry.D2;
    // The halos are blurred images and costly to make, so they are kept until the glass size, the
    // pixel scale or the layer changes. The transition only transforms and fades them.
    const HaloKey key { D2, D2, pixelScale, (float) layer };
    if (! (key == haloKey))
    {
        numberHalo = makeButtonShadow (glyphPath (labels.number, labels.numberFont, { 0.0f, 0.0f, D2, 0.86f * D2 }), D2, pixelScale);
        textHalo = makeButtonShadow (glyphPath (getButtonText(), labels.textFont, { 0.0f, 0.56f * D2, D2, 0.14f * D2 }), D2, pixelScale);
        haloKey = key;
    }

    // Takes image pixels back to component units at the glass's corner. Both halos have the same
    // side, so one transform serves them both.
    const auto toGlass = juce::AffineTransform::scale (D2 / (float) numberHalo.getWidth())
                             .translated (geometry.ox + geometry.t, geometry.oy + geometry.t);
    g.setOpacity (shownLevel);
    // labels.aside works in component coordinates, so it follows toGlass. The number itself is
    // drawn through the same transform, which keeps its halo behind it.
    g.drawImageTransformed (numberHalo, toGlass.followedBy (labels.aside));
    if (labels.fade > 0.0f)
    {
        g.setOpacity (shownLevel * labels.fade);
        g.drawImageTransformed (textHalo, toGlass);
    }
    g.setOpacity (1.0f);
}

void FreezeButton::paintLabels (juce::Graphics& g, const Glass& geometry, const Labels& labels, bool highlighted,
                                float shownLevel) const
{
    const float ox = geometry.ox, oy = geometry.oy, t = geometry.t, D2 = geometry.D2;
    // An active label brightens with the level, an inactive one with the pointer; a silenced layer
    // then halves the opacity of either.
    auto labelColour = getToggleState() ? fxcolours::warm.brighter (0.25f * shownLevel)
                                        : fxcolours::textTitle.brighter (highlighted ? 0.6f : 0.35f);
    if (silenced)
        labelColour = fxcolours::withAlphaTimes (labelColour, 0.5f);

    {
        // The saved state limits the transform to the number; the word below is drawn in place and
        // only fades.
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (labels.aside);
        // The number loses a little opacity on its way aside, down to 85 % at the end.
        g.setColour (fxcolours::withAlphaTimes (labelColour, 1.0f - 0.15f * labels.v));
        g.setFont (labels.numberFont);
        g.drawText (labels.number, roundedBox (ox + t, oy + t, D2, 0.86f * D2), juce::Justification::centred, false);
    }

    if (labels.fade > 0.0f)
    {
        g.setColour (fxcolours::withAlphaTimes (labelColour, labels.fade));
        g.setFont (labels.textFont);
        g.drawText (getButtonText(), roundedBox (ox + t, oy + t + 0.56f * D2, D2, 0.14f * D2), juce::Justification::centred, false);
    }
}

void FreezeButton::paintMuteSoloPill (juce::Graphics& g, const Glass& geometry, const Labels& labels) const
{
    // Above the number, sliding to its right as the labels move aside.
    if (! (muteOn || soloOn))
        return;

    const float oy = geometry.oy, t = geometry.t, D2 = geometry.D2, cx = geometry.cx;
    // Never lower than 10 pixels, to keep the letter legible: a glass of 67.2 would give 8.1, so h
    // is 10 and the pill is 15 wide.
    const float h = juce::jmax (10.0f, 0.12f * D2);
    const float numberWidth = labels.numberFont.getStringWidthFloat (labels.number);
    // Aside, the number has 0.36 of its width, so its right edge is 0.18 numberWidth from the
    // middle. The pill reaches 0.75 h to each side of its own middle, so 1.1 h leaves a gap of
    // 0.35 h between them.
    const juce::Point<float> from (cx, oy + t + 0.13f * D2), to (cx + 0.18f * numberWidth + 1.1f * h, oy + t + 0.12f * D2);
    const auto centre = from + (to - from) * labels.v;
    const auto pill = juce::Rectangle<float> (1.5f * h, h).withCentre (centre);

    // Mute takes precedence: with both on, the pill shows M in the warm colour.
    g.setColour ((muteOn ? fxcolours::warm : fxcolours::glow).withAlpha ((juce::uint8) 0xeb));
    g.fillRoundedRectangle (pill, 0.3f * h);
    g.setColour (fxcolours::bgBottom);
    g.setFont (fxFont (0.85f * h, 1.0f));
    g.drawText (muteOn ? "M" : "S", pill.getSmallestIntegerContainer(), juce::Justification::centred, true);
}

void FreezeButton::paintLearnState (juce::Graphics& g, const Glass& geometry) const
{
    const float ox = geometry.ox, oy = geometry.oy, D = geometry.D;

    // Reads the state that refreshLearnLabel stored, so painting never asks MidiLearn itself.
    if (learning)
        drawLearnBrackets (g, { ox - 4.0f, oy - 4.0f, juce::jmax (0.0f, D + 8.0f), juce::jmax (0.0f, D + 8.0f) });

    if (learnText.isNotEmpty())
        drawLearnBadge (g, learnText, { geometry.cx, oy + geometry.t + 0.9f * geometry.D2 }, 12.0f);
}

//==============================================================================
const char* const OrbitButton::orbitTooltip =
    "ORBIT: switches FREEZE 1-4 on in turn, one every RATE. ROUND: on round and round, three layers at a time. "
    "ONE SHOT: 1, 2, 3, 4 once. Off: releases them in turn. TRIGGER: the button becomes NEXT. ONSET / NEW NOTE: "
    "on = listening, a step for every strike / new note in the input (the glass flashes on each, ORBIT off too). "
    "While on: click = PAUSE / RESUME (the layers play on), hold = off. While releasing: click = PAUSE / RESUME, "
    "hold = on again. Ctrl-click: SAVE every frozen layer as one set (SAVED FREEZES). Right-click: MIDI Learn of "
    "ORBIT and of PAUSE (CC or note).";

const char* const OrbitButton::triggerTooltip =
    "NEXT (ORBIT in TRIGGER mode): each click is one ROUND step by hand - 1, 2, 3, then the next on and the oldest "
    "off, three layers at a time. With nothing frozen it starts from 1. Ctrl-click: SAVE every frozen layer as one "
    "set (SAVED FREEZES). Right-click: MIDI Learn (CC or note).";

namespace
{
constexpr int pressTimerHz = 60;
constexpr float pulseSeconds = 1.6f;
} // namespace

OrbitButton::OrbitButton()
{
    // The base constructor has already set the texts of a freeze button, so they are replaced
    // here.
    setName ("ORBIT");
    setButtonText ("ORBIT");
    setTooltip (orbitTooltip);
    hitInset = 5.0f;
}

OrbitButton::~OrbitButton()
{
    stopTimer();
}

void OrbitButton::setTriggerMode (bool on)
{
    if (triggerMode == on)
        return;

    triggerMode = on;
    // flash is the whole glow in trigger mode but an extra brightening otherwise, so a leftover
    // value must not carry over into the other mode.
    flash = 0.0f;
    const juce::String name (on ? "NEXT" : "ORBIT");
    setName (name);
    setButtonText (name);
    setTooltip (on ? triggerTooltip : orbitTooltip);
    repaint();
}

void OrbitButton::refreshLearnLabels()
{
    // The base class handles the button's own entry; the rest does the same for the PAUSE entry,
    // which a negative index leaves out.
    refreshLearnLabel();

    if (midiLearn == nullptr || pauseLearnIndex < 0)
        return;

    const bool nowLearning = pauseLearnIndex < midiLearn->size() && midiLearn->isLearning (pauseLearnIndex);
    const auto shown = learnAssignmentText (*midiLearn, pauseLearnIndex);

    if (nowLearning != pauseLearning || shown != pauseLearnText)
    {
        pauseLearning = nowLearning;
        pauseLearnText = shown;
        repaint();
    }
}

// Selects the pulsing glow and the PAUSED text, and keeps the timer running after a press has
// ended.
bool OrbitButton::isPulsing() const noexcept
{
    return paused && ! triggerMode && (getToggleState() || releasing);
}

void OrbitButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() && midiLearn != nullptr)
    {
        return takePress ([this] {
            juce::Component::SafePointer<OrbitButton> self (this);
            // The same menu as the base class opens, with the PAUSE entry added, and a change
            // refreshes both labels.
            openLearnMenu (pauseLearnIndex, "PAUSE", [self] { if (self != nullptr) self->refreshLearnLabels(); });
        });
    }

    if (e.mods.isCommandDown() && onCommandClick)
        return takePress (onCommandClick);

    if (triggerMode)
    {
        // In trigger mode there is no hold, so the press is treated as a plain FreezeButton press.
        FreezeButton::mouseDown (e);
        return;
    }

    const bool on = getToggleState();
    // A press is timed here only if there is something to hold for: the button is on, or it is
    // releasing and has an action for that. The base mouseDown is then skipped, so the framework
    // neither clicks nor toggles, and mouseUp calls onClick itself.
    if (onClick && onHoldWhileOn && (on || (releasing && onHoldWhileReleasing)))
    {
        // pressActive means that the press has not yet been decided, pressDown that the button is
        // still held. The kind of hold is fixed now, so a change of state during the press does
        // not change what holding does.
        pressActive = true;
        holdKind = on ? holdWhileOn : holdWhileReleasing;
        pressElapsedMs = 0.0;
        pressDown = true;
        menuPress = true;
        pressLastMs = fx::nowMs();
        startTimerHz (pressTimerHz);
        repaint();
        return;
    }

    FreezeButton::mouseDown (e);
}

void OrbitButton::runHoldAction()
{
    // The action follows the kind noted at mouseDown; a kind that is neither of the two holds
    // falls back to onClick.
    const auto& action = holdKind == holdWhileOn          ? onHoldWhileOn
                         : holdKind == holdWhileReleasing ? onHoldWhileReleasing
                                                          : onClick;
    if (action)
        action();
}

void OrbitButton::mouseUp (const juce::MouseEvent& e)
{
    // A press that was not timed belongs to the base class, which must also see its end.
    if (! pressDown)
    {
        FreezeButton::mouseUp (e);
        return;
    }

    pressDown = false;
    menuPress = false;

    // If the timer has already run the hold action, pressActive is false and the release does
    // nothing but repaint.
    if (pressActive)
    {
        const double now = fx::nowMs();
        // The time since the last tick is added before the decision, so a hold that became long
        // enough between two ticks still counts as a hold and not as a click.
        pressElapsedMs += now - pressLastMs;
        pressLastMs = now;
        pressActive = false;

        if (pressElapsedMs < holdMs)
        {
            if (onClick)
                onClick();
        }
        else
        {
            runHoldAction();
        }
    }
    repaint();
}

void OrbitButton::timerCallback()
{
    if (pressDown && pressActive)
    {
        const double now = fx::nowMs();
        // Adds up measured time rather than counting ticks, so late timer callbacks do not
        // lengthen the hold.
        pressElapsedMs += now - pressLastMs;
        pressLastMs = now;

        if (pressElapsedMs >= holdMs)
        {
            // Cleared before the action runs, so neither a further tick nor the release can run it
            // a second time.
            pressActive = false;
            runHoldAction();
        }
    }

    // The timer serves both the hold arc and the pulse, and stops itself once neither needs it.
    if (! (pressActive || isPulsing()))
        stopTimer();

    repaint();
}

void OrbitButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    g.reduceClipRegion (getLocalBounds());
    const Glass geometry ((float) getWidth(), (float) getHeight(), down ? hitInset + 1.0f : hitInset, 0.18f);
    const float D = geometry.D, R = geometry.R, ox = geometry.ox, oy = geometry.oy, cx = geometry.cx;
    const float t = geometry.t, D2 = geometry.D2;
    const bool on = getToggleState();
    const bool pulsing = isPulsing();
    const float flashNow = std::isfinite (flash) ? juce::jlimit (0.0f, 1.0f, flash) : 0.0f;

    float glowAmount = on ? 1.0f : 0.0f;
    // Trigger mode shows only the flash. A paused button swings between 0.35 and 1 once per 1.6
    // seconds: 1 at the start of a period, 0.35 after 0.8 seconds. Otherwise the glow is simply on
    // or off.
    if (triggerMode)
        glowAmount = flashNow;
    else if (pulsing)
        glowAmount = 0.35f + 0.65f * (0.5f + 0.5f * std::cos (2.0f * pi * (float) (fx::nowMs() / 1000.0) / pulseSeconds));
    const float extraFlash = triggerMode ? 0.0f : flashNow;

    fillDisc (g, geometry, highlighted);

    const juce::Point<float> centre (cx, geometry.cy);
    // A negative position means there is no step to show. The arc runs clockwise from the top
    // along the band, and at least 2 % of the circle is drawn so that a step just begun is
    // visible.
    if (stepPosition >= 0.0f)
    {
        g.setColour (fxcolours::warm.withAlpha ((juce::uint8) 0xe6));
        strokeArc (g, centre, R - t / 2.0f, 0.0f, 2.0f * pi * juce::jlimit (0.02f, 1.0f, stepPosition), juce::jmax (2.0f, 0.45f * t));
    }

    if (pressDown && pressActive)
    {
        // The arc closes as the press nears the hold time, half a circle at half of holdMs. It is
        // wider than the step arc and drawn over it.
        const float held = juce::jlimit (0.0f, 1.0f, (float) (pressElapsedMs / holdMs));
        g.setColour (fxcolours::textBright.withAlpha ((juce::uint8) 0xf2));
        strokeArc (g, centre, R - t / 2.0f, 0.0f, 2.0f * pi * juce::jmax (0.02f, held), juce::jmax (2.5f, 0.6f * t));
    }

    fillGlass (g, geometry, fxcolours::bgTop.brighter (0.25f + 0.15f * glowAmount + 0.5f * extraFlash)
                                .interpolatedWith (fxcolours::glow, 0.5f * extraFlash));

    g.setColour (fxcolours::accentLine.interpolatedWith (fxcolours::warm, glowAmount));
    g.drawEllipse (geometry.glass(), 1.2f + 0.8f * glowAmount);

    if (D2 > 0.0f)
    {
        const auto textColour = fxcolours::textTitle.brighter (highlighted ? 0.6f : 0.35f)
                                    .interpolatedWith (fxcolours::warm.brighter (0.2f), glowAmount)
                                    .brighter (0.6f * extraFlash);
        g.setColour (textColour);
        // PAUSED is longer than the usual text, so it gets a slightly smaller font.
        g.setFont (fxFont ((pulsing ? 0.22f : 0.25f) * D2, 1.1f));
        g.drawText (pulsing ? juce::String ("PAUSED") : getButtonText(), roundedBox (ox + geometry.t, oy + geometry.t, D2, D2),
                    juce::Justification::centred, false);
    }

    // One pair of brackets serves both entries; the badges below tell them apart, the button's own
    // at the bottom of the glass and that of PAUSE, marked with a P, at the top.
    if (learning || pauseLearning)
        drawLearnBrackets (g, { ox - 3.0f, oy - 3.0f, juce::jmax (0.0f, D + 6.0f), juce::jmax (0.0f, D + 6.0f) });

    if (learnText.isNotEmpty())
        drawLearnBadge (g, learnText, { cx, oy + t + D2 - 0.08f * D2 }, 10.0f);
    if (pauseLearnText.isNotEmpty())
        drawLearnBadge (g, "P " + pauseLearnText, { cx, oy + t + 0.08f * D2 }, 10.0f);
}
