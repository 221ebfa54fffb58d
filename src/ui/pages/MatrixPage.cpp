/*
 * Shows the engine's modulation assignments as a scrolling table and writes edits straight back
 * into the engine's target records. refresh() collects the assignments, rebuilds the row
 * components when that list differs from the one they were built from, then copies source, invert
 * switch, live value and window text into the rows. A row knows its assignment as a target index
 * and a kind; targetOf() turns these into a record or null at each use, so a target that has gone
 * is skipped. Clicks change engine records, not rows, and the table catches up at the next
 * refresh().
 */
#include "ui/pages/MatrixPage.h"

#include "params/Clamp01.h"
#include "params/ModulationEngine.h"
#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"

#include <cmath>

namespace fxpanels
{
namespace
{
const char* const emptyPageText = "Nothing is modulated yet. Right-click a knob and pick a source under Modulator (or "
                                  "Range modulation) - every assignment shows up here.";
// Indexed by Entry::Kind, so the order must match that enum: 0 MOD, 1 RANGE S, 2 RANGE E, 3 RANGE.
const char* const kindNames[] = { "MOD", "RANGE S", "RANGE E", "RANGE" };
constexpr juce::juce_wchar arrowCharacter = 0x2192;
// rangeTextOf() puts this between two values, and drawTextWithArrows() later finds the character
// in the text and draws lines in its place.
const juce::String arrow = juce::String (" ") + juce::String::charToString (arrowCharacter) + " ";

// The pitch is 2 px more than the height, which leaves a gap between rows; row 3 starts at y = 72.
constexpr int rowHeight = 22, rowPitch = 24;
// Smaller moves of the live value do not repaint a row: on a bar 86 px wide, 0.02 is less than 2
// px.
constexpr float liveThreshold = 0.02f;

// Columns of a row, measured from its left edge; W is the row's column width.
constexpr int sourceX = 8, sourceW = 86, sourceClickEnd = 97, kindX = 98, kindW = 52, targetX = 154;
// The columns from here on hang on the row's right edge, so the target name takes up the slack. At
// W = 436 it is 60 px wide (154 to 214), the range text runs from 218 to 388, the switch starts at
// 392 and the remove zone at 422.
int targetWidth (int W) { return W - 376; }
int rangeX (int W)      { return W - 218; }
constexpr int rangeW = 170;
int invertX (int W)     { return W - 44; }
int removeX (int W)     { return W - 14; }

juce::Colour alpha (juce::Colour colour, int byte) { return colour.withAlpha ((juce::uint8) byte); }

/** One line of text in which every arrow is drawn as a small arrow of lines (the typeface has no such glyph),
    squeezed to fit the area down to a minimum scale and cut at its right edge beyond that. */
void drawTextWithArrows (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Font font,
                         float minimumScale)
{
    // Splits the text at the arrows: n arrows give n + 1 parts, and empty parts are kept so that
    // an arrow at either end still counts.
    juce::StringArray parts;
    for (auto rest = text;;)
    {
        const int at = rest.indexOfChar (arrowCharacter);
        parts.add (at < 0 ? rest : rest.substring (0, at));
        if (at < 0)
            break;
        rest = rest.substring (at + 1);
    }

    const float arrowWidth = font.getHeight() * 0.8f;
    float total = arrowWidth * (float) (parts.size() - 1);
    for (const auto& part : parts)
        total += font.getStringWidthFloat (part);

    // Text 340 px wide in an area of 170 would need a scale of 0.5; with a minimum of 0.6 it stays
    // about 204 px wide and the clip below cuts off the rest. The test against zero keeps the
    // division valid.
    if (total > (float) area.getWidth() && total > 0.0f)
    {
        const float scale = juce::jmax (minimumScale, (float) area.getWidth() / total);
        font.setHorizontalScale (font.getHorizontalScale() * scale);
    }

    // Restores the clip and the font on return; otherwise the narrowed clip would also hide what
    // the caller draws next to this text.
    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area);
    g.setFont (font);

    // The arrow width comes from the font's height, which the horizontal scale does not change, so
    // it has to be squeezed separately to match the text.
    const float scaledArrow = arrowWidth * font.getHorizontalScale();
    const float middle = (float) area.getCentreY();
    float x = (float) area.getX();

    for (int i = 0; i < parts.size(); ++i)
    {
        const float w = font.getStringWidthFloat (parts[i]);
        // The extra pixel gives the text some slack against rounding; x advances by the measured
        // width alone, so the parts do not drift apart.
        g.drawText (parts[i], juce::Rectangle<float> (x, (float) area.getY(), w + 1.0f, (float) area.getHeight()),
                    juce::Justification::centredLeft, false);
        x += w;

        if (i + 1 < parts.size())
        {
            // The head shrinks with a squeezed arrow: for a font 11 high the arrow is 8.8 px wide
            // and the head 3 px, at a scale of 0.6 they are about 5.3 and 2.1 px.
            const float head = juce::jmin (3.0f, scaledArrow * 0.4f);
            const float x0 = x + 1.0f, x1 = x + scaledArrow - 1.0f;
            g.drawLine (x0, middle, x1, middle, 1.0f);
            g.drawLine (x1 - head, middle - head, x1, middle, 1.0f);
            g.drawLine (x1 - head, middle + head, x1, middle, 1.0f);
            x += scaledArrow;
        }
    }
}

/** The range slot of an entry's kind: RANGE START 0, RANGE END 1, RANGE 2. */
size_t slotOf (int kind) { return (size_t) (kind == MatrixPage::Entry::range ? fxmod::slotRange : kind - 1); }

// Empties a slot. The switch is reset before the source, so this does not leave an empty slot with
// an inversion that the next source would inherit.
void clear (std::atomic<int>& source, std::atomic<bool>& invert)
{
    invert.exchange (false);
    source.exchange (fxmod::sourceNone);
}
} // namespace

// Source and invert switch are not part of the key, so an assignment keeps its key when either
// changes.
juce::String MatrixPage::Entry::key() const
{
    return juce::String (targetIndex) + "#" + juce::String (kind);
}

//==============================================================================
MatrixPage::MatrixPage (fxmod::ModulationEngine& engineToShow)
    : engine (&engineToShow), emptyText (emptyPageText)
{
    // The false leaves ownership here: content is a member, and the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, fxcolours::accentLine);
    addAndMakeVisible (viewport);
}

MatrixPage::~MatrixPage()
{
    // Members are destroyed in reverse order of declaration, so content would go before the
    // viewport that still shows it. It is detached first, and the rows are deleted while their
    // parent still exists.
    viewport.setViewedComponent (nullptr, false);
    rows.clear();
}

// The one gate between an entry and a record. A non-null result has a parameter, which
// rangeTextOf() and Row::paint() use without testing it again.
fxmod::ModulationTarget* MatrixPage::targetOf (const Entry& entry) const
{
    if (entry.targetIndex < 0 || entry.targetIndex >= engine->getTargetCount() || entry.kind < Entry::modulation
        || entry.kind > Entry::range)
        return nullptr;

    auto& target = engine->targets[(size_t) entry.targetIndex];
    return target.parameter != nullptr ? &target : nullptr;
}

// The order must stay stable, because refresh() compares the lists element by element and would
// take a reordered list for a change. A target with both a plain source and a RANGE START source
// gives two entries.
std::vector<MatrixPage::Entry> MatrixPage::collectEntries() const
{
    std::vector<Entry> list;

    for (int t = 0; t < engine->getTargetCount(); ++t)
    {
        const auto& target = engine->targets[(size_t) t];
        if (target.parameter == nullptr)
            continue;

        // Relaxed loads are enough, as each one only asks whether a slot is filled; a change
        // missed here is picked up by the next refresh().
        const auto has = [] (const std::atomic<int>& source) { return source.load (std::memory_order_relaxed) != fxmod::sourceNone; };

        if (has (target.source))
            list.push_back ({ t, Entry::modulation });
        if (has (target.slotSource[fxmod::slotRange]))
            list.push_back ({ t, Entry::range });
        if (has (target.slotSource[fxmod::slotRangeStart]))
            list.push_back ({ t, Entry::rangeStart });
        if (has (target.slotSource[fxmod::slotRangeEnd]))
            list.push_back ({ t, Entry::rangeEnd });
    }

    return list;
}

int MatrixPage::sourceOf (const Entry& entry) const
{
    const auto* target = targetOf (entry);
    if (target == nullptr)
        return fxmod::sourceNone;

    // slotOf() may only be called for a range kind: plain modulation, kind 0, would become -1 and
    // wrap round to a huge index.
    return entry.kind == Entry::modulation ? target->source.load() : target->slotSource[slotOf (entry.kind)].load();
}

bool MatrixPage::invertOf (const Entry& entry) const
{
    const auto* target = targetOf (entry);
    if (target == nullptr)
        return false;

    return entry.kind == Entry::modulation ? target->invert.load() : target->slotInvert[slotOf (entry.kind)].load();
}

juce::String MatrixPage::rangeTextOf (const Entry& entry) const
{
    const auto* target = targetOf (entry);
    if (target == nullptr)
        return {};

    auto& parameter = *target->parameter;
    // The record's values are normalised, so they are clamped to 0..1 before the parameter turns
    // them into its own units: 1.2 reads like 1.0. The 32 limits the length of the text.
    const auto text = [&parameter] (float x) { return parameter.getText (fxmod::clamp01 (x), 32); };
    const float v = parameter.getValue(), e = target->modEndValue.load();
    const float rs = target->rangeStartValue.load(), re = target->rangeEndValue.load();

    switch (entry.kind)
    {
        case Entry::modulation: return text (v) + arrow + text (e);
        case Entry::rangeStart: return text (v) + arrow + text (rs);
        case Entry::rangeEnd:   return text (e) + arrow + text (re);
        // RANGE moves both ends, so it shows two windows, and its text is the likeliest to need
        // squeezing.
        default:                return "S " + text (v) + arrow + text (rs) + "  E " + text (e) + arrow + text (re);
    }
}

//==============================================================================
bool MatrixPage::removeAssignment (const Entry& entry)
{
    auto* target = targetOf (entry);
    if (target == nullptr)
        return false;

    if (entry.kind == Entry::modulation)
        clear (target->source, target->invert);
    else
        clear (target->slotSource[slotOf (entry.kind)], target->slotInvert[slotOf (entry.kind)]);

    // Counted after the record is written, so that a view which reacts to the new count finds the
    // new state.
    engine->changeCounter.fetch_add (1);
    return true;
}

bool MatrixPage::toggleInvert (const Entry& entry)
{
    auto* target = targetOf (entry);
    if (target == nullptr)
        return false;

    auto& invert = entry.kind == Entry::modulation ? target->invert : target->slotInvert[slotOf (entry.kind)];
    // The load and the exchange are two separate steps, so this relies on no other thread writing
    // the switch in between.
    invert.exchange (! invert.load());
    engine->changeCounter.fetch_add (1);
    return true;
}

void MatrixPage::applySourceChoice (const Entry& entry, int result)
{
    auto* target = targetOf (entry);
    if (target == nullptr || result <= 0)
        return;

    // Menu ids are source numbers plus one: 0 is a dismissed menu, 1 is NONE, 2 is source 1 and 12
    // is source 11.
    if (result == 1)
    {
        // removeAssignment() raises the change counter itself, so this returns before the count at
        // the end.
        removeAssignment (entry);
        return;
    }

    const int source = juce::jmin (result - 1, (int) fxmod::sourceMacro);

    if (entry.kind == Entry::modulation)
    {
        // Only the source is replaced; an invert switch that is on stays on for the new source.
        target->source.exchange (source);
    }
    else
    {
        // RANGE moves both ends, so it excludes the single-end slots, and they exclude it.
        if (entry.kind == Entry::range)
        {
            clear (target->slotSource[fxmod::slotRangeStart], target->slotInvert[fxmod::slotRangeStart]);
            clear (target->slotSource[fxmod::slotRangeEnd], target->slotInvert[fxmod::slotRangeEnd]);
        }
        else
        {
            clear (target->slotSource[fxmod::slotRange], target->slotInvert[fxmod::slotRange]);
        }

        // Filled only after the slots it excludes are empty, so that this method does not store
        // both forms together, even briefly.
        target->slotSource[slotOf (entry.kind)].exchange (source);
    }

    engine->changeCounter.fetch_add (1);
}

void MatrixPage::showMenu (const Entry& entry, juce::Component& row)
{
    const int current = sourceOf (entry);
    juce::PopupMenu menu;

    for (int s = 0; s < fxmod::numModSources; ++s)
    {
        auto colour = fxcolours::menuIdle;
        if (s == current)
            colour = s == fxmod::sourceNone ? fxcolours::menuActive : fxcolours::sourceColour (s);

        // The ids start at 1 because PopupMenu reports 0 when it is dismissed; applySourceChoice()
        // takes the 1 off again.
        menu.addColouredItem (s + 1, fxmod::modulationSourceNames[s], colour, true, false);
    }

    // A popup menu is a window of its own and would otherwise use the default look instead of the
    // page's.
    menu.setLookAndFeel (&getLookAndFeel());

    // The menu answers later, when the page may have been deleted, hence the safe pointer. The
    // entry is captured by value because a refresh() in the meantime may delete the row it came
    // from.
    juce::Component::SafePointer<MatrixPage> page (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&row).withMousePosition(),
                        [page, entry] (int result)
                        {
                            if (page != nullptr)
                                page->applySourceChoice (entry, result);
                        });
}

//==============================================================================
void MatrixPage::refresh()
{
    auto now = collectEntries();

    // Entries compare by target and kind only, so a changed source or switch keeps the row
    // components and just updates them.
    if (now != entries)
        rebuildRows (std::move (now));

    // Also needed straight after a rebuild: new rows start with no source, no text and no live
    // value.
    for (auto& row : rows)
        updateRow (*row);
}

void MatrixPage::rebuildRows (std::vector<Entry> newEntries)
{
    entries = std::move (newEntries);

    // A component leaves its parent when it is deleted, so content drops the old rows by itself.
    while (! rows.empty())
        rows.pop_back();

    for (const auto& entry : entries)
    {
        rows.push_back (std::make_unique<Row> (*this, entry));
        content.addAndMakeVisible (*rows.back());
    }

    layoutRows();
    // The page paints the assignment count and the empty text itself, so it needs a repaint
    // besides the new rows.
    repaint();
}

void MatrixPage::updateRow (Row& row)
{
    const int source = sourceOf (row.entry);
    const bool invert = invertOf (row.entry);
    // -1 means that there is no source and no bar to draw. An inverted source is mirrored, so 0.3
    // shows as 0.7.
    float live = -1.0f;

    if (source != fxmod::sourceNone)
    {
        live = engine->getLastValue (source);
        if (invert)
            live = 1.0f - live;
    }

    auto text = rangeTextOf (row.entry);

    // The live value is compared with the one last painted, so slow drift adds up: from 0.50, a
    // step to 0.51 is skipped and 0.53 repaints. Written as a negated "less than", the test also
    // treats NaN as a change.
    if (text != row.rangeText || invert != row.invert || source != row.source
        || ! (std::abs (live - row.liveValue) < liveThreshold))
    {
        row.rangeText = std::move (text);
        row.invert = invert;
        row.source = source;
        row.liveValue = live;
        row.repaint();
    }
}

void MatrixPage::resized()
{
    // Leaves 52 px at the top for the title and the column headers and 10 px on the other sides: a
    // page of 500 x 300 gets a viewport of 480 x 238.
    viewport.setBounds (10, 52, getWidth() - 20, getHeight() - 62);
    layoutRows();
}

void MatrixPage::layoutRows()
{
    // The scroll bar's 8 px are set aside whether or not it shows, so the columns do not jump when
    // it appears.
    const int rw = juce::jmax (0, viewport.getWidth() - 8);

    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (0, rowPitch * (int) i, rw, rowHeight);

    // Content keeps its position, so a rebuild does not throw the table back to the top.
    content.setBounds (content.getX(), content.getY(), rw, juce::jmax (1, rowPitch * (int) rows.size()));
}

juce::String MatrixPage::assignmentCountText() const
{
    if (rows.empty())
        return {};

    return juce::String ((int) rows.size()) + (rows.size() == 1 ? " assignment" : " assignments");
}

void MatrixPage::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    g.setColour (alpha (juce::Colours::black, 0x33));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 8.0f);
    g.setColour (alpha (fxcolours::accentLine, 0x73));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f, 8.0f, 1.0f);

    g.setColour (fxcolours::textTitle);
    g.setFont (fxFont (13.0f, 1.2f));
    g.drawText ("MOD MATRIX", juce::Rectangle<int> (14, 8, 200, 18), juce::Justification::centredLeft, false);

    if (! rows.empty())
    {
        g.setColour (fxcolours::textDim);
        g.setFont (fxFont (11.0f, 1.0f));
        g.drawText (assignmentCountText(), juce::Rectangle<int> (w - 164, 10, 150, 14), juce::Justification::centredRight, false);
    }

    // The headers repeat the row columns in page coordinates: 10 px further right for the
    // viewport's inset, with W = H - 8. RANGE at H - 216 is therefore rangeX() plus 10. A column
    // moved in one place must be moved in the other; 444 is minRowWidth plus the scroll bar.
    const int H = juce::jmax (viewport.getWidth(), 444);
    g.setColour (fxcolours::textDim);
    g.setFont (fxFont (10.0f, 1.1f));
    const auto header = [&g] (const char* text, juce::Rectangle<int> area, juce::Justification j)
    { g.drawFittedText (text, area, j, 1); };
    header ("SOURCE", { 18, 34, 86, 14 }, juce::Justification::centredLeft);
    header ("KIND", { 108, 34, 52, 14 }, juce::Justification::centredLeft);
    header ("TARGET", { 164, 34, H - 384, 14 }, juce::Justification::centredLeft);
    header ("RANGE", { H - 216, 34, 170, 14 }, juce::Justification::centredLeft);
    header ("INV", { H - 42, 34, 26, 14 }, juce::Justification::centred);

    g.setColour (alpha (fxcolours::accentLine, 0x66));
    g.fillRect (10, 48, w - 20, 1);

    if (rows.empty())
    {
        g.setColour (fxcolours::textDim);
        g.setFont (fxFont (12.0f, 1.0f));
        g.drawFittedText (emptyText, juce::Rectangle<int> (30, 82, w - 60, 40), juce::Justification::centredTop, 2, 0.8f);
    }
}

//==============================================================================
MatrixPage::Row::Row (MatrixPage& owner, Entry e)
    : entry (e), page (&owner)
{
    // paint() draws the hover background from isMouseOver(), so the row must repaint when the
    // mouse enters or leaves.
    setRepaintsOnMouseActivity (true);
}

int MatrixPage::Row::columnWidth() const noexcept
{
    // Below the minimum the columns stop shrinking and the row's right edge cuts them off: at 400
    // px the remove cross, from 422 on, is out of reach.
    return juce::jmax (getWidth(), minRowWidth);
}

void MatrixPage::Row::mouseMove (const juce::MouseEvent& e)
{
    const int W = columnWidth();
    const auto x = e.position.x;
    setMouseCursor (x < (float) kindX || x >= (float) invertX (W) ? juce::MouseCursor::PointingHandCursor
                                                                  : juce::MouseCursor::NormalCursor);
}

void MatrixPage::Row::mouseDown (const juce::MouseEvent& e)
{
    const int W = columnWidth();
    const auto x = e.position.x;

    // Tested from the right, because the remove zone also meets the invert test. At W = 436, 422
    // and beyond removes, 392 up to 422 flips the switch, and up to 97 opens the menu. Removing
    // leaves this row alive until a later refresh(), so it is not deleted inside its own handler.
    if (x >= (float) removeX (W))
        page->removeAssignment (entry);
    else if (x >= (float) invertX (W))
        page->toggleInvert (entry);
    else if (x <= (float) sourceClickEnd)
        page->showMenu (entry, *this);
}

juce::String MatrixPage::Row::getTooltip()
{
    const int W = columnWidth();
    // A tooltip request carries no mouse event, so the position is asked for here; the zones
    // follow the same right-to-left order as mouseDown().
    const auto x = (float) getMouseXYRelative().x;

    if (x >= (float) removeX (W))
        return "Remove this modulation.";
    if (x >= (float) invertX (W))
        return "INV: turn the movement upside down.";
    if (x < (float) kindX)
        return "Click: choose another source (NONE removes it). The bar: the source as it moves now.";
    if (entry.kind == Entry::modulation)
        return "MOD: the source moves the knob through its window - from the knob to its lamp.";
    return "RANGE: the source moves the modulation window itself - S its start, E its end, RANGE both.";
}

void MatrixPage::Row::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int W = columnWidth();
    const auto c = source > 0 ? fxcolours::sourceColour (juce::jmin (source, 11)) : juce::Colours::grey;
    const bool modKind = entry.kind == Entry::modulation;
    const auto kindColour = modKind ? fxcolours::modulation : fxcolours::range;
    const auto dimBright = fxcolours::textDim.brighter (0.3f);

    if (isMouseOver())
    {
        g.setColour (alpha (fxcolours::textDim, 0x1F));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 3.0f);
    }

    g.setColour (c);
    g.fillRoundedRectangle (0.0f, 3.0f, 4.0f, (float) (juce::jmax (h, 6) - 6), 2.0f);

    g.setFont (fxFont (12.0f, 1.0f));
    g.drawFittedText (fxmod::modulationSourceNames[juce::jlimit (0, 11, source)],
                      juce::Rectangle<int> (sourceX, 0, sourceW, juce::jmax (h, 5) - 5), juce::Justification::centredLeft, 1, 0.7f);

    if (liveValue >= 0.0f)
    {
        const int bh = juce::jmin (h, 5);
        // In a row 22 px high the bar is 3 px high at y = 18, just under the 17 px left for the
        // source name.
        const juce::Rectangle<int> track (sourceX, h - bh + 1, sourceW, juce::jmax (bh, 2) - 2);
        g.setColour (alpha (c, 0x40));
        g.fillRect (track);
        g.setColour (c);
        g.fillRect (track.withWidth (juce::jmax (0, juce::roundToInt ((float) sourceW * fxmod::clamp01 (liveValue)))));
    }

    g.setColour (kindColour);
    g.setFont (fxFont (11.0f, 1.05f));
    g.drawFittedText (kindNames[juce::jlimit (0, 3, entry.kind)], juce::Rectangle<int> (kindX, 0, kindW, h),
                      juce::Justification::centredLeft, 1, 0.7f);

    // The record is looked up again because the target may have gone since the last refresh(); the
    // name is then left blank.
    if (auto* target = page->targetOf (entry))
    {
        g.setColour (fxcolours::textBright);
        g.setFont (fxFont (12.0f, 1.0f));
        g.drawFittedText (target->parameter->getName (40), juce::Rectangle<int> (targetX, 0, targetWidth (W), h),
                          juce::Justification::centredLeft, 1, 0.6f);
    }

    g.setColour (dimBright);
    drawTextWithArrows (g, rangeText, { rangeX (W), 0, rangeW, h }, fxFont (11.0f, 1.0f), 0.6f);

    const juce::Rectangle<float> box ((float) invertX (W), 4.0f, 26.0f, (float) (juce::jmax (h, 8) - 8));
    g.setColour (invert ? kindColour : alpha (fxcolours::textDim, 0x80));
    if (invert)
        g.fillRoundedRectangle (box, 3.0f);
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
    g.setColour (invert ? juce::Colours::black : fxcolours::textDim);
    g.setFont (fxFont (9.0f, 1.0f));
    g.drawFittedText ("INV", box.toNearestInt(), juce::Justification::centred, 1);

    g.setColour (dimBright);
    // The cross is 10 px wide inside a click zone of 14 px.
    const auto crossX = (float) (W - 10);
    g.drawLine (crossX, 4.0f, (float) W, (float) h - 4.0f, 1.5f);
    g.drawLine (crossX, (float) h - 4.0f, (float) W, 4.0f, 1.5f);
}
} // namespace fxpanels
