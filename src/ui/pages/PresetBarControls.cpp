/*
 * Handles the presses and the drawing of the preset bar's controls. Combo and MenuButton both ask
 * isMenuClick first and hand the press to their JUCE base class unless it is a menu click and
 * onRightClick is set. The painted buttons let the look draw the background and then put their own
 * symbol or letters on it. What they show changes through setters that repaint only when the value
 * differs.
 */
#include "ui/pages/PresetBarControls.h"

#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"

#include <cmath>

namespace fxpresets
{
namespace
{
const juce::PathStrokeType symbolStroke (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded);

void drawBackground (juce::Graphics& g, juce::Button& button, bool highlighted, bool down)
{
    button.getLookAndFeel().drawButtonBackground (g, button, juce::Colours::transparentBlack, highlighted, down);
}

} // namespace

// Ctrl with the left button counts on every platform, not just on macOS, so a Ctrl-click can't
// double as a normal press where onRightClick is set.
bool isMenuClick (const juce::MouseEvent& event)
{
    return event.mods.isRightButtonDown() || (event.mods.isLeftButtonDown() && event.mods.isCtrlDown());
}

void Combo::mouseDown (const juce::MouseEvent& event)
{
    if (isMenuClick (event) && onRightClick)
        onRightClick();
    else
        juce::ComboBox::mouseDown (event);
}

void Combo::showPopup()
{
    // As the framework's own list, except that the choice is told at once: told later, a refresh in between
    // (the editor's timer putting the loaded preset's name back) would undo the choice before it was heard.
    auto menu = *getRootMenu();
    // The ticks below go on a copy of the combo's menu, so its own items stay untouched. The
    // iterator also descends into submenus.
    const int selectedId = getSelectedId();

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID != 0)
            it.getItem().isTicked = it.getItem().itemID == selectedId;

    // With no items the list shows one disabled line, which can't be chosen; its ID 1 therefore
    // never reaches setSelectedId.
    if (menu.getNumItems() == 0)
        menu.addItem (1, getTextWhenNoChoicesAvailable(), false, false);

    // The base class keeps its text label private, so it is looked up as the first Label among the
    // children. The look needs it to place the list; without one the list is simply aimed at the
    // combo.
    juce::Label* textLabel = nullptr;

    for (auto* child : getChildren())
        if (textLabel == nullptr)
            textLabel = dynamic_cast<juce::Label*> (child);

    auto& look = getLookAndFeel();
    menu.setLookAndFeel (&look);
    const auto options = textLabel != nullptr ? look.getOptionsForComboBoxPopupMenu (*this, *textLabel)
                                          : juce::PopupMenu::Options().withTargetComponent (this);

    // The menu closes after this method has returned, and the combo may be gone by then, hence the
    // SafePointer. hidePopup runs even for a dismissed menu (result 0), because it clears the base
    // class's note that the list is open. The selection comes last, since its listeners run inside
    // the call.
    menu.showMenuAsync (options, [combo = juce::Component::SafePointer<Combo> (this)] (int result)
                        {
                            if (combo == nullptr)
                                return;

                            combo->hidePopup();

                            if (result != 0)
                                combo->setSelectedId (result, juce::sendNotificationSync);
                        });
}

void MenuButton::mouseDown (const juce::MouseEvent& event)
{
    if (isMenuClick (event) && onRightClick)
        onRightClick();
    else
        juce::TextButton::mouseDown (event);
}

//==============================================================================
UndoButton::UndoButton() : MenuButton ("UNDO") {}

void UndoButton::setNothingToUndo (bool nothing)
{
    // PresetBarHistory::updateUndoTooltip calls this every time it runs, so an unchanged value
    // must not cause a repaint.
    if (nothingToUndo != nothing)
    {
        nothingToUndo = nothing;
        repaint();
    }
}

void UndoButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    drawBackground (g, *this, highlighted, down);

    const float cx = (float) getWidth() / 2.0f, cy = (float) getHeight() / 2.0f;
    constexpr float pi = juce::MathConstants<float>::pi;

    // An arc from 9 o'clock over the top to about 5 o'clock, with the arrow head where it starts.
    juce::Path arrow;
    arrow.addCentredArc (cx + 1.0f, cy + 1.0f, 4.5f, 4.5f, 0.0f, -pi / 2.0f, 0.8f * pi, true);
    // The start of the arc: its centre less its radius, cx + 1 - 4.5 = cx - 3.5, at the same
    // height. Moving or resizing the arc means changing this point too.
    const juce::Point<float> s (cx - 3.5f, cy + 1.0f);
    arrow.startNewSubPath (s.x - 3.0f, s.y - 2.0f);
    arrow.lineTo (s.x, s.y + 1.2f);
    arrow.lineTo (s.x + 3.0f, s.y - 2.0f);

    auto colour = highlighted ? fxcolours::textOn : fxcolours::textOff;
    // The dimming is only drawn. The button stays enabled, so its right-click menu can still be
    // reached when only a redo is left.
    if (nothingToUndo)
        colour = fxcolours::withAlphaTimes (colour, 0.35f);

    g.setColour (colour);
    g.strokePath (arrow, symbolStroke);
}

//==============================================================================
ABButton::ABButton() : MenuButton ("A/B") {}

void ABButton::setShowingB (bool showB)
{
    if (showingB != showB)
    {
        showingB = showB;
        repaint();
    }
}

void ABButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    drawBackground (g, *this, highlighted, down);

    // Brightened as the look brightens button text: 255 - (255 - c) / 1.2 per channel, truncated.
    const auto lit = highlighted ? fxcolours::textOn.brighter (0.2f) : fxcolours::textOn;
    const auto dim = fxcolours::withAlphaTimes (fxcolours::textOff, 0.45f);
    // An odd pixel goes to B: at a width of 31, A gets 2 to 15 and B gets 15 to 29. The width
    // checks below keep a very narrow button from asking for a negative width.
    const int w = getWidth(), h = getHeight(), half = w / 2;

    g.setFont (fxFont (10.5f, 1.05f));
    g.setColour (showingB ? dim : lit);
    g.drawText ("A", juce::Rectangle<int> (2, 0, juce::jmax (0, half - 2), h), juce::Justification::centred, false);
    g.setColour (showingB ? lit : dim);
    g.drawText ("B", juce::Rectangle<int> (half, 0, w - half < 3 ? 0 : w - half - 2, h), juce::Justification::centred, false);
}

//==============================================================================
ArrowButton::ArrowButton (int stepDirection)
    : juce::TextButton (stepDirection < 0 ? "<<" : ">>"), direction (stepDirection < 0 ? -1 : 1)
{
}

void ArrowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    drawBackground (g, *this, highlighted, down);

    const juce::Point<float> c ((float) getWidth() / 2.0f, (float) getHeight() / 2.0f);
    const auto d = (float) direction;
    juce::Path chevrons;

    // The 1.75 is half a chevron's depth of 3.5 and centres the pair. For d = 1 the chevrons start
    // at -4.25 and 0.75 from the centre and the last tip lies at 4.25; for d = -1 the same span is
    // mirrored.
    for (const float x : { c.x - 2.5f - 1.75f * d, c.x + 2.5f - 1.75f * d })
    {
        chevrons.startNewSubPath (x, c.y - 3.5f);
        chevrons.lineTo (x + 3.5f * d, c.y);
        chevrons.lineTo (x, c.y + 3.5f);
    }

    auto colour = highlighted ? fxcolours::textOn : fxcolours::textOff;
    if (! isEnabled())
        colour = fxcolours::withAlphaTimes (colour, 0.5f);

    g.setColour (colour);
    g.strokePath (chevrons, symbolStroke);
}
} // namespace fxpresets
