#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>

// The screen as the host tests use it: the user's pointer played through XTest, and a message loop run
// until what a test waits for has happened.

namespace host
{
/** Presses and releases the left button at a point of the screen, as the user's pointer would. */
void clickOnScreen (juce::Point<int> point);

/** Lets the message loop run until a condition holds or a time-out passes. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000);
} // namespace host
