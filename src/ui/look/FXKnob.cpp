/*
 * Combines a rotary slider, a label strip that turns into a value readout, and two small lamps
 * that set how far modulation moves the knob. The constructor binds the slider; enableMidiLearn
 * and enableModulation add the rest. refreshModulation is the meeting point: it reads the engine's
 * atomics and the lamps' values, copies them into the slider's display members and repaints on a
 * change. The lamps and the menu call it after an edit, but changes made by the engine show only
 * when it is called again.
 */
#include "ui/look/FXKnob.h"

#include "params/ModulationEngine.h"
#include "processor/MidiLearn.h"
#include "ui/look/KnobMenu.h"
#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"

#include <cmath>

namespace
{
// From 1.2 pi to 2.8 pi the knob sweeps 288 degrees, leaving a 72 degree gap.
constexpr float rotaryStart = 1.2f * juce::MathConstants<float>::pi;  // 216 degrees: the gap is at the bottom
constexpr float rotaryEnd = 2.8f * juce::MathConstants<float>::pi;    // 504 degrees
constexpr float positionThreshold = 0.002f;  // of the window span: smaller moves of the pointer are not drawn
// In proportions of the knob's travel, not scaled by the window as positionThreshold is.
constexpr float rangeThreshold = 0.0005f;

const char* const modLampTooltip = "Modulation range: drag sideways to set how far the modulator moves this knob.";
const char* const rangeLampTooltip = "Range modulation: drag sideways for how far the window's start may travel, "
                                     "up / down for its end. Double-click: no travel.";
} // namespace

FXKnob::FXKnob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const juce::String& labelText,
                bool bipolar)
    : label (labelText), paramID (parameterId)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRotaryParameters (rotaryStart, rotaryEnd, true);
    slider.getProperties().set ("bipolar", bipolar);
    slider.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The slider covers most of the knob and takes the mouse itself; listening to it brings its
    // enter, exit and release to this class, which keeps hovered right.
    slider.addMouseListener (this, false);

    slider.onValueChange = [this]
    {
        // The strip shows a value only while the knob is engaged; otherwise it holds the fixed
        // label and automation need not redraw it.
        if (hovered || slider.isMouseButtonDown() || lampEngaged (modLamp.get()) || lampEngaged (rangeLamp.get()))
            repaint();
    };

    addAndMakeVisible (slider);
    attachment = std::make_unique<fx::SliderAttachment> (tree, paramID, slider);

    // The parameter's default is normalised 0 to 1 while the slider works in real units, hence the
    // conversion. Alt-click resets as well as double-click.
    if (auto* parameter = tree.getParameter (paramID))
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);
}

FXKnob::~FXKnob()
{
    slider.removeMouseListener (this);
    if (modLamp != nullptr)
        modLamp->removeMouseListener (this);
    if (rangeLamp != nullptr)
        rangeLamp->removeMouseListener (this);

    // The attachments refer to the sliders inside the lamps and to the knob's own slider, so they
    // go before what they are bound to. Resetting the lamps first would leave them with dangling
    // references.
    modLampAttachment.reset();
    rangeStartAttachment.reset();
    rangeEndAttachment.reset();
    modLamp.reset();
    rangeLamp.reset();
    attachment.reset();
}

//==============================================================================
void FXKnob::enableMidiLearn (MidiLearn& learn)
{
    midiLearn = &learn;
    learnIndex = learn.indexOf (paramID);
    slider.onPopupMenu = [this] { showLearnMenu(); };
    refreshLearnState();
}

void FXKnob::refreshLearnState()
{
    if (midiLearn == nullptr)
        return;

    // An index outside the list counts as neither learning nor assigned, and the code becomes -1,
    // which shows no badge.
    const bool listed = learnIndex >= 0 && learnIndex < midiLearn->size();
    const bool learning = listed && midiLearn->isLearning (learnIndex);
    int code = listed ? midiLearn->getAssignment (learnIndex) : -1;
    if (code > 127)
        code = -1; // a note: knobs show no badge for it

    // Compared with what the slider last showed, so frequent calls repaint only on a change.
    if (learning != slider.learning || code != slider.learnedCC)
    {
        slider.learning = learning;
        slider.learnedCC = code;
        slider.repaint();
    }
}

void FXKnob::showLearnMenu()
{
    juce::Component::SafePointer<FXKnob> self (this);

    // The menu can outlive the knob, so its callback goes through the SafePointer. Both displays
    // are refreshed because the menu is given the learn and the modulation state.
    fx::showKnobMenu (slider, midiLearn, learnIndex, modEngine, targetIndex, [self]
    {
        if (self != nullptr)
        {
            self->refreshLearnState();
            self->refreshModulation();
        }
    });
}

//==============================================================================
float FXKnob::travelProportion()
{
    // Uses the slider's own skew, so the result is a place along the travel, not a share of the
    // value range. It is on the same 0 to 1 scale as the lamps: halfway round is 0.5 whatever the
    // units.
    return juce::jlimit (0.0f, 1.0f, (float) slider.valueToProportionOfLength (slider.getValue()));
}

void FXKnob::enableModulation (fxmod::ModulationEngine& engine, juce::AudioProcessorValueTreeState& tree)
{
    modEngine = &engine;
    // If no target carries this paramID the index stays -1; refreshModulation then returns at once
    // and the lamps, added hidden, stay hidden.
    targetIndex = -1;
    for (int i = 0; i < engine.getTargetCount(); ++i)
    {
        if (engine.targets[(size_t) i].paramId == paramID)
        {
            targetIndex = i;
            break;
        }
    }

    modLamp = std::make_unique<ModLamp>();
    modLamp->colour = fxcolours::modulation;
    modLamp->setSliderStyle (juce::Slider::RotaryHorizontalDrag);
    modLamp->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    modLamp->setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    modLamp->setTooltip (modLampTooltip);
    modLampAttachment = std::make_unique<fx::SliderAttachment> (tree, "modEnd_" + paramID, *modLamp);
    modLamp->setDoubleClickReturnValue (true, 1.0, juce::ModifierKeys::altModifier);
    // Set after the attachment is made: refreshModulation also uses rangeLamp, which does not
    // exist yet, so a value arriving during the binding must not call it.
    modLamp->onValueChange = [this]
    {
        refreshModulation();
        repaint();
    };
    modLamp->addMouseListener (this, false);
    addChildComponent (*modLamp);

    rangeLamp = std::make_unique<RangeLamp>();
    // Start 0 and end 1 are the two extremes of the travel, set silently before the attachments
    // take over.
    rangeLamp->startSlider.setRange (0.0, 1.0);
    rangeLamp->endSlider.setRange (0.0, 1.0);
    rangeLamp->startSlider.setValue (0.0, juce::dontSendNotification);
    rangeLamp->endSlider.setValue (1.0, juce::dontSendNotification);
    rangeLamp->setTooltip (rangeLampTooltip);
    rangeLamp->updateCursor();
    rangeStartAttachment = std::make_unique<fx::SliderAttachment> (
        tree, "modRangeStart_" + paramID, rangeLamp->startSlider);
    rangeEndAttachment = std::make_unique<fx::SliderAttachment> (
        tree, "modRangeEnd_" + paramID, rangeLamp->endSlider);
    rangeLamp->onChange = [this]
    {
        refreshModulation();
        repaint();
    };
    // The travel is measured from the window's present ends: its start is the knob's own position
    // and its end is the modulation lamp's value. They are functions, so a later turn of the knob
    // is picked up.
    rangeLamp->startFrom = [this] { return travelProportion(); };
    rangeLamp->endFrom = [this] { return modLamp != nullptr ? (float) modLamp->getValue() : 1.0f; };
    rangeLamp->addMouseListener (this, false);
    addChildComponent (*rangeLamp);

    slider.onPopupMenu = [this] { showLearnMenu(); };

    // The knob may already have its size, and the earlier layout stopped before the lamps, so they
    // are placed now.
    resized();
    refreshModulation();
}

void FXKnob::refreshModulation()
{
    // Past this point both lamps are used without a null test; enableModulation creates them
    // before its own call here.
    if (modEngine == nullptr || targetIndex < 0)
        return;

    // An index past the engine's list gives a null target, handled below as no source and no
    // display values.
    const auto* target = targetIndex < modEngine->getTargetCount() ? &modEngine->targets[(size_t) targetIndex] : nullptr;
    // Relaxed loads give no order between the atomics, so one pass may mix older and newer values;
    // the next call draws the settled state.
    const auto slotSource = [target] (int slot)
    { return target != nullptr ? target->slotSource[(size_t) slot].load (std::memory_order_relaxed) : 0; };

    const int source = target != nullptr ? target->source.load (std::memory_order_relaxed) : fxmod::sourceNone;
    const bool active = source != fxmod::sourceNone;

    modLamp->setVisible (active);
    if (active && modLamp->colour != fxcolours::sourceColour (source))
    {
        modLamp->colour = fxcolours::sourceColour (source);
        modLamp->repaint();
    }

    const float kv = travelProportion();
    const float me = (float) modLamp->getValue();
    const float display = target != nullptr ? target->displayValue.load (std::memory_order_relaxed) : -1.0f;
    // A negative displayValue means there is none, and the marker falls back to the knob's own
    // position.
    const float pos = display >= 0.0f ? display : kv;

    // A source in slotRange drives both ends at once; the other two slots drive one end each.
    // Without a main source neither end counts as on.
    const bool bothSlot = slotSource (fxmod::slotRange) != fxmod::sourceNone;
    const bool startOn = active && (slotSource (fxmod::slotRangeStart) != fxmod::sourceNone || bothSlot);
    const bool endOn = active && (slotSource (fxmod::slotRangeEnd) != fxmod::sourceNone || bothSlot);

    rangeLamp->setVisible (startOn || endOn);
    if (rangeLamp->startOn != startOn || rangeLamp->endOn != endOn)
    {
        rangeLamp->startOn = startOn;
        rangeLamp->endOn = endOn;
        rangeLamp->updateCursor();
    }

    float ws = kv, we = me;
    const float shownStart = target != nullptr ? target->displayStart.load (std::memory_order_relaxed) : -1.0f;
    const float shownEnd = target != nullptr ? target->displayEnd.load (std::memory_order_relaxed) : -1.0f;
    // Only an end that is modulated takes its live value. With the knob at 0.2, the lamp at 0.8,
    // only the start on and live values 0.35 and 0.9, the window drawn is 0.35 to 0.8.
    if ((startOn || endOn) && shownStart >= 0.0f && shownEnd >= 0.0f)
    {
        ws = startOn ? shownStart : kv;
        we = endOn ? shownEnd : me;
    }

    const bool windowChanged = active != slider.active || ws != slider.windowStart || we != slider.windowEnd;
    // The threshold shrinks with the window: a span of 0.5 ignores moves up to 0.001. The absolute
    // value handles an end set below the start, and the floor keeps the threshold above zero when
    // both ends meet.
    const bool moved = active && std::abs (pos - slider.position) > positionThreshold * juce::jmax (std::abs (we - ws), 0.0001f);

    if (windowChanged || moved)
    {
        slider.active = active;
        slider.windowStart = ws;
        slider.windowEnd = we;
        // Stored only when drawn, so small moves add up against the last drawn position and a slow
        // drift still shows.
        slider.position = pos;
        slider.repaint();
    }

    const float startTo = (float) rangeLamp->startSlider.getValue(), endTo = (float) rangeLamp->endSlider.getValue();
    const auto differs = [] (float a, float b) { return std::abs (a - b) > rangeThreshold; };

    // The travel marks run from the unmodulated ends kv and me, not from ws and we, so they hold
    // still while the window itself moves.
    if (startOn != slider.rangeStartOn || endOn != slider.rangeEndOn || differs (kv, slider.rangeStartFrom)
        || differs (startTo, slider.rangeStartTo) || differs (me, slider.rangeEndFrom) || differs (endTo, slider.rangeEndTo))
    {
        slider.rangeStartFrom = kv;
        slider.rangeStartTo = startTo;
        slider.rangeEndFrom = me;
        slider.rangeEndTo = endTo;
        slider.rangeStartOn = startOn;
        slider.rangeEndOn = endOn;
        slider.repaint();
    }
}

//==============================================================================
bool FXKnob::lampEngaged (const juce::Component* lamp) const
{
    // Dragging counts even when the pointer has left the lamp, so the readout lasts until release.
    return lamp != nullptr && lamp->isVisible() && lamp->isMouseOverOrDragging();
}

bool FXKnob::isEngaged() const
{
    return hovered || slider.isMouseButtonDown() || lampEngaged (modLamp.get()) || lampEngaged (rangeLamp.get());
}

void FXKnob::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void FXKnob::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void FXKnob::mouseUp (const juce::MouseEvent&)
{
    // A release can end the engaged state or a lamp's drag, and the strip must then change its
    // text.
    repaint();
}

juce::String FXKnob::labelStripText()
{
    // Turns a place on the travel into the knob's own units: on a linear 0 to 200 knob, 0.25 is
    // written as the text for 50.
    const auto textAt = [this] (double proportion)
    { return slider.getTextFromValue (slider.proportionOfLengthToValue (juce::jlimit (0.0, 1.0, proportion))); };

    // The lamps are tested before the knob, since an engaged lamp also makes isEngaged true and
    // would otherwise show the knob's value.
    if (lampEngaged (rangeLamp.get()))
    {
        // During a drag the axis decides which end is shown. With no axis chosen, an end is shown
        // only if it is the sole one on; with both on the text is "RANGE".
        const bool showStart = rangeLamp->dragAxis == RangeLamp::axisStart
                               || (rangeLamp->dragAxis == RangeLamp::axisNone && rangeLamp->startOn && ! rangeLamp->endOn);
        const bool showEnd = rangeLamp->dragAxis == RangeLamp::axisEnd
                             || (rangeLamp->dragAxis == RangeLamp::axisNone && rangeLamp->endOn && ! rangeLamp->startOn);

        if (showStart)
            return "S> " + textAt (rangeLamp->startSlider.getValue());
        if (showEnd)
            return "E> " + textAt (rangeLamp->endSlider.getValue());
        return "RANGE";
    }

    if (lampEngaged (modLamp.get()))
        return "END " + textAt (modLamp->getValue());

    return isEngaged() ? slider.getTextFromValue (slider.getValue()) : label;
}

void FXKnob::paint (juce::Graphics& g)
{
    g.reduceClipRegion (getLocalBounds()); // the label font does not shrink with a tiny strip
    const bool engaged = isEngaged();
    g.setColour (engaged ? fxcolours::textBright : fxcolours::textDim);
    g.setFont (engaged ? fxFont (11.0f, 1.0f) : fxFont (11.0f, 1.1f));
    g.drawFittedText (labelStripText(), labelArea, juce::Justification::centredTop, 1);
}

void FXKnob::resized()
{
    const int w = getWidth(), h = getHeight();
    // On a very low knob the strip takes the whole height and the slider shrinks to nothing
    // instead of going negative.
    const int stripH = juce::jmin (labelStripHeight, h);
    labelArea = { 0, h - stripH, w, stripH };

    // The largest square above the strip, centred: 60 by 80 with a 16 px strip gives d = 60 at x
    // 0, y 2.
    const int d = juce::jmax (0, juce::jmin (w, h - stripH));
    slider.setBounds ((w - d) / 2, (h - stripH - d) / 2, d, d);

    if (modLamp == nullptr)
        return;

    // About a quarter of the dial, held between 12 and 18 px: d = 40 gives 11, raised to 12; d =
    // 60 gives 16; d = 100 gives 27, cut to 18.
    int s = juce::jmin (18, juce::roundToInt (0.27f * (float) d));
    if (s < 13)
        s = 12;

    // The lamps sit on the dial's two upper corners, 2 px outside its square, where the round dial
    // leaves room.
    modLamp->setBounds (slider.getX() - 2, slider.getY() - 2, s, s);
    if (rangeLamp != nullptr)
        rangeLamp->setBounds (slider.getRight() - s + 2, slider.getY() - 2, s, s);
}
