// The MATRIX page: one row per modulation assignment, in target order; what the rows show; and the
// invert, remove and source choices made from a row, which act on the engine's target records.

#include "params/ModulationEngine.h"
#include "ui/look/Palette.h"
#include "ui/pages/MatrixPage.h"
#include "ui/pages/PageTestSupport.h"
#include "ui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using fxpanels::MatrixPage;
using Entry = MatrixPage::Entry;
using guitest::Mouse;

// Fixture for a MatrixPage in a test window, working on the engine of the shared processor. The
// tests write assignments straight into the engine's target records, and the page takes them over
// at its next refresh(). Clicks go the other way, from row to engine record. The processor is
// reset on both sides of a test, so each one starts without assignments.
class MatrixPageTest : public ::testing::Test
{
protected:
    static constexpr int width = 818, height = 456; // the editor's page area

    void SetUp() override
    {
        guitest::resetProcessor (processor);
        page = std::make_unique<MatrixPage> (engine);
        page->setSize (width, height);
        window = std::make_unique<guitest::TestWindow> (*page, width, height);
        mouse = std::make_unique<Mouse> (*window);
        pagetest::parkSystemPointer();
        dry = engine.findTarget ("dry");
        widthTarget = engine.findTarget ("reverbWidth");
        // The expected row orders put the rows of "dry" before those of "reverbWidth", which holds
        // only while the engine lists them in this order.
        ASSERT_LT (dry, widthTarget);
    }

    // Menus are closed and pending messages delivered while the page is alive. After that the
    // mouse, window and page go in reverse order of creation, before the processor they observe is
    // reset.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        guitest::pumpMessages (20);
        mouse.reset();
        window.reset();
        page.reset();
        guitest::resetProcessor (processor);
    }

    // Returns the engine's live record, not a copy. Writing to it does not notify the page, which
    // is why the tests call refresh() after changing it.
    fxmod::ModulationTarget& target (int index) { return engine.targets[(size_t) index]; }

    std::vector<juce::String> rowKeys() const
    {
        std::vector<juce::String> keys;
        for (auto& row : page->rows)
            keys.push_back (row->entry.key());
        return keys;
    }

    // The key joins target index and kind, as in "12#0". It identifies an assignment without its
    // source, so choosing another source leaves the key unchanged.
    static juce::String key (int index, int kind) { return Entry { index, kind }.key(); }

    /** A point in a row's zone, in the row's own coordinates. */
    juce::Point<float> inRow (const MatrixPage::Row& row, int x) const { return { (float) x, (float) row.getHeight() / 2.0f }; }

    MorvaneFXProcessor& processor = guitest::sharedProcessor();
    fxmod::ModulationEngine& engine = processor.modulation;
    std::unique_ptr<MatrixPage> page;
    std::unique_ptr<guitest::TestWindow> window;
    std::unique_ptr<Mouse> mouse;
    int dry = -1, widthTarget = -1;
};

TEST_F (MatrixPageTest, RowsFollowTargetOrderAndPerTargetModRangeStartEnd)
{
    page->refresh();
    EXPECT_TRUE (page->rows.empty());
    EXPECT_EQ (page->assignmentCountText(), "");

    // The assignments are made in the reverse of the expected order, so the order of the rows has
    // to come from the page and not from the order of the edits.
    target (widthTarget).source = fxmod::sourceLfo3;
    target (dry).slotSource[fxmod::slotRangeEnd] = fxmod::sourceEnv2;
    target (dry).slotSource[fxmod::slotRangeStart] = fxmod::sourceMacro;
    target (dry).slotSource[fxmod::slotRange] = fxmod::sourceInputPitch;
    target (dry).source = fxmod::sourceLfo1;
    page->refresh();

    // Within a target the kinds run 0, 3, 1, 2: MOD, the combined RANGE, then its start and its
    // end. The kind numbers themselves are not the display order.
    EXPECT_EQ (rowKeys(), (std::vector<juce::String> { key (dry, 0), key (dry, 3), key (dry, 1), key (dry, 2), key (widthTarget, 0) }));
    EXPECT_EQ (juce::String (key (12, 0)), "12#0");
    EXPECT_EQ (page->assignmentCountText(), "5 assignments");
    EXPECT_EQ (page->rows[1]->source, fxmod::sourceInputPitch);
    EXPECT_EQ (page->rows[4]->source, fxmod::sourceLfo3);

    // Rows stand 24 px apart, 22 px high, as wide as the viewport less its scroll bar.
    for (size_t i = 0; i < page->rows.size(); ++i)
        EXPECT_EQ (page->rows[i]->getBounds(), juce::Rectangle<int> (0, 24 * (int) i, 790, 22)) << i;
    // The viewport is 798 px wide and its rows 790, which leaves 8 px for the scroll bar.
    EXPECT_EQ (page->viewport.getBounds(), juce::Rectangle<int> (10, 52, 798, 394));

    // The same assignments keep their rows; a change of source only updates the row.
    auto* first = page->rows[0].get();
    target (dry).source = fxmod::sourceLfo2;
    page->refresh();
    // The pointers are compared, not the contents: the row object itself must survive a refresh
    // while its key stays the same. Code holding a reference to a row across a refresh, as the
    // click tests do, depends on this.
    EXPECT_EQ (page->rows[0].get(), first);
    EXPECT_EQ (first->source, fxmod::sourceLfo2);

    for (int slot = 0; slot < fxmod::numRangeSlots; ++slot)
        target (dry).slotSource[(size_t) slot] = fxmod::sourceNone;
    target (dry).source = fxmod::sourceNone;
    page->refresh();
    EXPECT_EQ (rowKeys(), (std::vector<juce::String> { key (widthTarget, 0) }));
    EXPECT_EQ (page->assignmentCountText(), "1 assignment");

    target (widthTarget).source = fxmod::sourceNone;
    page->refresh();
    EXPECT_TRUE (page->rows.empty());
    EXPECT_EQ (page->assignmentCountText(), "") << "the empty text shows instead";
}

TEST_F (MatrixPageTest, RowsShowTheWindowInTheTargetsUnitsAndTheLiveSource)
{
    guitest::setParameter (processor, "dry", -12.0f);
    // The modEnd and modRange parameters hold normalised positions in the target's range, so 0 dB
    // is converted first. The 0 and 1 below are the two ends of that range, shown as -inf dB and
    // 6.0 dB.
    guitest::setParameter (processor, "modEnd_dry", processor.parameters.getParameter ("dry")->convertTo0to1 (0.0f));
    guitest::setParameter (processor, "modRangeStart_dry", 0.0f);
    guitest::setParameter (processor, "modRangeEnd_dry", 1.0f);
    target (dry).source = fxmod::sourceLfo1;
    target (dry).invert = true;
    target (dry).slotSource[fxmod::slotRangeStart] = fxmod::sourceLfo2;
    target (dry).slotSource[fxmod::slotRangeEnd] = fxmod::sourceLfo3;
    target (dry).slotSource[fxmod::slotRange] = fxmod::sourceLfo4;

    // The sources' values come from a rendered block.
    engine.prepare (48000.0, 512);
    for (int b = 0; b < 20; ++b)
        engine.renderBlock (512, nullptr, nullptr, {}, false, 0);
    page->refresh();

    const juce::String arrow = juce::String (" ") + juce::String::charToString ((juce::juce_wchar) 0x2192) + " ";
    // The number is the row index. MOD runs from the knob's -12 dB to the modulation end at 0 dB.
    // RANGE S moves that start towards -inf dB, RANGE E moves that end towards 6 dB, and the
    // combined RANGE row shows both movements.
    const std::pair<int, juce::String> texts[] = {
        { 0, "-12.0 dB" + arrow + "0.0 dB" },                                        // MOD
        { 1, "S -12.0 dB" + arrow + "-inf dB  E 0.0 dB" + arrow + "6.0 dB" },        // RANGE
        { 2, "-12.0 dB" + arrow + "-inf dB" },                                       // RANGE S
        { 3, "0.0 dB" + arrow + "6.0 dB" },                                          // RANGE E
    };
    ASSERT_EQ (page->rows.size(), 4u);
    for (const auto& [row, text] : texts)
        EXPECT_EQ (page->rows[(size_t) row]->rangeText, text) << row;

    EXPECT_TRUE (page->rows[0]->invert);
    // The live value is shown after inversion, so a source at 0.25 reads 0.75 in this row. The
    // RANGE row below is not inverted and shows its source as it is.
    EXPECT_FLOAT_EQ (page->rows[0]->liveValue, 1.0f - engine.getLastValue (fxmod::sourceLfo1)) << "inverted";
    EXPECT_FLOAT_EQ (page->rows[1]->liveValue, engine.getLastValue (fxmod::sourceLfo4));
    EXPECT_FALSE (page->rows[1]->invert);

    // The knob moves: the text follows on the next tick.
    guitest::setParameter (processor, "dry", -6.0f);
    page->refresh();
    EXPECT_TRUE (page->rows[0]->rangeText.startsWith ("-6.0 dB")) << page->rows[0]->rangeText;

    const auto picture = guitest::render (*page);
    // The rectangle is the left part of the second row: the viewport starts at (10, 52) and that
    // row lies 24 px further down.
    EXPECT_GT (guitest::countPixelsNear (picture, fxcolours::sourceColour (fxmod::sourceLfo4), 12,
                                         { 10, 52 + 24, 100, 22 }), 20) << "the RANGE row's source in its colour";
}

TEST_F (MatrixPageTest, InvertAndRemoveFromARowActOnTheEngine)
{
    // Points at the atomics of one kind of assignment, so the same clicks and checks can run on
    // the MOD fields and on the three range slots.
    struct Case
    {
        const char* what;
        int kind;
        std::atomic<int>* source;
        std::atomic<bool>* invert;
    };

    auto& t = target (dry);
    const Case cases[] = {
        { "MOD", Entry::modulation, &t.source, &t.invert },
        { "RANGE S", Entry::rangeStart, &t.slotSource[fxmod::slotRangeStart], &t.slotInvert[fxmod::slotRangeStart] },
        { "RANGE E", Entry::rangeEnd, &t.slotSource[fxmod::slotRangeEnd], &t.slotInvert[fxmod::slotRangeEnd] },
        { "RANGE", Entry::range, &t.slotSource[fxmod::slotRange], &t.slotInvert[fxmod::slotRange] },
    };

    // Each pass ends with its assignment removed, so the next one begins with an empty page and
    // finds its own row at index 0.
    for (const auto& c : cases)
    {
        *c.source = fxmod::sourceEnv3;
        page->refresh();
        ASSERT_EQ (page->rows.size(), 1u) << c.what;
        auto& row = *page->rows[0];
        ASSERT_EQ (row.entry.kind, c.kind) << c.what;
        const int W = row.getWidth();

        // The counter is read again before each click. One click must raise it by exactly 1: no
        // rise would hide the edit from whoever watches the counter, and a larger one would report
        // it more than once.
        int counter = engine.changeCounter.load();
        // The invert and remove zones are measured from the right edge of the row, 30 px and 5 px
        // in, so they move with its width.
        mouse->click (row, inRow (row, W - 30));
        EXPECT_TRUE (c.invert->load()) << c.what;
        EXPECT_EQ (engine.changeCounter.load(), counter + 1) << c.what;
        // The row reference stays valid here because inverting does not change the key. After the
        // removal further down, the refresh drops the row, and the reference is not used again.
        page->refresh();
        EXPECT_TRUE (row.invert) << c.what;

        counter = engine.changeCounter.load();
        mouse->click (row, inRow (row, W - 5));
        // The engine record is cleared by the click itself. The row stays in the list until the
        // next refresh.
        EXPECT_EQ (c.source->load(), fxmod::sourceNone) << c.what;
        EXPECT_FALSE (c.invert->load()) << "removing clears the invert switch too: " << c.what;
        EXPECT_EQ (engine.changeCounter.load(), counter + 1) << c.what;

        page->refresh();
        EXPECT_TRUE (page->rows.empty()) << c.what;
    }

    // Between the columns a click does nothing.
    t.source = fxmod::sourceEnv3;
    page->refresh();
    const int counter = engine.changeCounter.load();
    mouse->click (*page->rows[0], inRow (*page->rows[0], 300));
    EXPECT_EQ (engine.changeCounter.load(), counter);
    EXPECT_EQ (t.source.load(), fxmod::sourceEnv3);
}

TEST_F (MatrixPageTest, ChoosingASourceReplacesItAndKeepsTheRangeSlotsApart)
{
    auto& t = target (dry);
    // Puts the whole target into a known state before a case. All slot inverts are switched on, so
    // a case that should clear one can be told from a case that leaves it alone.
    const auto set = [&] (int mod, bool modInvert, int start, int end, int both)
    {
        t.source = mod;
        t.invert = modInvert;
        t.slotSource[fxmod::slotRangeStart] = start;
        t.slotSource[fxmod::slotRangeEnd] = end;
        t.slotSource[fxmod::slotRange] = both;
        for (auto& invert : t.slotInvert)
            invert = true;
    };
    // Reads the sources in the order of the expected arrays: MOD, range start, range end, range.
    const auto state = [&] { return std::array<int, 4> { t.source.load(), t.slotSource[0].load(), t.slotSource[1].load(), t.slotSource[2].load() }; };

    struct Case
    {
        const char* what;
        int kind, result;
        std::array<int, 4> after; // MOD, RANGE S, RANGE E, RANGE
        bool modInvertAfter;
    };

    // A menu result is the source number plus one, because 0 means the menu was dismissed and 1 is
    // NONE. So 5 picks source 4, LFO4, and 12 picks source 11, MACRO. A result of 40 would be
    // source 39 and is held at 11. The combined RANGE and the separate S and E exclude each other,
    // so assigning one side clears the other, while choosing NONE clears just its own slot.
    const Case cases[] = {
        { "MOD to LFO4, invert kept", Entry::modulation, 5, { 4, 6, 7, 0 }, true },
        { "MOD to NONE, invert cleared", Entry::modulation, 1, { 0, 6, 7, 0 }, false },
        { "RANGE S to MACRO clears RANGE", Entry::rangeStart, 12, { 2, 11, 7, 0 }, true },
        { "RANGE to ENV1 clears RANGE S and E", Entry::range, 6, { 2, 0, 0, 5 }, true },
        { "RANGE E to NONE", Entry::rangeEnd, 1, { 2, 6, 0, 0 }, true },
        { "a result past MACRO is MACRO", Entry::modulation, 40, { 11, 6, 7, 0 }, true },
        { "a dismissed menu", Entry::modulation, 0, { 2, 6, 7, 0 }, true },
    };

    for (const auto& c : cases)
    {
        set (fxmod::sourceLfo2, true, fxmod::sourceEnv2, fxmod::sourceEnv3, fxmod::sourceNone);
        // Fills all three slots, so the case has a RANGE source to replace or clear as well as S
        // and E sources that must give way.
        if (c.kind == Entry::range)
            set (fxmod::sourceLfo2, true, fxmod::sourceEnv2, fxmod::sourceEnv3, fxmod::sourceInputPitch);

        const int counter = engine.changeCounter.load();
        page->applySourceChoice ({ dry, c.kind }, c.result);
        EXPECT_EQ (state(), c.after) << c.what;
        EXPECT_EQ (t.invert.load(), c.modInvertAfter) << c.what;
        // A choice counts as one change even when it also clears other slots. A dismissed menu
        // counts as none.
        EXPECT_EQ (engine.changeCounter.load(), counter + (c.result > 0 ? 1 : 0)) << c.what;

        if (c.kind == Entry::range && c.result > 1)
        {
            // A slot that gives way loses its invert switch along with its source, so a later
            // assignment there does not start out inverted.
            EXPECT_FALSE (t.slotInvert[fxmod::slotRangeStart].load() || t.slotInvert[fxmod::slotRangeEnd].load()) << c.what;
        }
        if (c.kind == Entry::rangeStart && c.result > 1)
        {
            EXPECT_FALSE (t.slotInvert[fxmod::slotRange].load()) << c.what;
        }
    }

    // An entry whose target does not exist changes nothing and counts nothing.
    const int counter = engine.changeCounter.load();
    // The three entries cover an index past the end, a negative index, and an existing target with
    // a kind that does not exist. The edit calls must check both parts before touching a record,
    // and toggling and removing report the refusal by returning false.
    for (const Entry stale : { Entry { 9999, 0 }, Entry { -1, 0 }, Entry { dry, 7 } })
    {
        page->applySourceChoice (stale, 3);
        EXPECT_FALSE (page->toggleInvert (stale));
        EXPECT_FALSE (page->removeAssignment (stale));
    }
    EXPECT_EQ (engine.changeCounter.load(), counter);
}

TEST_F (MatrixPageTest, TheSourceColumnOpensTheSourceMenu)
{
    target (dry).source = fxmod::sourceLfo1;
    page->refresh();
    auto& row = *page->rows[0];

    mouse->click (row, inRow (row, 40));
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    // The keys count from the top of the menu, not from the current LFO1. With NONE as the first
    // item, the ninth is ENV4, source 8.
    guitest::chooseMenuItemByKeys (9); // NONE, LFO1 ... ENV4: the ninth
    ASSERT_TRUE (guitest::pumpUntil ([&] { return target (dry).source.load() == fxmod::sourceEnv4; }));

    // A menu whose page went away does nothing when it closes.
    mouse->click (row, inRow (row, 40));
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    // An item is highlighted before the page is destroyed, so the return key makes a real choice.
    // The menu's callback then runs with no page behind it and must notice that instead of using
    // the old pointer.
    guitest::pressMenuKey (juce::KeyPress::downKey);
    window->removeChildComponent (page.get());
    page.reset();
    guitest::pressMenuKey (juce::KeyPress::returnKey);
    // The menu reports its result through the message loop. Without this pumping the check below
    // could pass before the callback had run.
    guitest::pumpMessages (50);
    EXPECT_EQ (target (dry).source.load(), fxmod::sourceEnv4);
}

TEST_F (MatrixPageTest, NarrowRowsKeepTheirColumnsAndManyRowsScroll)
{
    for (int t = 0; t < 30; ++t)
        target (t).source = fxmod::sourceMacro;
    page->refresh();

    ASSERT_EQ (page->rows.size(), 30u);
    // 30 rows at 24 px each make 720, well over the 394 px of the viewport, so the page has to
    // scroll.
    EXPECT_EQ (page->content.getHeight(), 720);
    EXPECT_TRUE (page->viewport.canScrollVertically());

    page->setSize (300, 200);
    auto& row = *page->rows[0];
    // 300 less the 10 px margins on both sides and the 8 px scroll bar is 272. The column layout
    // stops shrinking at 436, so the row's real width and its column width differ here.
    EXPECT_EQ (row.getWidth(), 272);
    EXPECT_EQ (row.columnWidth(), 436) << "drawn as if 436 px wide, the right columns clipped";
    EXPECT_EQ (page->rows.size(), 30u);

    page->setSize (818, 456);
    // Widening the page again brings the columns back to the full 790. The row reference from
    // before both resizes is still used, so resizing must lay out the existing rows and not
    // replace them.
    EXPECT_EQ (row.columnWidth(), 790);
}
} // namespace
