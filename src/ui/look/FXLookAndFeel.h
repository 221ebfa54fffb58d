#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's look: framework buttons, toggle buttons, combo boxes, popup menus, labels and rotary
    sliders drawn in the palette with the embedded typeface. The editor owns one and installs it on itself.

    Component properties it reads: "fxSmall" (present: the smaller font of a text button or combo box),
    "fxOwnFont" (present: a label keeps its own font) and "bipolar" (a rotary slider's value arc starts from
    the middle). */
class FXLookAndFeel : public juce::LookAndFeel_V4
{
public:
    FXLookAndFeel();
    ~FXLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;

    /** Help texts in the editor's palette and typeface (the editor's tooltip window is its child, so it
        draws with this look whatever the host's global look is). */
    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> pointer,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    juce::Font getLabelFont (juce::Label&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** Text colour of a text or toggle button: on or off, brighter while the pointer is over it, paler
        while it or a parent is disabled. */
    static juce::Colour buttonTextColour (const juce::Button&, bool highlighted);

    /** Shared by every button, toggle and combo-box draw; each aims it before use (painting is serialised). */
    juce::ColourGradient gradient;

    /** The knob face and the tick box, hue-shifted once when the look is built. */
    juce::Image knobImage, tickImage;

private:
    void aimGradient (juce::Point<float> from, juce::Point<float> to);
    static juce::TextLayout layoutTooltip (const juce::String& text, float maxWidth);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXLookAndFeel)
};
