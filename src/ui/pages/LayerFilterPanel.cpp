/*
 * Keeps one layer's filter controls and response curve in step with that layer's parameters. The
 * constructor binds knobs and switches to the layer's parameter ids, while the type buttons are
 * wired by hand: a click writes the parameter in typeClicked, then calls refresh. refresh takes a
 * snapshot of the parameters, with modulated values from shownValue where a source moves them, and
 * compares it with the last one. Only a difference, or a forced call, passes the snapshot on to
 * the buttons, the dimming and the curve.
 */
#include "ui/pages/LayerFilterPanel.h"

#include "processor/MorvaneFXProcessor.h"
#include "ui/look/Palette.h"
#include "ui/pages/PagePainting.h"

#include <cmath>

namespace fxpanels
{
namespace
{
constexpr int typeRadioGroup = 0x46494C00; // one group per layer: this plus the layer index
constexpr float dimmedAlpha = 0.35f;

const char* const typeTexts[4] = { "FULL", "LOW", "HIGH", "BAND" };
const char* const typeTooltips[4] = {
    "FULL: the whole range, the filter does nothing.",
    "LOW CUT: cuts below LOW (24 dB / oct) - the sub bass of a contact mic.",
    "HIGH CUT: cuts above HIGH (24 dB / oct).",
    "BAND: cuts below LOW and above HIGH.",
};

const char* const lowTooltip = "LOW: where the low cut starts (-3 dB), 20-400 Hz.";
const char* const highTooltip = "HIGH: where the high cut starts (-3 dB), 1-20 kHz.";
const char* const qTooltip = "Q: 0.71 = flat (Butterworth); higher = a resonant bump at the edge.";
const char* const inTooltip = "IN: the filter on what this channel freezes - the next FREEZE takes the filtered input "
                              "(a layer already frozen keeps what it froze).";
const char* const outTooltip = "OUT: the filter on what this channel's layer plays, live (also on a layer already frozen).";

// Limits the index before it picks from the per-layer id arrays: -1 becomes 0 and 7 becomes 3.
int clampedLayer (int layer) noexcept { return juce::jlimit (0, 3, layer); }

/** Sets a component's opacity when it differs from what it has (kept in 8 bits by the framework). */
void setAlphaIfDifferent (juce::Component& component, float alpha)
{
    // Compares the rounded 8-bit steps, since the stored opacity rarely reads back as the same
    // float: 0.35 is 89.25 steps, is kept as 89 and comes back as about 0.349.
    if (juce::roundToInt (component.getAlpha() * 255.0f) != juce::roundToInt (alpha * 255.0f))
        component.setAlpha (alpha);
}
} // namespace

LayerFilterPanel::LayerFilterPanel (MorvaneFXProcessor& processorToUse, int layerIndex)
    : processor (processorToUse),
      layer (clampedLayer (layerIndex)),
      lowKnob (processorToUse.parameters, params::layerFilterLowIds[clampedLayer (layerIndex)], "LOW", false),
      highKnob (processorToUse.parameters, params::layerFilterHighIds[clampedLayer (layerIndex)], "HIGH", false),
      qKnob (processorToUse.parameters, params::layerFilterQIds[clampedLayer (layerIndex)], "Q", false),
      inSwitch (processorToUse.parameters, params::layerFilterInIds[clampedLayer (layerIndex)], "IN", inTooltip, fxcolours::warm),
      outSwitch (processorToUse.parameters, params::layerFilterOutIds[clampedLayer (layerIndex)], "OUT", outTooltip, fxcolours::warm),
      muteSwitch (processorToUse.parameters, params::layerMuteIds[clampedLayer (layerIndex)], false, clampedLayer (layerIndex)),
      soloSwitch (processorToUse.parameters, params::layerSoloIds[clampedLayer (layerIndex)], true, clampedLayer (layerIndex))
{
    setName ("FREEZE " + juce::String (layer + 1) + " FILTER");

    for (int type = 0; type < (int) typeButtons.size(); ++type)
    {
        auto& button = typeButtons[(size_t) type];
        button.setButtonText (typeTexts[type]);
        button.setClickingTogglesState (true);
        // In a radio group a click on the lit button leaves it lit but still runs onClick, so
        // choosing the same type again reaches typeClicked.
        button.setRadioGroupId (typeRadioGroup + layer);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button.setTooltip (typeTooltips[type]);
        button.onClick = [this, type] { typeClicked (type); };
        addAndMakeVisible (button);
    }

    auto& learn = processor.midiLearn;
    const std::pair<FXKnob*, const char*> knobs[] = { { &lowKnob, lowTooltip }, { &highKnob, highTooltip }, { &qKnob, qTooltip } };

    for (const auto& [knob, tooltip] : knobs)
    {
        knob->slider.setTooltip (tooltip);
        knob->enableMidiLearn (learn);
        addAndMakeVisible (*knob);
    }

    const std::pair<ChannelSwitch*, const char*> switches[] = {
        { &inSwitch, params::layerFilterInIds[layer] }, { &outSwitch, params::layerFilterOutIds[layer] },
        { &muteSwitch, params::layerMuteIds[layer] }, { &soloSwitch, params::layerSoloIds[layer] },
    };

    for (const auto& [channelSwitch, parameterId] : switches)
    {
        // Both learn fields are filled before the tooltip refresh, so that it finds them set.
        channelSwitch->midiLearn = &learn;
        channelSwitch->learnIndex = learn.indexOf (parameterId);
        channelSwitch->refreshMidiTooltip();
        addAndMakeVisible (*channelSwitch);
    }

    addAndMakeVisible (response);
    // Forced, because the default shownState may already equal the parameters (the sample rate is
    // 0 until the host prepares the processor), and an unforced call would then return early with
    // no type button lit.
    refresh (true);
}

LayerFilterPanel::~LayerFilterPanel() = default;

//==============================================================================
void LayerFilterPanel::typeClicked (int type)
{
    // The radio group turns the other buttons off, which calls their handlers too: only the lit one writes.
    if (! typeButtons[(size_t) type].getToggleState())
        return;

    if (auto* parameter = processor.parameters.getParameter (params::layerFilterTypeIds[layer]))
    {
        // Written even when the type is already chosen: the click is the user's choice, and the host hears it.
        parameter->beginChangeGesture();
        // Hosts work with normalised values, so the type index is converted first. The gesture
        // around the write marks it as one user edit for automation recording.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) type));
        parameter->endChangeGesture();
    }

    // Updates the dimming and the curve at once instead of at the next timer step; if the type was
    // already chosen and nothing else moved, it returns early.
    refresh (false);
}

float LayerFilterPanel::shownValue (int slot, int rawIndex) const
{
    // The slot table gives the position of the parameter in the engine's target list. An index
    // outside that list means there is no modulated value to show, and the raw parameter value is
    // returned.
    const int index = processor.targetSlots[(size_t) slot];
    auto& engine = processor.modulation;

    if (index >= 0 && index < engine.getTargetCount())
    {
        const auto& target = engine.targets[(size_t) index];
        const float position = target.displayValue.load (std::memory_order_relaxed);

        // A position counts only while a source is assigned and the position is not negative. It
        // is normalised, so it is limited to 0-1 and then converted to the parameter's own units,
        // Hz or Q.
        if (target.source.load (std::memory_order_relaxed) != fxmod::sourceNone && position >= 0.0f && target.parameter != nullptr)
            return target.parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, position));
    }

    return processor.raw (rawIndex);
}

void LayerFilterPanel::refresh (bool force)
{
    using namespace rawparams;

    ShownState now;
    // Rounded rather than truncated, so a stored 1.9999 gives type 2 and not 1; the limit keeps it
    // a valid index into typeButtons.
    now.type = juce::jlimit (0, 3, (int) std::nearbyint (processor.raw (layerIndex (filterType, layer))));
    now.lowHz = shownValue (targetslot::filtLow1 + layer, layerIndex (filterLow, layer));
    now.highHz = shownValue (targetslot::filtHigh1 + layer, layerIndex (filterHigh, layer));
    now.q = shownValue (targetslot::filtQ1 + layer, layerIndex (filterQ, layer));
    now.inOn = processor.raw (layerIndex (filterIn, layer)) > 0.5f;
    now.outOn = processor.raw (layerIndex (filterOut, layer)) > 0.5f;
    now.sampleRate = processor.getSampleRate();

    if (! force && now == shownState)
        return;

    shownState = now;

    auto& lit = typeButtons[(size_t) now.type];
    // Lighting one button makes the radio group turn off the others. Without notification no click
    // handler runs, so a change coming from the host is not written back to it as a user's choice.
    if (! lit.getToggleState())
        lit.setToggleState (true, juce::dontSendNotification);

    // LOW CUT lights LOW, HIGH CUT lights HIGH, BAND lights both, and Q is lit for all but FULL.
    // Only the opacity changes: a dimmed knob can still be turned.
    const bool usesLow = now.type == filterLowCut || now.type == filterBand;
    const bool usesHigh = now.type == filterHighCut || now.type == filterBand;
    setAlphaIfDifferent (lowKnob, usesLow ? 1.0f : dimmedAlpha);
    setAlphaIfDifferent (highKnob, usesHigh ? 1.0f : dimmedAlpha);
    setAlphaIfDifferent (qKnob, now.type == filterFull ? dimmedAlpha : 1.0f);

    response.type = now.type;
    response.lowHz = now.lowHz;
    response.highHz = now.highHz;
    response.q = now.q;
    response.inOn = now.inOn;
    response.outOn = now.outOn;
    // The sample rate is 0 before the host prepares the processor, so the curve gets 48 kHz to
    // work with until then.
    response.sampleRate = now.sampleRate > 0.0 ? now.sampleRate : 48000.0;
    response.repaint();
    // The caption's colour comes from response.isActive(), so it is redrawn after the curve has
    // its new values.
    repaint (captionArea);
}

void LayerFilterPanel::refreshLearnSwitches()
{
    for (auto* channelSwitch : { &inSwitch, &outSwitch, &muteSwitch, &soloSwitch })
        channelSwitch->refreshMidiTooltip();
}

//==============================================================================
void LayerFilterPanel::resized()
{
    // The caption is fixed at the top, the three control rows are stacked upwards from the bottom,
    // and the curve gets what remains. At 200 x 300, c is 180 and top is 34; the switches land at
    // y 270, the knobs at 198 and the type buttons at 168, leaving the curve 34 to 158.
    const int W = getWidth(), H = getHeight();
    const int c = juce::jmax (0, W - 20);
    const int contentBottom = 8 + juce::jmax (0, H - 16);

    captionArea = { 10, 8, c, 20 };

    // M and S at the right of the caption strip, S last.
    soloSwitch.setBounds (W - 30, 10, 20, 16);
    muteSwitch.setBounds (W - 30 - 3 - 20, 10, 20, 16);

    const int top = captionArea.getBottom() + 6;
    int y = contentBottom;

    // The IN / OUT row at the bottom, the pair centred.
    const int rowHeight = 22;
    // Here and in the rows above, y stops at top. In a panel too short for them the rows overlap
    // there instead of climbing over the caption, and the curve's height falls to 0.
    y = juce::jmax (top, y - rowHeight);
    const int s = juce::jmax (0, juce::jmin (64, (c - 8) / 2));
    const int pairX = 10 + (c - (2 * s + 8)) / 2;
    inSwitch.setBounds (pairX, y, s, rowHeight);
    outSwitch.setBounds (pairX + s + 8, y, s, rowHeight);

    // The knob row above it.
    y = juce::jmax (top, y - 10 - 62);
    // Whole pixels only: with c = 182 each column is 60 wide, and the 62 left for Q is limited to
    // 60 too, so the knobs stay equal and two pixels remain free.
    const int column = c / 3;
    lowKnob.setBounds (10, y, column, 62);
    highKnob.setBounds (10 + column, y, column, 62);
    qKnob.setBounds (10 + 2 * column, y, juce::jlimit (0, column, c - 2 * column), 62);

    // The type row above that.
    y = juce::jmax (top, y - 8 - 22);
    const int cell = c / 4;
    for (int i = 0; i < 4; ++i)
    {
        const int cellWidth = i < 3 ? cell : juce::jlimit (0, cell, c - 3 * cell);
        // One pixel is left free on each side, so neighbours stand two apart: a cell of 45 gives a
        // button of 43. A cell under 3 pixels gives width 0, never a negative one.
        typeButtons[(size_t) i].setBounds (10 + i * cell + 1, y, cellWidth < 3 ? 0 : cellWidth - 2, 22);
    }

    // The curve takes the rest.
    const int curveBottom = juce::jmax (top, y - 10);
    response.setBounds (10, top, c, curveBottom - top);
}

void LayerFilterPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x33));
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (fxcolours::accentLine.withAlpha ((juce::uint8) 0x73));
    // The half-pixel inset centres the 1-pixel line on whole pixels, which keeps it sharp and
    // inside the panel; the limits stop the size going negative when the panel is empty.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f), juce::jmax (0.0f, bounds.getHeight() - 1.0f),
                            8.0f, 1.0f);

    drawSectionCaption (g, captionArea, "FREEZE " + juce::String (layer + 1),
                        response.isActive() ? fxcolours::warm : fxcolours::accentLine);
}
} // namespace fxpanels
