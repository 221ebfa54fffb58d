/*
 * Builds the page on which one of four envelopes is shown and edited, and on which two input
 * followers are set and metered. The controls of all four envelopes exist from construction and
 * lie in the same places; selectEnvelope makes one set visible and points the curve editor at the
 * same envelope, so selectedEnvelope ties tabs, controls, editor and SHAPE menu together. refresh
 * has to be called repeatedly: between selections it is what brings in a changed BPM switch, the
 * snap grid and new meter values. resized turns the page size into the boxes and meter areas that
 * paint and refresh read later.
 */
#include "ui/pages/EnvPage.h"

#include "params/Clamp01.h"
#include "params/ModulationEngine.h"
#include "processor/MidiLearn.h"
#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"
#include "ui/pages/ChoiceCombo.h"
#include "ui/pages/EnvelopeShapes.h"
#include "ui/pages/PagePainting.h"

#include <cmath>

namespace fxpanels
{
namespace
{
const char* const editorTooltip = "Drag a point or a round handle (bends the segment). Double-click: add / remove a "
                                  "point, straighten a segment. Ctrl-drag an end: both ends. With BPM the points "
                                  "snap to 1/16 (Alt: free).";
const char* const rateTooltip = "RATE: how fast the curve runs, 0.01-20 Hz.";
const char* const divisionTooltip = "RATE: a division of the host's tempo (BPM on), from 16 bars to 1/16.";
const char* const bpmTooltip = "BPM: the cycle is a division of the host's tempo (locked to the bar in FREE while the host plays)";
const char* const trigTooltip = "TRIG - FREE: loops on its own. RETRIG: every FREEZE press restarts the curve. "
                                "ONE SHOT: the curve once per FREEZE press, then its end is held.";
const char* const shapeTooltip = "A ready curve for this ENV";

// Threshold for volumeText: a level at or below it is written as "-inf dB".
constexpr float silentDb = -99.0f;

// The cast selects the withAlpha overload that takes 0..255; the other one takes a float from 0 to
// 1. 0x33 is 51, so it gives 51 / 255 = 20 % opacity.
juce::Colour alpha (juce::Colour colour, int byte) { return colour.withAlpha ((juce::uint8) byte); }

void paintBox (juce::Graphics& g, juce::Rectangle<int> box)
{
    const auto area = box.toFloat();
    g.setColour (alpha (juce::Colours::black, 0x33));
    g.fillRoundedRectangle (area, 8.0f);
    g.setColour (alpha (fxcolours::accentLine, 0x73));
    // A one pixel line is centred on its path, so pulling the path in by half a pixel keeps the
    // whole outline inside the box.
    g.drawRoundedRectangle (area.reduced (0.5f), 8.0f, 1.0f);
}

/** Takes up to a width from what is left of a row, left to right; returns where it starts. */
int take (int& x, int& left, int width)
{
    // With x = 100 and left = 40, asking for 60 returns 100 and leaves x = 140, left = 0. Later
    // calls on that row then return 140 again, so the groups that find no room start at the row's
    // end instead of moving on past it.
    const int start = x;
    const int used = juce::jmin (left, width);
    x += used;
    left -= used;
    return start;
}
} // namespace

// The index counts from 0 and selects the parameter ids. Both knobs carry the caption RATE because
// they take turns in one place: free speed with BPM off, tempo division with BPM on.
EnvPage::EnvControls::EnvControls (juce::AudioProcessorValueTreeState& tree, int index)
    : rateKnob (tree, fxmod::envParamId (index, "Rate"), "RATE", false),
      divisionKnob (tree, fxmod::envParamId (index, "Division"), "RATE", false),
      bpmToggle (tree, fxmod::envParamId (index, "Sync"), "BPM")
{
    // trigAttachment is declared after trigCombo and so is destroyed before it, while the combo it
    // is bound to still exists.
    attachChoiceCombo (trigCombo, tree, fxmod::envParamId (index, "Trig"), trigAttachment);
}

EnvPage::EnvPage (juce::AudioProcessorValueTreeState& tree, fxmod::ModulationEngine& modulationEngine, MidiLearn& learn)
    : engine (modulationEngine),
      editor (modulationEngine),
      volFloorKnob (tree, "inVolFloor", "FLOOR", false),
      volAttackKnob (tree, "inVolAttack", "ATTACK", false),
      volReleaseKnob (tree, "inVolRelease", "RELEASE", false),
      pitchLowKnob (tree, "inPitchLow", "LOW", false),
      pitchHighKnob (tree, "inPitchHigh", "HIGH", false),
      pitchSmoothKnob (tree, "inPitchSmooth", "SMOOTH", false)
{
    editor.setMouseCursor (juce::MouseCursor::CrosshairCursor);
    editor.setTooltip (editorTooltip);

    for (int n = 0; n < 4; ++n)
    {
        auto& tab = tabs[(size_t) n];
        tab.setButtonText ("ENV " + juce::String (n + 1));
        tab.setRadioGroupId (tabRadioGroup);
        tab.setClickingTogglesState (true);
        // Relies on the four envelope sources having consecutive numbers from sourceEnv1 on; the
        // editor's paint code does the same.
        tab.setColour (juce::ToggleButton::tickColourId, fxcolours::sourceColour (fxmod::sourceEnv1 + n));
        tab.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        tab.onClick = [this, n]
        {
            // A click in a radio group also runs the callback of the tab that is being switched
            // off. Without this test that tab would select its own envelope again.
            if (tabs[(size_t) n].getToggleState())
                selectEnvelope (n);
        };
        tab.setTooltip ("ENV " + juce::String (n + 1) + ": show this envelope's curve, RATE, BPM and TRIG.");
        addAndMakeVisible (tab);

        auto& c = *(controls[(size_t) n] = std::make_unique<EnvControls> (tree, n));
        c.rateKnob.enableMidiLearn (learn);
        c.divisionKnob.enableMidiLearn (learn);
        c.rateKnob.enableModulation (engine, tree);
        c.rateKnob.slider.setTooltip (rateTooltip);
        c.divisionKnob.slider.setTooltip (divisionTooltip);
        c.bpmToggle.setTooltip (bpmTooltip);
        c.trigCombo.setTooltip (trigTooltip);

        // Added hidden, since four sets share one place; selectEnvelope (0) at the end of the
        // constructor makes the first set visible. It can only run once all four controls entries
        // are filled, because it goes through each of them.
        for (juce::Component* control : { (juce::Component*) &c.rateKnob, (juce::Component*) &c.divisionKnob,
                                          (juce::Component*) &c.bpmToggle, (juce::Component*) &c.trigCombo })
            addChildComponent (control);
    }

    shapeButton.setButtonText ("SHAPE");
    shapeButton.setTooltip (shapeTooltip);
    shapeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    shapeButton.onClick = [this] { showShapeMenu(); };
    addAndMakeVisible (shapeButton);
    addAndMakeVisible (editor);

    const std::pair<FXKnob*, const char*> followers[] = {
        { &volFloorKnob, "INPUT VOL: this input level and below = 0, 0 dBFS = 1" },
        { &volAttackKnob, "INPUT VOL ATTACK: how fast the follower rises with the input, 0.1-500 ms." },
        { &volReleaseKnob, "INPUT VOL RELEASE: how fast it falls back, 5-5000 ms." },
        { &pitchLowKnob, "INPUT PITCH: this note and below = 0" },
        { &pitchHighKnob, "INPUT PITCH: this note and above = 1" },
        { &pitchSmoothKnob, "INPUT PITCH SMOOTH: how slowly the followed pitch moves to a new note, 0-2000 ms." },
    };

    for (const auto& [knob, tooltip] : followers)
    {
        addAndMakeVisible (*knob);
        knob->enableMidiLearn (learn);
        knob->slider.setTooltip (tooltip);
    }

    selectEnvelope (0);
}

EnvPage::~EnvPage() = default;

// Adds 4 x 2 + 6 = 14 pointers and does not clear the list first, so a second call with the same
// list would leave duplicates. The knobs belong to the page, and the pointers are valid only as
// long as it lives.
void EnvPage::collectLearnKnobs (std::vector<FXKnob*>& knobs)
{
    for (auto& c : controls)
    {
        knobs.push_back (&c->rateKnob);
        knobs.push_back (&c->divisionKnob);
    }

    for (auto* knob : { &volFloorKnob, &volAttackKnob, &volReleaseKnob, &pitchLowKnob, &pitchHighKnob, &pitchSmoothKnob })
        knobs.push_back (knob);
}

//==============================================================================
void EnvPage::selectEnvelope (int n)
{
    selectedEnvelope = juce::jlimit (0, 3, n);
    // No notification, because the tab's onClick calls this method. The radio group still switches
    // the other tabs off.
    tabs[(size_t) selectedEnvelope].setToggleState (true, juce::dontSendNotification);

    for (int k = 0; k < 4; ++k)
    {
        auto& c = *controls[(size_t) k];
        const bool shown = k == selectedEnvelope;
        const bool bpm = c.bpmToggle.getToggleState();
        // Exactly one of the two knobs shows for the selected envelope and neither for the others.
        // The snap grid is not set here; the next refresh takes care of it.
        c.rateKnob.setVisible (shown && ! bpm);
        c.divisionKnob.setVisible (shown && bpm);
        c.bpmToggle.setVisible (shown);
        c.trigCombo.setVisible (shown);
    }

    editor.showEnvelope (selectedEnvelope);
    repaint();
}

void EnvPage::refresh()
{
    auto& c = *controls[(size_t) selectedEnvelope];
    const bool bpm = c.bpmToggle.getToggleState();

    // Visibility is compared first so that the knobs are touched only when the BPM switch has
    // really changed, for instance through automation, and not at every step.
    if (c.divisionKnob.isVisible() != bpm)
    {
        c.divisionKnob.setVisible (bpm);
        c.rateKnob.setVisible (! bpm);
    }

    c.rateKnob.refreshModulation();

    // 16 steps across the curve match the 16 columns the editor draws; 0 turns snapping off and
    // hides the fine grid lines.
    const int snap = bpm ? 16 : 0;
    if (snap != editor.snapDivisions)
    {
        editor.snapDivisions = snap;
        editor.repaint();
    }

    editor.refresh();

    // Repaints just the rectangle around both meters rather than the whole page. The 2 extra
    // pixels cover the outline, which is stroked half outside the bar. Before the first layout the
    // area can be empty, and then nothing is repainted.
    const auto meters = volumeMeter.expanded (2).getUnion (pitchMeter.expanded (2)).getIntersection (getLocalBounds());
    if (! meters.isEmpty())
        repaint (meters);
}

void EnvPage::showShapeMenu()
{
    juce::PopupMenu menu;
    // Ids start at 1 because the menu reports 0 when it is closed without a choice.
    for (int i = 0; i < numEnvelopeShapes; ++i)
        menu.addItem (i + 1, envelopeShapeNames[i]);

    menu.setLookAndFeel (&getLookAndFeel());

    // The menu returns at once and its callback runs later, when the page may already be gone. The
    // SafePointer turns null in that case, where a captured this would dangle.
    juce::Component::SafePointer<EnvPage> page (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&shapeButton), [page] (int result)
    {
        if (page != nullptr && result > 0)
            page->applyShape (result);
    });
}

void EnvPage::applyShape (int menuId)
{
    // envelopeShapeNodes takes the menu id, which is the index in envelopeShapeNames plus 1.
    auto nodes = envelopeShapeNodes (menuId);
    engine.envelopes[(size_t) juce::jlimit (0, 3, selectedEnvelope)].setNodes (nodes);
    // Setting the nodes bypasses the editor, so it is told to compare versions now instead of at
    // the next timer step.
    editor.refresh();
}

//==============================================================================
void EnvPage::resized()
{
    // Height is handed out from the top, each part taking no more than is left. For h = 300 the
    // header gets 84 and a gap 8, the follower boxes 208 / 3 = 69, and the editor 139 - 8 = 131 at
    // y = 92. It ends at 223, 8 above the boxes at 231.
    const int w = getWidth(), h = getHeight();
    const int hb = juce::jmin (h, 84);
    int rest = h - hb;
    const int g1 = juce::jmin (rest, 8);
    rest -= g1;
    const int fh = juce::jmin (rest / 3, 93);
    rest -= fh;
    const int g2 = juce::jmin (rest, 8);

    headerBox = { 0, 0, w, hb };
    editor.setBounds (0, hb + g1, w, rest - g2);
    layoutHeader (w, hb);

    // Two equal boxes with 8 between them: w = 600 gives 296 each, the second at x = 304. The
    // second takes whatever remains, so an odd pixel goes there.
    const int lw = juce::jmin (w, (w - 8) / 2);
    volumeBox = { 0, h - fh, lw, fh };
    const int gap = juce::jmin (w - lw, 8);
    pitchBox = { lw + gap, h - fh, w - lw - gap, fh };

    layoutFollowerBox (volumeBox, { &volFloorKnob, &volAttackKnob, &volReleaseKnob }, volumeCaption, volumeMeter);
    layoutFollowerBox (pitchBox, { &pitchLowKnob, &pitchHighKnob, &pitchSmoothKnob }, pitchCaption, pitchMeter);
}

// Places the tabs two by two on the left, then the rate knob, BPM switch, TRIG combo and SHAPE
// button in slots from left to right. At hb = 84 the inner height is 68, which puts the tab rows
// at y = 12 and 46.
void EnvPage::layoutHeader (int w, int hb)
{
    const int by = 0;
    const int iw = juce::jmax (0, w - 20), ih = juce::jmax (0, hb - 16);
    const int tw = juce::jmin (iw, 170);
    const int tabW = tw / 2 - 3;
    const int tabTop = by + (ih - 60) / 2 + 8, tabBottom = by + (ih - 60) / 2 + 42;

    tabs[0].setBounds (10, tabTop, tabW, 26);
    tabs[1].setBounds (tw / 2 + 13, tabTop, tabW, 26);
    tabs[2].setBounds (10, tabBottom, tabW, 26);
    tabs[3].setBounds (tw / 2 + 13, tabBottom, tabW, 26);

    // For w = 600 the row starts at x = 180 with 410 left, which puts the slots at 194, 268, 358
    // and 482. Each width must be read before the take that uses up the slot, as take lowers left.
    int x = 10 + tw, left = iw - tw;
    take (x, left, 14);
    const int knobX = x, kw = juce::jmin (left, 60);
    take (x, left, 60);
    take (x, left, 14);
    const int bpmX = x, bw = juce::jmin (left, 76);
    take (x, left, 76);
    take (x, left, 14);
    const int trigX = x, cw = juce::jmin (left, 110);
    take (x, left, 110);
    take (x, left, 14);
    const int shapeX = x, sw = juce::jmin (left, 84);

    const int kh = juce::jmin (ih, 72);
    const int ky = by + (ih - kh) / 2 + 8;
    // Centres the 24 pixel controls on the knob area without its lowest 16 pixels. With ky = 8 and
    // kh = 68 that centre is y = 34, so ry = 22; the 26 pixel SHAPE button uses 13 for the same
    // centre.
    const int ry = ky + (kh - 16) / 2 - 12;

    for (auto& c : controls)
    {
        // Controls keep a fixed width and are centred on their slot. All four sets get bounds, so
        // switching tabs needs no new layout.
        c->rateKnob.setBounds (knobX + (kw - 58) / 2, ky, 58, kh);
        c->divisionKnob.setBounds (knobX + (kw - 58) / 2, ky, 58, kh);
        c->bpmToggle.setBounds (bpmX + bw / 2 - 36, ry, 72, 24);
        c->trigCombo.setBounds (trigX + cw / 2 - 55, ry, 110, 24);
    }

    trigCaption = { trigX, ky + kh - 16, cw, 16 };
    shapeButton.setBounds (shapeX + sw / 2 - 42, ky + (kh - 16) / 2 - 13, 84, 26);
}

void EnvPage::layoutFollowerBox (juce::Rectangle<int> box, std::array<FXKnob*, 3> knobs, juce::Rectangle<int>& caption,
                                 juce::Rectangle<int>& meter)
{
    const int ax = box.getX(), ay = box.getY();
    const int iw = juce::jmax (0, box.getWidth() - 16), ih = juce::jmax (0, box.getHeight() - 12);
    const int ch = juce::jmin (ih, 18);
    caption = { ax + 8, ay + 6, iw, ch };

    // From 233 on, the three knobs get 162 pixels, 54 each, and the meter takes the rest: 280
    // gives it 118. Below that the meter holds 70 and the knobs shrink, so 200 leaves (200 - 70) /
    // 3 = 43 for each.
    const int mw = juce::jmin (iw, iw >= 233 ? iw - 162 : 70);
    meter = { ax + 8 + iw - mw + 6, ay + 16 + ch, juce::jmax (0, mw - 12), juce::jmax (0, ih - ch - 20) };

    const int slot = (iw - mw) / 3;
    const int kw = juce::jmin (slot, 58);
    for (int k = 0; k < 3; ++k)
        knobs[(size_t) k]->setBounds (ax + 8 + k * slot + (slot - kw) / 2, ay + 6 + ch, kw, ih - ch);
}

//==============================================================================
void EnvPage::paint (juce::Graphics& g)
{
    for (const auto& box : { headerBox, volumeBox, pitchBox })
        paintBox (g, box);

    drawSectionCaption (g, volumeCaption, "INPUT VOL", fxcolours::sourceColour (fxmod::sourceInputVolume));
    drawSectionCaption (g, pitchCaption, "INPUT PITCH", fxcolours::sourceColour (fxmod::sourceInputPitch));

    if (controls[(size_t) selectedEnvelope]->trigCombo.isVisible())
    {
        g.setColour (fxcolours::textDim);
        g.setFont (fxFont (11.0f, 1.1f));
        g.drawText ("TRIG", trigCaption, juce::Justification::centredTop, false);
    }

    // The bar length comes from the modulation source's value, the text from the follower's own
    // reading, in dB here and as a note below.
    drawFollowerMeter (g, volumeMeter, engine.getLastValue (fxmod::sourceInputVolume),
                       fxcolours::sourceColour (fxmod::sourceInputVolume), volumeText (engine.volumeFollower.getLevelDb()));
    drawFollowerMeter (g, pitchMeter, engine.getLastValue (fxmod::sourceInputPitch),
                       fxcolours::sourceColour (fxmod::sourceInputPitch), pitchText (engine.pitchFollower.getDisplayNote()));
}

void EnvPage::drawFollowerMeter (juce::Graphics& g, juce::Rectangle<int> area, float value, juce::Colour colour,
                                 const juce::String& text)
{
    const auto x = (float) area.getX(), y = (float) area.getY(), w = (float) area.getWidth(), h = (float) area.getHeight();
    const float bh = juce::jmin (h, 10.0f);

    g.setColour (alpha (juce::Colours::black, 0x66));
    g.fillRoundedRectangle (x, y, w, bh, 3.0f);
    g.setColour (alpha (colour, 0xD9));
    // The clamp keeps the fill inside the bar if the value lies outside 0..1.
    g.fillRoundedRectangle (x, y, w * fxmod::clamp01 (value), bh, 3.0f);
    g.setColour (alpha (fxcolours::accentLine, 0x80));
    g.drawRoundedRectangle (x, y, w, bh, 3.0f, 1.0f);

    g.setColour (fxcolours::textBright);
    g.setFont (fxFont (11.0f, 1.0f));
    const auto textArea = juce::Rectangle<float> (x, y + bh + 4.0f, w, juce::jmax (0.0f, h - bh - 4.0f)).toNearestInt();
    g.drawFittedText (text, textArea, juce::Justification::centredTop, 1);
}

juce::String EnvPage::volumeText (float levelDb)
{
    // -12.34 reads "-12.3 dB". A NaN fails the comparison and is shown as "-inf dB" too.
    return levelDb > silentDb ? juce::String (levelDb, 1) + " dB" : juce::String ("-inf dB");
}

juce::String EnvPage::pitchText (float note)
{
    // Written as a negated comparison so that NaN, like a negative note, ends up here and not in
    // the rounding below.
    if (! (note >= 0.0f))
        return "-";

    // Equal temperament with note 69 at 440 Hz. The frequency uses the unrounded note while the
    // name uses the nearest one, so 69.4 reads "A3  450 Hz"; the last argument, 3, makes middle C
    // (note 60) C3.
    const auto hz = juce::roundToInt (440.0 * std::pow (2.0, ((double) note - 69.0) / 12.0));
    return juce::MidiMessage::getMidiNoteName (juce::roundToInt (note), true, true, 3) + "  " + juce::String (hz) + " Hz";
}
} // namespace fxpanels
