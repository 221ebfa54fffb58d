#pragma once

#include "ui/editor/EditorTestSupport.h"

#include <vector>

namespace pagetest
{
/** Chooses an item of a combo box as a user does: a click opens its list, the arrow keys walk from the
    highlighted item (the selected one, or none) to the item, return picks it. False when no list opened. */
bool chooseComboItem (guitest::Mouse& mouse, juce::ComboBox& combo, int itemId);

/** Clicks the middle of a component. */
inline void clickMiddle (guitest::Mouse& mouse, juce::Component& component)
{
    mouse.click (component, component.getLocalBounds().toFloat().getCentre());
}

/** Counts the repaints a component asks for, through the cached image the framework invalidates. The
    component owns it; the test keeps a reference. */
struct RepaintCounter : juce::CachedComponentImage
{
    static RepaintCounter& attachTo (juce::Component& component)
    {
        auto* counter = new RepaintCounter();
        component.setCachedComponentImage (counter);
        counter->count = 0; // installing it asked for one repaint
        return *counter;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}

    int count = 0;
};

/** The editor's page tab of a page. */
inline juce::TextButton& tabOf (MorvaneFXEditor& editor, int page) { return editor.pageTabs[(size_t) page]; }

/** Moves the display's own pointer to a far corner of the virtual screen. The test's mouse events do not
    move it, but an open popup menu lights the row under it, which would spoil a choice made with the keys. */
inline void parkSystemPointer()
{
    juce::Desktop::setMousePosition ({ 1270, 1010 });
}

/** Parks the display's pointer for a scope and puts it back where it was at the end, so that the tests that
    run later find it where they found it before. */
struct ParkedSystemPointer
{
    ParkedSystemPointer() { parkSystemPointer(); }
    ~ParkedSystemPointer() { juce::Desktop::setMousePosition (before); }

    const juce::Point<int> before = juce::Desktop::getMousePosition();
};
} // namespace pagetest
