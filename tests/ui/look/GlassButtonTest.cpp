// The FREEZE and ORBIT glass buttons: clicks, modifier clicks, hit area, timed presses, learn and painting.

#include "processor/MidiLearn.h"
#include "ui/look/FreezeButton.h"
#include "ui/look/ParameterAttachments.h"
#include "ui/look/Palette.h"
#include "ui/look/UiClock.h"
#include "ui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using guitest::Mouse;
using guitest::sharedProcessor;

// The tests share one processor, so it is reset before and after each of them. Time for the
// buttons comes from a clock the tests move by hand, which lets holds and slides be checked at
// exact moments.
class GlassButtons : public ::testing::Test
{
protected:
    void SetUp() override { guitest::resetProcessor (processor); }
    void TearDown() override { guitest::resetProcessor (processor); }

    MorvaneFXProcessor& processor = sharedProcessor();
    MidiLearn& learn = guitest::midiLearnOf (processor);
    // Declared before the clock that reads it, so it is there first and outlives it. Adding to it
    // is how a test lets time pass.
    double now = 100000.0;
    fx::ScopedUiClock clock { [this] { return now; } };
};

/** A button bound to a parameter, as the editor binds it, in a window. */
template <typename ButtonType>
struct BoundButton
{
    // The comma expression gives the button its bounds before the window receives it.
    BoundButton (MorvaneFXProcessor& processor, const char* id, int size = 100)
        : attachment (processor.parameters, id, button), window ((button.setBounds (0, 0, size, size), button), size, size),
          mouse (window)
    {
    }

    // The order of these members matters: the attachment and the window refer to the button, so it
    // is built first and destroyed last.
    ButtonType button;
    fx::ButtonAttachment attachment;
    guitest::TestWindow window;
    Mouse mouse;
};

TEST_F (GlassButtons, FreezeClickTogglesInsideTheCircleOnly)
{
    BoundButton<FreezeButton> b (processor, "freeze2");
    guitest::HostListener host (processor, "freeze2");

    b.mouse.click (b.button, { 50.0f, 50.0f });
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "freeze2"), 1.0f);
    // One click must reach the host as one complete gesture, with a begin and a matching end.
    EXPECT_EQ (host.gestureBegins, 1);
    EXPECT_EQ (host.gestureEnds, 1);

    // Radius (100 - 20) / 2 = 40 around the centre.
    EXPECT_TRUE (b.button.hitTest (50 + 40, 50));
    EXPECT_FALSE (b.button.hitTest (50 + 41, 50));
    EXPECT_FALSE (b.button.hitTest (5, 5));
    b.mouse.click (b.button, { 5.0f, 5.0f });
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "freeze2"), 1.0f) << "a corner click does nothing";

    // A host change moves the button.
    guitest::setParameter (processor, "freeze2", 0.0f);
    EXPECT_FALSE (b.button.getToggleState());

    // A wide button's circle is its drawn disc: the shorter side sets the radius.
    b.button.setSize (160, 100);
    EXPECT_TRUE (b.button.hitTest (80 + 40, 50));
    // The width would give a radius of (160 - 20) / 2 = 70, and this point, 45 from the centre,
    // would wrongly be a hit.
    EXPECT_FALSE (b.button.hitTest (80 + 45, 50));

    OrbitButton orbit;
    orbit.setSize (100, 100);
    // ORBIT's disc is larger than FREEZE's at the same size: radius 45 where FREEZE has 40.
    EXPECT_TRUE (orbit.hitTest (50 + 45, 50));
    EXPECT_FALSE (orbit.hitTest (50 + 46, 50));
}

TEST_F (GlassButtons, FreezeModifierClicksCallTheirActionsInsteadOfToggling)
{
    BoundButton<FreezeButton> b (processor, "freeze");
    juce::StringArray calls;
    b.button.onModifierClick = [&] (bool shift) { calls.add (shift ? "solo" : "mute"); };
    b.button.onCommandClick = [&] { calls.add ("save"); };

    struct Case { juce::ModifierKeys keys; const char* call; };
    const Case cases[] = {
        { Mouse::shift(), "solo" },
        { Mouse::alt(), "mute" },
        { juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier), "solo" }, // Shift wins
        { Mouse::ctrl(), "save" },
        { juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier), "save" }, // Ctrl only
    };

    for (const auto& c : cases)
    {
        // Cleared for each case, so the comparison below also proves that the action ran exactly
        // once and no other ran with it.
        calls.clear();
        b.mouse.click (b.button, { 50.0f, 50.0f }, c.keys);
        EXPECT_EQ (calls, juce::StringArray (c.call)) << c.call;
        EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "freeze"), 0.0f) << c.call << ": no toggle";
    }

    // Without the callbacks, modifier clicks toggle like plain ones.
    b.button.onModifierClick = nullptr;
    // The parameter is still 0 after all the cases above, so a single toggle takes it to 1.
    b.mouse.click (b.button, { 50.0f, 50.0f }, Mouse::shift());
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "freeze"), 1.0f);
}

TEST_F (GlassButtons, FreezeRightClickOpensTheLearnMenuWithTheOwnersItems)
{
    BoundButton<FreezeButton> b (processor, "freeze");
    b.button.midiLearn = &learn;
    b.button.learnIndex = learn.indexOf ("freeze");
    int saved = 0;
    b.button.menuActions = [&] { return std::vector<fx::MenuAction> { { "SAVE FREEZE 1", true, [&] { ++saved; } } }; };

    b.mouse.rightClick (b.button, { 50.0f, 50.0f });
    // The menu opens through the message loop, so messages are pumped until its window exists;
    // keys sent earlier would have no menu to go to.
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    EXPECT_FALSE (b.button.getToggleState()) << "the menu press never toggles";
    ASSERT_TRUE (guitest::chooseMenuItemByKeys (1));
    // The chosen action also arrives through the message loop, hence a wait and not a plain check.
    ASSERT_TRUE (guitest::pumpUntil ([&] { return saved == 1; }));

    b.mouse.rightClick (b.button, { 50.0f, 50.0f });
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    ASSERT_TRUE (guitest::chooseMenuItemByKeys (2)); // past the extra item: "Learn Midi CC# / Note"
    ASSERT_TRUE (guitest::pumpUntil ([&] { return b.button.learning; }));
    EXPECT_TRUE (learn.isLearning (b.button.learnIndex));
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "freeze"), 0.0f);

    // Binding a note ends the learning. The refresh then clears the button's flag and names the
    // note, with middle C (60) counted as C3.
    learn.loadFromXml (juce::parseXML ("<MidiLearn><Note param=\"freeze\" note=\"60\"/></MidiLearn>").get());
    b.button.refreshLearnLabel();
    EXPECT_FALSE (b.button.learning);
    EXPECT_EQ (b.button.learnText, "C3");
}

TEST_F (GlassButtons, LabelsMoveAsideOverTwoHundredMilliseconds)
{
    struct Picture : fxcloud::ImageSource
    {
        juce::Image getImage (int, int size) override
        {
            ++asked;
            return available ? juce::Image (juce::Image::ARGB, size, size, true) : juce::Image();
        }
        bool available = true;
        int asked = 0;
    } picture;

    FreezeButton button;
    button.setSize (100, 100);
    button.imageSource = &picture;
    button.labelsAside = true;

    // Level 0: no picture is asked for, the labels stay in the middle.
    guitest::render (button);
    EXPECT_EQ (picture.asked, 0);
    EXPECT_FLOAT_EQ (button.labelPositionAt (now), 0.0f);

    button.level = 1.0f;
    // Painting is what asks for the picture and starts the slide, so the slide's time zero is the
    // present value of the clock.
    guitest::render (button);
    EXPECT_EQ (picture.asked, 1);
    EXPECT_FALSE (button.labelDone);
    EXPECT_FALSE (button.glassRepaintArea().isEmpty());
    EXPECT_TRUE (button.getLocalBounds().contains (button.glassRepaintArea()));

    // Milliseconds since the slide began and the position expected: 100 of 200 ms is half way, and
    // past 200 ms the position stays at 1.
    const std::pair<double, float> steps[] = { { 0.0, 0.0f }, { 100.0, 0.5f }, { 200.0, 1.0f }, { 300.0, 1.0f } };
    for (const auto& [ms, v] : steps)
        EXPECT_NEAR (button.labelPositionAt (now + ms), v, 1.0e-4) << ms;

    // 250 ms is past the end of the slide, so the next paint finds it finished and marks it done.
    now += 250.0;
    guitest::render (button);
    EXPECT_TRUE (button.labelDone);

    // The picture goes away half way back: the labels return from where they are.
    picture.available = false;
    now += 10.0;
    // This paint finds the picture gone and turns the target round. The way back starts here at 1
    // and again takes 200 ms, so it is at 0.5 after 100 ms.
    guitest::render (button);
    EXPECT_FLOAT_EQ (button.labelTarget, 0.0f);
    EXPECT_NEAR (button.labelPositionAt (now + 100.0), 0.5f, 1.0e-4);
    EXPECT_NEAR (button.labelPositionAt (now + 200.0), 0.0f, 1.0e-4);
}

TEST_F (GlassButtons, GlowFollowsLevelAndSilence)
{
    FreezeButton button;
    button.setSize (100, 100);
    // Paints afresh on each call, so it sees the level and silence set just before. Column 92 is
    // 42 from the centre, 2 outside the disc.
    const auto glowAlphaAtEdge = [&]
    {
        // Just outside the disc (radius 40) on the horizontal through the centre: only the glow is there.
        return guitest::render (button).getPixelAt (92, 50).getAlpha();
    };

    EXPECT_EQ (glowAlphaAtEdge(), 0);
    button.level = 1.0f;
    const int loud = glowAlphaAtEdge();
    button.silenced = true;
    const int silenced = glowAlphaAtEdge();
    EXPECT_GT (loud, 0);
    EXPECT_GT (silenced, 0);
    // A ratio makes the glow's falloff at this pixel cancel out. It should be about 4.03; the wide
    // tolerance allows for alphas being whole numbers.
    EXPECT_NEAR ((double) loud / (double) silenced, 153.0 / 38.0, 0.8);
}

TEST_F (GlassButtons, OrbitShortPressAndHoldWhileOn)
{
    BoundButton<OrbitButton> b (processor, "orbit");
    juce::StringArray calls;
    b.button.onClick = [&] { calls.add ("click"); };
    b.button.onHoldWhileOn = [&] { calls.add ("hold on"); };
    b.button.onHoldWhileReleasing = [&] { calls.add ("hold releasing"); };

    // Off and not releasing: a plain click switches ORBIT on.
    b.mouse.click (b.button, { 50.0f, 50.0f });
    // Switching on goes through the parameter; the click action is kept for presses while ORBIT is
    // on, so no call is recorded.
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "orbit"), 1.0f);
    EXPECT_TRUE (calls.isEmpty());

    // On: a short press is the click action alone.
    b.mouse.press (b.button, { 50.0f, 50.0f });
    EXPECT_TRUE (b.button.pressActive);
    // Under the 500 ms of a hold, so the release makes it a short press.
    now += 200.0;
    b.mouse.release();
    EXPECT_EQ (calls, juce::StringArray ("click"));
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "orbit"), 1.0f) << "a timed press never toggles";

    // A hold fires once, on the first timer tick at least 500 ms after the press; the release adds nothing.
    calls.clear();
    b.mouse.press (b.button, { 50.0f, 50.0f });
    now += 300.0;
    // Real time passes here so that the timer can tick, but the button's clock stands at 300 ms
    // and no hold may fire.
    guitest::pumpMessages (60);
    EXPECT_TRUE (calls.isEmpty());
    // 300 + 250 = 550 ms, past the limit. The hold still needs a timer tick to notice it, so
    // messages are pumped next.
    now += 250.0;
    ASSERT_TRUE (guitest::pumpUntil ([&] { return ! calls.isEmpty(); }));
    EXPECT_EQ (calls, juce::StringArray ("hold on"));
    // The button is still down: further ticks must not fire the hold a second time.
    guitest::pumpMessages (60);
    b.mouse.release();
    EXPECT_EQ (calls, juce::StringArray ("hold on"));
    EXPECT_TRUE (guitest::pumpUntil ([&] { return ! b.button.isTimerRunning(); })) << "the timer stops itself";

    // Off while releasing: a hold switches it on again.
    calls.clear();
    guitest::setParameter (processor, "orbit", 0.0f);
    b.button.releasing = true;
    b.mouse.press (b.button, { 50.0f, 50.0f });
    // The kind of hold is settled at the press, from the state at that moment: off, but still
    // releasing.
    EXPECT_EQ (b.button.holdKind, OrbitButton::holdWhileReleasing);
    now += 600.0;
    ASSERT_TRUE (guitest::pumpUntil ([&] { return ! calls.isEmpty(); }));
    b.mouse.release();
    EXPECT_EQ (calls, juce::StringArray ("hold releasing"));
}

TEST_F (GlassButtons, OrbitTriggerModeAndPause)
{
    BoundButton<OrbitButton> b (processor, "orbit");
    int clicks = 0;
    b.button.onClick = [&] { ++clicks; };
    // With a hold action present, a press while on would be timed in ORBIT mode. It is set to show
    // that TRIGGER mode toggles all the same.
    b.button.onHoldWhileOn = [] {};

    // Starts above zero so that the reset by the mode switch can be seen.
    b.button.flash = 1.0f;
    b.button.setTriggerMode (true);
    EXPECT_EQ (b.button.getButtonText(), "NEXT");
    EXPECT_EQ (b.button.getName(), "NEXT");
    EXPECT_FLOAT_EQ (b.button.flash, 0.0f);
    EXPECT_TRUE (b.button.getTooltip().startsWith ("NEXT (ORBIT in TRIGGER mode)"));
    EXPECT_TRUE (b.button.getTooltip().contains ("Ctrl-click: SAVE"));

    // Every click toggles, on or off.
    for (float expected : { 1.0f, 0.0f, 1.0f })
    {
        // The second click is the telling one: ORBIT is on, and outside TRIGGER mode it would call
        // the click action and leave the parameter at 1.
        b.mouse.click (b.button, { 50.0f, 50.0f });
        EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "orbit"), expected);
    }
    EXPECT_EQ (clicks, 0);

    b.button.setTriggerMode (false);
    EXPECT_EQ (b.button.getButtonText(), "ORBIT");
    EXPECT_TRUE (b.button.getTooltip().startsWith ("ORBIT: switches FREEZE 1-4 on in turn"));

    // Paused while on: the pulse shows (and keeps the timer running); in TRIGGER mode it does not.
    b.button.paused = true;
    // The pulse needs ORBIT on, which the last of the three clicks above left it.
    EXPECT_TRUE (b.button.isPulsing());
    b.button.startTimerHz (30);
    // At 30 Hz a tick comes about every 33 ms, so 80 ms leaves room for a timer with nothing to do
    // to stop itself.
    guitest::pumpMessages (80);
    EXPECT_TRUE (b.button.isTimerRunning());
    b.button.setTriggerMode (true);
    EXPECT_FALSE (b.button.isPulsing());
    // With the pulse gone nothing needs the timer, and it stops on a later tick.
    ASSERT_TRUE (guitest::pumpUntil ([&] { return ! b.button.isTimerRunning(); }));
}

TEST_F (GlassButtons, OrbitMenuCarriesOrbitAndPauseLearning)
{
    BoundButton<OrbitButton> b (processor, "orbit");
    b.button.midiLearn = &learn;
    b.button.learnIndex = learn.indexOf ("orbit");
    // One button carries two learn targets, each with its own index, flag and label.
    b.button.pauseLearnIndex = learn.indexOf ("orbitPause");
    int saves = 0;
    b.button.onCommandClick = [&] { ++saves; };

    b.mouse.click (b.button, { 50.0f, 50.0f }, Mouse::ctrl());
    EXPECT_EQ (saves, 1);
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "orbit"), 0.0f);

    // ORBIT's item, then the header "PAUSE" (skipped by the keyboard) and PAUSE's item.
    b.mouse.rightClick (b.button, { 50.0f, 50.0f });
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    ASSERT_TRUE (guitest::chooseMenuItemByKeys (2));
    ASSERT_TRUE (guitest::pumpUntil ([&] { return b.button.pauseLearning; }));
    // Only PAUSE may be learning; mixing up the two indices would bind the next MIDI message to
    // ORBIT.
    EXPECT_TRUE (learn.isLearning (b.button.pauseLearnIndex));
    EXPECT_FALSE (learn.isLearning (b.button.learnIndex));

    learn.loadFromXml (juce::parseXML ("<MidiLearn><CC param=\"orbit\" cc=\"20\"/><Note param=\"orbitPause\" note=\"62\"/></MidiLearn>").get());
    // One call refreshes both labels: a controller shows its bare number, a note its name. 62 lies
    // two semitones above C3, so it reads D3.
    b.button.refreshLearnLabels();
    EXPECT_EQ (b.button.learnText, "20");
    EXPECT_EQ (b.button.pauseLearnText, "D3");
    EXPECT_FALSE (b.button.pauseLearning);
}
} // namespace
