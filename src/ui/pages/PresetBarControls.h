#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The preset bar's own controls: combos and buttons that open a menu on a right-click instead of their
    list or click, and the buttons that draw a symbol in place of a text. */
namespace fxpresets
{
/** Whether a mouse-down asks for a menu: the right button, or Ctrl with the left one. */
bool isMenuClick (const juce::MouseEvent& event);

/** A combo box whose right-click runs onRightClick (when set) instead of opening its list, and whose list
    tells of a choice at once rather than through a later message. */
class Combo : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    std::function<void()> onRightClick;

    void mouseDown (const juce::MouseEvent& event) override;
    void showPopup() override;
};

/** A text button whose right-click runs onRightClick (when set) instead of pressing it. */
class MenuButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    std::function<void()> onRightClick;

    void mouseDown (const juce::MouseEvent& event) override;
};

/** UNDO: a curved arrow, drawn dim while there is nothing to undo. */
class UndoButton : public MenuButton
{
public:
    UndoButton();

    void setNothingToUndo (bool nothing);
    bool isNothingToUndo() const noexcept { return nothingToUndo; }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    bool nothingToUndo = true;
};

/** A/B: the two letters, the side that sounds lit. */
class ABButton : public MenuButton
{
public:
    ABButton();

    void setShowingB (bool showB);
    bool isShowingB() const noexcept { return showingB; }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    bool showingB = false;
};

/** "<<" or ">>": a double chevron pointing the way the button steps. */
class ArrowButton : public juce::TextButton
{
public:
    /** direction -1 steps back ("<<"), +1 forward (">>"). */
    explicit ArrowButton (int direction);

    const int direction;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};
} // namespace fxpresets
