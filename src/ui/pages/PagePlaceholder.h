#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace fxpanels
{
/** A page or panel whose contents are still to come: it holds its place in the editor at its full size and
    shows a framed caption, so the window is complete while the page itself is built. */
class PagePlaceholder : public juce::Component
{
public:
    /** A placeholder showing a caption, in a frame unless it stands inside a frame of the editor's. */
    explicit PagePlaceholder (const juce::String& caption, bool framed = true);
    void paint (juce::Graphics&) override;

private:
    bool framed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PagePlaceholder)
};
} // namespace fxpanels
