/*
 * Builds, places and draws the boxes that frame the controls. The constructor copies each box's
 * style and controls into records, and sections holds pointers to those records in section order.
 * layOut hands groups of records and a rectangle for each band to layoutSectionRow, for both pages
 * at once. paint then draws the boxes of one page from the bounds and group boxes in the records,
 * and places combo captions by the controls' current positions, so layout has to come before
 * painting.
 */
#include "ui/editor/PageSections.h"

#include "ui/editor/EditorControls.h"
#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"

#include <algorithm>

using namespace fxcontrols;

namespace
{
constexpr int bandGap = 8;
constexpr int numMainBands = 4;
} // namespace

PageSections::PageSections (const EditorControls& controls)
{
    for (int index = 0; index < numSections; ++index)
    {
        const auto& style = sectionStyles[index];
        auto& section = records[(size_t) index];
        section.title = style.title;
        section.headerToggle = controls.headerToggleOf ((Section) index);
        section.items = controls.itemsOf ((Section) index);
        section.weight = style.weight;
        section.page = style.page;
        section.columns = style.columns;
        section.labelColumnWidth = style.labelColumnWidth;

        if (style.groupLabel != nullptr && style.columns > 0)
        {
            // Rounds up, so a partly filled last group still gets its label: 10 items in 4 columns
            // give 13 / 4 = 3 groups.
            const int groups = ((int) section.items.size() + style.columns - 1) / style.columns;
            for (int group = 0; group < groups; ++group)
                section.rowLabels.add (forLayer (style.groupLabel, group));
        }

        // The pointers stay good because records is a fixed array inside an object that can't be
        // copied.
        sections.push_back (&section);
    }
}

void PageSections::layOut (juce::Rectangle<int> pageArea)
{
    const int x = pageArea.getX(), pageY = pageArea.getY(), G = pageArea.getWidth(), I = pageArea.getHeight();
    // A quarter of the height once the three 8-pixel gaps (24) are taken off: a page 624 high
    // gives bands of 150. The division rounds down, so MAIN can leave up to three pixels free at
    // the bottom.
    const int R = (I - 24) / 4;

    // SHIMMER page: one band of three boxes, the CLIMB box taking the rest of the page.
    const int hs = juce::jmin (I, R);
    layoutSectionRow ({ x, pageY, G, hs }, { &records[shimmerSection], &records[bandSection], &records[chorusSection] });
    const int g = juce::jmin (I - hs, bandGap);
    layoutSectionRow ({ x, pageY + hs + g, G, I - hs - g }, { &records[climbSection] });

    // MAIN page: four bands.
    const std::vector<LayoutSection*> bands[numMainBands] = {
        { &records[layerSection] },
        { &records[freezeSection], &records[drySection], &records[spectralSection] },
        { &records[orbitSection], &records[outSection], &records[limiterSection], &records[aquaSection] },
        { &records[delaySection], &records[reverbSection] },
    };

    // bandY and remaining move together, so their sum stays at the bottom of the page. With a
    // height of 624 the bands start 0, 158, 316 and 474 below the top.
    int bandY = pageY, remaining = I;
    for (int band = 0; band < numMainBands; ++band)
    {
        if (band > 0)
        {
            const int bandGapNow = juce::jmin (remaining, bandGap);
            bandY += bandGapNow;
            remaining -= bandGapNow;
        }

        const int h = juce::jmin (remaining, R);
        layoutSectionRow ({ x, bandY, G, h }, bands[band]);
        bandY += h;
        remaining -= h;
    }
}

void PageSections::paint (juce::Graphics& g, int page) const
{
    for (const auto* section : sections)
        if (section->page == page)
            paintSection (g, *section);
}

void PageSections::paintSection (juce::Graphics& g, const LayoutSection& section)
{
    const auto b = section.bounds.toFloat();
    const auto outline = [] (juce::Rectangle<float> r)
    {
        // Moved in by half a pixel, so that a line one pixel wide, centred on its path, stays
        // inside the box.
        return juce::Rectangle<float> (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                                       juce::jmax (r.getHeight() - 1.0f, 0.0f));
    };

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x33));
    g.fillRoundedRectangle (b, 8.0f);
    g.setColour (fxcolours::accentLine.withAlpha ((juce::uint8) 0x73));
    g.drawRoundedRectangle (outline (b), 8.0f, 1.0f);

    const auto captionFont = fxFont (13.0f, 1.2f);

    for (size_t i = 0; i < section.groupBoxes.size(); ++i)
    {
        const auto box = section.groupBoxes[i].toFloat();
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x29));
        g.fillRoundedRectangle (box, 6.0f);
        g.setColour (fxcolours::accentLine.withAlpha ((juce::uint8) 0x4c));
        g.drawRoundedRectangle (outline (box), 6.0f, 1.0f);

        // A section may have fewer labels than group boxes, or none; the boxes beyond them are
        // drawn without a label.
        if ((int) i < section.rowLabels.size())
        {
            g.setColour (fxcolours::textTitle);
            g.setFont (captionFont);
            // The label takes its x from its group box but its y from the section, which puts it
            // on the same row as a section title.
            g.drawText (section.rowLabels[(int) i], juce::Rectangle<float> (box.getX() + 8.0f, b.getY() + 6.0f, box.getWidth() - 60.0f, 18.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    if (section.title.isNotEmpty())
    {
        g.setColour (fxcolours::textTitle);
        g.setFont (captionFont);
        g.drawText (section.title,
                    juce::Rectangle<float> (b.getX() + 12.0f, b.getY() + 6.0f, juce::jmax (b.getWidth() - 24.0f, 0.0f),
                                            juce::jmin (juce::jmax (b.getHeight() - 12.0f, 0.0f), 18.0f)),
                    juce::Justification::centredLeft, false);
    }

    // A combo box's caption sits on the row of the knobs' name labels; a box without a knob has no such row.
    const FXKnob* firstKnob = nullptr;
    for (auto* item : section.items)
        if ((firstKnob = dynamic_cast<const FXKnob*> (item)) != nullptr)
            break;

    if (firstKnob == nullptr)
        return;

    // One row serves every combo box of the section, taken from the first knob in item order. A
    // knob whose bottom lies less than a strip's height from the top gives a negative row, and
    // then no captions are drawn.
    const int ly = firstKnob->getBottom() - FXKnob::labelStripHeight;
    if (ly < 0)
        return;

    g.setColour (fxcolours::textDim);
    g.setFont (fxFont (11.0f, 1.1f));
    for (auto* item : section.items)
        if (auto* combo = dynamic_cast<const juce::ComboBox*> (item); combo != nullptr && combo->getName().isNotEmpty())
            g.drawText (combo->getName(), combo->getX(), ly, combo->getWidth(), 16, juce::Justification::centredTop, false);
}
