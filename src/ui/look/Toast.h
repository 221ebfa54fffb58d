#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace fxfreezes
{
/** A one-line message over the left column: fully shown for 1.6 s, faded out by 2.0 s, then hidden.
    Clicks pass through it to what lies below. */
class Toast : public juce::Component,
              private juce::Timer
{
public:
    Toast();

    /** Shows a message (an error in the warm colour); a new message replaces a showing one and starts the
        two seconds again. */
    void show (const juce::String& text, bool error);

    void paint (juce::Graphics&) override;

    const juce::String& getMessage() const noexcept { return message; }
    bool showsError() const noexcept { return isError; }

    /** The alpha the toast has at an age in seconds (1 up to 1.6 s, then a linear fade to 0 at 2 s). */
    static float alphaAt (double ageSeconds) noexcept;

    static constexpr double holdSeconds = 1.6;
    static constexpr double lifeSeconds = 2.0;

private:
    void timerCallback() override;

    juce::String message;
    bool isError = false;
    double startMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toast)
};
} // namespace fxfreezes
