// The ENV page as the user meets it: its layout, the envelope tabs, the BPM swap, the controls bound to their
// parameters, the SHAPE menu's ready curves and the input followers' readouts.

#include "params/ModulationEngine.h"
#include "ui/pages/EnvPage.h"
#include "ui/pages/EnvelopeShapes.h"
#include "ui/pages/PageTestSupport.h"
#include "ui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using fxmod::EnvelopeNode;
using fxpanels::EnvPage;
using guitest::Mouse;
using Nodes = std::vector<EnvelopeNode>;

// Runs the ENV page over the shared processor, inside a window with a simulated mouse. Input goes
// in by click, drag or menu key, or by a direct call on the page, and the result is read from the
// parameters, the envelopes' nodes or the page's public members. Two routes need care: menus and
// host changes arrive through the message loop, so the tests pump until they show, while refresh()
// is called by hand to stand for one timer tick. Envelope numbers are zero-based here, so index 1
// belongs to the "env2" parameters.
class EnvPageTest : public ::testing::Test
{
protected:
    static constexpr int width = 818, height = 456; // the editor's page area

    // The order matters: the processor is reset before the page binds to it, the window needs the
    // page, and the mouse needs the window.
    void SetUp() override
    {
        guitest::resetProcessor (processor);
        page = std::make_unique<EnvPage> (processor.parameters, processor.modulation, processor.midiLearn);
        page->setSize (width, height);
        window = std::make_unique<guitest::TestWindow> (*page, width, height);
        mouse = std::make_unique<Mouse> (*window);
        pagetest::parkSystemPointer();
    }

    // Open menus are closed and their callbacks pumped while the page still exists. Then the
    // objects go in reverse order of creation, and the processor is reset last, with no page bound
    // to it. A test may already have destroyed the page; resetting an empty pointer does nothing.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        guitest::pumpMessages (20);
        mouse.reset();
        window.reset();
        page.reset();
        guitest::resetProcessor (processor);
    }

    EnvPage::EnvControls& controls (int n) { return *page->controls[(size_t) n]; }
    // The point is in the component's own coordinates, which is why the mouse calls are given the
    // component along with it.
    juce::Point<float> centreOf (juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); }

    MorvaneFXProcessor& processor = guitest::sharedProcessor();
    std::unique_ptr<EnvPage> page;
    std::unique_ptr<guitest::TestWindow> window;
    std::unique_ptr<Mouse> mouse;
};

TEST_F (EnvPageTest, LaysOutHeaderEditorAndFollowerBoxesInThePageArea)
{
    // Each entry holds the actual rectangle first and the expected one second. RATE and the
    // division knob share one place because only one of them shows at a time. The parts fill the
    // page area: the boxes take 405 + 8 + 405 = 818 across, and 363 + 93 = 456 down.
    const std::pair<const char*, std::pair<juce::Rectangle<int>, juce::Rectangle<int>>> expected[] = {
        { "editor", { page->editor.getBounds(), { 0, 92, 818, 263 } } },
        { "ENV 1", { page->tabs[0].getBounds(), { 10, 12, 82, 26 } } },
        { "ENV 4", { page->tabs[3].getBounds(), { 98, 46, 82, 26 } } },
        { "RATE", { controls (0).rateKnob.getBounds(), { 195, 8, 58, 68 } } },
        { "division", { controls (3).divisionKnob.getBounds(), { 195, 8, 58, 68 } } },
        { "BPM", { controls (1).bpmToggle.getBounds(), { 270, 22, 72, 24 } } },
        { "TRIG", { controls (2).trigCombo.getBounds(), { 358, 22, 110, 24 } } },
        { "TRIG caption", { page->trigCaption, { 358, 60, 110, 16 } } },
        { "SHAPE", { page->shapeButton.getBounds(), { 482, 21, 84, 26 } } },
        { "INPUT VOL box", { page->volumeBox, { 0, 363, 405, 93 } } },
        { "INPUT PITCH box", { page->pitchBox, { 413, 363, 405, 93 } } },
        { "FLOOR", { page->volFloorKnob.getBounds(), { 8, 387, 54, 63 } } },
        { "SMOOTH", { page->pitchSmoothKnob.getBounds(), { 529, 387, 54, 63 } } },
        { "INPUT VOL meter", { page->volumeMeter, { 176, 397, 215, 43 } } },
    };

    for (const auto& [what, bounds] : expected)
        EXPECT_EQ (bounds.first, bounds.second) << what;
}

TEST_F (EnvPageTest, ATabShowsItsEnvelopesCurveAndControlsOnly)
{
    auto triangle = fxpanels::envelopeShapeNodes (5);
    // The curve goes into the engine behind the page's back, so the editor can match it only if
    // the tab click loads it.
    processor.modulation.envelopes[2].setNodes (triangle);

    mouse->click (page->tabs[2], centreOf (page->tabs[2]));

    EXPECT_EQ (page->selectedEnvelope, 2);
    EXPECT_EQ (page->editor.envelopeIndex, 2);
    EXPECT_EQ (page->editor.nodes, processor.modulation.envelopes[2].getNodes());

    for (int n = 0; n < 4; ++n)
    {
        EXPECT_EQ (page->tabs[(size_t) n].getToggleState(), n == 2) << n;
        EXPECT_EQ (controls (n).rateKnob.isVisible(), n == 2) << n;
        EXPECT_EQ (controls (n).bpmToggle.isVisible(), n == 2) << n;
        EXPECT_EQ (controls (n).trigCombo.isVisible(), n == 2) << n;
        // Hidden for the selected envelope too: BPM is off after the reset, so RATE has the place.
        EXPECT_FALSE (controls (n).divisionKnob.isVisible()) << n;
    }

    // A plain toggle button would switch off on a second click and leave no tab lit.
    mouse->click (page->tabs[2], centreOf (page->tabs[2]));
    EXPECT_TRUE (page->tabs[2].getToggleState()) << "a second click keeps the tab on";
    EXPECT_EQ (page->selectedEnvelope, 2);
}

TEST_F (EnvPageTest, BpmSwapsRateForDivisionAndShowsTheGridWithinOneTick)
{
    page->selectEnvelope (1);
    auto& c = controls (1);

    mouse->click (c.bpmToggle, centreOf (c.bpmToggle));
    EXPECT_GT (guitest::parameterValue (processor, "env2Sync"), 0.5f);

    // Stands for the page's timer tick, after which the knob swap and the grid must both match the
    // parameter.
    page->refresh();
    EXPECT_TRUE (c.divisionKnob.isVisible());
    EXPECT_FALSE (c.rateKnob.isVisible());
    EXPECT_EQ (page->editor.snapDivisions, 16);

    // Another envelope without BPM shows its RATE at once, and the grid goes with the next tick.
    page->selectEnvelope (0);
    // Checked before refresh(): selecting an envelope has to show the right knob by itself, while
    // the grid may lag until the tick.
    EXPECT_TRUE (controls (0).rateKnob.isVisible());
    page->refresh();
    EXPECT_EQ (page->editor.snapDivisions, 0);

    // Switched from outside (a preset, the host) while the envelope shows.
    page->selectEnvelope (1);
    guitest::setParameter (processor, "env2Sync", 0.0f);
    // The toggle follows an outside change through the message loop, so refresh() has to wait
    // until it has turned off.
    guitest::pumpUntil ([&] { return ! c.bpmToggle.getToggleState(); });
    page->refresh();
    EXPECT_TRUE (c.rateKnob.isVisible());
    EXPECT_FALSE (c.divisionKnob.isVisible());
    EXPECT_EQ (page->editor.snapDivisions, 0);
}

TEST_F (EnvPageTest, ControlsReachTheirParameters)
{
    auto& c = controls (0);
    ASSERT_EQ (c.trigCombo.getNumItems(), 3);
    EXPECT_EQ (c.trigCombo.getItemText (2), "ONE SHOT");
    // Item ids start at 1 while indices start at 0, because a combo box uses id 0 for "nothing
    // selected".
    EXPECT_EQ (c.trigCombo.getItemId (2), 3);

    // TRIG through its menu, which opens on the current item (FREE): one down to RETRIG.
    mouse->click (c.trigCombo, centreOf (c.trigCombo));
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    guitest::chooseMenuItemByKeys (1);
    // The parameter holds the zero-based choice, so RETRIG, the second item, is 1.
    ASSERT_TRUE (guitest::pumpUntil ([&] { return guitest::parameterValue (processor, "env1Trig") == 1.0f; }));

    // RATE: dragged up.
    const float rateBefore = guitest::parameterValue (processor, "env1Rate");
    mouse->press (c.rateKnob.slider, centreOf (c.rateKnob.slider));
    // y grows downwards, so taking 40 away from it drags up, which raises the value. The follower
    // knob below is dragged the other way and must fall.
    mouse->dragTo (c.rateKnob.slider, centreOf (c.rateKnob.slider) - juce::Point<float> (0.0f, 40.0f));
    mouse->release();
    EXPECT_GT (guitest::parameterValue (processor, "env1Rate"), rateBefore);

    // A follower knob.
    const float floorBefore = guitest::parameterValue (processor, "inVolFloor");
    mouse->wait (1000);
    mouse->press (page->volFloorKnob.slider, centreOf (page->volFloorKnob.slider));
    mouse->dragTo (page->volFloorKnob.slider, centreOf (page->volFloorKnob.slider) + juce::Point<float> (0.0f, 30.0f));
    mouse->release();
    EXPECT_LT (guitest::parameterValue (processor, "inVolFloor"), floorBefore);
}

TEST_F (EnvPageTest, KnobsCarryLearnAndOnlyTheRateKnobsTheirModulationView)
{
    std::vector<FXKnob*> knobs;
    page->collectLearnKnobs (knobs);
    // Four envelopes with two knobs each, plus six follower knobs, make 14. The order is part of
    // what is checked: envelope n has RATE at 2n and its division at 2n + 1, so index 7 is the
    // division of the fourth envelope, and the followers start at 8.
    ASSERT_EQ (knobs.size(), 14u);
    EXPECT_EQ (knobs[0], &controls (0).rateKnob);
    EXPECT_EQ (knobs[1], &controls (0).divisionKnob);
    EXPECT_EQ (knobs[7], &controls (3).divisionKnob);
    EXPECT_EQ (knobs[8], &page->volFloorKnob);
    EXPECT_EQ (knobs[13], &page->pitchSmoothKnob);

    for (auto* knob : knobs)
    {
        EXPECT_EQ (knob->midiLearn, &processor.midiLearn) << knob->paramID;
        EXPECT_GE (knob->learnIndex, 0) << knob->paramID;
    }

    // The division knobs take part in learn but carry no modulation engine; a null pointer there
    // is the expected state.
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_NE (controls (n).rateKnob.modEngine, nullptr) << n;
        EXPECT_EQ (controls (n).divisionKnob.modEngine, nullptr) << n;
    }
}

TEST_F (EnvPageTest, EachReadyShapeGivesItsNodes)
{
    // A node is written as x, y, cx, cy: its own point, then the control point of the curve
    // towards the next node. The last node has no next one, so its control point repeats its own
    // position.
    const Nodes swellFall { { 0, 0, 0.05f, 0.85f }, { 0.25f, 1, 0.4f, 0.05f }, { 1, 0, 1, 0 } };
    // Ids run from 1 to 9. The last two entries, 0 and 10, lie just outside that range and must
    // fall back to the curve of id 1.
    const std::pair<int, Nodes> shapes[] = {
        { 1, swellFall },
        { 2, { { 0, 0.5f, 0.5f, 0.5f }, { 1, 0.5f, 1, 0.5f } } },
        { 3, { { 0, 0, 0.5f, 0.5f }, { 1, 1, 1, 1 } } },
        { 4, { { 0, 1, 0.5f, 0.5f }, { 1, 0, 1, 0 } } },
        { 5, { { 0, 0, 0.25f, 0.5f }, { 0.5f, 1, 0.75f, 0.5f }, { 1, 0, 1, 0 } } },
        { 6, { { 0, 0, 0.01f, 0.9f }, { 0.04f, 1, 0.2f, 0 }, { 1, 0, 1, 0 } } },
        { 7, { { 0, 0, 0.6f, 0 }, { 0.75f, 1, 0.95f, 1 }, { 1, 0, 1, 0 } } },
        { 8, { { 0, 0, 0.01f, 0.5f }, { 0.02f, 1, 0.25f, 1 }, { 0.48f, 1, 0.49f, 0.5f }, { 0.5f, 0, 0.75f, 0 }, { 1, 0, 1, 0 } } },
        { 9, { { 0, 0, 0.12f, 1 }, { 0.25f, 0.8f, 0.37f, 0 }, { 0.5f, 0.1f, 0.62f, 1 }, { 0.75f, 0.6f, 0.88f, 0 }, { 1, 0, 1, 0 } } },
        { 0, swellFall },
        { 10, swellFall },
    };

    page->selectEnvelope (3);
    auto& envelope = processor.modulation.envelopes[3];

    for (const auto& [id, expected] : shapes)
    {
        // Each round starts from the flat curve, so a result left by the round before cannot pass
        // for the new one. For id 2 start and result are the same, so that round shows only that
        // the curve stays flat.
        auto start = fxpanels::envelopeShapeNodes (2);
        envelope.setNodes (start);
        page->applyShape (id);

        const auto nodes = envelope.getNodes();
        // Stops the test on a wrong count, since the loop indexes both lists by the same k.
        ASSERT_EQ (nodes.size(), expected.size()) << id;
        for (size_t k = 0; k < nodes.size(); ++k)
        {
            EXPECT_NEAR (nodes[k].x, expected[k].x, 1.0e-6f) << id << " node " << k;
            EXPECT_NEAR (nodes[k].y, expected[k].y, 1.0e-6f) << id << " node " << k;
            EXPECT_NEAR (nodes[k].cx, expected[k].cx, 1.0e-6f) << id << " node " << k;
            EXPECT_NEAR (nodes[k].cy, expected[k].cy, 1.0e-6f) << id << " node " << k;
        }
        // No refresh() comes in between: applyShape has to update the editor itself.
        EXPECT_EQ (page->editor.nodes, nodes) << "shown on the same call, " << id;
    }

    // The names are indexed from 0 and the ids from 1, so TRIANGLE, id 5, is at index 4.
    EXPECT_EQ (juce::String (fxpanels::envelopeShapeNames[4]), "TRIANGLE");
}

TEST_F (EnvPageTest, TheShapeMenuGivesTheShownEnvelopeItsCurve)
{
    mouse->click (page->tabs[2], centreOf (page->tabs[2]));
    const auto untouched = processor.modulation.envelopes[0].getNodes();

    mouse->click (page->shapeButton, centreOf (page->shapeButton));
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    guitest::chooseMenuItemByKeys (5); // TRIANGLE
    // The node count alone would not identify the triangle, as ids 1, 6 and 7 also have three
    // nodes. Their middle nodes are at x = 0.25, 0.04 and 0.75, so 0.5 settles it.
    ASSERT_TRUE (guitest::pumpUntil ([&] { return processor.modulation.envelopes[2].getNodes().size() == 3
                                                  && processor.modulation.envelopes[2].getNodes()[1].x == 0.5f; }));

    EXPECT_EQ (page->editor.nodes, processor.modulation.envelopes[2].getNodes());
    EXPECT_EQ (processor.modulation.envelopes[0].getNodes(), untouched);

    // A menu still open when the page goes does nothing when it closes.
    mouse->click (page->shapeButton, centreOf (page->shapeButton));
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    // Comparing the version also catches a curve that was set again with identical nodes, which
    // comparing the nodes would miss.
    const int version = processor.modulation.envelopes[2].getNodesVersion();
    // Highlights an item first, so that the return key below really chooses something and the
    // menu's callback gets a result to act on after the page has gone.
    guitest::pressMenuKey (juce::KeyPress::downKey);
    window->removeChildComponent (page.get());
    page.reset();
    guitest::pressMenuKey (juce::KeyPress::returnKey);
    // Gives the menu's late callback time to run; without it the version would be compared before
    // anything could have changed it.
    guitest::pumpMessages (50);
    EXPECT_EQ (processor.modulation.envelopes[2].getNodesVersion(), version);
}

TEST_F (EnvPageTest, FollowerReadouts)
{
    // The limit applies to the value before rounding: -99.0 reads as -inf, while -98.96 is above
    // the limit and still prints as -99.0. Not-a-number reads as silence.
    const std::pair<float, const char*> volume[] = {
        { -140.0f, "-inf dB" }, { -99.0f, "-inf dB" }, { -98.96f, "-99.0 dB" }, { -12.34f, "-12.3 dB" }, { 0.0f, "0.0 dB" },
        { std::numeric_limits<float>::quiet_NaN(), "-inf dB" },
    };
    for (const auto& [db, text] : volume)
        EXPECT_EQ (EnvPage::volumeText (db), text) << db;

    // The name comes from the nearest whole note, the frequency from the exact one: 70.6 rounds to
    // 71, B3, but 440 * 2^(1.6 / 12) gives 483 Hz. Octaves are counted so that note 60 is C3. Both
    // -1 and not-a-number mean that there is no pitch to show.
    const std::pair<float, const char*> pitch[] = {
        { -1.0f, "-" }, { 69.0f, "A3  440 Hz" }, { 60.0f, "C3  262 Hz" }, { 69.4f, "A3  450 Hz" }, { 70.6f, "B3  483 Hz" },
        { std::numeric_limits<float>::quiet_NaN(), "-" },
    };
    for (const auto& [note, text] : pitch)
        EXPECT_EQ (EnvPage::pitchText (note), text) << note;
}
} // namespace
