// A knob's modulation view: the refresh from the target record, the two lamps and the knob menu.

#include "ui/look/FXKnob.h"
#include "ui/look/KnobMenu.h"
#include "ui/look/LearnMenu.h"
#include "ui/look/Palette.h"
#include "ui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace
{
using guitest::Mouse;
using guitest::sharedProcessor;

// Fixture for a knob bound to the "space" parameter with MIDI learn and modulation both enabled.
// The processor comes from sharedProcessor() and is held by reference, so each test resets it on
// the way in and on the way out, while the knob is built anew each time.
class KnobModulation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset precedes the knob's construction, so the knob attaches to parameters and a
        // modulation record that have already been put back.
        guitest::resetProcessor (processor);
        knob = std::make_unique<FXKnob> (processor.parameters, "space", "REVERB", false);
        knob->setBounds (0, 0, 60, 76);
        knob->enableMidiLearn (guitest::midiLearnOf (processor));
        knob->enableModulation (processor.modulation, processor.parameters);
        // A negative index would become a huge size_t in target(). A fatal failure here makes
        // googletest skip the test body, so no test indexes the array with it.
        ASSERT_GE (knob->targetIndex, 0);
    }

    void TearDown() override
    {
        // The knob goes first, so the reset that follows runs with no knob attached to the
        // processor.
        knob.reset();
        guitest::resetProcessor (processor);
    }

    // Looks the record up through the knob on each call, so it needs a live knob: a test that
    // destroys the knob must not call this afterwards.
    fxmod::ModulationTarget& target() { return processor.modulation.targets[(size_t) knob->targetIndex]; }

    MorvaneFXProcessor& processor = sharedProcessor();
    std::unique_ptr<FXKnob> knob;
};

TEST_F (KnobModulation, RefreshShowsLampsAndWindowOnlyWhileASourceIsAssigned)
{
    // The index the knob keeps must be the one the engine finds for the same id, since the tests
    // write the record through it and expect the knob to show the result.
    EXPECT_EQ (knob->targetIndex, processor.modulation.findTarget ("space"));
    EXPECT_FALSE (knob->modLamp->isVisible());
    EXPECT_FALSE (knob->rangeLamp->isVisible());
    EXPECT_FALSE (knob->slider.active);

    guitest::setParameter (processor, "space", 40.0f);
    guitest::setParameter (processor, "modEnd_space", 0.9f);
    // The source is written straight into the record, as the engine's fields allow, so the
    // explicit refresh below is what brings the view up to date.
    target().source = fxmod::sourceEnv3;
    knob->refreshModulation();

    // Read back from the knob instead of written as a constant, so the checks do not depend on how
    // 40 maps onto the parameter's range.
    const float kv = knob->travelProportion();
    EXPECT_TRUE (knob->modLamp->isVisible());
    EXPECT_FALSE (knob->rangeLamp->isVisible());
    EXPECT_EQ (knob->modLamp->colour, fxcolours::sourceColour (fxmod::sourceEnv3));
    EXPECT_TRUE (knob->slider.active);
    // With a source but no range source, the window runs from the knob's own position to the
    // modEnd parameter, here from kv to 0.9.
    EXPECT_FLOAT_EQ (knob->slider.windowStart, kv);
    EXPECT_NEAR (knob->slider.windowEnd, 0.9f, 1.0e-6f);
    EXPECT_FLOAT_EQ (knob->slider.position, kv) << "no display value yet: the knob's own position";

    // Small moves of the modulated position are not stored (no repaint); larger ones are.
    target().displayValue = 0.6f;
    knob->refreshModulation();
    EXPECT_FLOAT_EQ (knob->slider.position, 0.6f);
    // The threshold for storing a move scales with the window's length. If kv were 0.4, span would
    // be 0.5, so the skipped move below is 0.00075 and the stored one 0.00125.
    const float span = std::abs (0.9f - kv);
    target().displayValue = 0.6f + 0.0015f * span;
    knob->refreshModulation();
    EXPECT_FLOAT_EQ (knob->slider.position, 0.6f);
    // The move counts from the stored position, 0.6, not from the skipped value: measured from the
    // latter it would be just 0.001 of the span and would be dropped too.
    target().displayValue = 0.6f + 0.0025f * span;
    knob->refreshModulation();
    EXPECT_FLOAT_EQ (knob->slider.position, 0.6f + 0.0025f * span);

    // Range modulation of both ends: the range lamp shows, the window follows the displayed one.
    target().slotSource[fxmod::slotRange] = fxmod::sourceMacro;
    // The displayed ends are set by hand to values that differ from kv and 0.9, so the checks can
    // tell which pair the window follows.
    target().displayStart = 0.2f;
    target().displayEnd = 0.7f;
    knob->refreshModulation();
    EXPECT_TRUE (knob->rangeLamp->isVisible());
    EXPECT_TRUE (knob->rangeLamp->startOn && knob->rangeLamp->endOn);
    EXPECT_FLOAT_EQ (knob->slider.windowStart, 0.2f);
    EXPECT_FLOAT_EQ (knob->slider.windowEnd, 0.7f);
    EXPECT_TRUE (knob->slider.rangeStartOn && knob->slider.rangeEndOn);

    // Choosing NONE hides it all at the next refresh; the range source is left alone.
    fx::applyKnobMenuResult (fx::knobmenu::modulatorNone, nullptr, -1, &processor.modulation, knob->targetIndex);
    knob->refreshModulation();
    EXPECT_FALSE (knob->modLamp->isVisible());
    // The RANGE source is still set at this point, so this lamp needs a main source as well as a
    // range source to be visible.
    EXPECT_FALSE (knob->rangeLamp->isVisible());
    EXPECT_FALSE (knob->slider.active);
    EXPECT_FALSE (knob->slider.rangeStartOn || knob->slider.rangeEndOn);
    EXPECT_EQ (target().slotSource[fxmod::slotRange].load(), fxmod::sourceMacro);
}

// Drags the lamp through real mouse events and checks the parameter, the strip text and the knob's
// window together, then the return to 1.0 on a double-click.
TEST_F (KnobModulation, ModLampDragsTheWindowEndAndShowsItInTheStrip)
{
    target().source = fxmod::sourceLfo1;
    knob->refreshModulation();
    guitest::TestWindow window (*knob, 60, 76);
    Mouse mouse (window);
    // Registered before the press, so that it hears the start of the drag's gesture.
    guitest::HostListener host (processor, "modEnd_space");
    auto& lamp = *knob->modLamp;

    mouse.press (lamp, { 8.0f, 8.0f });
    // 48 pixels to the left of the press, well outside the lamp. The drag carries on because JUCE
    // keeps sending drag events to the component that took the press.
    mouse.dragTo (lamp, { -40.0f, 8.0f });
    // Checked while the button is still down. The lamp's value is a proportion, so the expected
    // text converts it to the knob's own units before formatting it.
    EXPECT_TRUE (knob->labelStripText().startsWith ("END "));
    EXPECT_EQ (knob->labelStripText(),
               "END " + knob->slider.getTextFromValue (knob->slider.proportionOfLengthToValue (lamp.getValue())));
    mouse.release();

    const float moved = guitest::parameterValue (processor, "modEnd_space");
    EXPECT_LT (moved, 1.0f);
    // No refreshModulation call comes between the drag and this check, so the lamp's change must
    // have updated the window by itself.
    EXPECT_NEAR (knob->slider.windowEnd, moved, 1.0e-6f) << "the view follows the lamp at once";
    EXPECT_EQ (host.gestureBegins, 1);

    mouse.doubleClick (lamp, { 8.0f, 8.0f });
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "modEnd_space"), 1.0f);
}

TEST_F (KnobModulation, RangeLampLocksToAnAxisAndScalesWithShift)
{
    // The main source is needed even though this test is about the range: without it the range
    // lamp stays hidden.
    target().source = fxmod::sourceLfo1;
    target().slotSource[fxmod::slotRange] = fxmod::sourceLfo2; // both ends on
    knob->refreshModulation();
    guitest::TestWindow window (*knob, 60, 76);
    Mouse mouse (window);
    auto& lamp = *knob->rangeLamp;
    const juce::Point<float> centre (8.0f, 8.0f);

    // One drag from the lamp's centre: dx and dy in pixels, the axis it should lock to, and the
    // values expected in modRangeStart and modRangeEnd.
    struct Case { float dx, dy; bool shift; int axis; double start, end; };
    // Without Shift, 220 pixels cover the whole range, so 110 to the right gives a start of 0.5,
    // and 400 would give about 1.82, which is held at 1. Only the locked axis moves its parameter;
    // the other keeps its starting value.
    const Case cases[] = {
        { 2.0f, -2.0f, false, RangeLamp::axisNone, 0.0, 1.0 },            // under 3 pixels: nothing
        { 3.0f, 3.0f, false, RangeLamp::axisStart, 3.0 / 220.0, 1.0 },     // a diagonal locks sideways
        { 1.0f, 5.0f, false, RangeLamp::axisEnd, 0.0, 1.0 - 5.0 / 220.0 }, // down lowers the end's travel
        { 110.0f, 0.0f, false, RangeLamp::axisStart, 0.5, 1.0 },
        { 300.0f, 0.0f, true, RangeLamp::axisStart, 0.5, 1.0 },            // Shift: 600 pixels for the range
        { 400.0f, 0.0f, false, RangeLamp::axisStart, 1.0, 1.0 },           // clamped
    };

    for (const auto& c : cases)
    {
        // Both ends go back to 0 and 1 for each case, so the expected values do not build on the
        // case before.
        guitest::setParameter (processor, "modRangeStart_space", 0.0f);
        guitest::setParameter (processor, "modRangeEnd_space", 1.0f);
        mouse.press (lamp, centre, c.shift ? Mouse::shift() : juce::ModifierKeys());
        mouse.dragTo (lamp, centre + juce::Point<float> (c.dx, c.dy));
        // The axis has to be read before the release, which sets it back to axisNone.
        EXPECT_EQ (lamp.dragAxis, c.axis) << c.dx << ", " << c.dy;
        EXPECT_NEAR (guitest::parameterValue (processor, "modRangeStart_space"), c.start, 1.0e-4) << c.dx << ", " << c.dy;
        EXPECT_NEAR (guitest::parameterValue (processor, "modRangeEnd_space"), c.end, 1.0e-4) << c.dx << ", " << c.dy;
        mouse.release();
        EXPECT_EQ (lamp.dragAxis, RangeLamp::axisNone);
    }

    // One end on: the axis is that end's from the first pixel, and the strip names it.
    target().slotSource[fxmod::slotRange] = fxmod::sourceNone;
    target().slotSource[fxmod::slotRangeEnd] = fxmod::sourceLfo2;
    knob->refreshModulation();
    // With only the end modulated there is one direction to drag in, and the cursor shows it
    // before any press.
    EXPECT_EQ (lamp.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    mouse.press (lamp, centre);
    // Mostly sideways, so with both ends on this would lock to the start. Here it has to stay on
    // the end, although the vertical move is 1 pixel, below the 3 needed to choose an axis.
    mouse.dragTo (lamp, centre + juce::Point<float> (5.0f, -1.0f));
    EXPECT_EQ (lamp.dragAxis, RangeLamp::axisEnd);
    EXPECT_TRUE (knob->labelStripText().startsWith ("E> "));
    mouse.release();

    // Double-click: no travel, each end's travel starts where the window's end already is.
    guitest::setParameter (processor, "modEnd_space", 0.8f);
    mouse.doubleClick (lamp, centre);
    // Both parameters are checked although only the end has a source at this point. The start was
    // left at 1.0 by the last case in the table.
    EXPECT_NEAR (guitest::parameterValue (processor, "modRangeStart_space"), knob->travelProportion(), 1.0e-4);
    EXPECT_NEAR (guitest::parameterValue (processor, "modRangeEnd_space"), 0.8f, 1.0e-4);
}

/** The items of a menu, depth first, as "text" or "text [disabled]"; submenus as "text >". */
juce::StringArray describe (const juce::PopupMenu& menu, const juce::String& prefix = {})
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Separators take no line, so lines[0] is the first real entry.
        if (item.isSeparator)
            continue;
        // The parts have a fixed order, text, ">", "[disabled]", then "#id", and the tests compare
        // whole lines. An INVERT two levels down with no source reads "    INVERT [disabled]
        // #199".
        auto line = prefix + item.text + (item.subMenu != nullptr ? " >" : "") + (item.isEnabled ? "" : " [disabled]");
        // JUCE reports 0 for a dismissed menu, so an item with id 0 has no result of its own and
        // gets no number.
        if (item.itemID != 0)
            line << " #" << item.itemID;
        lines.add (line);
        if (item.subMenu != nullptr)
            lines.addArray (describe (*item.subMenu, prefix + "  "));
    }
    return lines;
}

// Finds an item by its result id, or gives null if there is none. The pointer refers to an item
// inside the menu, so it is good only until that menu is destroyed or assigned to again.
const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, int id)
{
    // The true makes the iterator enter submenus itself. The function above recurses by hand
    // because it needs the depth for its indentation.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id)
            return &it.getItem();
    return nullptr;
}

TEST_F (KnobModulation, MenuOffersWhatTheTargetAllows)
{
    auto& learn = guitest::midiLearnOf (processor);
    // The menu reflects the state at the moment it is built, which is why it is rebuilt after each
    // change to the record or to MIDI learn.
    auto menu = fx::buildKnobMenu (&learn, knob->learnIndex, &processor.modulation, knob->targetIndex);
    auto lines = describe (menu);
    EXPECT_EQ (lines[0], "Modulator >");
    EXPECT_TRUE (lines.contains ("  NONE #100"));
    EXPECT_TRUE (lines.contains ("  MACRO #111"));
    // contains() on the array matches whole lines; joining the lines first searches for the word
    // anywhere in the menu.
    EXPECT_FALSE (lines.joinIntoString ("|").contains ("Inverse")) << "only with a source";
    EXPECT_TRUE (lines.contains ("Range modulation >"));
    EXPECT_TRUE (lines.contains ("    INVERT [disabled] #199"));
    EXPECT_TRUE (lines.contains ("Learn Midi CC# #1"));
    EXPECT_FALSE (lines.joinIntoString ("|").contains ("Remove"));
    EXPECT_EQ (findItem (menu, 100)->colour, fxcolours::menuActive) << "NONE stands out while nothing is assigned";
    // Ids in this submenu are 100 plus the source number, so 101 is source 1 and the 111 above is
    // MACRO, source 11.
    EXPECT_EQ (findItem (menu, 101)->colour, fxcolours::menuIdle);

    // A source, a RANGE source and an armed, bound entry.
    target().source = fxmod::sourceLfo3;
    target().invert = true;
    target().slotSource[fxmod::slotRange] = fxmod::sourceMacro;
    learn.loadFromXml (juce::parseXML ("<MidiLearn><CC param=\"space\" cc=\"12\"/></MidiLearn>").get());
    learn.requestLearn (knob->learnIndex);
    menu = fx::buildKnobMenu (&learn, knob->learnIndex, &processor.modulation, knob->targetIndex);
    lines = describe (menu);
    EXPECT_TRUE (lines.contains ("Inverse Modulation #4"));
    EXPECT_EQ (findItem (menu, 4)->colour, fxcolours::modulation);
    EXPECT_EQ (findItem (menu, 103)->colour, fxcolours::sourceColour (3));
    EXPECT_EQ (findItem (menu, 100)->colour, fxcolours::menuIdle);
    // RANGE and the two single ends exclude each other, so a source in RANGE disables both of
    // their submenus while its own stays open for changes.
    EXPECT_TRUE (lines.contains ("  RANGE START > [disabled]"));
    EXPECT_TRUE (lines.contains ("  RANGE END > [disabled]"));
    EXPECT_TRUE (lines.contains ("  RANGE >"));
    EXPECT_TRUE (lines.contains ("    INVERT #399"));
    EXPECT_EQ (findItem (menu, 411)->colour, fxcolours::sourceColour (11));
    EXPECT_TRUE (lines.contains ("Cancel Midi CC# Learn #2"));
    EXPECT_TRUE (lines.contains ("Remove Midi CC# Automation #3"));
    EXPECT_FALSE (lines.contains ("Learn Midi CC# #1"));

    // A start range source disables RANGE instead.
    target().slotSource[fxmod::slotRange] = fxmod::sourceNone;
    target().slotSource[fxmod::slotRangeStart] = fxmod::sourceLfo1;
    lines = describe (fx::buildKnobMenu (&learn, knob->learnIndex, &processor.modulation, knob->targetIndex));
    EXPECT_TRUE (lines.contains ("  RANGE START >"));
    EXPECT_TRUE (lines.contains ("  RANGE > [disabled]"));

    // Neither part: an empty menu (and nothing opens).
    EXPECT_EQ (fx::buildKnobMenu (nullptr, -1, nullptr, -1).getNumItems(), 0);
}

TEST_F (KnobModulation, MenuResultsWriteTheRecordAndCountEachChange)
{
    auto& engine = processor.modulation;
    auto& learn = guitest::midiLearnOf (processor);
    const int index = knob->targetIndex;
    // Applies one menu result to this knob's record and learn entry, as if the user had picked
    // that item.
    auto apply = [&] (int result) { fx::applyKnobMenuResult (result, &learn, knob->learnIndex, &engine, index); };

    auto counted = [&] (int result)
    {
        // The counter is compared with its value just before the call, since it may already have
        // moved earlier.
        const int before = engine.changeCounter.load();
        apply (result);
        return engine.changeCounter.load() - before;
    };

    // 105 is 100 plus source 5, which is ENV1.
    EXPECT_GE (counted (105), 1);
    EXPECT_EQ (target().source.load(), fxmod::sourceEnv1);
    apply (4);
    EXPECT_TRUE (target().invert.load());
    apply (100); // NONE also clears the inversion
    EXPECT_EQ (target().source.load(), fxmod::sourceNone);
    EXPECT_FALSE (target().invert.load());

    // RANGE START, then its INVERT; choosing RANGE clears both single ends and their inversions.
    apply (200 + fxmod::sourceLfo2);
    apply (199);
    apply (300 + fxmod::sourceLfo3);
    // Slot 0 is RANGE START, slot 1 RANGE END and slot 2 RANGE. Choosing the end left the start
    // and its inversion alone, so the two can be active together.
    EXPECT_EQ (target().slotSource[0].load(), fxmod::sourceLfo2);
    EXPECT_TRUE (target().slotInvert[0].load());
    EXPECT_EQ (target().slotSource[1].load(), fxmod::sourceLfo3);
    apply (400 + fxmod::sourceMacro);
    EXPECT_EQ (target().slotSource[0].load(), fxmod::sourceNone);
    EXPECT_FALSE (target().slotInvert[0].load());
    EXPECT_EQ (target().slotSource[1].load(), fxmod::sourceNone);
    EXPECT_EQ (target().slotSource[2].load(), fxmod::sourceMacro);

    // RANGE END clears RANGE and its inversion; s = 0 clears the kind.
    apply (399);
    EXPECT_TRUE (target().slotInvert[2].load());
    apply (300 + fxmod::sourceEnv4);
    EXPECT_EQ (target().slotSource[2].load(), fxmod::sourceNone);
    EXPECT_FALSE (target().slotInvert[2].load());
    apply (300);
    EXPECT_EQ (target().slotSource[1].load(), fxmod::sourceNone);

    // Learn items.
    const int learnBefore = learn.getChangeCounter();
    apply (1);
    EXPECT_TRUE (learn.isLearning (knob->learnIndex));
    apply (3);
    // Removing the automation also disarms an entry that is waiting for a controller.
    EXPECT_FALSE (learn.isLearning (knob->learnIndex));
    EXPECT_EQ (learn.getChangeCounter() - learnBefore, 3) << "arm once, remove twice";

    // Dismissal, unknown results and stale indices write nothing.
    const int engineBefore = engine.changeCounter.load();
    // These fall in the gaps around the id ranges: 112 follows the last source at 111, 198 comes
    // just before the INVERT at 199, and 212 follows 211.
    for (int result : { 0, 5, 99, 112, 198, 212, 500, 1000 })
        apply (result);
    // The result is valid but the index is one past the last target, so the call must return
    // before it touches a record. The next line does the same with the learn index.
    fx::applyKnobMenuResult (101, &learn, knob->learnIndex, &engine, engine.getTargetCount());
    fx::applyKnobMenuResult (1, &learn, learn.size(), &engine, index);
    EXPECT_EQ (engine.changeCounter.load(), engineBefore);
    EXPECT_EQ (target().source.load(), fxmod::sourceNone);
}

TEST_F (KnobModulation, MenuResultsAtTheEdgesOfTheirRangesAndPastThem)
{
    // Every range of item ids, at its first and last id and just past them: the ids within write what their
    // item writes, any other writes nothing at all, in the record or past it (499 once toggled a fourth
    // range-invert flag after the three there are).
    struct Record
    {
        // A plain copy of the record's atomic fields, so that a whole state can be compared at
        // once. The defaults are only placeholders until read() fills them in.
        int source = fxmod::sourceNone;
        bool invert = false;
        std::array<int, fxmod::numRangeSlots> slotSource {};
        std::array<bool, fxmod::numRangeSlots> slotInvert {};
        std::array<float, 3> display {};
        bool operator== (const Record& o) const
        {
            // Exact comparison of the display floats is right here, because no menu result is
            // expected to write them.
            return source == o.source && invert == o.invert && slotSource == o.slotSource && slotInvert == o.slotInvert
                   && display == o.display;
        }
    };

    auto& engine = processor.modulation;
    const auto read = [&]
    {
        Record r;
        r.source = target().source.load();
        r.invert = target().invert.load();
        for (size_t k = 0; k < (size_t) fxmod::numRangeSlots; ++k)
        {
            r.slotSource[k] = target().slotSource[k].load();
            r.slotInvert[k] = target().slotInvert[k].load();
        }
        r.display = { target().displayValue.load(), target().displayStart.load(), target().displayEnd.load() };
        return r;
    };

    using Edit = void (*) (Record&);
    // An expected counter increase and the edit that turns a reset record into the expected one; a
    // null edit means the record must come out unchanged.
    struct Case { int result; int changes; Edit edit; };
    // The counts fit one step per field written, even if its value stays the same. 100 writes
    // source and inversion, so 2; 211 writes its source and clears RANGE and its inversion, so 3;
    // 411 writes its source and clears both fields of each single end, so 5.
    const Case cases[] = {
        { std::numeric_limits<int>::min(), 0, nullptr }, { -1, 0, nullptr }, { 0, 0, nullptr },
        { 4, 1, [] (Record& r) { r.invert = true; } }, { 5, 0, nullptr },
        { 99, 0, nullptr }, { 100, 2, nullptr }, { 111, 1, [] (Record& r) { r.source = 11; } }, { 112, 0, nullptr },
        { 198, 0, nullptr }, { 199, 1, [] (Record& r) { r.slotInvert[0] = true; } }, { 200, 2, nullptr },
        { 211, 3, [] (Record& r) { r.slotSource[0] = 11; } }, { 212, 0, nullptr },
        { 298, 0, nullptr }, { 299, 1, [] (Record& r) { r.slotInvert[1] = true; } }, { 300, 2, nullptr },
        { 311, 3, [] (Record& r) { r.slotSource[1] = 11; } }, { 312, 0, nullptr },
        { 398, 0, nullptr }, { 399, 1, [] (Record& r) { r.slotInvert[2] = true; } }, { 400, 2, nullptr },
        { 411, 5, [] (Record& r) { r.slotSource[2] = 11; } }, { 412, 0, nullptr },
        { 498, 0, nullptr }, { 499, 0, nullptr }, { 500, 0, nullptr }, { 599, 0, nullptr },
        { std::numeric_limits<int>::max(), 0, nullptr },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a reset record, so an INVERT id toggles from false to true and the
        // order of the table does not matter.
        guitest::resetProcessor (processor);
        auto expected = read();
        if (c.edit != nullptr)
            c.edit (expected);

        // Taken after the reset, so that changes the reset itself may count stay out of the
        // difference.
        const int before = engine.changeCounter.load();
        fx::applyKnobMenuResult (c.result, nullptr, -1, &engine, knob->targetIndex);
        EXPECT_EQ (engine.changeCounter.load() - before, c.changes) << c.result;
        EXPECT_TRUE (read() == expected) << c.result;
    }
}

TEST_F (KnobModulation, RightClickOpensTheMenuAndAChoiceReachesTheKnob)
{
    guitest::TestWindow window (*knob, 60, 76);
    Mouse mouse (window);

    mouse.rightClick (knob->slider, { 30.0f, 30.0f });
    // The menu opens asynchronously, so messages are pumped until its window exists. The test
    // stops if it does not, since the key presses below need an open menu.
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));

    // Keyboard: past "Modulator" and "Range modulation" to "Learn Midi CC#".
    auto& learn = guitest::midiLearnOf (processor);
    ASSERT_TRUE (guitest::chooseMenuItemByKeys (3));
    ASSERT_TRUE (guitest::pumpUntil ([&] { return learn.isLearning (knob->learnIndex); }));
    ASSERT_TRUE (guitest::pumpUntil ([&] { return knob->slider.learning; })) << "the knob refreshed after the choice";

    // Into the "Modulator" submenu, then down past NONE and LFO1 to LFO2.
    mouse.rightClick (knob->slider, { 30.0f, 30.0f });
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    // Down highlights "Modulator" and right opens its submenu, so the three steps that follow
    // count from NONE: NONE, LFO1, LFO2.
    guitest::pressMenuKey (juce::KeyPress::downKey);
    guitest::pressMenuKey (juce::KeyPress::rightKey);
    ASSERT_TRUE (guitest::chooseMenuItemByKeys (3));
    ASSERT_TRUE (guitest::pumpUntil ([&] { return target().source.load() != fxmod::sourceNone; }));
    EXPECT_EQ (target().source.load(), fxmod::sourceLfo2);
    // Waited for separately from the source, because the lamp appears only once the knob has
    // refreshed from the record.
    ASSERT_TRUE (guitest::pumpUntil ([&] { return knob->modLamp->isVisible(); }));
    EXPECT_EQ (knob->modLamp->colour, fxcolours::sourceColour (fxmod::sourceLfo2));

    // A menu whose knob went away does nothing when it closes.
    mouse.rightClick (knob->slider, { 30.0f, 30.0f });
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    // The knob is taken out and destroyed while its menu is still open, so the menu's result
    // arrives with no knob left to receive it.
    window.removeChildComponent (knob.get());
    knob.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    // Lets the closing menu's pending messages run inside the test, where a callback that still
    // used the knob would show up. TearDown then resets an empty pointer, which does nothing.
    guitest::pumpMessages (50);
    EXPECT_EQ (guitest::activeMenuWindow(), nullptr);
}
} // namespace
