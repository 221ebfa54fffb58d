#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pagetest
{
/** Moves the display's own pointer to a far corner of the virtual screen. The test's mouse events do not
    move it, but an open popup menu lights the row under it, which would spoil a choice made with the keys. */
inline void parkSystemPointer()
{
    juce::Desktop::setMousePosition ({ 1270, 1010 });
}
} // namespace pagetest
