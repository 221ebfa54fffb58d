// Toggles, the toast, the meters and the header buttons; and every control painted at degenerate sizes.

#include "ui/look/ChannelSwitch.h"
#include "ui/look/FXKnob.h"
#include "ui/look/FXToggle.h"
#include "ui/look/FreezeButton.h"
#include "ui/look/HeaderButtons.h"
#include "ui/look/Meters.h"
#include "ui/look/Palette.h"
#include "ui/look/Toast.h"
#include "ui/look/UiClock.h"
#include "ui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using guitest::sharedProcessor;

// Drives the small controls through their real classes and judges them by parameter values,
// recorded host gestures and rendered pixels. The parameter-bound controls work on one processor
// shared between tests, so it is reset before and after each test and a value left by one cannot
// decide another. The toast's age comes from a replaced clock, while the meters are set directly
// through their public fields and rendered anew for each reading. The last test calls the paint
// routines themselves, at sizes too small for a normal layout.
class SmallControls : public ::testing::Test
{
protected:
    void SetUp() override { guitest::resetProcessor (sharedProcessor()); }
    void TearDown() override { guitest::resetProcessor (sharedProcessor()); }
};

TEST_F (SmallControls, ToggleClickSwitchesItsParameterInsideAGesture)
{
    auto& processor = sharedProcessor();
    FXToggle toggle (processor.parameters, "delayOn", "DELAY");
    toggle.setBounds (0, 0, 100, 24);
    guitest::TestWindow window (toggle, 100, 24);
    guitest::Mouse mouse (window);
    // The listener has to exist before the click, because it counts the gesture begin, the change
    // and the gesture end as they happen.
    guitest::HostListener host (processor, "delayOn");
    const float before = guitest::parameterValue (processor, "delayOn");

    mouse.click (toggle, { 50.0f, 12.0f });
    EXPECT_NE (guitest::parameterValue (processor, "delayOn"), before);
    EXPECT_EQ (host.gestureBegins, 1);
    EXPECT_EQ (host.gestureEnds, 1);
    EXPECT_GE (host.changes, 1);
    EXPECT_EQ (toggle.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // A change from the host moves the toggle.
    guitest::setParameter (processor, "delayOn", before);
    // The parameter is a float, so on and off are told apart at 0.5.
    EXPECT_EQ (toggle.getToggleState(), before > 0.5f);
}

TEST_F (SmallControls, ToastHoldsThenFadesThenHides)
{
    double now = 5000.0;
    // The lambda captures `now` by reference, so adding to `now` ages the toast at once without
    // real waiting. The unit is milliseconds.
    fx::ScopedUiClock clock ([&] { return now; });
    juce::Component parent;
    fxfreezes::Toast toast;
    parent.setSize (300, 100);
    // addChildComponent, unlike addAndMakeVisible, leaves the toast hidden, which the first
    // expectation relies on.
    parent.addChildComponent (toast);
    toast.setBounds (10, 10, 280, 24);

    EXPECT_FALSE (toast.isVisible());
    bool self = true, children = true;
    toast.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "clicks pass through";

    toast.show ("SAVED  Init", false);
    EXPECT_TRUE (toast.isVisible());
    EXPECT_FLOAT_EQ (toast.getAlpha(), 1.0f);

    // A second message within a second starts the life again: still opaque 1.6 s after it.
    now += 900.0;
    toast.show ("FREEZE 2: NOTHING IS FROZEN", true);
    EXPECT_TRUE (toast.showsError());
    // The first message would be 900 + 1600 = 2500 ms old here, well past its end at 2.0 s. Full
    // opacity therefore proves that the second show() restarted the age.
    now += 1600.0;
    // Real messages must run so that the toast can act on the new time; the replaced clock itself
    // stands still meanwhile.
    guitest::pumpMessages (80);
    EXPECT_FLOAT_EQ (toast.getAlpha(), 1.0f);

    now += 200.0; // 1.8 s: half way through the fade
    // The alpha changes only once the message loop has run, hence the wait. Since `now` is frozen
    // at an age of 1.8 s, the alpha settles at 0.5 however long the pumping takes.
    ASSERT_TRUE (guitest::pumpUntil ([&] { return toast.getAlpha() < 0.99f; }, 500));
    EXPECT_NEAR (toast.getAlpha(), 0.5f, 0.01f);
    EXPECT_TRUE (toast.isVisible());

    now += 200.0; // 2.0 s: gone
    ASSERT_TRUE (guitest::pumpUntil ([&] { return ! toast.isVisible(); }, 500));

    // These ages are in seconds, unlike `now`. The fade runs in a straight line from 1.6 s to 2.0
    // s: at 1.7 s a quarter has passed, which leaves 0.75.
    const std::pair<double, float> ages[] = { { 0.0, 1.0f }, { 1.6, 1.0f }, { 1.7, 0.75f }, { 2.0, 0.0f }, { 3.0, 0.0f } };
    for (const auto& [age, alpha] : ages)
        EXPECT_NEAR (fxfreezes::Toast::alphaAt (age), alpha, 1.0e-4) << age;
}

TEST_F (SmallControls, ToastShortensATooLongMessage)
{
    fxfreezes::Toast toast;
    toast.setSize (120, 24);
    toast.show ("SAVED  A preset name far too long for the toast", false);

    // The text stays inside the margins: nothing bright at the pill's last 10 pixels inside the outline.
    const auto image = guitest::render (toast);
    EXPECT_EQ (guitest::countPixelsNear (image, fxcolours::textBright, 60, { 108, 4, 10, 16 }, 0x80), 0);
    // Guards the check above it: a toast that drew no text at all would also have nothing bright
    // in its right margin.
    EXPECT_GT (guitest::countPixelsNear (image, fxcolours::textBright, 60, { 10, 4, 98, 16 }, 0x80), 20);
}

TEST_F (SmallControls, VuMeterSegmentsHoldAndClip)
{
    // Segments per column for a height: the top two are the clip lamp.
    const std::pair<int, int> heights[] = { { 0, 1 }, { 4, 1 }, { 7, 1 }, { 8, 1 }, { 10, 2 }, { 104, 33 } };
    for (const auto& [height, segments] : heights)
        EXPECT_EQ (fxmeters::VuMeter::segmentCount (height), segments) << height;

    fxmeters::VuMeter meter;
    meter.setSize (24, 104); // 33 segments: 31 of level, the clip lamp above
    bool self = true, children = true;
    meter.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "clicks pass through";

    // Renders the meter afresh and samples one pixel per level segment, from the bottom up: y =
    // 101 for i = 0 and y = 11 for i = 30. The loop stops at 31, so the clip lamp is not counted.
    // x = 5 lies in the first column, x = 17 in the second.
    const auto litColumn = [&] (int column)
    {
        const auto image = guitest::render (meter);
        int lit = 0;
        for (int i = 0; i < 31; ++i)
        {
            const auto p = image.getPixelAt (column == 0 ? 5 : 17, 100 - 3 * i + 1);
            if (p.getBrightness() > 0.5f)
                ++lit;
        }
        return lit;
    };

    EXPECT_EQ (litColumn (0), 0) << "hold 0 lights no hold segment";
    meter.channels[0].level = 1.0f;
    EXPECT_EQ (litColumn (0), 31) << "a level of 1 lights every level segment";
    EXPECT_EQ (litColumn (1), 0);
    // Half of 31 segments is 15.5, which must come out as 16 lit.
    meter.channels[0].level = 0.5f;
    // This channel's level is still 0, so the single lit segment can only be the hold mark.
    meter.channels[1].hold = 0.5f;
    EXPECT_EQ (litColumn (0), 16);
    EXPECT_EQ (litColumn (1), 1) << "the held peak alone";

    const juce::Rectangle<int> clipLamp (1, 1, 22, 6);
    EXPECT_EQ (guitest::countPixelsNear (guitest::render (meter), juce::Colour (0xffff3b30), 20, clipLamp), 0);
    // A countdown above zero lights the lamp. It is set by hand here, so no timer has to run.
    meter.clipCountdown = 3;
    EXPECT_GT (guitest::countPixelsNear (guitest::render (meter), juce::Colour (0xffff3b30), 20, clipLamp), 4);

    // Values the timer could never mean are drawn as nothing rather than trusted.
    meter.channels[0].level = std::numeric_limits<float>::quiet_NaN();
    // A level above 1 fills the column and stops there: 31 lit, the same as for 1. The hold of 0.5
    // set earlier lies within the lit part and adds nothing.
    meter.channels[1].level = 7.0f;
    EXPECT_EQ (litColumn (0), 0);
    EXPECT_EQ (litColumn (1), 31);
}

TEST_F (SmallControls, GainReductionMeterScaleAndReadout)
{
    // The sign follows the rounded value: 0.04 rounds to zero and shows no minus, while 0.05
    // already reads -0.1.
    const std::pair<float, const char*> readouts[] = {
        { 0.0f, "0.0 dB" },
        { 0.04f, "0.0 dB" },
        { 0.05f, "-0.1 dB" },
        { 0.06f, "-0.1 dB" },
        { 3.2f, "-3.2 dB" },
        { 12.0f, "-12.0 dB" },
        { 20.0f, "-20.0 dB" }
    };
    for (const auto& [hold, text] : readouts)
        EXPECT_EQ (fxmeters::GainReductionMeter::readoutText (hold), text) << hold;

    fxmeters::GainReductionMeter meter;
    meter.setSize (40, 136); // bar area 120: 36 segments hanging from y = 6
    // Counts from the top down, since reduction hangs from the top: the samples run from y = 7 to
    // y = 112, one per segment.
    const auto litCount = [&]
    {
        const auto image = guitest::render (meter);
        int lit = 0;
        for (int i = 0; i < 36; ++i)
            if (image.getPixelAt (20, 6 + 3 * i + 1).getBrightness() > 0.5f)
                ++lit;
        return lit;
    };

    EXPECT_EQ (litCount(), 0);
    meter.value = 12.0f;
    EXPECT_EQ (litCount(), 36);
    // Full scale is 12 dB, so 30 dB lights the same 36 segments. Below that the scale is linear: 6
    // / 12 * 36 = 18.
    meter.value = 30.0f;
    EXPECT_EQ (litCount(), 36);
    meter.value = 6.0f;
    EXPECT_EQ (litCount(), 18);
    // A hold of 12 dB sits on the last segment, apart from the 18 lit by the value, which makes
    // 19.
    meter.hold = 12.0f;
    EXPECT_EQ (litCount(), 19) << "the hold segment at the bottom";
}

TEST_F (SmallControls, CompactButtonIconFollowsTheViewAndFadesWhenDisabled)
{
    CompactButton button;
    button.setSize (40, 24);
    FXLookAndFeel look;
    button.setLookAndFeel (&look);

    // Full view: a wide window outline; compact: only the narrow panel in the middle.
    const juce::Rectangle<int> outlineRight (25, 6, 3, 11);
    const auto full = guitest::render (button);
    EXPECT_GT (guitest::countPixelsNear (full, fxcolours::textOff, 40, outlineRight, 0x60), 0);

    // The toggle state alone selects the icon; no click or notification is needed to change it.
    button.setToggleState (true, juce::dontSendNotification);
    const auto compact = guitest::render (button);
    EXPECT_EQ (guitest::countPixelsNear (compact, fxcolours::textOff, 40, outlineRight, 0x60), 0);
    EXPECT_GT (guitest::countPixelsNear (compact, fxcolours::textOff, 40, { 18, 8, 4, 6 }, 0xf0), 0);

    // The button stays toggled, so the same panel pixels are examined as before and only the
    // fading can make them drop out.
    button.setEnabled (false);
    const auto disabled = guitest::render (button);
    EXPECT_EQ (guitest::countPixelsNear (disabled, fxcolours::textOff, 40, { 18, 8, 4, 6 }, 0xf0), 0);
    // `look` is declared after the button and so is destroyed first. The button must let go of it
    // before that.
    button.setLookAndFeel (nullptr);
}

/** Paints a component with its own paint routine into a canvas larger than it, without a clip. */
juce::Image paintUnclipped (juce::Component& component, const std::function<void (juce::Graphics&)>& paint)
{
    // Has to equal the margin in the test below, which uses it to work out where the control lies
    // in the image.
    constexpr int margin = 30;
    juce::Image image (juce::Image::ARGB, component.getWidth() + 2 * margin, component.getHeight() + 2 * margin, true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    // The control's (0, 0) lands at (30, 30), so strokes at negative coordinates or past its size
    // fall on the transparent border, where they can be found.
    g.setOrigin ({ margin, margin });
    paint (g);
    return image;
}

TEST_F (SmallControls, DegenerateSizesPaintNothingOutsideTheControl)
{
    auto& processor = sharedProcessor();
    FXLookAndFeel look;
    constexpr int margin = 30;

    for (const auto& size : { juce::Point<int> (0, 0), { 1, 1 }, { 3, 2 }, { 6, 6 }, { 12, 4 }, { 5, 20 } })
    {
        // At 0 x 0 this rectangle is empty, so a single painted pixel fails the check.
        const juce::Rectangle<int> inside (margin, margin, size.x, size.y);
        // Calls the given paint routine directly instead of painting the component through its
        // parent, which would clip the drawing and hide an overrun.
        const auto check = [&] (juce::Component& component, const std::function<void (juce::Graphics&)>& paint, const char* what)
        {
            component.setLookAndFeel (&look);
            component.setSize (size.x, size.y);
            EXPECT_TRUE (guitest::paintsOnlyInside (paintUnclipped (component, paint), inside))
                << what << " at " << size.x << " x " << size.y;
            component.setLookAndFeel (nullptr);
        };

        fxmeters::VuMeter vu;
        // The controls are put into states with much to draw, such as a full level or a lit lamp;
        // an idle control could pass merely by painting little.
        vu.channels[0].level = 1.0f;
        vu.clipCountdown = 2;
        check (vu, [&] (juce::Graphics& g) { vu.paint (g); }, "VU meter");

        fxmeters::GainReductionMeter gr;
        gr.value = gr.hold = 6.0f;
        check (gr, [&] (juce::Graphics& g) { gr.paint (g); }, "gain-reduction meter");

        fxfreezes::Toast toast;
        toast.show ("SAVED", true);
        check (toast, [&] (juce::Graphics& g) { toast.paint (g); }, "toast");

        ChannelSwitch channel (processor.parameters, "mute1", false, 0);
        check (channel, [&] (juce::Graphics& g) { channel.paintButton (g, true, true); }, "channel switch");

        FreezeButton freeze;
        freeze.setToggleState (true, juce::dontSendNotification);
        freeze.level = 1.0f;
        freeze.muteOn = true;
        check (freeze, [&] (juce::Graphics& g) { freeze.paintButton (g, true, false); }, "FREEZE button");

        OrbitButton orbit;
        orbit.stepPosition = 0.5f;
        check (orbit, [&] (juce::Graphics& g) { orbit.paintButton (g, false, true); }, "ORBIT button");

        CompactButton compact;
        check (compact, [&] (juce::Graphics& g) { compact.paintButton (g, false, false); }, "compact button");

        FXKnob knob (processor.parameters, "tail", "TAIL", false);
        // paint() does not draw child components, so the slider is painted explicitly, from the
        // same origin as the knob.
        check (knob, [&] (juce::Graphics& g) { knob.paint (g); knob.slider.paint (g); }, "knob");

        FXToggle toggle (processor.parameters, "reverbOn", "REVERB");
        check (toggle, [&] (juce::Graphics& g) { look.drawToggleButton (g, toggle, false, false); }, "toggle");
    }
}
} // namespace
