#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

/** A control whose press can be taken from it: a right-click that opens a menu, a modifier-click that runs an
    action. The rest of a taken press (its drags and its release) never reaches the control, so a menu's click
    neither moves a knob nor switches a button. A control's mouseDown either takes the press or passes it on. */
template <typename Control>
class MenuPressGuard : public Control
{
public:
    using Control::Control;

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! menuPress)
            Control::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (std::exchange (menuPress, false))
            return;

        Control::mouseUp (e);
    }

    bool menuPress = false; // the current press was taken by a menu or an action

protected:
    /** The press is the action's: the control never sees it. */
    void takePress (const std::function<void()>& action)
    {
        menuPress = true;
        action();
    }

    /** The press is the control's own. */
    void passPress (const juce::MouseEvent& e)
    {
        menuPress = false;
        Control::mouseDown (e);
    }
};
