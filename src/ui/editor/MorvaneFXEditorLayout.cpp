// The editor's layout and painting: every bound computed from the editor's size with fixed pixel numbers,
// the MAIN and SHIMMER boxes shared out by layoutSectionRow, and the background, beams, title and frames.

#include "ui/editor/MorvaneFXEditor.h"

#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"
#include "ui/pages/EnvPage.h"
#include "ui/pages/FiltersPage.h"
#include "ui/pages/FreezePanel.h"
#include "ui/pages/LfoPage.h"
#include "ui/pages/MatrixPage.h"
#include "ui/pages/PresetPanel.h"
#include "ui/pages/SettingsPage.h"
#include "ui/pages/ShimmerClimb.h"

#include <cmath>

namespace
{
constexpr int leftColumnWidth = 320;
constexpr int pageLeft = 330;
constexpr int pageRightMargin = 12;
constexpr int tabTop = 12;
constexpr int tabWidth = 84;
constexpr int bandGap = 8;

/** The three light beams: a narrow band at the top that widens downwards and leans to the right. */
struct Beam
{
    float centre, halfWidth; // as proportions of the editor's width
};
constexpr Beam beamShapes[] = { { 0.18f, 0.10f }, { 0.52f, 0.14f }, { 0.80f, 0.08f } };
constexpr float beamLean = 0.12f;      // of the height, over the full height
constexpr float beamTopNarrowing = 0.35f;
} // namespace

//==============================================================================
void MorvaneFXEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    layoutBounds = { 0, 0, W, H };

    beams.clearQuick();
    for (const auto& shape : beamShapes)
    {
        const float cx = shape.centre * (float) W, dx = shape.halfWidth * (float) W;
        const float lean = beamLean * (float) H;
        juce::Path beam;
        beam.startNewSubPath (cx - beamTopNarrowing * dx, 0.0f);
        beam.lineTo (cx + beamTopNarrowing * dx, 0.0f);
        beam.lineTo (cx + dx + lean, (float) H);
        beam.lineTo (cx - dx + lean, (float) H);
        beam.closeSubPath();
        beams.add (beam);
    }

    layoutLeftColumn (W, H);

    // The compact view lays out only the left column; tabs, pages and sections keep their last bounds.
    if (! settings.compact)
        layoutFullView (W, H);
}

void MorvaneFXEditor::layoutLeftColumn (int W, int H)
{
    const int hh = juce::jmin (H, 44);
    const int t = juce::jmax (0, hh - 20);
    const int hy = (t - 20) / 2 + 10;
    compactButton.setBounds (286, hy, 20, 20);
    libraryButton.setBounds (238, hy, 20, 20);
    titleArea = { 14, 10, 224, t };

    if (libraryWindow != nullptr)
        libraryWindow->setBounds (0, 0, W, H);

    int y = hh;
    int rest = H - hh;

    if (presetBar != nullptr)
    {
        const int p = juce::jmin (rest, 62);
        presetBar->setBounds (10, y, 300, juce::jmax (p - 5, 0));
        y += p;
        rest -= p;
    }

    // The four knobs at the bottom.
    const int k = juce::jmin (rest, 102);
    rest -= k;
    const int ky = y + rest + (juce::jmax (k, 10) - 94) / 2;
    tailKnob.setBounds (14, ky, 64, 84);
    fadeKnob.setBounds (90, ky, 64, 84);
    rateKnob.setBounds (166, ky, 64, 84);
    macroKnob.setBounds (242, ky, 64, 84);

    // The ORBIT mode row above them, and the toast centred on it.
    const int r = juce::jmin (rest, 26);
    rest -= r;
    orbitModeBox.setBounds (104, y + rest + (r - 22) / 2, 112, 22);
    const auto box = orbitModeBox.getBounds();
    toast.setBounds (box.getX() + box.getWidth() / 2 - 140, box.getY() + box.getHeight() / 2 - 12, 280, 24);

    // The FREEZE grid in what is left, with ORBIT where the four discs meet.
    const int s = juce::jmin (rest / 2, 150);
    const int left = (leftColumnWidth - 2 * s) / 2;
    const int top = y + (rest - 2 * s) / 2;
    freezeButtons[0].setBounds (left, top, s, s);
    freezeButtons[1].setBounds (left + s, top, s, s);
    freezeButtons[2].setBounds (left, top + s, s, s);
    freezeButtons[3].setBounds (left + s, top + s, s, s);

    // The gap between four touching discs of diameter s is 0.2071 s across (√2 - 1 of the radius, twice),
    // widened by the glass's margins.
    const int d = roundHalfEven (2.0f * ((float) s * 0.20710677f + 10.0f - 3.0f + 5.0f));
    orbitButton.setBounds (left + s - d / 2, top + s - d / 2, d, d);
}

void MorvaneFXEditor::layoutFullView (int W, int H)
{
    const int G = juce::jmax (W - leftColumnWidth - 10 - pageRightMargin, 0);
    int I = juce::jmax (H - 24, 0);
    const int th = juce::jmin (I, 24);

    int x = pageLeft;
    for (const int page : tabOrder)
    {
        const int w = juce::jmin (pageLeft + G - x, tabWidth);
        pageTabs[(size_t) page].setBounds (x, tabTop, w, th);
        x += w;
    }

    I -= th;
    const int gap = juce::jmin (I, bandGap);
    const int pageY = tabTop + th + gap;
    I -= gap;
    const juce::Rectangle<int> pageArea (pageLeft, pageY, G, I);

    if (lfoPanel != nullptr && envPanel != nullptr)
    {
        lfoPanel->setBounds (pageArea);
        envPanel->setBounds (pageArea);
    }

    for (juce::Component* page : { (juce::Component*) matrixPanel.get(), (juce::Component*) settingsPanel.get(),
                                   (juce::Component*) filtersPanel.get() })
        if (page != nullptr)
            page->setBounds (pageArea);

    const int R = (I - 24) / 4;

    // SHIMMER page: one band of three boxes, the CLIMB box taking the rest of the page.
    const int hs = juce::jmin (I, R);
    layoutSectionRow ({ pageLeft, pageY, G, hs },
                      { &sectionRecords[shimmerSection], &sectionRecords[bandSection], &sectionRecords[chorusSection] });
    const int g = juce::jmin (I - hs, bandGap);
    layoutSectionRow ({ pageLeft, pageY + hs + g, G, I - hs - g }, { &sectionRecords[climbSection] });

    if (climbGraph != nullptr)
    {
        const auto climb = sectionRecords[climbSection].bounds;
        climbGraph->setBounds (climb.getX() + 8, climb.getY() + 28, juce::jmax (climb.getWidth() - 16, 0),
                               juce::jmax (climb.getHeight() - 34, 0));
    }

    // MAIN page: four bands.
    const std::vector<LayoutSection*> bands[] = {
        { &sectionRecords[layerSection] },
        { &sectionRecords[freezeSection], &sectionRecords[drySection], &sectionRecords[spectralSection] },
        { &sectionRecords[orbitSection], &sectionRecords[outSection], &sectionRecords[limiterSection], &sectionRecords[aquaSection] },
        { &sectionRecords[delaySection], &sectionRecords[reverbSection] },
    };

    int bandY = pageY, remaining = I;
    for (int band = 0; band < 4; ++band)
    {
        if (band > 0)
        {
            const int bandGapNow = juce::jmin (remaining, bandGap);
            bandY += bandGapNow;
            remaining -= bandGapNow;
        }

        const int h = juce::jmin (remaining, R);
        layoutSectionRow ({ pageLeft, bandY, G, h }, bands[band]);
        bandY += h;
        remaining -= h;
    }

    // OUT: the knob steps aside for the VU meter at its right.
    {
        const auto knob = outVolumeKnob.getBounds();
        outVolumeKnob.setBounds (knob.withX (knob.getX() - 9));
        vuMeter.setBounds (knob.getRight() - 6, knob.getY() + 4, 12,
                           juce::jmin (knob.getHeight() - 16, knob.getWidth()) - 8);
    }

    // M and S at the right end of each layer's group box.
    const auto& layers = sectionRecords[layerSection];
    const int sy = layers.bounds.getY() + 7;
    for (size_t i = 0; i < layers.groupBoxes.size() && i < (size_t) params::numLayers; ++i)
    {
        const int rx = layers.groupBoxes[i].getRight();
        soloSwitches[i]->setBounds (rx - 22, sy, 20, 16);
        muteSwitches[i]->setBounds (rx - 45, sy, 20, 16);
    }

    // The gain-reduction meter stands in the LIMITER box's label column, level with CEILING.
    const auto column = sectionRecords[limiterSection].labelColumn;
    gainReductionMeter.setBounds (column.getX(), ceilingKnob.getY(), column.getWidth(), ceilingKnob.getHeight());
}

//==============================================================================
void MorvaneFXEditor::paint (juce::Graphics& g)
{
    const float w = (float) layoutBounds.getWidth(), h = (float) layoutBounds.getHeight();

    g.setGradientFill (juce::ColourGradient (fxcolours::bgTop, w / 2.0f, 0.0f, fxcolours::bgBottom, w / 2.0f, h, true));
    g.fillAll();

    for (const auto& beam : beams)
    {
        if (beam.isEmpty())
            continue;

        g.setGradientFill (juce::ColourGradient (fxcolours::glow.withAlpha ((juce::uint8) 0x12), 0.0f, 0.0f,
                                                 fxcolours::glow.withAlpha ((juce::uint8) 0), 0.0f, 0.85f * h, false));
        g.fillPath (beam);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0), 0.0f, 0.82f * h,
                                             juce::Colours::black.withAlpha ((juce::uint8) 0x47), 0.0f, h, false));
    g.fillRect (0.0f, 0.82f * h, w, 0.18f * h);

    // Title: "MORVANE" and, after it, "FX" in the warm colour.
    const auto titleFont = fxFont (17.0f, 1.25f);
    g.setFont (titleFont);
    g.setColour (fxcolours::textTitle.brighter (0.3f));
    g.drawText ("MORVANE", titleArea, juce::Justification::centredLeft, false);
    const int titleWidth = (int) std::ceil (titleFont.getStringWidthFloat ("MORVANE"));
    const int fxLeft = titleArea.getX() + titleWidth + 6;
    g.setColour (fxcolours::warm);
    g.drawText ("FX", fxLeft, titleArea.getY(), juce::jmax (titleArea.getRight() - fxLeft, 0), titleArea.getHeight(),
                juce::Justification::centredLeft, false);

    if (settings.compact)
        return;

    if (h - 14.0f > 14.0f)
    {
        g.setColour (fxcolours::accentLine.withAlpha ((juce::uint8) 0x40));
        g.fillRect (320.0f, 14.0f, 1.0f, h - 28.0f);
    }

    const int page = fxProcessor.pageIndex.load (std::memory_order_relaxed);
    for (const auto* section : sections)
        if (section->page == page)
            paintSection (g, *section);
}

void MorvaneFXEditor::paintSection (juce::Graphics& g, const LayoutSection& section)
{
    const auto b = section.bounds.toFloat();
    const auto outline = [] (juce::Rectangle<float> r)
    {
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

        if ((int) i < section.rowLabels.size())
        {
            g.setColour (fxcolours::textTitle);
            g.setFont (captionFont);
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

    const int ly = firstKnob->getBottom() - FXKnob::labelStripHeight;
    if (ly < 0)
        return;

    g.setColour (fxcolours::textDim);
    g.setFont (fxFont (11.0f, 1.1f));
    for (auto* item : section.items)
        if (auto* combo = dynamic_cast<const juce::ComboBox*> (item); combo != nullptr && combo->getName().isNotEmpty())
            g.drawText (combo->getName(), combo->getX(), ly, combo->getWidth(), 16, juce::Justification::centredTop, false);
}
