// The editor's layout in both views against the pixel numbers of its design, and what its own paint
// draws where.

#include "ui/editor/EditorTestSupport.h"
#include "ui/look/Palette.h"
#include "ui/look/LookResources.h"

#include <cmath>

namespace
{
using editortest::EditorTest;
using R = juce::Rectangle<int>;

// Compares the editor's rectangles with written-out tables, checks rules that hold whatever the
// numbers are, such as minimum sizes and no overlaps, and renders the editor's own painting to an
// image to look at its pixels. A row here names a place, reads its rectangle from an editor and
// holds the one it must equal. The leftColumn table serves both views and fullView the wide one,
// so a test that switches views can run them again.
struct Expected
{
    const char* what;
    // A function and not a value, because the tables are constants built before an editor exists.
    // It also lets rows read places that are no components, such as titleArea or a section's
    // bounds.
    std::function<R (MorvaneFXEditor&)> actual;
    R bounds;
};

// Goes on after a mismatch, so one run reports all the rows that moved. The rectangles are
// compared as strings so that the message shows x, y, width and height.
void expectBounds (MorvaneFXEditor& editor, const std::vector<Expected>& table)
{
    for (const auto& row : table)
        EXPECT_EQ (row.actual (editor).toString(), row.bounds.toString()) << row.what;
}

R boundsOf (const juce::Component& c) { return c.getBounds(); }

/** The left column and header: the same in both views. */
const std::vector<Expected> leftColumn = {
    { "COMPACT", [] (auto& e) { return boundsOf (e.compactButton); }, { 286, 12, 20, 20 } },
    { "SAVED FREEZES", [] (auto& e) { return boundsOf (e.libraryButton); }, { 238, 12, 20, 20 } },
    { "title area", [] (auto& e) { return e.titleArea; }, { 14, 10, 224, 24 } },
    { "preset bar", [] (auto& e) { return boundsOf (*e.presetBar); }, { 10, 44, 300, 57 } },
    { "FREEZE 1", [] (auto& e) { return boundsOf (e.freezeButtons[0]); }, { 21, 106, 139, 139 } },
    { "FREEZE 2", [] (auto& e) { return boundsOf (e.freezeButtons[1]); }, { 160, 106, 139, 139 } },
    { "FREEZE 3", [] (auto& e) { return boundsOf (e.freezeButtons[2]); }, { 21, 245, 139, 139 } },
    { "FREEZE 4", [] (auto& e) { return boundsOf (e.freezeButtons[3]); }, { 160, 245, 139, 139 } },
    { "ORBIT", [] (auto& e) { return boundsOf (e.orbitButton); }, { 119, 204, 82, 82 } },
    { "ORBIT mode box", [] (auto& e) { return boundsOf (e.orbitModeBox); }, { 104, 386, 112, 22 } },
    { "toast", [] (auto& e) { return boundsOf (e.toast); }, { 20, 385, 280, 24 } },
    { "TAIL", [] (auto& e) { return boundsOf (e.controls.knob ("tail")); }, { 14, 414, 64, 84 } },
    { "FADE", [] (auto& e) { return boundsOf (e.controls.knob ("fade")); }, { 90, 414, 64, 84 } },
    { "RATE", [] (auto& e) { return boundsOf (e.controls.knob ("orbitRate")); }, { 166, 414, 64, 84 } },
    { "MACRO", [] (auto& e) { return boundsOf (e.controls.knob ("macro")); }, { 242, 414, 64, 84 } },
};

// Takes an fxcontrols section index, which is the section's place in records. The box stays empty
// until the wide view has been laid out once.
R section (MorvaneFXEditor& e, int index) { return e.pageSections.records[(size_t) index].bounds; }

/** The full view at 1160 x 512: tabs, pages, the section boxes and the controls placed by rule. */
const std::vector<Expected> fullView = {
    { "tab MAIN", [] (auto& e) { return boundsOf (e.pageTabs[0]); }, { 330, 12, 84, 24 } },
    { "tab LFO", [] (auto& e) { return boundsOf (e.pageTabs[1]); }, { 414, 12, 84, 24 } },
    { "tab ENV", [] (auto& e) { return boundsOf (e.pageTabs[2]); }, { 498, 12, 84, 24 } },
    { "tab MATRIX", [] (auto& e) { return boundsOf (e.pageTabs[3]); }, { 582, 12, 84, 24 } },
    { "tab FILTERS", [] (auto& e) { return boundsOf (e.pageTabs[5]); }, { 666, 12, 84, 24 } },
    { "tab SHIMMER", [] (auto& e) { return boundsOf (e.pageTabs[6]); }, { 750, 12, 84, 24 } },
    { "tab SETTINGS", [] (auto& e) { return boundsOf (e.pageTabs[4]); }, { 834, 12, 84, 24 } },
    { "LFO page", [] (auto& e) { return boundsOf (*e.lfoPanel); }, { 330, 44, 818, 456 } },
    { "ENV page", [] (auto& e) { return boundsOf (*e.envPanel); }, { 330, 44, 818, 456 } },
    { "MATRIX page", [] (auto& e) { return boundsOf (*e.matrixPanel); }, { 330, 44, 818, 456 } },
    { "SETTINGS page", [] (auto& e) { return boundsOf (*e.settingsPanel); }, { 330, 44, 818, 456 } },
    { "FILTERS page", [] (auto& e) { return boundsOf (*e.filtersPanel); }, { 330, 44, 818, 456 } },

    // MAIN: bands at y 44, 160, 276 and 392, 108 high.
    { "layer section", [] (auto& e) { return section (e, fxcontrols::layerSection); }, { 330, 44, 818, 108 } },
    { "FREEZE section", [] (auto& e) { return section (e, fxcontrols::freezeSection); }, { 330, 160, 115, 108 } },
    { "DRY section", [] (auto& e) { return section (e, fxcontrols::drySection); }, { 453, 160, 229, 108 } },
    { "SPECTRAL section", [] (auto& e) { return section (e, fxcontrols::spectralSection); }, { 690, 160, 458, 108 } },
    { "ORBIT section", [] (auto& e) { return section (e, fxcontrols::orbitSection); }, { 330, 276, 246, 108 } },
    { "OUT section", [] (auto& e) { return section (e, fxcontrols::outSection); }, { 584, 276, 151, 108 } },
    { "LIMITER section", [] (auto& e) { return section (e, fxcontrols::limiterSection); }, { 743, 276, 246, 108 } },
    { "AQUA section", [] (auto& e) { return section (e, fxcontrols::aquaSection); }, { 997, 276, 151, 108 } },
    { "DELAY section", [] (auto& e) { return section (e, fxcontrols::delaySection); }, { 330, 392, 249, 108 } },
    { "REVERB section", [] (auto& e) { return section (e, fxcontrols::reverbSection); }, { 587, 392, 561, 108 } },

    { "MODE box", [] (auto& e) { return boundsOf (e.controls.choice ("freezeMode")); }, { 344, 206, 86, 24 } },
    // Cells of 754 / 12 pixels: the half-pixel group edges round to the even pixel.
    { "FREEZE 1 group", [] (auto& e) { return e.pageSections.records[fxcontrols::layerSection].groupBoxes.at (0); }, { 334, 68, 196, 80 } },
    { "FREEZE 2 group", [] (auto& e) { return e.pageSections.records[fxcontrols::layerSection].groupBoxes.at (1); }, { 538, 68, 196, 80 } },
    { "FREEZE 3 group", [] (auto& e) { return e.pageSections.records[fxcontrols::layerSection].groupBoxes.at (2); }, { 743, 68, 196, 80 } },
    { "FREEZE 4 group", [] (auto& e) { return e.pageSections.records[fxcontrols::layerSection].groupBoxes.at (3); }, { 948, 68, 196, 80 } },
    { "LEVEL 1", [] (auto& e) { return boundsOf (e.controls.knob (params::layerLevelIds[0])); }, { 340, 72, 58, 72 } },
    { "PAN 4", [] (auto& e) { return boundsOf (e.controls.knob (params::layerPanIds[3])); }, { 1079, 72, 58, 72 } },
    { "M 1", [] (auto& e) { return boundsOf (*e.muteSwitches[0]); }, { 485, 51, 20, 16 } },
    { "S 1", [] (auto& e) { return boundsOf (*e.soloSwitches[0]); }, { 508, 51, 20, 16 } },
    { "S 4", [] (auto& e) { return boundsOf (*e.soloSwitches[3]); }, { 1122, 51, 20, 16 } },

    { "REVERB toggle", [] (auto& e) { return boundsOf (e.controls.toggle ("reverbOn")); }, { 595, 398, 100, 20 } },
    { "LIMITER label column", [] (auto& e) { return e.pageSections.records[fxcontrols::limiterSection].labelColumn; }, { 935, 302, 46, 76 } },
    { "CEILING", [] (auto& e) { return boundsOf (e.controls.knob ("limiterCeiling")); }, { 860, 304, 58, 72 } },
    { "gain-reduction meter", [] (auto& e) { return boundsOf (e.gainReductionMeter); }, { 935, 304, 46, 72 } },
    { "OUT VOL", [] (auto& e) { return boundsOf (e.controls.knob ("volume")); }, { 621, 304, 58, 72 } },
    { "VU meter", [] (auto& e) { return boundsOf (e.vuMeter); }, { 682, 308, 12, 48 } },

    // SHIMMER: one band of three boxes, then CLIMB over the rest of the page.
    { "SHIMMER section", [] (auto& e) { return section (e, fxcontrols::shimmerSection); }, { 330, 44, 401, 108 } },
    { "BAND section", [] (auto& e) { return section (e, fxcontrols::bandSection); }, { 739, 44, 160, 108 } },
    { "CHORUS section", [] (auto& e) { return section (e, fxcontrols::chorusSection); }, { 907, 44, 241, 108 } },
    { "CLIMB section", [] (auto& e) { return section (e, fxcontrols::climbSection); }, { 330, 160, 818, 340 } },
    { "climb graph", [] (auto& e) { return boundsOf (*e.climbGraph); }, { 338, 188, 802, 306 } },
};

class EditorLayout : public EditorTest
{
};

TEST_F (EditorLayout, CompactViewPlacesTheLeftColumnOnly)
{
    auto editor = openEditor();
    ASSERT_EQ (editor->getWidth(), 320);
    ASSERT_EQ (editor->getHeight(), 512);
    expectBounds (*editor, leftColumn);
    EXPECT_EQ (editor->libraryWindow->getBounds(), R (0, 0, 320, 512)) << "the library window covers the editor";

    // The editor is 320 wide, so a visible child reaching past that edge would be cut off. Hidden
    // children are passed over, as their bounds do not matter in this view.
    for (auto* child : editor->getChildren())
    {
        if (child->isVisible())
        {
            EXPECT_LE (child->getRight(), 320) << child->getName();
        }
    }

    // Never laid out in this view: the sections and tabs have no bounds yet.
    EXPECT_TRUE (editor->pageSections.records[fxcontrols::layerSection].bounds.isEmpty());
    // Holds for an editor that has not been wide yet. After a first wide layout the tabs keep
    // their bounds even when hidden, as the view-switching test checks.
    EXPECT_TRUE (editor->pageTabs[0].getBounds().isEmpty());
}

TEST_F (EditorLayout, FullViewMatchesThePixelTable)
{
    auto editor = openFullEditor();
    ASSERT_EQ (editor->getWidth(), 1160);
    expectBounds (*editor, leftColumn);
    // The box widths follow from the section weights. In the ORBIT row four boxes weigh 2.6, 1.6,
    // 2.6 and 1.6, 8.4 in sum; 818 less three gaps of 8 leaves 794, so they get 246, 151, 246 and
    // 151 after rounding. Added up with the gaps from x 330, they start at 330, 584, 743 and 997
    // and end at 1148.
    expectBounds (*editor, fullView);
    EXPECT_EQ (editor->libraryWindow->getBounds(), R (0, 0, 1160, 512)) << "the library window covers the editor";

    // The last box of every row ends at the page's right edge.
    for (int index : { fxcontrols::layerSection, fxcontrols::spectralSection, fxcontrols::aquaSection,
                       fxcontrols::reverbSection, fxcontrols::chorusSection, fxcontrols::climbSection })
        EXPECT_EQ (editor->pageSections.records[(size_t) index].bounds.getRight(), 1160 - 12) << index;

    // Every knob of the layer section is 58 x 72 at y 72 and stays inside its group box.
    const auto& layers = editor->pageSections.records[fxcontrols::layerSection];
    // The items run freeze by freeze, three knobs each, so i / 3 is the group: item 7, DRIFT 3,
    // belongs to group 2, the FREEZE 3 box.
    for (size_t i = 0; i < layers.items.size(); ++i)
    {
        const auto knob = layers.items[i]->getBounds();
        EXPECT_EQ (knob.getY(), 72);
        EXPECT_EQ (knob.getWidth(), 58);
        EXPECT_EQ (knob.getHeight(), 72);
        EXPECT_TRUE (layers.groupBoxes[i / 3].contains (knob)) << i;
    }
}

/** The smallest a control may be and still read as designed: a knob's dial with its name strip under it, a
    choice box's text, a switch's text, the meters' scales. */
juce::Point<int> minimumSize (const juce::Component& c)
{
    if (dynamic_cast<const FXKnob*> (&c) != nullptr)
        return { 58, 72 };
    if (dynamic_cast<const juce::ComboBox*> (&c) != nullptr)
        return { 80, 22 };
    // Asked before the general button case, because an M or S switch is 20 x 16 in the pixel table
    // and would fail the 60 x 20 asked of a button.
    if (dynamic_cast<const ChannelSwitch*> (&c) != nullptr)
        return { 20, 16 };
    if (dynamic_cast<const juce::Button*> (&c) != nullptr)
        return { 60, 20 };
    if (dynamic_cast<const fxmeters::VuMeter*> (&c) != nullptr)
        return { 12, 40 };
    return { 40, 60 };
}

TEST_F (EditorLayout, EveryControlStandsInItsBoxAtItsSizeWithoutOverlap)
{
    auto editor = openFullEditor();
    auto& e = *editor;
    const R pageArea (330, 44, 818, 456);

    struct Placed
    {
        juce::String what;
        R bounds;
    };

    // Checks one control against its area and its minimum size, then records it for the pairwise
    // overlap test. The area has to be in editor coordinates, like the bounds of the editor's
    // children.
    const auto check = [] (std::vector<Placed>& placed, const juce::String& what, const juce::Component& c, R within)
    {
        const auto b = c.getBounds();
        const auto least = minimumSize (c);
        EXPECT_TRUE (within.contains (b)) << what << " at " << b.toString() << " outside " << within.toString();
        EXPECT_GE (b.getWidth(), least.x) << what;
        EXPECT_GE (b.getHeight(), least.y) << what;
        placed.push_back ({ what, b });
    };

    // Takes each pair once. Rectangles that merely touch do not intersect: FREEZE 1 starts at 21
    // and is 139 wide, so it ends at 160, where FREEZE 2 begins, and the two count as apart.
    const auto expectApart = [] (const std::vector<Placed>& placed)
    {
        for (size_t i = 0; i < placed.size(); ++i)
            for (size_t j = i + 1; j < placed.size(); ++j)
                EXPECT_FALSE (placed[i].bounds.intersects (placed[j].bounds))
                    << placed[i].what << " " << placed[i].bounds.toString() << " overlaps " << placed[j].what << " "
                    << placed[j].bounds.toString();
    };

    // Each page gets fresh lists, because the boxes of MAIN and SHIMMER take up the same area and
    // would overlap if they were compared with each other.
    for (const int page : { MorvaneFXEditor::mainPage, MorvaneFXEditor::shimmerPage })
    {
        std::vector<Placed> boxes, controls;

        for (auto* s : e.pageSections.sections)
        {
            if (s->page != page)
                continue;

            const auto name = s->title.isNotEmpty() ? s->title : juce::String ("box ") + juce::String (s->bounds.getX());
            EXPECT_TRUE (pageArea.contains (s->bounds)) << name;
            boxes.push_back ({ name, s->bounds });

            if (s->headerToggle != nullptr)
                check (controls, name + " switch", *s->headerToggle, s->bounds);

            for (size_t i = 0; i < s->items.size(); ++i)
            {
                // A box with columns is held to the stricter rule: its control must lie in its own
                // group, not just somewhere in the box. With 3 columns, item 4 (DRIFT 2) has to be
                // inside group 1.
                const auto within = s->columns > 0 ? s->groupBoxes.at (i / (size_t) s->columns) : s->bounds;
                auto* knob = dynamic_cast<FXKnob*> (s->items[i]);
                check (controls, name + " " + (knob != nullptr ? knob->label : s->items[i]->getName()), *s->items[i], within);
            }
        }

        // The M and S switches, the meters and the climb graph are not among the section items, so
        // the loop above did not reach them. They are added here to take part in the overlap test.
        if (page == MorvaneFXEditor::mainPage)
        {
            const auto& layers = e.pageSections.records[fxcontrols::layerSection];
            for (size_t layer = 0; layer < 4; ++layer)
            {
                // M and S stand in the header row over their layer's group box.
                const auto box = layers.groupBoxes[layer];
                // The strip between the top of the layer box and the top of the group box. With
                // the box at y 44 and the groups at 68 it is 24 high, and a switch at 51 with a
                // height of 16 ends at 67, just above the group.
                const R header (box.getX(), layers.bounds.getY(), box.getWidth(), box.getY() - layers.bounds.getY());
                check (controls, "M " + juce::String (layer + 1), *e.muteSwitches[layer], header);
                check (controls, "S " + juce::String (layer + 1), *e.soloSwitches[layer], header);
            }

            check (controls, "VU meter", e.vuMeter, e.pageSections.records[fxcontrols::outSection].bounds);
            check (controls, "gain-reduction meter", e.gainReductionMeter, e.pageSections.records[fxcontrols::limiterSection].labelColumn);
        }
        else
        {
            check (controls, "climb graph", *e.climbGraph, e.pageSections.records[fxcontrols::climbSection].bounds);
        }

        // Boxes and controls are compared in separate lists, since a control lies inside its box
        // and would count as an overlap with it.
        expectApart (boxes);
        expectApart (controls);
    }

    // The left column: its knobs side by side under the FREEZE grid and the ORBIT mode box.
    std::vector<Placed> left;
    const R column (0, 0, 320, 512);
    for (auto* knob : e.controls.itemsOf (fxcontrols::leftColumn))
    {
        EXPECT_GE (knob->getWidth(), 64);
        EXPECT_GE (knob->getHeight(), 84);
        check (left, dynamic_cast<FXKnob*> (knob)->label, *knob, column);
    }
    check (left, "ORBIT mode box", e.orbitModeBox, column);
    left.push_back ({ "preset bar", e.presetBar->getBounds() });
    // The ORBIT button is not in the list because it stands over the middle of the FREEZE grid: it
    // spans 119 to 201, across the edge at 160 where the left and right buttons meet, and so
    // overlaps all four.
    for (auto& button : e.freezeButtons)
        left.push_back ({ button.getName(), button.getBounds() });
    expectApart (left);
}

TEST_F (EditorLayout, SwitchingViewsKeepsAndReappliesTheFullBounds)
{
    auto editor = openFullEditor();
    guitest::TestWindow window (*editor, 1160, 512);
    guitest::Mouse mouse (window);

    // 10, 10 is the middle of the 20 x 20 button. The button stands at the same place in both
    // views, so the same click switches back.
    mouse.click (editor->compactButton, { 10.0f, 10.0f });
    ASSERT_EQ (editor->getWidth(), 320);
    // Hidden, the tabs, pages and sections keep the bounds of the full view.
    expectBounds (*editor, fullView);

    mouse.click (editor->compactButton, { 10.0f, 10.0f });
    ASSERT_EQ (editor->getWidth(), 1160);
    expectBounds (*editor, leftColumn);
    expectBounds (*editor, fullView);
    EXPECT_EQ (editor->libraryWindow->getBounds(), R (0, 0, 1160, 512)) << "the library window covers the editor";
}

TEST_F (EditorLayout, SectionRowsShareOddWidthsAndTinyRows)
{
    // Rows the editor never gets at its fixed size still keep every box inside the row.
    FXLookAndFeel look;
    juce::Component a, b, c;
    juce::ComboBox combo;
    LayoutSection first, second;
    first.items = { &a, &combo };
    first.weight = 1.0f;
    second.items = { &b, &c };
    second.weight = 2.0f;
    // Wider than the 40 and 17 pixel rows below, so taking it off the box's width without a limit
    // would give a negative width.
    second.labelColumnWidth = 46;

    for (const auto& row : { R (0, 0, 301, 57), R (5, 3, 40, 10), R (0, 0, 0, 0), R (10, 10, 17, 200) })
    {
        layoutSectionRow (row, { &first, &second });
        // The outer edges meet those of the row, the boxes do not overlap and no width is
        // negative: together this keeps both boxes inside the row from side to side.
        EXPECT_EQ (first.bounds.getX(), row.getX()) << row.toString();
        EXPECT_EQ (second.bounds.getRight(), row.getRight()) << row.toString();
        EXPECT_LE (first.bounds.getRight(), second.bounds.getX()) << row.toString();
        EXPECT_GE (first.bounds.getWidth(), 0) << row.toString();
        EXPECT_GE (second.bounds.getWidth(), 0) << row.toString();
        EXPECT_GE (second.labelColumn.getWidth(), 0) << row.toString();
    }
}

//==============================================================================
/** The editor's own painting (its children left out) at its current size. */
juce::Image paintEditorOnly (MorvaneFXEditor& editor)
{
    // Starts cleared to transparent, so pixels that paint leaves alone are equal in two pictures.
    // The software type keeps the rendering independent of the platform's native image type.
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    editor.paint (g);
    return image;
}

/** Pixels that differ between two pictures of one size. */
std::vector<juce::Point<int>> differences (const juce::Image& a, const juce::Image& b)
{
    std::vector<juce::Point<int>> found;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                found.push_back ({ x, y });
    return found;
}

TEST_F (EditorLayout, FramesAndSeparatorArePaintedOnlyInTheFullViewOfTheirPage)
{
    auto editor = openFullEditor (MorvaneFXEditor::mainPage);
    const auto mainPicture = paintEditorOnly (*editor);

    // The same size painted as the compact view: only the separator and the MAIN boxes disappear.
    editor->settings.compact = true;
    // The flag is written directly because a click on the button would also resize the editor to
    // 320, and the two pictures could no longer be compared point by point.
    const auto bare = paintEditorOnly (*editor);
    editor->settings.compact = false;

    // The separator is one pixel wide at x 320, right beside the left column, and runs from y 14
    // to 498, leaving 14 pixels free at both ends of the 512.
    juce::RectangleList<int> allowed (R (320, 14, 1, 512 - 28));
    for (auto* s : editor->pageSections.sections)
        if (s->page == MorvaneFXEditor::mainPage)
            allowed.add (s->bounds);

    const auto changed = differences (mainPicture, bare);
    // Without this check, two identical pictures would pass the loop below, which would have no
    // points to look at.
    EXPECT_FALSE (changed.empty());
    for (const auto& p : changed)
        ASSERT_TRUE (allowed.containsPoint (p)) << p.toString();

    for (auto* s : editor->pageSections.sections)
    {
        if (s->page != MorvaneFXEditor::mainPage)
            continue;
        const auto top = s->bounds.getY();
        // The loop above shows that nothing changed outside the boxes, not that each box was
        // drawn; this asks for a changed pixel on the box's top row. Boxes of one band share that
        // row, as FREEZE, DRY and SPECTRAL do at y 160, so the point must also lie within the box.
        const bool framed = std::any_of (changed.begin(), changed.end(), [&] (auto p) { return p.y == top && s->bounds.contains (p); });
        EXPECT_TRUE (framed) << s->title << " " << s->bounds.toString();
    }

    // On the SHIMMER page the MAIN boxes are not painted, the SHIMMER ones are.
    editor->fxProcessor.pageIndex = MorvaneFXEditor::shimmerPage;
    const auto shimmerPicture = paintEditorOnly (*editor);
    const auto layerBox = editor->pageSections.records[fxcontrols::layerSection].bounds;
    const auto bandBox = editor->pageSections.records[fxcontrols::bandSection].bounds;
    // The sample is at 730, 44, on the top edge of the layer box. The SHIMMER box starts at the
    // same corner and is 401 wide, so this is also its last column, and the check counts on that
    // corner pixel staying bare. A smaller offset would move the sample along the SHIMMER box's
    // own top edge.
    EXPECT_EQ (shimmerPicture.getPixelAt (layerBox.getX() + 400, layerBox.getY()), bare.getPixelAt (layerBox.getX() + 400, layerBox.getY()));
    // The middle of BAND's top edge, 819, 44, lies on the layer box's top edge too. The check
    // before this one has ruled out that the layer box was painted, so a difference here comes
    // from the SHIMMER page.
    EXPECT_NE (shimmerPicture.getPixelAt (bandBox.getCentreX(), bandBox.getY()), bare.getPixelAt (bandBox.getCentreX(), bandBox.getY()));
}

TEST_F (EditorLayout, TitleShowsFxInTheWarmColourAfterTheName)
{
    auto editor = openEditor();
    const auto picture = paintEditorOnly (*editor);
    const auto area = editor->titleArea;
    // Measured with the font size and spacing that the title must be drawn with, and rounded up so
    // that a partly covered last pixel still counts as the name. Changing the title font means
    // changing this line too.
    const int nameWidth = (int) std::ceil (fxFont (17.0f, 1.25f).getStringWidthFloat ("MORVANE"));
    const R fxArea (area.getX() + nameWidth + 6, area.getY(), area.getRight() - area.getX() - nameWidth - 6, area.getHeight());

    EXPECT_GT (guitest::countPixelsNear (picture, fxcolours::warm, 40, fxArea, 200), 10);
    EXPECT_EQ (guitest::countPixelsNear (picture, fxcolours::warm, 40, area.withWidth (nameWidth + 6), 200), 0);
    // Proves that the name was drawn: with an empty title area the check for no warm pixels in it
    // would pass as well.
    EXPECT_GT (guitest::countPixelsNear (picture, fxcolours::textTitle.brighter (0.3f), 40, area.withWidth (nameWidth), 200), 20);
}
} // namespace
