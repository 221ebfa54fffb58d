/*
 * Turns a row rectangle and a list of weighted sections into pixel bounds for the boxes, their
 * group frames, label columns and controls. The vertical positions are worked out once for the
 * row; a single pass from left to right then gives out the width, with x as the next free pixel
 * and the remaining width beside it. Fractional positions go through one rounding function, so the
 * same input gives the same pixels at each layout.
 */
#include "ui/editor/LayoutSection.h"

#include "ui/look/FXKnob.h"

#include <cmath>

int roundHalfEven (float value) noexcept
{
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    return (int) std::nearbyint (value);
}

namespace
{
constexpr int sectionGap = 8;        // between the boxes of a row
constexpr int headerHeight = 20;
constexpr int innerMargin = 8;       // between a box's edge and its cells
constexpr int groupGap = 16;         // between the groups of a divided box
constexpr int knobHeight = 72;
constexpr int knobWidth = 58;
constexpr int comboHeight = 24;
constexpr int comboWidth = 92;
constexpr int otherHeight = 22;
constexpr int otherWidth = 76;
} // namespace

void layoutSectionRow (juce::Rectangle<int> row, const std::vector<LayoutSection*>& sectionsInRow)
{
    const int n = (int) sectionsInRow.size();
    if (n == 0)
        return;

    const int y = row.getY(), w = row.getWidth(), h = row.getHeight();

    // The sum is a divisor for the boxes before the last, so a row of two or more needs a sum
    // above zero. A single section takes the whole width without dividing.
    float weightSum = 0.0f;
    for (auto* section : sectionsInRow)
        weightSum += section->weight;

    // Width left for the sections once the gaps between them are taken.
    const float sharedWidth = (float) (w - sectionGap * n + sectionGap);

    // The 12 pixels are 6 above the header and 6 below it. A row 120 high gives content 108,
    // header 20 and cells 88; a knob of 72 then starts at y + 34 and a combo box at y + 52.
    const int content = juce::jmax (h - 12, 0);
    const int th = juce::jmin (content, headerHeight);
    const int ch = content - th;
    const int kh = juce::jmin (ch, knobHeight);
    const int knobTop = y + th + 6 + (ch - kh) / 2;
    const int comboTop = y + th + (ch - comboHeight) / 2;
    const int otherTop = y + th + (ch - otherHeight) / 2;

    int x = row.getX();
    int left = w;

    for (int s = 0; s < n; ++s)
    {
        auto& section = *sectionsInRow[(size_t) s];

        // The last box takes the remainder, so rounding leaves no gap at the right edge. Three
        // equal weights in 101 pixels share 85: the first two get 28 and the last 29.
        int sw = s == n - 1 ? left : roundHalfEven (section.weight * sharedWidth / weightSum);
        sw = juce::jlimit (0, juce::jmax (left, 0), sw); // a row too narrow for its gaps gives empty boxes
        left -= sw;
        section.bounds = { x, y, sw, h };
        int iw = juce::jmax (sw - 2 * innerMargin, 0);

        if (section.headerToggle != nullptr)
            section.headerToggle->setBounds (x + innerMargin, y + 6, juce::jmin (iw, 100), th);

        if (section.labelColumnWidth > 0)
        {
            // The label column comes off the right end before the cells are sized, so the controls
            // share what remains.
            const int lw = juce::jmin (iw, section.labelColumnWidth);
            section.labelColumn = { x + innerMargin + iw - lw, y + th + 6, lw, ch };
            iw -= lw;
        }
        else
        {
            section.labelColumn = {};
        }

        const int m = (int) section.items.size();
        const int cells = juce::jmax (m, 1);
        const int k = section.columns;
        // Rounds up, so a part-filled last group counts: 8 items in groups of 3 make 3 groups and
        // two gaps of 16.
        const int groups = k > 0 ? (m + k - 1) / k : 0;
        const int groupGaps = k > 0 ? (juce::jmax (groups, 1) - 1) * groupGap : 0;
        // The cell width stays fractional and each offset is rounded from i * F, which keeps
        // rounding errors from adding up: 100 pixels for 3 cells give offsets 0, 33 and 67. Fi is
        // used for sizing and centring inside a cell.
        const float F = (float) (iw - groupGaps) / (float) cells;
        const int Fi = roundHalfEven (F);

        if (k > 0 && groups > 0)
        {
            section.groupBoxes.clear();

            for (int j = 0, itemsLeft = m; j < groups; ++j, itemsLeft -= k)
            {
                const int count = juce::jmin (itemsLeft, k);
                // The frame reaches 4 pixels beyond its cells on both sides. The floor of -8
                // before adding 8 keeps the width from going negative.
                section.groupBoxes.push_back ({ x + 4 + groupGap * j + roundHalfEven ((float) (j * k) * F),
                                                y + th + 4,
                                                juce::jmax (roundHalfEven ((float) count * F), -8) + 8,
                                                ch + 4 });
            }
        }

        for (int i = 0; i < m; ++i)
        {
            // A null item still counts as a cell, which leaves an empty place in the row.
            auto* item = section.items[(size_t) i];
            if (item == nullptr)
                continue;

            const int cellLeft = x + innerMargin + (k > 0 ? groupGap * (i / k) : 0) + roundHalfEven ((float) i * F);

            if (dynamic_cast<FXKnob*> (item) != nullptr)
            {
                // In a cell 80 wide a knob gets 58 pixels, 11 from the cell's left; a combo box
                // gets 74 and another control 72.
                const int kw = juce::jmin (Fi, knobWidth);
                item->setBounds (cellLeft + (Fi - kw) / 2, knobTop, kw, kh);
            }
            else if (dynamic_cast<juce::ComboBox*> (item) != nullptr)
            {
                const int cw = juce::jmin (Fi, comboWidth) - 6;
                item->setBounds (cellLeft + (Fi - cw) / 2, comboTop, cw, comboHeight);
            }
            else
            {
                const int ow = juce::jmin (Fi, otherWidth) - 4;
                item->setBounds (cellLeft + (Fi - ow) / 2, otherTop, ow, otherHeight);
            }
        }

        const int gap = juce::jmin (left, sectionGap);
        x += sw + gap;
        left -= gap;
    }
}
