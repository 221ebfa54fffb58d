/*
 * Binds one LFO's controls to its parameters, whose ids are built from the LFO index and a suffix,
 * and lays them out beside a scope of the same LFO. The tempo-sync switch decides which of two
 * rate knobs shows; refresh reads it on each step, so a change made by the host is followed as
 * well as a click. The layout hands out width from left to right and gives the scope what the
 * knobs do not need.
 */
#include "ui/pages/LfoPanel.h"

#include "params/ModulationEngine.h"
#include "processor/MidiLearn.h"
#include "ui/look/Palette.h"
#include "ui/pages/ChoiceCombo.h"
#include "ui/pages/PagePainting.h"

namespace fxpanels
{
namespace
{
juce::String id (int index, const char* suffix) { return fxmod::lfoParamId (index, suffix); }

/** Takes up to a length from what is left, returning what it took. */
int take (int& left, int length)
{
    // A request larger than what is left gets only the remainder: with 10 left, asking for 24
    // returns 10 and leaves 0. Controls in a small panel therefore shrink to nothing instead of
    // getting negative sizes.
    const int used = juce::jmin (left, length);
    left -= used;
    return used;
}
} // namespace

LfoPanel::LfoPanel (juce::AudioProcessorValueTreeState& tree, fxmod::ModulationEngine& engine, MidiLearn& learn, int lfoIndex)
    : index (lfoIndex),
      bpmToggle (tree, id (lfoIndex, "Sync"), "BPM"),
      biToggle (tree, id (lfoIndex, "Bipolar"), "BI"),
      rateKnob (tree, id (lfoIndex, "Rate"), "RATE", false),
      divisionKnob (tree, id (lfoIndex, "Division"), "RATE", false),
      depthKnob (tree, id (lfoIndex, "Depth"), "DEPTH", false),
      phaseKnob (tree, id (lfoIndex, "Phase"), "PHASE", false),
      skewKnob (tree, id (lfoIndex, "Skew"), "SKEW", true),
      smoothKnob (tree, id (lfoIndex, "Smooth"), "SMOOTH", false),
      fadeKnob (tree, id (lfoIndex, "Fade"), "FADE", false),
      scope (engine, fxmod::sourceLfo1 + lfoIndex)
{
    // The attachments are declared after the combo boxes, so they are destroyed first, while the
    // boxes they refer to still exist.
    attachChoiceCombo (shapeCombo, tree, id (index, "Shape"), shapeAttachment);
    attachChoiceCombo (trigCombo, tree, id (index, "Trig"), trigAttachment);

    shapeCombo.setTooltip ("SHAPE: the LFO's wave - sine, saw, square, triangle, drift, chaos, bounce, stairs, exp, log, "
                           "sample & hold.");
    rateKnob.slider.setTooltip ("RATE: the LFO's speed, 0.01-50 Hz.");
    divisionKnob.slider.setTooltip ("RATE: a division of the host's tempo (BPM on), from 16 bars down.");
    depthKnob.slider.setTooltip ("DEPTH: how much of the knob's modulation window the LFO sweeps.");
    phaseKnob.slider.setTooltip ("PHASE: shifts the wave in its cycle - two LFOs at the same RATE can move against each other.");
    skewKnob.slider.setTooltip ("SKEW: leans the wave - the rise and the fall take different times (the middle = even).");
    smoothKnob.slider.setTooltip ("SMOOTH: rounds off the wave's corners and jumps (square, stairs, sample & hold).");
    trigCombo.setTooltip ("TRIG - FREE: runs on its own (with BPM locked to the bar while the host plays). RETRIG: every "
                          "FREEZE press restarts the cycle. ONE SHOT: one cycle per FREEZE press, then holds.");
    bpmToggle.setTooltip ("BPM: the rate is a division of the host's tempo");
    biToggle.setTooltip ("BI: DEPTH narrows the swing around the middle of the range instead of from its start");
    fadeKnob.slider.setTooltip ("FADE: after a FREEZE press the LFO fades in over this time");

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &shapeCombo, &trigCombo, &bpmToggle, &biToggle, &rateKnob, &depthKnob, &phaseKnob, &skewKnob, &smoothKnob,
             &fadeKnob, &scope, &divisionKnob })
        addAndMakeVisible (c);

    for (auto* knob : { &rateKnob, &depthKnob, &divisionKnob, &phaseKnob, &skewKnob, &smoothKnob, &fadeKnob })
        knob->enableMidiLearn (learn);

    // RATE and DEPTH are the two knobs given modulation here, and refresh updates the same two; a
    // knob added here needs its refreshModulation call there.
    rateKnob.enableModulation (engine, tree);
    depthKnob.enableModulation (engine, tree);

    // addAndMakeVisible has just shown both rate knobs, so this first call is needed to hide one
    // of them.
    refresh();
}

LfoPanel::~LfoPanel() = default;

void LfoPanel::collectLearnKnobs (std::vector<FXKnob*>& knobs)
{
    // The same seven knobs that the constructor enables for MIDI learn. Keep the two lists equal,
    // or a knob could have learn without being part of the editor's learn refresh.
    for (auto* knob : { &rateKnob, &depthKnob, &divisionKnob, &phaseKnob, &skewKnob, &smoothKnob, &fadeKnob })
        knobs.push_back (knob);
}

void LfoPanel::refresh()
{
    // Both from BPM every time: the two share one place, and only one of them may show there.
    const bool bpm = bpmToggle.getToggleState();
    divisionKnob.setVisible (bpm);
    rateKnob.setVisible (! bpm);

    rateKnob.refreshModulation();
    depthKnob.refreshModulation();
    // Repainted on every step, even when no control has changed, because the LFO's signal keeps
    // moving.
    scope.repaint();
}

void LfoPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const int iw = juce::jmax (0, w - 16), ih = juce::jmax (0, h - 12);
    int rem = iw;

    // Column A: caption, SHAPE, TRIG.
    const int a = take (rem, 104);
    int rest = ih, y = 6;
    const int ch = take (rest, 20);
    captionArea = { 8, 6, a, ch };
    y += ch + take (rest, 2);
    const int shapeH = take (rest, 24);
    shapeCombo.setBounds (8, y, juce::jmax (0, a - 6), shapeH);
    y += shapeH + take (rest, 6);
    trigCombo.setBounds (8, y, juce::jmax (0, a - 6), take (rest, 24));

    // Column B: BPM and BI.
    const int gapB = take (rem, 4);
    const int b = take (rem, 62);
    const int bx = 8 + a + gapB;
    rest = ih;
    // 22 is the caption's 20 plus its gap of 2, so BPM lines up with SHAPE at y 28 and BI with
    // TRIG at y 58.
    y = 6 + take (rest, 22);
    const int bpmH = take (rest, 24);
    bpmToggle.setBounds (bx, y, b, bpmH);
    y += bpmH + take (rest, 6);
    biToggle.setBounds (bx, y, b, take (rest, 24));

    // The scope at the right end, the six knob slots between.
    take (rem, 6);
    // The knobs need at most 396, six slots of 66, and the scope takes the surplus but wants at
    // least 80. The two cases meet at 476. At a panel width of 800, rem is 608, so the scope gets
    // 212 and the slots stay 66; with rem at 400 the scope gets 80 and the slots shrink to 53.
    const int sw = juce::jmin (rem, rem >= 477 ? rem - 396 : 80);
    scope.setBounds (8 + iw - sw + 4, 10, juce::jmax (0, sw - 8), juce::jmax (0, h - 20));

    const int slot = (rem - sw) / 6;
    // rem is still the width right of the switches, so this is where the first slot begins: 8 +
    // 784 - 608 = 184 at a width of 800. Each knob is at most 58 wide and centred in its slot.
    const int knobsX = 8 + iw - rem;
    const int kw = juce::jmin (slot, 58), kh = juce::jmin (ih, 72);
    const int ky = 6 + (ih - kh) / 2;
    int k = 0;

    for (auto* knob : { &rateKnob, &depthKnob, &phaseKnob, &skewKnob, &smoothKnob, &fadeKnob })
        knob->setBounds (knobsX + (k++) * slot + (slot - kw) / 2, ky, kw, kh);

    // Copied after the loop, once RATE has its final place.
    divisionKnob.setBounds (rateKnob.getBounds());
}

void LfoPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x33));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);
    g.setColour (fxcolours::accentLine.withAlpha ((juce::uint8) 0x73));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 8.0f, 1.0f);

    // The caption takes the colour of the source the scope draws; both add the index to
    // sourceLfo1, so the LFO sources must stay consecutive.
    drawSectionCaption (g, captionArea, "LFO " + juce::String (index + 1), fxcolours::sourceColour (fxmod::sourceLfo1 + index));
}
} // namespace fxpanels
