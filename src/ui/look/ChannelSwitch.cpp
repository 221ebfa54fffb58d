/*
 * Ties a latching button to an on/off parameter and lets a right-click bind that parameter to
 * MIDI. Both constructors end in finishConstruction, which makes the button toggle and then
 * attaches it to the parameter. Painting reads only the cached learning and assignmentText, so a
 * change in MidiLearn shows once refreshMidiTooltip has copied it. mouseDown splits presses
 * between the learn menu and the normal click.
 */
#include "ui/look/ChannelSwitch.h"

#include "processor/MidiLearn.h"
#include "ui/look/LearnDisplay.h"
#include "ui/look/LearnMenu.h"
#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"

namespace
{
const char* const rightClickHint = " Right-click: MIDI Learn (CC or note).";

juce::String layerTooltip (bool solo, int layer)
{
    // Layers count from 0 in code and from 1 on screen: layer 0 reads "MUTE 1".
    const juce::String number (layer + 1);
    return solo ? "SOLO " + number + ": only the soloed layers are heard (MUTE still wins). ORBIT skips the channels this silences."
                : "MUTE " + number + ": the layer stays frozen but is not heard - un-mute brings the same sound back. ORBIT skips a muted channel.";
}
} // namespace

ChannelSwitch::ChannelSwitch (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, bool solo, int layer)
    : MenuPressGuard (parameterId),
      colour (solo ? fxcolours::glow : fxcolours::warm),
      baseTooltip (layerTooltip (solo, layer))
{
    setButtonText (solo ? "S" : "M");
    finishConstruction (tree, parameterId);
}

ChannelSwitch::ChannelSwitch (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                              const juce::String& buttonText, const juce::String& tooltip, juce::Colour litColour)
    : MenuPressGuard (parameterId), colour (litColour), baseTooltip (tooltip)
{
    setButtonText (buttonText);
    finishConstruction (tree, parameterId);
}

ChannelSwitch::~ChannelSwitch() = default;

void ChannelSwitch::finishConstruction (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
{
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip (baseTooltip + rightClickHint);
    // A member of this class, so it is destroyed before the button base it is bound to.
    attachment = std::make_unique<fx::ButtonAttachment> (tree, parameterId, *this);
}

void ChannelSwitch::refreshMidiTooltip()
{
    if (midiLearn == nullptr)
        return;

    // The range test comes first, so the default learnIndex of -1 never reaches isLearning.
    const bool nowLearning = learnIndex >= 0 && learnIndex < midiLearn->size() && midiLearn->isLearning (learnIndex);
    const auto shown = learnAssignmentText (*midiLearn, learnIndex);

    // Unchanged state ends here, so repeated calls cost no repaint.
    if (nowLearning == learning && shown == assignmentText)
        return;

    learning = nowLearning;
    assignmentText = shown;

    auto tip = baseTooltip;
    if (shown.isNotEmpty())
        tip << " MIDI: " << shown << ".";
    // Rebuilt from baseTooltip rather than the current tip, so an old binding's text cannot pile
    // up.
    setTooltip (tip + rightClickHint);
    // The dot and brackets depend on the values cached above, and a new tooltip alone would not
    // redraw them.
    repaint();
}

void ChannelSwitch::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() && midiLearn != nullptr)
    {
        return takePress ([this] {
            // The menu's callback may run after the switch is gone; the SafePointer is then null
            // and the refresh is skipped.
            juce::Component::SafePointer<ChannelSwitch> self (this);
            fx::showLearnMenu (*this, *midiLearn, learnIndex, [self]
            {
                if (self != nullptr)
                    self->refreshMidiTooltip();
            });
        });
    }

    // Without midiLearn a right-click comes this way too.
    passPress (e);
}

void ChannelSwitch::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    g.reduceClipRegion (getLocalBounds());
    const auto W = (float) getWidth(), H = (float) getHeight();
    // The half-pixel inset keeps the 1 px outline inside: at W = 20 the body spans 0.5 to 19.5 and
    // its stroke 0 to 20. jmax stops a switch under 1 px from getting a negative size.
    const juce::Rectangle<float> body (0.5f, 0.5f, juce::jmax (0.0f, W - 1.0f), juce::jmax (0.0f, H - 1.0f));
    constexpr float corner = 3.5f;
    juce::Colour textColour;

    if (getToggleState())
    {
        g.setColour (down ? colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * 0.85f)) : colour);
        g.fillRoundedRectangle (body, corner);
        textColour = fxcolours::bgBottom;
    }
    else
    {
        // Black at 56 of 255 (about 22%), or 89 (about 35%) while pressed.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (down ? 0x59 : 0x38)));
        g.fillRoundedRectangle (body, corner);
        g.setColour (highlighted ? fxcolours::withAlphaTimes (fxcolours::accentLine, 1.6f) : fxcolours::accentLine);
        g.drawRoundedRectangle (body, corner, 1.0f);
        textColour = highlighted ? fxcolours::textOff.brighter (0.2f) : fxcolours::textOff;
    }

    g.setColour (textColour);
    g.setFont (fxFont (10.5f, 1.0f));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);

    if (assignmentText.isNotEmpty())
    {
        g.setColour (fxcolours::learn);
        g.fillEllipse (W - 5.0f, 0.0f, 5.0f, 5.0f);
    }

    // The brackets sit just inside the switch: the framework clips a component's painting to its bounds,
    // so marks drawn around the outside would never be seen.
    if (learning)
    {
        // Half of W / 20 held between 2 and 4: W = 20 gives 1 px, 60 gives 1.5 and 80 or more
        // gives 2.
        const float inset = juce::jlimit (2.0f, 4.0f, W / 20.0f) / 2.0f;
        drawLearnBrackets (g, getLocalBounds().toFloat().reduced (inset));
    }
}
