// FXKnob: dragging, returning to the default, the label strip, the layout and the MIDI-learn display.

#include "ui/look/FXKnob.h"
#include "ui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using guitest::Mouse;
using guitest::sharedProcessor;

class Knob : public ::testing::Test
{
protected:
    void SetUp() override { guitest::resetProcessor (processor); }
    void TearDown() override { guitest::resetProcessor (processor); }

    float defaultOf (const char* id)
    {
        auto* parameter = processor.parameters.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getDefaultValue());
    }

    MorvaneFXProcessor& processor = sharedProcessor();
};

TEST_F (Knob, DragMovesTheParameterInOneGestureAndDefaultsComeBack)
{
    FXKnob knob (processor.parameters, "space", "REVERB", false);
    knob.setBounds (0, 0, 60, 76);
    guitest::TestWindow window (knob, 60, 76);
    Mouse mouse (window);
    guitest::HostListener host (processor, "space");
    const float initial = guitest::parameterValue (processor, "space");

    // Up raises the value, within one gesture that the host hears about.
    mouse.press (knob.slider, { 30.0f, 30.0f });
    mouse.dragTo (knob.slider, { 30.0f, 10.0f });
    mouse.dragTo (knob.slider, { 30.0f, -20.0f });
    EXPECT_EQ (knob.labelStripText(), knob.slider.getTextFromValue (knob.slider.getValue())) << "value while dragging";
    mouse.release();

    const float raised = guitest::parameterValue (processor, "space");
    EXPECT_GT (raised, initial + 1.0f);
    EXPECT_EQ (host.gestureBegins, 1);
    EXPECT_EQ (host.gestureEnds, 1);
    EXPECT_GT (host.changes, 1);

    // Double-click and Alt-click each return to the default.
    mouse.doubleClick (knob.slider, { 30.0f, 30.0f });
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "space"), defaultOf ("space"));

    guitest::setParameter (processor, "space", raised);
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), raised) << "a change from the host moves the knob";
    mouse.click (knob.slider, { 30.0f, 30.0f }, Mouse::alt());
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "space"), defaultOf ("space"));

    // The strip shows the name once the pointer has gone.
    mouse.leave();
    EXPECT_FALSE (knob.hovered);
    EXPECT_EQ (knob.labelStripText(), "REVERB");
    mouse.move (knob.slider, { 30.0f, 30.0f });
    EXPECT_TRUE (knob.hovered);
    EXPECT_NE (knob.labelStripText(), "REVERB");
}

TEST_F (Knob, RightClickWithoutMenuStaysTheSlidersAndMenuPressNeverMovesIt)
{
    FXKnob knob (processor.parameters, "tail", "TAIL", false);
    knob.setBounds (0, 0, 60, 76);
    guitest::TestWindow window (knob, 60, 76);
    Mouse mouse (window);

    // No menu callback: the framework slider takes the press.
    mouse.rightClick (knob.slider, { 30.0f, 30.0f });
    EXPECT_FALSE (knob.slider.menuPress);
    EXPECT_EQ (guitest::activeMenuWindow(), nullptr);

    // With one, the press opens it and a drag before the release changes nothing.
    int menus = 0;
    knob.slider.onPopupMenu = [&] { ++menus; };
    const float before = guitest::parameterValue (processor, "tail");
    mouse.press (knob.slider, { 30.0f, 30.0f }, {}, true);
    mouse.dragTo (knob.slider, { 30.0f, -40.0f });
    mouse.release();
    EXPECT_EQ (menus, 1);
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "tail"), before);
    EXPECT_FALSE (knob.slider.menuPress);
}

TEST_F (Knob, LayoutOfSliderStripAndLamps)
{
    struct Case { int w, h; juce::Rectangle<int> slider, modLamp, rangeLamp; };
    const Case cases[] = {
        { 60, 76, { 0, 0, 60, 60 }, { -2, -2, 16, 16 }, { 46, -2, 16, 16 } },
        { 80, 60, { 18, 0, 44, 44 }, { 16, -2, 12, 12 }, { 52, -2, 12, 12 } },   // lamps never below 12
        { 100, 116, { 0, 0, 100, 100 }, { -2, -2, 18, 18 }, { 84, -2, 18, 18 } }, // nor above 18
        { 50, 16, { 25, 0, 0, 0 }, { 23, -2, 12, 12 }, { 15, -2, 12, 12 } },      // all strip, no slider
        { 40, 10, { 20, 0, 0, 0 }, { 18, -2, 12, 12 }, { 10, -2, 12, 12 } },
    };

    for (const auto& c : cases)
    {
        FXKnob knob (processor.parameters, "space", "REVERB", false);
        knob.setSize (c.w, c.h);
        EXPECT_EQ (knob.slider.getBounds(), c.slider) << c.w << " x " << c.h;
        EXPECT_EQ (knob.labelArea, juce::Rectangle<int> (0, c.h - juce::jmin (16, c.h), c.w, juce::jmin (16, c.h)));

        knob.enableModulation (processor.modulation, processor.parameters);
        EXPECT_EQ (knob.modLamp->getBounds(), c.modLamp) << c.w << " x " << c.h;
        EXPECT_EQ (knob.rangeLamp->getBounds(), c.rangeLamp) << c.w << " x " << c.h;
    }
}

TEST_F (Knob, LearnDisplayFollowsMidiLearn)
{
    auto& learn = guitest::midiLearnOf (processor);
    FXKnob knob (processor.parameters, "tail", "TAIL", false);
    FXKnob notLearnable (processor.parameters, "shimmerLowCut", "LOW CUT", false);

    knob.refreshLearnState(); // without MidiLearn: nothing
    EXPECT_FALSE (knob.slider.learning);

    knob.enableMidiLearn (learn);
    notLearnable.enableMidiLearn (learn);
    EXPECT_EQ (knob.learnIndex, learn.indexOf ("tail"));
    EXPECT_EQ (notLearnable.learnIndex, -1);
    EXPECT_TRUE (static_cast<bool> (knob.slider.onPopupMenu));

    learn.requestLearn (knob.learnIndex);
    knob.refreshLearnState();
    EXPECT_TRUE (knob.slider.learning);
    EXPECT_EQ (knob.slider.learnedCC, -1);

    // CC 74 arrives at the audio thread's learn stage: the counter moves, the brackets go, the badge shows it.
    const int counter = learn.getChangeCounter();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 74, 100), 0);
    learn.processMidi (midi);
    EXPECT_NE (learn.getChangeCounter(), counter);
    knob.refreshLearnState();
    EXPECT_FALSE (knob.slider.learning);
    EXPECT_EQ (knob.slider.learnedCC, 74);

    // A note binding (possible only on an on/off entry) shows no badge on a knob.
    FXKnob onOff (processor.parameters, "freeze2", "FREEZE 2", false);
    onOff.enableMidiLearn (learn);
    learn.loadFromXml (juce::parseXML ("<MidiLearn><Note param=\"freeze2\" note=\"60\"/></MidiLearn>").get());
    ASSERT_EQ (learn.getAssignment (onOff.learnIndex), 188);
    onOff.refreshLearnState();
    EXPECT_EQ (onOff.slider.learnedCC, -1);

    notLearnable.refreshLearnState();
    EXPECT_FALSE (notLearnable.slider.learning);
    EXPECT_EQ (notLearnable.slider.learnedCC, -1);
}
} // namespace
