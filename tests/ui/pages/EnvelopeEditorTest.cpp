// The envelope editor driven with the framework's mouse events: what each gesture does to the curve, that
// every edit reaches the envelope only through its cleaning, and an editor too small to place anything in.

#include "params/ModulationEngine.h"
#include "ui/pages/EnvelopeEditor.h"
#include "ui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using fxmod::EnvelopeNode;
using guitest::Mouse;
using Nodes = std::vector<EnvelopeNode>;

// Far below one pixel, which is 1/512 or about 0.00195 in x, so a result that is off by a whole
// pixel fails.
constexpr float tolerance = 1.0e-4f;

/** Straight segments through points, written out by hand: handle k at the middle of the chord k -> k+1. */
Nodes straight (std::initializer_list<std::pair<float, float>> points)
{
    // Example: (0, 0), (0.5, 1), (1, 0) gets the handles (0.25, 0.5) and (0.75, 0.5). The last
    // point has no segment after it, so its handle stays on the point itself, (1, 0).
    Nodes nodes;
    for (auto [x, y] : points)
        nodes.push_back ({ x, y, x, y });
    // Written as k + 1 < size because size() - 1 would wrap round to a huge number for an empty
    // list.
    for (size_t k = 0; k + 1 < nodes.size(); ++k)
        nodes[k] = { nodes[k].x, nodes[k].y, (nodes[k].x + nodes[k + 1].x) / 2, (nodes[k].y + nodes[k + 1].y) / 2 };
    return nodes;
}

void expectNodes (const Nodes& actual, const Nodes& expected, const char* what)
{
    // A fatal assertion leaves only this function, which keeps the loop below from reading past
    // the shorter list. The calling test carries on after it.
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (size_t k = 0; k < actual.size(); ++k)
    {
        EXPECT_NEAR (actual[k].x, expected[k].x, tolerance) << what << ", node " << k << " x";
        EXPECT_NEAR (actual[k].y, expected[k].y, tolerance) << what << ", node " << k << " y";
        EXPECT_NEAR (actual[k].cx, expected[k].cx, tolerance) << what << ", node " << k << " cx";
        EXPECT_NEAR (actual[k].cy, expected[k].cy, tolerance) << what << ", node " << k << " cy";
    }
}

class EnvelopeEditorTest : public ::testing::Test
{
protected:
    // 536 x 276 gives a drawing area of 512 x 256 px: every 1/16 of x lies on a whole pixel.
    static constexpr int width = 536, height = 276;

    // The processor is shared, so it is reset before the editor is built on its modulation. The
    // rest builds up in layers: the window takes the editor, the mouse takes the window.
    void SetUp() override
    {
        guitest::resetProcessor (processor);
        editor = std::make_unique<fxpanels::EnvelopeEditor> (processor.modulation);
        editor->setSize (width, height);
        window = std::make_unique<guitest::TestWindow> (*editor, width, height);
        mouse = std::make_unique<Mouse> (*window);
    }

    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, so that nothing outlives the object it was
        // built on.
        mouse.reset();
        window.reset();
        editor.reset();
        // The processor lives on after this test, so the curves drawn here must not be left in it
        // for the next one.
        guitest::resetProcessor (processor);
    }

    // The index counts from 0, so the default is the envelope that the page calls ENV 1.
    fxmod::Envelope& envelope (int index = 0) { return processor.modulation.envelopes[(size_t) index]; }

    /** Puts a curve into envelope 1 and shows it, as a preset load would. */
    void load (Nodes nodes)
    {
        envelope().setNodes (nodes);
        editor->refresh();
    }

    // The result depends on the editor's present size, so a point has to be worked out after any
    // setSize, not kept from before it.
    juce::Point<float> at (float x, float y) const { return editor->toPixels (x, y); }

    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys keys = {}, bool rightButton = false)
    {
        // The pause keeps this press apart from the gesture before it. Two presses close together
        // could count as a double click, which adds or removes points.
        mouse->wait (1000);
        mouse->press (*editor, from, keys, rightButton);
        // The stop halfway makes each drag at least two steps, which the version check in the
        // first test relies on.
        mouse->dragTo (*editor, (from + to) / 2.0f);
        mouse->dragTo (*editor, to);
        mouse->release();
    }

    MorvaneFXProcessor& processor = guitest::sharedProcessor();
    std::unique_ptr<fxpanels::EnvelopeEditor> editor;
    std::unique_ptr<guitest::TestWindow> window;
    std::unique_ptr<Mouse> mouse;
};

TEST_F (EnvelopeEditorTest, DraggingAPointMovesItInTheEnvelopeAndItsHandlesKeepTheirPlaceOnTheirChords)
{
    // The default curve: (0, 0) handle (0.05, 0.85); (0.25, 1) handle (0.4, 0.05); (1, 0).
    const int versionBefore = envelope().getNodesVersion();
    // Worked through for the left handle: 0.2 along the new chord (0, 0) to (0.5, 0.75) is (0.1,
    // 0.15), and 0.65 above that is 0.8. For the right one, 0.2 along (0.5, 0.75) to (1, 0) is
    // (0.6, 0.6), and 0.75 below that is -0.15, held at 0.
    drag (at (0.25f, 1.0f), at (0.5f, 0.75f));

    // Left handle: 0.2 of the way along its chord and 0.65 above it; right handle: 0.2 along and 0.75 below
    // (which the bottom edge stops).
    expectNodes (envelope().getNodes(), { { 0, 0, 0.1f, 0.8f }, { 0.5f, 0.75f, 0.6f, 0.0f }, { 1, 0, 1, 0 } }, "moved");
    expectNodes (editor->nodes, envelope().getNodes(), "the editor shows what the envelope keeps");
    // One edit alone would raise the version by 1. More than that shows that the halfway step was
    // handed over too, not just the final position.
    EXPECT_GT (envelope().getNodesVersion(), versionBefore + 1) << "every drag step reached the envelope";
    EXPECT_EQ (editor->seenVersion, envelope().getNodesVersion());
    EXPECT_EQ (editor->dragMode, fxpanels::EnvelopeEditor::dragNone);
}

TEST_F (EnvelopeEditorTest, PointsStayBetweenTheirNeighboursAndInsideTheEdges)
{
    struct Case
    {
        const char* what;
        int node;
        juce::Point<float> to;   // pixels, possibly outside the editor
        juce::ModifierKeys keys;
        bool rightButton;
        Nodes expected;
    };

    // The handles start at (0.25, 0.35) and (0.75, 0.65), the values to compare the expected
    // curves with.
    const Nodes start = straight ({ { 0, 0.2f }, { 0.5f, 0.5f }, { 1, 0.8f } });
    const float left = -300.0f, right = (float) width + 300.0f, above = -300.0f, below = (float) height + 300.0f;

    // When both ends move, only the handle next to the dragged end follows. With Ctrl on the last
    // point, its handle goes from 0.65 to 0.4, the middle of 0.5 and 0.3, while the first
    // segment's handle stays at 0.35. The right button case mirrors this, with 0.65 staying.
    const Case cases[] = {
        { "interior past its right neighbour and above the top", 1, { right, above }, {}, false,
          { { 0, 0.2f, 0.5f, 0.6f }, { 1, 1, 1, 0.9f }, { 1, 0.8f, 1, 0.8f } } },
        { "interior past its left neighbour and below the bottom", 1, { left, below }, {}, false,
          { { 0, 0.2f, 0, 0.1f }, { 0, 0, 0.5f, 0.4f }, { 1, 0.8f, 1, 0.8f } } },
        { "first point: only its height moves", 0, { right, at (0, 0.6f).y }, {}, false,
          { { 0, 0.6f, 0.25f, 0.55f }, { 0.5f, 0.5f, 0.75f, 0.65f }, { 1, 0.8f, 1, 0.8f } } },
        { "last point with Ctrl: both ends", 2, { left, at (0, 0.3f).y }, Mouse::ctrl(), false,
          { { 0, 0.3f, 0.25f, 0.35f }, { 0.5f, 0.5f, 0.75f, 0.4f }, { 1, 0.3f, 1, 0.3f } } },
        { "first point with the right button: both ends", 0, { at (0, 0).x, at (0, 0.9f).y }, {}, true,
          { { 0, 0.9f, 0.25f, 0.7f }, { 0.5f, 0.5f, 0.75f, 0.65f }, { 1, 0.9f, 1, 0.9f } } },
    };

    for (const auto& c : cases)
    {
        // Each case starts from the same curve again, so the position to press can be read from
        // start rather than from the last result.
        load (start);
        const auto& n = start[(size_t) c.node];
        drag (at (n.x, n.y), c.to, c.keys, c.rightButton);
        expectNodes (envelope().getNodes(), c.expected, c.what);
    }
}

TEST_F (EnvelopeEditorTest, AHandleBendsItsSegmentOnlyWithinTheSegment)
{
    load (straight ({ { 0, 0 }, { 0.5f, 1 }, { 1, 0 } }));

    // Handle 1 starts in the middle of its chord. Dragged beyond the top right corner, it stops at
    // x = 1, the end of its segment, and at y = 1.
    drag (at (0.75f, 0.5f), { (float) width + 100.0f, -100.0f });
    expectNodes (envelope().getNodes(), { { 0, 0, 0.25f, 0.5f }, { 0.5f, 1, 1, 1 }, { 1, 0, 1, 0 } }, "right and up");

    // Has to begin at (1, 1), where the drag before left the handle. The target x of 0.1 lies
    // before the segment, which starts at 0.5.
    drag (at (1.0f, 1.0f), at (0.1f, 0.25f));
    expectNodes (envelope().getNodes(), { { 0, 0, 0.25f, 0.5f }, { 0.5f, 1, 0.5f, 0.25f }, { 1, 0, 1, 0 } },
                 "left of the segment: held at its start");
}

TEST_F (EnvelopeEditorTest, DoubleClicksAddAndRemovePointsAndStraightenSegments)
{
    // Both handles are bent away from the middle, so that a straightened segment can be told from
    // an untouched one.
    load ({ { 0, 0, 0.1f, 0.9f }, { 0.5f, 1, 0.9f, 0.9f }, { 1, 0, 1, 0 } });
    const int version = envelope().getNodesVersion();

    mouse->doubleClick (*editor, at (0, 0));
    mouse->doubleClick (*editor, at (1, 0));
    EXPECT_EQ (envelope().getNodesVersion(), version) << "the ends stay";

    mouse->doubleClick (*editor, at (0.9f, 0.9f));
    expectNodes (envelope().getNodes(), { { 0, 0, 0.1f, 0.9f }, { 0.5f, 1, 0.75f, 0.5f }, { 1, 0, 1, 0 } },
                 "a handle's segment straightened");

    // The segment's handle now stands at (0.75, 0.5), 64 px above this spot, so the click hits
    // neither a point nor a handle.
    mouse->doubleClick (*editor, at (0.75f, 0.25f));
    expectNodes (envelope().getNodes(),
                 { { 0, 0, 0.1f, 0.9f }, { 0.5f, 1, 0.625f, 0.625f }, { 0.75f, 0.25f, 0.875f, 0.125f }, { 1, 0, 1, 0 } },
                 "a point added on empty ground splits its segment into two straight ones");

    // The first handle was still bent at (0.1, 0.9). Removing the point puts it at the middle of
    // the new chord from (0, 0) to (0.75, 0.25), which is (0.375, 0.125).
    mouse->doubleClick (*editor, at (0.5f, 1));
    expectNodes (envelope().getNodes(), { { 0, 0, 0.375f, 0.125f }, { 0.75f, 0.25f, 0.875f, 0.125f }, { 1, 0, 1, 0 } },
                 "an interior point removed, the joined segment straightened");
}

TEST_F (EnvelopeEditorTest, APointAddedWhereOneStandsGoesAfterIt)
{
    load (straight ({ { 0, 0 }, { 0.5f, 0.2f }, { 1, 0 } }));

    // Beside the point (9 px right of it: no hit), snapped onto its x.
    editor->snapDivisions = 16;
    // 9 px is 9/512 or about 0.018, so x is 0.518, and 0.518 * 16 = 8.3 rounds to 8/16 = 0.5.
    // Going up 100 px adds 100/256 to y, giving about 0.59.
    mouse->doubleClick (*editor, at (0.5f, 0.2f) + juce::Point<float> (9.0f, -100.0f));

    const auto nodes = envelope().getNodes();
    ASSERT_EQ (nodes.size(), 4u);
    EXPECT_FLOAT_EQ (nodes[1].y, 0.2f) << "the old point first";
    EXPECT_FLOAT_EQ (nodes[2].x, 0.5f);
    EXPECT_GT (nodes[2].y, 0.5f);
}

TEST_F (EnvelopeEditorTest, SixtyFourPointsAtMost)
{
    Nodes many;
    // Packs the points into the left half, from 0 to 0.5 at one height, to leave the right half
    // free for the double clicks.
    for (int k = 0; k < 63; ++k)
        many.push_back ({ (float) k / 62.0f * 0.5f, 0.5f, (float) k / 62.0f * 0.5f, 0.5f });
    // The curve has to end at x = 1. Moving the last point there opens one wide segment from about
    // 0.49 to 1.
    many.back().x = 1.0f;
    load (many);
    ASSERT_EQ (envelope().getNodes().size(), 63u);

    mouse->doubleClick (*editor, at (0.75f, 0.9f));
    EXPECT_EQ (envelope().getNodes().size(), 64u) << "the 64th";

    const int version = envelope().getNodesVersion();
    mouse->doubleClick (*editor, at (0.9f, 0.1f));
    EXPECT_EQ (envelope().getNodes().size(), 64u);
    EXPECT_EQ (envelope().getNodesVersion(), version) << "no 65th, and nothing handed over";
}

TEST_F (EnvelopeEditorTest, WithTheGridPointsSnapToSixteenthsUnlessAltIsHeld)
{
    load (straight ({ { 0, 0 }, { 0.5f, 1 }, { 1, 0 } }));
    editor->snapDivisions = 16;

    // 0.3 * 16 = 4.8, which rounds to 5.
    drag (at (0.5f, 1), at (0.3f, 1));
    EXPECT_FLOAT_EQ (envelope().getNodes()[1].x, 5.0f / 16.0f) << "0.3 snaps to 5/16";

    // 0.02 * 16 = 0.32 rounds to 0, where the first point already stands. The new point becomes
    // node 1 and pushes the dragged one to node 2.
    mouse->doubleClick (*editor, at (0.02f, 0.5f));
    EXPECT_FLOAT_EQ (envelope().getNodes()[1].x, 0.001f) << "snapped to 0, then kept off the first point";

    mouse->doubleClick (*editor, at (0.7f, 0.5f), Mouse::alt());
    const auto nodes = envelope().getNodes();
    ASSERT_EQ (nodes.size(), 5u);
    EXPECT_NEAR (nodes[3].x, 0.7f, 1.0f / 512.0f) << "Alt: free";

    editor->snapDivisions = 0;
    // With the grid still on, 0.66 would land on 11/16 = 0.6875, about 14 px away and well outside
    // the tolerance.
    drag (at (nodes[3].x, nodes[3].y), at (0.66f, 0.5f));
    EXPECT_NEAR (envelope().getNodes()[3].x, 0.66f, 1.0f / 512.0f) << "no grid without BPM";
}

TEST_F (EnvelopeEditorTest, PointsDraggedOntoEachOtherStayInOrderAndTheListStaysSound)
{
    load (straight ({ { 0, 0 }, { 0.25f, 0.5f }, { 0.5f, 0.5f }, { 1, 0 } }));

    drag (at (0.5f, 0.5f), at (0.25f, 0.5f));   // onto its neighbour
    // Two points now lie on this spot. The press takes node 1, and its x is held at 0, so node 2
    // is the one left at 0.25.
    drag (at (0.25f, 0.5f), at (-1.0f, 0.5f));  // the first one hit is moved to the left edge

    const auto nodes = envelope().getNodes();
    ASSERT_EQ (nodes.size(), 4u);
    for (size_t k = 0; k + 1 < nodes.size(); ++k)
    {
        EXPECT_LE (nodes[k].x, nodes[k + 1].x);
        EXPECT_GE (nodes[k].cx, nodes[k].x);
        EXPECT_LE (nodes[k].cx, nodes[k + 1].x);
    }
    // Compared exactly: the ends must be 0 and 1 themselves, not just close to them.
    EXPECT_EQ (nodes.front().x, 0.0f);
    EXPECT_EQ (nodes.back().x, 1.0f);
    EXPECT_FLOAT_EQ (nodes[1].x, 0.0f);
    EXPECT_FLOAT_EQ (nodes[2].x, 0.25f);
}

TEST_F (EnvelopeEditorTest, AnEditorWithoutRoomToDrawInPlacesNothing)
{
    // 24 x 20 px or less leaves no drawing area: the mapping back from the mouse would divide by zero.
    for (auto size : { juce::Point<int> (24, 20), juce::Point<int> (20, 120), juce::Point<int> (300, 12) })
    {
        load (straight ({ { 0, 0 }, { 0.5f, 1 }, { 1, 0 } }));
        editor->setSize (size.x, size.y);
        EXPECT_FALSE (editor->toNormalised ({ 12.0f, 10.0f }).has_value());

        // Copied after the load, so the comparison below sees only what the gestures did.
        const auto before = envelope().getNodes();
        const int version = envelope().getNodesVersion();
        const auto point = at (0.5f, 1);
        drag (point, point + juce::Point<float> (3.0f, 3.0f));
        mouse->doubleClick (*editor, { 2.0f, 2.0f });

        EXPECT_EQ (envelope().getNodes(), before) << size.x << " x " << size.y;
        EXPECT_EQ (envelope().getNodesVersion(), version) << size.x << " x " << size.y;
        for (const auto& node : editor->nodes)
            EXPECT_TRUE (std::isfinite (node.x) && std::isfinite (node.y) && std::isfinite (node.cx) && std::isfinite (node.cy));

        const auto picture = guitest::render (*editor); // paints without a drawing area
        EXPECT_EQ (picture.getWidth(), size.x);
    }
}

TEST_F (EnvelopeEditorTest, ChangesMadeElsewhereComeInOnlyWhenNoDragIsUnderWay)
{
    load (straight ({ { 0, 0 }, { 0.5f, 1 }, { 1, 0 } }));

    mouse->press (*editor, at (0.5f, 1));
    mouse->dragTo (*editor, at (0.5f, 0.9f));

    // Two points against the three on screen, so the number of nodes alone tells which curve is
    // shown.
    auto preset = straight ({ { 0, 1 }, { 1, 1 } });
    envelope().setNodes (preset);
    editor->refresh();
    EXPECT_EQ (editor->nodes.size(), 3u) << "not during the drag";

    // The preset must survive the release: letting go does not write the dragged curve back over
    // it.
    mouse->release();
    editor->refresh();
    expectNodes (editor->nodes, straight ({ { 0, 1 }, { 1, 1 } }), "after the release");
    EXPECT_EQ (editor->seenVersion, envelope().getNodesVersion());
}

TEST_F (EnvelopeEditorTest, ShowingAnotherEnvelopeEditsThatOne)
{
    auto triangle = straight ({ { 0, 0 }, { 0.5f, 1 }, { 1, 0 } });
    envelope (2).setNodes (triangle);
    // A copy, so later edits cannot change what the check compares with.
    const auto first = envelope (0).getNodes();

    editor->showEnvelope (2);
    ASSERT_EQ (editor->nodes.size(), 3u);
    drag (at (0.5f, 1), at (0.5f, 0.5f));

    EXPECT_FLOAT_EQ (envelope (2).getNodes()[1].y, 0.5f);
    EXPECT_EQ (envelope (0).getNodes(), first);

    editor->showEnvelope (9);
    EXPECT_EQ (editor->envelopeIndex, 3) << "clamped";
}

TEST_F (EnvelopeEditorTest, HoverMarksThePointOrElseTheHandleUnderThePointer)
{
    load (straight ({ { 0, 0 }, { 0.5f, 1 }, { 1, 0 } }));

    // 5 px each way is about 7 px from the centre, which still counts as on the point.
    mouse->move (*editor, at (0.5f, 1) + juce::Point<float> (5.0f, 5.0f));
    EXPECT_EQ (editor->hoverPoint, 1);
    EXPECT_EQ (editor->hoverHandle, -1);

    // Handle 0 stands in the middle of the first segment and no point is near, so the handle is
    // marked. -1 means none.
    mouse->move (*editor, at (0.25f, 0.5f) + juce::Point<float> (0.0f, 6.0f));
    EXPECT_EQ (editor->hoverPoint, -1);
    EXPECT_EQ (editor->hoverHandle, 0);

    mouse->leave();
    EXPECT_EQ (editor->hoverPoint, -1);
    EXPECT_EQ (editor->hoverHandle, -1);
}
} // namespace
