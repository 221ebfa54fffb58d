#include "HostScreen.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace host
{
/** Presses and releases the left button at a point of the screen, as the user's pointer would. */
void clickOnScreen (juce::Point<int> point)
{
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    XTestFakeMotionEvent (display, -1, point.x, point.y, CurrentTime);
    XSync (display, False);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XSync (display, False);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
    XCloseDisplay (display);
}

/** Lets the message loop run until a condition holds or a time-out passes. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}
} // namespace host
