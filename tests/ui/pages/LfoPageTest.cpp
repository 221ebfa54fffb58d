// The LFO page: four panels laid out in the page area, every control bound to its LFO's parameter, the BPM
// swap, and scopes that draw what the engine's LFOs played.

#include "ui/pages/LfoPage.h"
#include "params/ModulationEngine.h"
#include "ui/look/Palette.h"
#include "ui/pages/PageTestSupport.h"
#include "ui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using fxpanels::LfoPanel;
using guitest::Mouse;

// Page-level fixture: a real LfoPage sits in a test window and is driven by simulated mouse input.
// The processor is shared between tests, so it is reset both before the page is built and after it
// is gone. Otherwise a parameter or assignment left by one test would be the starting state of the
// next.
class LfoPageTest : public ::testing::Test
{
protected:
    // The four panels fill this height exactly: four heights of 108 and three gaps of 8 make 456.
    static constexpr int width = 818, height = 456; // the editor's page area

    void SetUp() override
    {
        guitest::resetProcessor (processor);
        page = std::make_unique<fxpanels::LfoPage> (processor.parameters, processor.modulation, processor.midiLearn);
        page->setSize (width, height);
        window = std::make_unique<guitest::TestWindow> (*page, width, height);
        mouse = std::make_unique<Mouse> (*window);
        pagetest::parkSystemPointer();
    }

    // An open menu is dismissed and its messages are pumped while the page still exists. Then the
    // objects go in reverse order of creation, since the mouse was built on the window and the
    // window on the page. The processor is reset last, when no control is left to react.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        guitest::pumpMessages (20);
        mouse.reset();
        window.reset();
        page.reset();
        guitest::resetProcessor (processor);
    }

    // Indices here count from 0 while the parameter names count from 1, so panel (1) belongs to
    // the "lfo2..." parameters.
    LfoPanel& panel (int n) { return *page->panels[(size_t) n]; }
    static juce::Point<float> centreOf (juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); }
    float value (int n, const char* suffix) { return guitest::parameterValue (processor, fxmod::lfoParamId (n, suffix)); }

    MorvaneFXProcessor& processor = guitest::sharedProcessor();
    std::unique_ptr<fxpanels::LfoPage> page;
    std::unique_ptr<guitest::TestWindow> window;
    std::unique_ptr<Mouse> mouse;
};

TEST_F (LfoPageTest, FourPanelsStackedWithTheirControlsInColumns)
{
    // The step of 116 is a panel's 108 plus a gap of 8. The last panel starts at 348 and ends at
    // 456, the bottom of the page.
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ (panel (n).getBounds(), juce::Rectangle<int> (0, 116 * n, 818, 108)) << n;

    // The bounds below are relative to the panel, so one panel can stand for the layout of them
    // all. RATE and division are expected in the same rectangle because they take turns there.
    auto& p = panel (2);
    const std::pair<const char*, std::pair<juce::Rectangle<int>, juce::Rectangle<int>>> expected[] = {
        { "caption", { p.captionArea, { 8, 6, 104, 20 } } },
        { "SHAPE", { p.shapeCombo.getBounds(), { 8, 28, 98, 24 } } },
        { "TRIG", { p.trigCombo.getBounds(), { 8, 58, 98, 24 } } },
        { "BPM", { p.bpmToggle.getBounds(), { 116, 28, 62, 24 } } },
        { "BI", { p.biToggle.getBounds(), { 116, 58, 62, 24 } } },
        { "RATE", { p.rateKnob.getBounds(), { 188, 18, 58, 72 } } },
        { "division", { p.divisionKnob.getBounds(), { 188, 18, 58, 72 } } },
        { "FADE", { p.fadeKnob.getBounds(), { 518, 18, 58, 72 } } },
        { "scope", { p.scope.getBounds(), { 584, 10, 222, 88 } } },
    };

    for (const auto& [what, bounds] : expected)
        EXPECT_EQ (bounds.first, bounds.second) << what;
}

TEST_F (LfoPageTest, EditsReachTheParametersOfTheirOwnLfo)
{
    // The first and last LFO are edited and LFO 2 is compared with its defaults at the end. A
    // control bound to a neighbour's parameter would fail one check or the other.
    for (int n : { 0, 3 })
    {
        auto& p = panel (n);

        mouse->click (p.bpmToggle, centreOf (p.bpmToggle));
        EXPECT_GT (value (n, "Sync"), 0.5f) << n;
        mouse->click (p.biToggle, centreOf (p.biToggle));
        EXPECT_GT (value (n, "Bipolar"), 0.5f) << n;

        // SHAPE and TRIG through their menus, which open on the current item: one down.
        for (auto [combo, suffix] : { std::pair<juce::ComboBox*, const char*> { &p.shapeCombo, "Shape" }, { &p.trigCombo, "Trig" } })
        {
            // The menu window appears asynchronously, so the test waits for it before sending
            // keys. The assertion stops the test here if it never opens, as the keys would then
            // have nothing to act on.
            mouse->click (*combo, centreOf (*combo));
            ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
            guitest::chooseMenuItemByKeys (1);
            EXPECT_TRUE (guitest::pumpUntil ([&] { return value (n, suffix) == 1.0f; })) << n << " " << suffix;
        }

        // Every knob, dragged up (the division knob while BPM shows it).
        page->refresh();
        // RATE is missing from this list because BPM was switched on above, which puts the
        // division knob in its place. The refresh just before makes that swap, so the division
        // knob can take the drag.
        for (auto [knob, suffix] : { std::pair<FXKnob*, const char*> { &p.divisionKnob, "Division" }, { &p.depthKnob, "Depth" },
                                     { &p.phaseKnob, "Phase" }, { &p.skewKnob, "Skew" }, { &p.smoothKnob, "Smooth" },
                                     { &p.fadeKnob, "Fade" } })
        {
            // Starting at 0.3 of the range leaves room above for an upward drag to raise the
            // value. setParameter takes the parameter's own units, hence the conversion from the
            // normalised position.
            guitest::setParameter (processor, fxmod::lfoParamId (n, suffix),
                                   processor.parameters.getParameter (fxmod::lfoParamId (n, suffix))->convertFrom0to1 (0.3f));
            guitest::pumpMessages (50);
            // The value is read back instead of assuming 0.3, so a parameter that rounds to steps
            // is compared with what it really holds.
            const float before = value (n, suffix);
            mouse->wait (1000);
            mouse->press (knob->slider, centreOf (knob->slider));
            // Screen y grows downwards, so subtracting 60 moves the pointer up.
            mouse->dragTo (knob->slider, centreOf (knob->slider) - juce::Point<float> (0.0f, 60.0f));
            mouse->release();
            EXPECT_GT (value (n, suffix), before) << n << " " << suffix;
        }
    }

    // getDefaultValue is normalised while value() is in the parameter's own units, so the default
    // is converted before the comparison.
    for (const char* suffix : { "Sync", "Bipolar", "Shape", "Depth" })
        EXPECT_EQ (value (1, suffix), processor.parameters.getParameter (fxmod::lfoParamId (1, suffix))->convertFrom0to1 (
                                          processor.parameters.getParameter (fxmod::lfoParamId (1, suffix))->getDefaultValue()))
            << "LFO 2 untouched: " << suffix;
}

TEST_F (LfoPageTest, BpmSwapsRateForDivisionWithinOneTick)
{
    auto& p = panel (1);
    EXPECT_TRUE (p.rateKnob.isVisible());
    EXPECT_FALSE (p.divisionKnob.isVisible());

    guitest::setParameter (processor, "lfo2Sync", 1.0f);
    // The toggle follows its parameter through the message loop. The refresh comes after it has
    // changed, so that one tick is enough to swap the knobs.
    ASSERT_TRUE (guitest::pumpUntil ([&] { return p.bpmToggle.getToggleState(); }));
    page->refresh();
    EXPECT_TRUE (p.divisionKnob.isVisible());
    EXPECT_FALSE (p.rateKnob.isVisible());
    EXPECT_EQ (p.divisionKnob.getBounds(), p.rateKnob.getBounds());
    EXPECT_TRUE (panel (0).rateKnob.isVisible()) << "the other panels keep theirs";

    // Both keep their own MIDI learn; only RATE and DEPTH get their modulation view from the panel.
    EXPECT_NE (p.divisionKnob.learnIndex, p.rateKnob.learnIndex);
    EXPECT_GE (p.divisionKnob.learnIndex, 0);
    EXPECT_NE (p.rateKnob.modEngine, nullptr);
    EXPECT_NE (p.depthKnob.modEngine, nullptr);
    for (auto* knob : { &p.divisionKnob, &p.phaseKnob, &p.skewKnob, &p.smoothKnob, &p.fadeKnob })
        EXPECT_EQ (knob->modEngine, nullptr) << knob->paramID;

    std::vector<FXKnob*> knobs;
    page->collectLearnKnobs (knobs);
    // Four panels with seven knobs each. Panel n starts at index 7n, so 7 is LFO 2's RATE, 9 its
    // division and 27 the last panel's FADE. Both knobs of the swapped pair are collected,
    // whichever one is visible.
    ASSERT_EQ (knobs.size(), 28u);
    EXPECT_EQ (knobs[7], &panel (1).rateKnob);
    EXPECT_EQ (knobs[9], &panel (1).divisionKnob);
    EXPECT_EQ (knobs[27], &panel (3).fadeKnob);
}

TEST_F (LfoPageTest, AnLfoWithBpmOnWhenThePageOpensShowsItsDivisionKnobAlone)
{
    // LFO 2 synced, its RATE modulated by LFO 1, before the page exists (an editor opened on such a state).
    guitest::setParameter (processor, "lfo2Sync", 1.0f);
    processor.modulation.targets[(size_t) processor.modulation.findTarget ("lfo2Rate")].source = fxmod::sourceLfo1;
    // The window goes first because it was built around the old page, which the next assignment
    // destroys. The mouse is then rebuilt for the new window.
    window.reset();
    page = std::make_unique<fxpanels::LfoPage> (processor.parameters, processor.modulation, processor.midiLearn);
    page->setSize (width, height);
    window = std::make_unique<guitest::TestWindow> (*page, width, height);
    mouse = std::make_unique<Mouse> (*window);
    page->refresh();

    auto& p = panel (1);
    EXPECT_TRUE (p.divisionKnob.isVisible());
    EXPECT_FALSE (p.rateKnob.isVisible()) << "RATE stays under the division knob";

    // Nothing of RATE's modulation view (its lamp in LFO 1's colour, its window arc) shows at their place.
    const auto picture = guitest::render (p);
    guitest::savePicture (picture, "pages", "lfo-bpm-on-at-open");
    const auto place = p.divisionKnob.getBounds();
    // The division knob has no modulation view of its own, so a pixel in either colour inside its
    // rectangle would have to come from the RATE knob beneath.
    EXPECT_EQ (guitest::countPixelsNear (picture, fxcolours::sourceColour (fxmod::sourceLfo1), 24, place), 0);
    EXPECT_EQ (guitest::countPixelsNear (picture, fxcolours::modulation, 24, place), 0);

    // And BPM off again: RATE alone.
    guitest::setParameter (processor, "lfo2Sync", 0.0f);
    ASSERT_TRUE (guitest::pumpUntil ([&] { return ! p.bpmToggle.getToggleState(); }));
    page->refresh();
    EXPECT_TRUE (p.rateKnob.isVisible());
    EXPECT_FALSE (p.divisionKnob.isVisible());
}

//==============================================================================
/** The points of a path as drawn: every start and line end. */
std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    // For a start or a line, x1 and y1 hold the point itself. Other elements, such as the closing
    // of a path, add no point.
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });
    return points;
}

/** The trace's frequency: the mean distance between its upward crossings of the centre line. */
double frequencyOf (const std::vector<juce::Point<float>>& points, float centreY, double pointsPerSecond, float xStep)
{
    std::vector<double> crossings;
    for (size_t k = 1; k < points.size(); ++k)
    {
        const auto a = points[k - 1], b = points[k];
        // The strict test on one side and the inclusive one on the other count a point lying
        // exactly on the centre once. The crossing is interpolated between the two points: from y
        // 50 to y 40 with the centre at 44, it lies 0.6 of the way along. Dividing by xStep turns
        // pixels into point counts, and the trace's left margin cancels when crossings are
        // subtracted.
        if (a.y > centreY && b.y <= centreY) // up on screen: the value rises
            crossings.push_back ((a.x + (b.x - a.x) * (a.y - centreY) / (a.y - b.y)) / xStep);
    }

    // One crossing gives no period. Returning 0 makes the caller's comparison fail instead of
    // dividing by zero.
    if (crossings.size() < 2)
        return 0.0;

    // N crossings enclose N - 1 periods. At 400 points a second, a 3 Hz trace should give about
    // 133.3 points per period.
    const double period = (crossings.back() - crossings.front()) / (double) (crossings.size() - 1);
    return pointsPerSecond / period;
}

// Scope-level fixture with its own processor, no window and no page. Time passes here only through
// render(), so the scope history depends on the number of blocks and not on the clock. The engine
// must be prepared before the first block.
class LfoScope : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.prepare (48000.0, 512);
        // 48000 / 120 = 400. The tests below convert points to seconds with this rate, so a
        // different decimation stops them here.
        ASSERT_EQ (engine.getScopeDecimation(), 120) << "400 values a second";
    }

    void render (double seconds)
    {
        // The block count is rounded down: 2 seconds gives 187 blocks, or about 797 scope values,
        // enough to fill a trace of 512.
        for (int b = 0; b < (int) (seconds * 48000.0 / 512.0); ++b)
            engine.renderBlock (512, nullptr, nullptr, {}, false, 0);
    }

    MorvaneFXProcessor processor;
    fxmod::ModulationEngine& engine = processor.modulation;
    // The open editor's views keep every source rendering; without one, an envelope no target reads rests.
    fxmod::ModulationEngine::SourceView editorOpen { engine };
};

TEST_F (LfoScope, TheDrawnTraceRunsAtTheLfosRate)
{
    guitest::setParameter (processor, "lfo2Rate", 3.0f);
    guitest::setParameter (processor, "lfo4Rate", 7.5f);
    guitest::setParameter (processor, "lfo4Shape", 3.0f); // TRIANGLE
    render (2.0);

    for (auto [index, rate] : { std::pair<int, double> { 1, 3.0 }, { 3, 7.5 } })
    {
        // The panel is created after the rendering, so its scope has to draw from the history kept
        // by the engine, not from values it watched arrive.
        LfoPanel lfoPanel (processor.parameters, engine, processor.midiLearn, index);
        lfoPanel.setSize (818, 108);
        auto& scope = lfoPanel.scope;
        ASSERT_EQ (scope.source, fxmod::sourceLfo1 + index);

        fxpanels::ModScope::Values values {};
        scope.readValues (values);
        const auto points = pointsOf (scope.tracePath (values));
        ASSERT_EQ (points.size(), 512u);

        // The trace is inset by 4 px at the sides and 5 px at top and bottom. In the 222 by 88
        // scope that leaves 214 by 78, with the centre line at y 44. The 512 points span 511
        // steps.
        const float iw = (float) scope.getWidth() - 8.0f, ih = (float) scope.getHeight() - 10.0f;
        EXPECT_FLOAT_EQ (points.front().x, 4.0f);
        EXPECT_FLOAT_EQ (points.back().x, 4.0f + iw);

        const double heard = frequencyOf (points, 5.0f + ih / 2.0f, 400.0, iw / 511.0f);
        EXPECT_NEAR (heard, rate, rate * 0.02) << "LFO " << index + 1;

        // It swings over the whole height: the trace is the LFO's own values.
        const auto [low, high] = std::minmax_element (values.begin(), values.end());
        // The 512 values cover 1.28 seconds, more than one cycle at either rate, so both extremes
        // occur. The margin of 0.02 allows for the values falling just beside a peak.
        EXPECT_LT (*low, 0.02f);
        EXPECT_GT (*high, 0.98f);
    }
}

TEST_F (LfoScope, RightAfterTheStartTheTraceGrowsInFromTheRight)
{
    render (0.25); // 100 values
    LfoPanel lfoPanel (processor.parameters, engine, processor.midiLearn, 0);
    lfoPanel.setSize (818, 108);

    fxpanels::ModScope::Values values {};
    lfoPanel.scope.readValues (values);
    const auto written = engine.getScopeWriteCount (fxmod::sourceLfo1);
    ASSERT_LT (written, 512);

    // The history is aligned to the right: slots not yet written stay 0 at the front and the
    // newest value is last.
    for (int k = 0; k < 512 - (int) written; ++k)
        ASSERT_EQ (values[(size_t) k], 0.0f) << k;
    EXPECT_GT (*std::max_element (values.end() - written, values.end()), 0.1f) << "the newest part moves";

    const auto points = pointsOf (lfoPanel.scope.tracePath (values));
    // Value 0 belongs at the lower inset: 5 + 88 - 10 = 83.
    const float bottom = 5.0f + (float) lfoPanel.scope.getHeight() - 10.0f;
    EXPECT_FLOAT_EQ (points.front().y, bottom) << "flat at 0";
}

TEST_F (LfoScope, ValuesOutsideTheRangeAreDrawnAtTheEdgesAndTheScopeTakesNoClicks)
{
    fxpanels::ModScope scope (engine, fxmod::sourceLfo1);
    scope.setSize (222, 88);
    // Both start as true, so the check passes only if the call has set them to false.
    bool self = true, children = true;
    scope.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);

    fxpanels::ModScope::Values values {};
    // With 88 px of height, value 1 is drawn at y 5 and value 0 at y 83. The 2 is held at the top
    // and the -1 at the bottom. NaN must become 0 too, because it would otherwise reach the path
    // as a coordinate.
    values[0] = 2.0f;
    values[1] = -1.0f;
    values[2] = std::numeric_limits<float>::quiet_NaN();
    const auto points = pointsOf (scope.tracePath (values));
    EXPECT_FLOAT_EQ (points[0].y, 5.0f);
    EXPECT_FLOAT_EQ (points[1].y, 83.0f);
    EXPECT_FLOAT_EQ (points[2].y, 83.0f);

    // A source outside LFO1..MACRO draws a flat line at 0.
    fxpanels::ModScope none (engine, fxmod::sourceNone);
    none.setSize (222, 88);
    render (0.5);
    // The array still holds the 2 written above, so a maximum of 0 also shows that the read
    // overwrote it instead of leaving the array alone.
    none.readValues (values);
    EXPECT_EQ (*std::max_element (values.begin(), values.end()), 0.0f);
}
} // namespace
