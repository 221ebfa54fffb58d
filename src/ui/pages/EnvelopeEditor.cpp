/*
 * Draws one envelope as a chain of quadratic curve segments and turns mouse actions into edits of
 * its node list. Pixel positions become normalised ones through toNormalised, the hit tests choose
 * a point or a handle, and each edit changes nodes and ends in pushNodes, which swaps the working
 * list for the one the envelope kept. Segment k runs from node k to node k + 1, and its handle is
 * stored in node k. A drag depends on what mouseDown recorded: the mode, the index and the bend of
 * the neighbouring segments.
 */
#include "ui/pages/EnvelopeEditor.h"

#include "params/Clamp01.h"
#include "params/ModulationEngine.h"
#include "ui/look/Palette.h"

#include <cmath>

namespace fxpanels
{
namespace
{
// plotWidth and plotHeight subtract twice these margins as the plain numbers 24 and 20, so a new
// margin has to be changed there as well.
constexpr float marginX = 12.0f, marginY = 10.0f;
constexpr int bezierSteps = 32;
constexpr int gridColumns = 16;
// Limits that keep an inserted point off the left and right edges of the plot, x = 0 and x = 1.
constexpr float minInsertX = 0.001f, maxInsertX = 0.999f;

juce::Colour alpha (juce::Colour colour, int byte) { return colour.withAlpha ((juce::uint8) byte); }
} // namespace

EnvelopeEditor::EnvelopeEditor (fxmod::ModulationEngine& engineToEdit)
    : engine (&engineToEdit)
{
    // Remembering the version keeps the first refresh from loading a list that has not changed.
    seenVersion = envelope().getNodesVersion();
    nodes = envelope().getNodes();
}

fxmod::Envelope& EnvelopeEditor::envelope() const noexcept
{
    // The clamp keeps the array access in range even if the public envelopeIndex was set to
    // something else directly.
    return engine->envelopes[(size_t) juce::jlimit (0, fxmod::numEnvelopes - 1, envelopeIndex)];
}

//==============================================================================
float EnvelopeEditor::plotWidth() const noexcept  { return (float) juce::jmax (0, getWidth() - 24); }
float EnvelopeEditor::plotHeight() const noexcept { return (float) juce::jmax (0, getHeight() - 20); }

juce::Point<float> EnvelopeEditor::toPixels (float x, float y) const noexcept
{
    // In an editor of 224 x 120 the plot is 200 x 100, so (0.5, 0.25) lands on 12 + 100 = 112 and
    // 10 + 75 = 85. toNormalised is the inverse inside the plot.
    return { marginX + x * plotWidth(), marginY + (1.0f - y) * plotHeight() };
}

std::optional<juce::Point<float>> EnvelopeEditor::toNormalised (juce::Point<float> pixel) const noexcept
{
    const float w = plotWidth(), h = plotHeight();

    // Guards the divisions below, which would otherwise divide by zero.
    if (w <= 0.0f || h <= 0.0f)
        return std::nullopt;

    return juce::Point<float> (fxmod::clamp01 ((pixel.x - marginX) / w), fxmod::clamp01 ((marginY + h - pixel.y) / h));
}

int EnvelopeEditor::hitPoint (juce::Point<float> pixel) const noexcept
{
    for (size_t i = 0; i < nodes.size(); ++i)
        if (toPixels (nodes[i].x, nodes[i].y).getDistanceFrom (pixel) <= pointRadius)
            return (int) i;

    return -1;
}

int EnvelopeEditor::hitHandle (juce::Point<float> pixel) const noexcept
{
    // Stops one short of the end because a handle needs a next node to bend towards.
    for (size_t i = 0; i + 1 < nodes.size(); ++i)
        if (toPixels (nodes[i].cx, nodes[i].cy).getDistanceFrom (pixel) <= handleRadius)
            return (int) i;

    return -1;
}

float EnvelopeEditor::snapped (float x, const juce::ModifierKeys& mods) const noexcept
{
    if (snapDivisions <= 0 || mods.isAltDown())
        return x;

    const auto n = (float) snapDivisions;
    // Rounds to the nearest grid line: with 16 divisions x = 0.30 becomes round (4.8) / 16 =
    // 0.3125.
    return std::round (x * n) / n;
}

//==============================================================================
EnvelopeEditor::HandleOffset EnvelopeEditor::offsetOf (int segment) const noexcept
{
    const auto& a = nodes[(size_t) segment];
    const auto& b = nodes[(size_t) segment + 1];
    // For a = (0, 0), b = (0.5, 1) and a handle at (0.25, 0.8), t is 0.5, the chord is 0.5 high
    // there and dy is 0.3. A segment without width has no usable ratio, so it counts as bent in
    // the middle.
    const float t = b.x > a.x ? (a.cx - a.x) / (b.x - a.x) : 0.5f;
    return { t, a.cy - (a.y + (b.y - a.y) * t) };
}

// The reverse of offsetOf, for ends that have moved. With t = 0.5 and dy = 0.3, moving b to (0.8,
// 0.6) puts the handle at x = 0.4, y = 0.3 + 0.3 = 0.6.
void EnvelopeEditor::follow (int segment, HandleOffset offset) noexcept
{
    auto& a = nodes[(size_t) segment];
    const auto& b = nodes[(size_t) segment + 1];
    a.cx = a.x + (b.x - a.x) * offset.t;
    a.cy = fxmod::clamp01 (a.y + (b.y - a.y) * offset.t + offset.dy);
}

// With the handle on the chord's midpoint the quadratic curve becomes a straight line, run through
// at even speed.
void EnvelopeEditor::straighten (int segment) noexcept
{
    auto& a = nodes[(size_t) segment];
    const auto& b = nodes[(size_t) segment + 1];
    a.cx = 0.5f * (a.x + b.x);
    a.cy = 0.5f * (a.y + b.y);
}

void EnvelopeEditor::pushNodes()
{
    // The envelope gets a separate copy, and nodes is then read back because the kept list may
    // differ from the edited one, even in length. Taking the version afterwards stops refresh from
    // treating this edit as a change from elsewhere.
    auto handedOver = nodes;
    envelope().setNodes (handedOver);
    nodes = envelope().getNodes();
    seenVersion = envelope().getNodesVersion();
    repaint();
}

void EnvelopeEditor::showEnvelope (int index)
{
    envelopeIndex = juce::jlimit (0, fxmod::numEnvelopes - 1, index);
    seenVersion = envelope().getNodesVersion();
    nodes = envelope().getNodes();
    hoverPoint = hoverHandle = -1;
    repaint();
}

void EnvelopeEditor::refresh()
{
    // seenVersion stays as it is during a drag, so a change from elsewhere is loaded by the first
    // refresh after the release, unless a later drag step has pushed its own nodes over it.
    if (dragMode == dragNone)
    {
        const int version = envelope().getNodesVersion();

        if (version != seenVersion)
        {
            seenVersion = version;
            nodes = envelope().getNodes();
            // Hover values are indices into the old list and could mean another node, or none, in
            // the new one.
            hoverPoint = hoverHandle = -1;
        }
    }

    repaint();
}

//==============================================================================
void EnvelopeEditor::mouseMove (const juce::MouseEvent& e)
{
    const int point = hitPoint (e.position);
    // A point wins over a handle at the same spot, as it does in mouseDown and mouseDoubleClick,
    // so the highlight shows what a press would take.
    const int handle = point < 0 ? hitHandle (e.position) : -1;

    if (point != hoverPoint || handle != hoverHandle)
    {
        hoverPoint = point;
        hoverHandle = handle;
        repaint();
    }
}

void EnvelopeEditor::mouseExit (const juce::MouseEvent&)
{
    hoverPoint = hoverHandle = -1;
    repaint();
}

void EnvelopeEditor::mouseDown (const juce::MouseEvent& e)
{
    dragMode = dragNone;
    dragIndex = -1;
    leftHandleRel = rightHandleRel = {};

    if (const int point = hitPoint (e.position); point >= 0)
    {
        dragIndex = point;
        dragMode = dragPoint;

        // The bend of both neighbouring segments is measured once, before anything moves.
        // Measuring it at each drag step would lose it for good as soon as follow clamps a handle
        // at the top or bottom.
        if (point > 0)
            leftHandleRel = offsetOf (point - 1);
        if (point + 1 < (int) nodes.size())
            rightHandleRel = offsetOf (point);
    }
    else if (const int handle = hitHandle (e.position); handle >= 0)
    {
        dragIndex = handle;
        dragMode = dragHandle;
    }
}

void EnvelopeEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == dragNone)
        return;

    const auto to = toNormalised (e.position);
    const int n = (int) nodes.size();

    // Nothing to place on a drawing area without width or height; an index the list no longer holds ends the drag.
    if (! to.has_value() || dragIndex < 0 || dragIndex >= n || (dragMode == dragHandle && dragIndex + 1 >= n))
        return;

    if (dragMode == dragHandle)
    {
        auto& node = nodes[(size_t) dragIndex];
        // Holding the handle between the segment's two nodes keeps the curve from running
        // backwards in x, so there is one height for each x.
        node.cx = juce::jlimit (node.x, nodes[(size_t) dragIndex + 1].x, to->x);
        node.cy = to->y;
    }
    else
    {
        dragPointTo (*to, e.mods);
    }

    // Pushed at every step, not just on release, so the envelope has the new shape while the mouse
    // is still moving.
    pushNodes();
}

void EnvelopeEditor::dragPointTo (juce::Point<float> to, const juce::ModifierKeys& mods)
{
    const int i = dragIndex;
    const int n = (int) nodes.size();
    auto& node = nodes[(size_t) i];
    node.y = to.y;

    if (i > 0 && i < n - 1)
    {
        // Snapping comes before the limit, so a near neighbour can hold a point off the grid:
        // between 0.25 and 0.30, a drag to 0.29 snaps to 0.3125 and is then limited to 0.30. End
        // points skip this branch and move in height only.
        node.x = juce::jlimit (nodes[(size_t) i - 1].x, nodes[(size_t) i + 1].x, snapped (to.x, mods));
    }
    else if (mods.isCtrlDown() || mods.isCommandDown() || mods.isRightButtonDown())
    {
        // Both ends at one height: the curve starts where it ends, so a looping envelope does not jump.
        nodes[(size_t) (i == 0 ? n - 1 : 0)].y = to.y;
    }

    // Has to come after the move, because follow reads the new node positions.
    if (i > 0)
        follow (i - 1, leftHandleRel);
    if (i + 1 < n)
        follow (i, rightHandleRel);
}

void EnvelopeEditor::mouseUp (const juce::MouseEvent&)
{
    dragMode = dragNone;
}

void EnvelopeEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int n = (int) nodes.size();

    if (const int point = hitPoint (e.position); point >= 0)
    {
        // The first and last point carry the ends of the curve and cannot be removed.
        if (point == 0 || point == n - 1)
            return;

        nodes.erase (nodes.begin() + point);
        // The node before the gap now leads to the node after it, but its handle still belongs to
        // the shorter old segment.
        straighten (point - 1);
        pushNodes();
        return;
    }

    if (const int handle = hitHandle (e.position); handle >= 0)
    {
        straighten (handle);
        pushNodes();
        return;
    }

    const auto at = toNormalised (e.position);

    // Tested only here, so points can still be removed and segments straightened when the list is
    // full.
    if (n >= maxNodes || ! at.has_value())
        return;

    // With 16 divisions a double-click at 0.98 snaps to 1.0, and the limit brings it back to
    // 0.999.
    const float x = juce::jlimit (minInsertX, maxInsertX, snapped (at->x, e.mods));
    // Finds the first node strictly to the right of x. A new point at the x of an existing one
    // therefore goes behind it: with nodes at 0, 0.5 and 1, x = 0.5 gives j = 2.
    int j = 1;
    while (j < n && ! (nodes[(size_t) j].x > x))
        ++j;

    // The new point splits a segment in two. Its handle starts on the point itself as a
    // placeholder, and both halves are then straightened, since the old handle was meant for the
    // whole segment.
    nodes.insert (nodes.begin() + j, { x, at->y, x, at->y });
    straighten (j - 1);
    if (j + 1 < (int) nodes.size())
        straighten (j);
    pushNodes();
}

//==============================================================================
void EnvelopeEditor::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto colour = fxcolours::sourceColour (fxmod::sourceEnv1 + juce::jlimit (0, 3, envelopeIndex));

    g.setColour (alpha (juce::Colours::black, 0x33));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);
    g.setColour (alpha (fxcolours::accentLine, 0x73));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 8.0f, 1.0f);

    paintGrid (g, plotWidth(), plotHeight());
    paintCurve (g, colour);
    paintHandlesAndPoints (g);
    paintPlayhead (g);
}

void EnvelopeEditor::paintGrid (juce::Graphics& g, float W, float H) const
{
    if (H > 0.0f)
    {
        for (int i = 1; i < gridColumns; ++i)
        {
            const bool bar = i % 4 == 0;
            // Every fourth line, at a quarter, half and three quarters, is always drawn; the
            // others appear only while snapping is on.
            if (! bar && snapDivisions <= 0)
                continue;

            g.setColour (alpha (fxcolours::accentLine, bar ? 0x59 : 0x26));
            // Rounding to a whole pixel keeps the line sharp instead of spreading it over two
            // columns.
            g.fillRect ((float) juce::roundToInt (marginX + (float) i * W / (float) gridColumns), marginY, 1.0f, H);
        }
    }

    if (W > 0.0f)
    {
        constexpr int rowAlpha[] = { 0x26, 0x4C, 0x26 };
        for (int k = 1; k <= 3; ++k)
        {
            g.setColour (alpha (fxcolours::accentLine, rowAlpha[k - 1]));
            g.fillRect (marginX, (float) juce::roundToInt (marginY + H * (float) k / 4.0f), W, 1.0f);
        }
    }
}

void EnvelopeEditor::paintCurve (juce::Graphics& g, juce::Colour colour) const
{
    if (nodes.empty())
        return;

    juce::Path curve;
    curve.startNewSubPath (toPixels (nodes[0].x, nodes[0].y));

    for (size_t k = 0; k + 1 < nodes.size(); ++k)
    {
        const auto p0 = juce::Point<float> (nodes[k].x, nodes[k].y);
        const auto c = juce::Point<float> (nodes[k].cx, nodes[k].cy);
        const auto p1 = juce::Point<float> (nodes[k + 1].x, nodes[k + 1].y);

        // Each segment becomes 32 short lines. For ends (0, 0) and (0.5, 1) with the handle at
        // (0.25, 0.8), t = 0.5 gives 0.5 * 0.8 + 0.25 * 1 = 0.65 at x = 0.25: the handle pulls the
        // curve but does not lie on it.
        for (int s = 1; s <= bezierSteps; ++s)
        {
            const float t = (float) s / (float) bezierSteps, u = 1.0f - t;
            const auto b = p0 * (u * u) + c * (2.0f * u * t) + p1 * (t * t);
            curve.lineTo (toPixels (b.x, b.y));
        }
    }

    const float W = plotWidth(), H = plotHeight();
    // The fill needs a closed shape, down to the bottom right corner and back along the base. It
    // is made from a copy so that the stroke below follows the curve alone and not the sides and
    // base.
    auto area = curve;
    area.lineTo (marginX + W, marginY + H);
    area.lineTo (marginX, marginY + H);
    area.closeSubPath();

    g.setGradientFill (juce::ColourGradient (alpha (colour, 0x47), 0.0f, marginY, alpha (colour, 0x05), 0.0f, marginY + H, false));
    g.fillPath (area);

    g.setColour (colour);
    g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void EnvelopeEditor::paintHandlesAndPoints (juce::Graphics& g) const
{
    for (size_t k = 0; k + 1 < nodes.size(); ++k)
    {
        const auto from = toPixels (nodes[k].x, nodes[k].y);
        const auto handle = toPixels (nodes[k].cx, nodes[k].cy);
        const auto to = toPixels (nodes[k + 1].x, nodes[k + 1].y);

        g.setColour (alpha (fxcolours::textBright, 0x2E));
        g.drawLine ({ from, handle }, 1.0f);
        g.drawLine ({ handle, to }, 1.0f);

        g.setColour (alpha (fxcolours::textBright, (int) k == hoverHandle ? 255 : 178));
        g.drawEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (handle), 1.5f);
    }

    // A second loop, so that points lie on top of all handles and lines, matching their priority
    // in the hit tests.
    for (size_t k = 0; k < nodes.size(); ++k)
    {
        const float r = (int) k == hoverPoint ? 6.5f : 5.0f;
        const auto dot = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (toPixels (nodes[k].x, nodes[k].y));

        g.setColour (fxcolours::warm);
        g.fillEllipse (dot);
        g.setColour (alpha (juce::Colours::black, 0x99));
        g.drawEllipse (dot, 1.0f);
    }
}

void EnvelopeEditor::paintPlayhead (juce::Graphics& g) const
{
    const float W = plotWidth(), H = plotHeight();
    const float p = fxmod::clamp01 (envelope().getDisplayPhase());
    // The height is the source's last value from the engine and is not worked out from the nodes
    // drawn here. In a plot of 200 x 100, phase 0.25 and value 0.8 put the dot at x = 62, y = 110
    // - 80 = 30.
    const float v = fxmod::clamp01 (engine->getLastValue (fxmod::sourceEnv1 + juce::jlimit (0, 3, envelopeIndex)));
    const float x = marginX + p * W, y = marginY + H - v * H;

    g.setColour (alpha (fxcolours::textBright, 0x8C));
    g.fillRect ((float) juce::roundToInt (x), marginY, 1.0f, H);
    g.setColour (alpha (fxcolours::modulation, 0x73));
    g.fillRect (marginX, (float) juce::roundToInt (y), W, 1.0f);
    g.setColour (fxcolours::modulation);
    g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ x, y }));
}
} // namespace fxpanels
