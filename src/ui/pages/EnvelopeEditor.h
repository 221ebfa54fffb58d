#pragma once

#include "params/Envelope.h"
#include "params/ModulationEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace fxpanels
{
/** The curve of one drawn envelope, edited with the mouse: points to drag, round handles that bend a
    segment, double-clicks that add and remove points or straighten a segment, and the playhead of the
    envelope as the audio thread plays it.

    It edits a copy of the envelope's nodes and hands the whole list to the envelope after every edit step;
    the envelope cleans it (order, ends, ranges, count) and the copy is replaced by what the envelope keeps,
    so the editor never works on a list the engine would not play. Changes made elsewhere (a preset, a
    restored state) come in through the envelope's version counter, but not while a drag is under way.

    Message thread only; the members are public for the page's tests. */
class EnvelopeEditor : public juce::Component,
                       public juce::SettableTooltipClient
{
public:
    explicit EnvelopeEditor (fxmod::ModulationEngine& engine);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Shows another envelope (0..3): takes its nodes and version, forgets the hover, repaints. */
    void showEnvelope (int index);

    /** Takes the envelope's nodes again when they changed elsewhere (not during a drag); always repaints,
        so the playhead moves at the caller's rate. */
    void refresh();

    /** Hands the edited nodes to the envelope and takes back the cleaned list. */
    void pushNodes();

    /** Where a normalised point (x, y) is drawn (y = 1 at the top). */
    juce::Point<float> toPixels (float x, float y) const noexcept;

    /** The normalised point under a pixel position, each coordinate clamped to 0..1; nothing while the
        drawing area has no width or no height (no edit can be placed then). */
    std::optional<juce::Point<float>> toNormalised (juce::Point<float> pixel) const noexcept;

    /** The node drawn within 8 px of a position (first in node order), or -1. */
    int hitPoint (juce::Point<float> pixel) const noexcept;

    /** The segment whose handle is drawn within 7 px of a position (first in order, the last node's handle
        never counts), or -1. */
    int hitHandle (juce::Point<float> pixel) const noexcept;

    /** The drawing area: the editor less 12 px left and right and 10 px top and bottom, never negative. */
    float plotWidth() const noexcept;
    float plotHeight() const noexcept;

    enum DragMode { dragNone = 0, dragPoint = 1, dragHandle = 2 };

    /** A handle's place relative to its segment's chord: t along it in x, dy above it in y. */
    struct HandleOffset
    {
        float t = 0.5f, dy = 0.0f;
    };

    static constexpr int maxNodes = fxmod::Envelope::maxNodes;
    static constexpr float pointRadius = 8.0f, handleRadius = 7.0f;

    fxmod::ModulationEngine* engine;
    fxmod::ModulationEngine::SourceView sourceView { *engine }; // the play head follows the envelope
    int envelopeIndex = 0;
    int snapDivisions = 0;
    std::vector<fxmod::EnvelopeNode> nodes;
    int seenVersion = 0;
    int dragMode = dragNone;
    int dragIndex = -1;
    HandleOffset leftHandleRel, rightHandleRel;
    int hoverPoint = -1;
    int hoverHandle = -1;

private:
    fxmod::Envelope& envelope() const noexcept;

    /** x snapped to the grid while it shows (BPM on), unless Alt is held. */
    float snapped (float x, const juce::ModifierKeys& mods) const noexcept;

    HandleOffset offsetOf (int segment) const noexcept;
    void follow (int segment, HandleOffset offset) noexcept;
    void straighten (int segment) noexcept;
    void dragPointTo (juce::Point<float> to, const juce::ModifierKeys& mods);

    void paintGrid (juce::Graphics&, float w, float h) const;
    void paintCurve (juce::Graphics&, juce::Colour) const;
    void paintHandlesAndPoints (juce::Graphics&) const;
    void paintPlayhead (juce::Graphics&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeEditor)
};
} // namespace fxpanels
