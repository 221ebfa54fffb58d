/*
 * Builds the plug-in window, places its parts and paints the background behind them. The
 * constructor creates the children, applies the saved view and sets the size, which leads into
 * resized(); from then on the timer hands each tick to the refresh object. Parameter changes from
 * buttons go through attachments or the actions object, and view changes through the views object.
 * The settings' compact flag decides whether layout and painting go beyond the left column. The
 * destructor stops the moving parts before the members they use are destroyed.
 */
#include "ui/editor/MorvaneFXEditor.h"

#include "persistence/SavedFreezeWriter.h"
#include "ui/editor/HelpTexts.h"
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
constexpr int refreshRateHz = 30;
constexpr int pageTabRadioGroup = 5521730;

constexpr int leftColumnWidth = 320;
constexpr int leftKnobsLeft = 14;          // the left column's knobs: 64 x 84 every 76 pixels
constexpr int leftKnobsPitch = 76;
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
// At the full width of 1160 the first beam is centred at 208.8 with a half width of 116.
constexpr Beam beamShapes[] = { { 0.18f, 0.10f }, { 0.52f, 0.14f }, { 0.80f, 0.08f } };
constexpr float beamLean = 0.12f;      // of the height, over the full height
constexpr float beamTopNarrowing = 0.35f;

using ButtonAttachment = fx::ButtonAttachment;
using ComboBoxAttachment = fx::ComboBoxAttachment;
} // namespace

const juce::String MorvaneFXEditor::mutedInputMessage { "INPUT MUTED: UNMUTE IT IN OPTIONS" };

//==============================================================================
// The constructor builds every component once. The order of the steps is the order in which the children
// are added, which is their painting and mouse order: the left column, the MAIN and SHIMMER groups, the tabs,
// the pages, the preset bar, SAVED FREEZES, the toast, and the library window on top.
MorvaneFXEditor::MorvaneFXEditor (MorvaneFXProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      fxProcessor (processorToEdit),
      tree (processorToEdit.parameters)
{
    // Children inherit the look from the editor, so it is set before they are added. It is a
    // member, which is why the destructor has to detach it.
    setLookAndFeel (&look);
    // Loaded before anything is built, since buildLeftColumn and buildPages read the display flags
    // from it.
    settings = UISettings::load();

    buildLeftColumn();

    // The climb graph stands inside the CLIMB box; the layout places it there.
    climbGraph = std::make_unique<fxpanels::ShimmerClimb> (tree, fxProcessor.modulation);
    // Has to come before addPageGroups, which adds the group's components to the editor. Being
    // first in the group, the graph is also the first of the SHIMMER children in painting order.
    shimmerGroup.push_back (climbGraph.get());

    addPageGroups();
    controls.bindLearnAndModulation (fxProcessor.midiLearn, fxProcessor.modulation, learnKnobs, modulationKnobs);
    buildTabs();
    buildPages();
    // Runs after buildPages because the pages are handed learnKnobs there, and this step goes
    // through that list.
    bindRemainingModulation();
    views.applyTips();

    // The page index lives in the processor and so outlasts the window. It is clamped before use
    // as an array index, and set without a notification so that the tab's click handler does not
    // run.
    pageTabs[(size_t) juce::jlimit (0, numPages - 1, fxProcessor.pageIndex.load())]
        .setToggleState (true, juce::dontSendNotification);

    buildPresetBarAndLibrary();
    setResizable (false, false);

    // Last: the flags saved (so the file exists once an editor has opened), the view applied, the timer started.
    const bool compactAtStart = settings.compact;
    settings.save();
    views.updateVisibility();
    // The size is set once the children exist, because it triggers resized(), which reads the
    // controls, switches and boxes without checking most of them for null.
    setSize (compactAtStart ? compactWidth : fullWidth, editorHeight);
    repaint();
    views.setSpectralCloud (settings.spectralCloud);
    views.setLabelsAside (settings.labelsAside);

    // The refresh object is started before the timer, so the first tick finds it ready.
    refresh.start();
    startTimerHz (refreshRateHz);
}

MorvaneFXEditor::~MorvaneFXEditor()
{
    // The cloud refers to this editor and its FREEZE buttons, so it is shut down while both are
    // still whole. The timer follows, so that no tick can reach a half-destroyed window.
    cloud.shutDown();
    stopTimer();
    // The flag belongs to the processor's modulation, which lives on after the window closes;
    // without this it could stay set with no ENV page on screen.
    fxProcessor.modulation.envPageVisible.store (false, std::memory_order_relaxed);
    // An open menu may still hold actions that capture this editor, so menus are closed before it
    // goes.
    juce::PopupMenu::dismissAllActiveMenus();
    setLookAndFeel (nullptr);
}

void MorvaneFXEditor::timerCallback()
{
    refresh.tick();
}

//==============================================================================
void MorvaneFXEditor::buildLeftColumn()
{
    compactButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    compactButton.setTooltip (helptexts::compact);
    // The saved state is shown without a notification, so building the window does not count as a
    // click on the button.
    compactButton.setToggleState (settings.compact, juce::dontSendNotification);
    compactButton.onClick = [this] { views.compactClicked(); };
    addAndMakeVisible (compactButton);

    for (int layer = 0; layer < params::numLayers; ++layer)
        buildLayerControls (layer);

    cloud.createPortholes();

    for (auto* knob : controls.itemsOf (fxcontrols::leftColumn))
        addAndMakeVisible (knob);

    // Added after the FREEZE buttons because ORBIT overlaps the corner where their four squares
    // meet; the later child is painted above them and gets the mouse first.
    buildOrbitControls();

    // The item ids start at 1, since a combo box uses id 0 for "nothing selected". The items go in
    // before the attachment is made, so the box already has its entries when it is bound to the
    // parameter.
    orbitModeBox.addItemList (juce::StringArray (params::orbitModeNames, 5), 1);
    orbitModeBox.setTooltip (helptexts::orbitMode);
    orbitModeAttachment = std::make_unique<ComboBoxAttachment> (tree, "orbitMode", orbitModeBox);
    orbitModeBox.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (orbitModeBox);
}

void MorvaneFXEditor::buildLayerControls (int layer)
{
    // The layer counts from 0 for the arrays and parameter ids, while names and help texts use the
    // number one higher.
    auto& learn = fxProcessor.midiLearn;
    const int number = layer + 1;
    auto& button = freezeButtons[(size_t) layer];

    button.layer = layer;
    button.setName ("FREEZE " + juce::String (number));
    button.setTooltip (helptexts::freeze (number));
    button.repaint();
    freezeAttachments[(size_t) layer] = std::make_unique<ButtonAttachment> (tree, params::layerFreezeIds[layer], button);
    button.midiLearn = &learn;
    button.learnIndex = learn.indexOf (params::layerFreezeIds[layer]);
    button.refreshLearnLabel();
    addAndMakeVisible (button);

    // The switches are created here but not added to the window: addPageGroups does that, as they
    // belong to the MAIN page and not to the left column.
    muteSwitches[(size_t) layer] = std::make_unique<ChannelSwitch> (tree, params::layerMuteIds[layer], false, layer);
    soloSwitches[(size_t) layer] = std::make_unique<ChannelSwitch> (tree, params::layerSoloIds[layer], true, layer);

    // Pairing each switch with its parameter id lets one loop give both their MIDI Learn index.
    const std::pair<ChannelSwitch*, const char*> switches[] = {
        { muteSwitches[(size_t) layer].get(), params::layerMuteIds[layer] },
        { soloSwitches[(size_t) layer].get(), params::layerSoloIds[layer] },
    };

    for (const auto& [channelSwitch, parameterId] : switches)
    {
        channelSwitch->midiLearn = &learn;
        channelSwitch->learnIndex = learn.indexOf (parameterId);
        channelSwitch->refreshMidiTooltip();
    }

    // The handlers capture this editor, which owns the buttons, so a handler does not outlive what
    // it captures. Shift picks SOLO, and the other modifier click picks MUTE.
    button.onModifierClick = [this, layer] (bool shift)
    {
        actions.toggleParameter (shift ? params::layerSoloIds[layer] : params::layerMuteIds[layer]);
    };
    // The first argument is a bit mask of layers: layer 2 gives 1 << 2 = 4. ORBIT passes the mask
    // for all layers to the same function.
    button.onCommandClick = [this, layer] { actions.saveFreezes (1 << layer, fxfreezes::slotKind); };
    button.menuActions = [this, layer] { return actions.layerMenuActions (layer); };
}

void MorvaneFXEditor::buildOrbitControls()
{
    auto& learn = fxProcessor.midiLearn;

    orbitAttachment = std::make_unique<ButtonAttachment> (tree, "orbit", orbitButton);
    orbitButton.midiLearn = &learn;
    orbitButton.learnIndex = learn.indexOf ("orbit");
    orbitButton.refreshLearnLabel();
    // The parameter is read as a number and rounded to a mode index before the comparison. Setting
    // it here gives the button the right face from the start, before the first refresh tick.
    orbitButton.setTriggerMode (juce::roundToInt (fxProcessor.raw (rawparams::orbitMode)) == OrbitState::trigger);
    orbitButton.onCommandClick = [this] { actions.saveFreezes (FreezeActions::allLayers, fxfreezes::setKind); };
    orbitButton.menuActions = [this] { return actions.orbitMenuActions(); };
    orbitButton.pauseLearnIndex = learn.indexOf ("orbitPause");
    orbitButton.refreshLearnLabels();
    // A plain click changes the pause parameter, not ORBIT itself. The two hold handlers below
    // switch ORBIT: a hold while it is on turns it off, and a hold during the release turns it on
    // again.
    orbitButton.onClick = [this] { actions.toggleParameter ("orbitPause"); };
    orbitButton.onHoldWhileOn = [this] { actions.setParameter ("orbit", false); };
    orbitButton.onHoldWhileReleasing = [this] { actions.setParameter ("orbit", true); };
    addAndMakeVisible (orbitButton);
}

void MorvaneFXEditor::addPageGroups()
{
    // Sorts the sections' controls into one list per page, so that a page can be shown or hidden
    // as a whole. A section with any page other than SHIMMER goes to the MAIN list.
    for (auto* section : pageSections.sections)
    {
        auto& group = section->page == shimmerPage ? shimmerGroup : mainGroup;

        if (section->headerToggle != nullptr)
            group.push_back (section->headerToggle);

        group.insert (group.end(), section->items.begin(), section->items.end());
    }

    // The meters and the M / S switches join after the sections' controls, so they are painted
    // above any control they touch.
    mainGroup.push_back (&vuMeter);
    mainGroup.push_back (&gainReductionMeter);

    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        mainGroup.push_back (muteSwitches[(size_t) layer].get());
        mainGroup.push_back (soloSwitches[(size_t) layer].get());
    }

    // Everything is added hidden; the views decide later what is seen. Null entries are allowed,
    // as they mark empty cells in the layout.
    for (auto* group : { &mainGroup, &shimmerGroup })
        for (auto* component : *group)
            if (component != nullptr)
                addChildComponent (component);
}

void MorvaneFXEditor::buildTabs()
{
    // The array is indexed by page, and layoutFullView alone applies the left-to-right order. The
    // shared radio group turns the other tabs off when one is clicked.
    for (int page = 0; page < numPages; ++page)
    {
        auto& tab = pageTabs[(size_t) page];
        tab.setButtonText (pageTabNames[page]);
        tab.setTooltip (helptexts::pageTabs[page]);
        tab.setClickingTogglesState (true);
        tab.setRadioGroupId (pageTabRadioGroup);
        tab.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        tab.onClick = [this, page] { views.tabClicked (page); };
        addChildComponent (tab);
    }
}

void MorvaneFXEditor::buildPages()
{
    auto& learn = fxProcessor.midiLearn;
    auto& engine = fxProcessor.modulation;

    // The pages are added hidden, like the sections' controls. LFO, ENV and FILTERS also receive
    // learnKnobs, so that their knobs can be handled together with those of the control table.
    lfoPanel = std::make_unique<fxpanels::LfoPage> (tree, engine, learn);
    envPanel = std::make_unique<fxpanels::EnvPage> (tree, engine, learn);
    lfoPanel->collectLearnKnobs (learnKnobs);
    envPanel->collectLearnKnobs (learnKnobs);
    addChildComponent (*lfoPanel);
    addChildComponent (*envPanel);

    matrixPanel = std::make_unique<fxpanels::MatrixPage> (engine);
    addChildComponent (*matrixPanel);

    settingsPanel = std::make_unique<fxpanels::SettingsPage> (fxProcessor);
    // The flags are shown before the three callbacks are assigned, so filling in the page cannot
    // call back into the views.
    settingsPanel->showDisplayFlags (settings.spectralCloud, settings.labelsAside, settings.tips);
    settingsPanel->onTips = [this] (bool on) { views.setTips (on); };
    settingsPanel->onSpectralCloud = [this] (bool on) { views.setSpectralCloud (on); };
    settingsPanel->onLabelsAside = [this] (bool on) { views.setLabelsAside (on); };
    addChildComponent (*settingsPanel);

    filtersPanel = std::make_unique<fxpanels::FiltersPage> (fxProcessor);
    filtersPanel->collectLearnKnobs (learnKnobs);
    addChildComponent (*filtersPanel);
}

void MorvaneFXEditor::bindRemainingModulation()
{
    // The pages' knobs of a modulation target that their page did not bind itself get their view now.
    auto& engine = fxProcessor.modulation;

    for (auto* knob : learnKnobs)
    {
        // A knob that already has an engine is bound, and a negative index means that its
        // parameter is no modulation target; both are left alone. Skipping bound knobs also keeps
        // this loop from listing them a second time in modulationKnobs.
        if (knob->modEngine != nullptr || engine.findTarget (knob->paramID) < 0)
            continue;

        knob->enableModulation (engine, tree);
        modulationKnobs.push_back (knob);
    }
}

void MorvaneFXEditor::buildPresetBarAndLibrary()
{
    // The preset manager is dereferenced here, so the processor must have created it before an
    // editor is opened.
    presetBar = std::make_unique<fxpresets::PresetPanel> (*fxProcessor.presetManager, fxProcessor);
    addAndMakeVisible (*presetBar);

    libraryButton.getProperties().set ("fxSmall", true);
    libraryButton.setTooltip (helptexts::savedFreezes);
    libraryButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    libraryButton.onClick = [this] { actions.openLibrary(); };
    addAndMakeVisible (libraryButton);

    addChildComponent (toast);

    // The library window stays the top-most child: a toast brought to the front still shows beneath it.
    libraryWindow = std::make_unique<fxfreezes::FreezePanel> (fxProcessor);
    // Being always on top keeps the window above siblings that are brought to the front later,
    // which adding it last would not do by itself.
    libraryWindow->setAlwaysOnTop (true);
    addChildComponent (*libraryWindow);
}

//==============================================================================
// Layout and painting: every bound computed from the editor's size with fixed pixel numbers; the MAIN and
// SHIMMER boxes are shared out by PageSections.
void MorvaneFXEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    // Stored for paint(), which takes its width and height from here, so background and beams are
    // drawn for the same size.
    layoutBounds = { 0, 0, W, H };

    beams.clearQuick();
    for (const auto& shape : beamShapes)
    {
        const float cx = shape.centre * (float) W, dx = shape.halfWidth * (float) W;
        const float lean = beamLean * (float) H;
        juce::Path beam;
        // At 1160 x 512 the first beam runs from 168.2 to 249.4 at the top and from 154.2 to 386.2
        // at the bottom, where the lean adds 61.4 to both corners.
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
    // The column is filled from both ends: y is the top of the free space and rest its height. The
    // header and preset bar move y down, the knobs and the mode row only shorten rest, and the
    // FREEZE grid gets what remains. Each part takes at most the space still free, so rest does
    // not go below zero.
    const int hh = juce::jmin (H, 44);
    const int t = juce::jmax (0, hh - 20);
    const int hy = (t - 20) / 2 + 10;
    compactButton.setBounds (286, hy, 20, 20);
    libraryButton.setBounds (238, hy, 20, 20);
    titleArea = { 14, 10, 224, t };

    // The window covers the whole editor in either view, so it needs new bounds at each size.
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
    // At a height of 512 the header ends at 44 and the preset bar's part at 106; the knobs then
    // stand at 414 and end at 498.
    const int ky = y + rest + (juce::jmax (k, 10) - 94) / 2;
    int knobX = leftKnobsLeft;
    for (auto* knob : controls.itemsOf (fxcontrols::leftColumn))
    {
        knob->setBounds (knobX, ky, 64, 84);
        knobX += leftKnobsPitch;
    }

    // The ORBIT mode row above them, and the toast centred on it.
    const int r = juce::jmin (rest, 26);
    rest -= r;
    orbitModeBox.setBounds (104, y + rest + (r - 22) / 2, 112, 22);
    const auto box = orbitModeBox.getBounds();
    toast.setBounds (box.getX() + box.getWidth() / 2 - 140, box.getY() + box.getHeight() / 2 - 12, 280, 24);

    // The FREEZE grid in what is left, with ORBIT where the four discs meet.
    const int s = juce::jmin (rest / 2, 150);
    // At a height of 512 there are 278 pixels left, so s is 139 and the grid starts at x 21, y
    // 106.
    const int left = (leftColumnWidth - 2 * s) / 2;
    const int top = y + (rest - 2 * s) / 2;
    freezeButtons[0].setBounds (left, top, s, s);
    freezeButtons[1].setBounds (left + s, top, s, s);
    freezeButtons[2].setBounds (left, top + s, s, s);
    freezeButtons[3].setBounds (left + s, top + s, s, s);

    // The gap between four touching discs of diameter s is 0.2071 s across (√2 - 1 of the radius, twice),
    // widened by the glass's margins.
    const int d = roundHalfEven (2.0f * ((float) s * 0.20710677f + 10.0f - 3.0f + 5.0f));
    // With s = 139 the diameter comes to 81.58 and rounds to 82. Taking half of it from the shared
    // corner puts the button at 119, 204, centred on the grid.
    orbitButton.setBounds (left + s - d / 2, top + s - d / 2, d, d);
}

void MorvaneFXEditor::layoutFullView (int W, int H)
{
    // At 1160 x 512 the page is 818 wide. The tabs take 24 of the 488 pixels of height and the
    // band below them 8, which leaves a page area of 818 x 456 at 330, 44.
    const int G = juce::jmax (W - leftColumnWidth - 10 - pageRightMargin, 0);
    int I = juce::jmax (H - 24, 0);
    const int th = juce::jmin (I, 24);

    int x = pageLeft;
    // Positions follow tabOrder while the array is indexed by page: FILTERS, page 5, is fifth from
    // the left at x 666, and SETTINGS, page 4, is last at 834. In a narrow window the last tabs
    // shrink to what is left.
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

    // Must run before the steps below, which read the boxes, group frames and knob bounds that it
    // sets.
    pageSections.layOut (pageArea);

    if (climbGraph != nullptr)
    {
        const auto climb = pageSections.records[fxcontrols::climbSection].bounds;
        // Leaves 8 pixels at the sides, 28 at the top for the header and 6 at the bottom.
        climbGraph->setBounds (climb.getX() + 8, climb.getY() + 28, juce::jmax (climb.getWidth() - 16, 0),
                               juce::jmax (climb.getHeight() - 34, 0));
    }

    // OUT: the knob steps aside for the VU meter at its right.
    {
        auto& outVolumeKnob = controls.knob ("volume");
        // A copy from before the move, because the meter is placed from the old bounds. The knob
        // goes 9 pixels left and the meter starts 6 pixels inside the old right edge, which leaves
        // 3 between them.
        const auto knob = outVolumeKnob.getBounds();
        outVolumeKnob.setBounds (knob.withX (knob.getX() - 9));
        vuMeter.setBounds (knob.getRight() - 6, knob.getY() + 4, 12,
                           juce::jmin (knob.getHeight() - 16, knob.getWidth()) - 8);
    }

    // M and S at the right end of each layer's group box.
    const auto& layers = pageSections.records[fxcontrols::layerSection];
    const int sy = layers.bounds.getY() + 7;
    // Stops at the shorter of the two counts, so neither the group frames nor the switch arrays
    // are read past their end.
    for (size_t i = 0; i < layers.groupBoxes.size() && i < (size_t) params::numLayers; ++i)
    {
        const int rx = layers.groupBoxes[i].getRight();
        // S ends 2 pixels inside the frame, and M stands to its left with 3 pixels between them.
        soloSwitches[i]->setBounds (rx - 22, sy, 20, 16);
        muteSwitches[i]->setBounds (rx - 45, sy, 20, 16);
    }

    // The gain-reduction meter stands in the LIMITER box's label column, level with CEILING.
    const auto column = pageSections.records[fxcontrols::limiterSection].labelColumn;
    // Position and width across come from the label column, top and height from the knob, so the
    // meter follows both when the box changes.
    const auto ceiling = controls.knob ("limiterCeiling").getBounds();
    gainReductionMeter.setBounds (column.getX(), ceiling.getY(), column.getWidth(), ceiling.getHeight());
}

//==============================================================================
void MorvaneFXEditor::paint (juce::Graphics& g)
{
    const float w = (float) layoutBounds.getWidth(), h = (float) layoutBounds.getHeight();

    // The last argument makes the gradient radial: it is centred on the top edge and reaches its
    // end colour one window height away.
    g.setGradientFill (juce::ColourGradient (fxcolours::bgTop, w / 2.0f, 0.0f, fxcolours::bgBottom, w / 2.0f, h, true));
    g.fillAll();

    for (const auto& beam : beams)
    {
        if (beam.isEmpty())
            continue;

        // Each beam is faint at the top, alpha 18 of 255, and has faded out at 85 % of the height.
        g.setGradientFill (juce::ColourGradient (fxcolours::glow.withAlpha ((juce::uint8) 0x12), 0.0f, 0.0f,
                                                 fxcolours::glow.withAlpha ((juce::uint8) 0), 0.0f, 0.85f * h, false));
        g.fillPath (beam);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0), 0.0f, 0.82f * h,
                                             juce::Colours::black.withAlpha ((juce::uint8) 0x47), 0.0f, h, false));
    // Darkens the lowest 18 % towards the bottom edge. The fill starts where the gradient is still
    // fully transparent, so no edge shows.
    g.fillRect (0.0f, 0.82f * h, w, 0.18f * h);

    // Title: "MORVANE" and, after it, "FX" in the warm colour.
    const auto titleFont = fxFont (17.0f, 1.25f);
    g.setFont (titleFont);
    g.setColour (fxcolours::textTitle.brighter (0.3f));
    g.drawText ("MORVANE", titleArea, juce::Justification::centredLeft, false);
    // Measured with the font that draws the title, so "FX" starts 6 pixels after the word whatever
    // width the font gives it. The remaining width is floored at 0 in case the title fills its
    // area.
    const int titleWidth = (int) std::ceil (titleFont.getStringWidthFloat ("MORVANE"));
    const int fxLeft = titleArea.getX() + titleWidth + 6;
    g.setColour (fxcolours::warm);
    g.drawText ("FX", fxLeft, titleArea.getY(), juce::jmax (titleArea.getRight() - fxLeft, 0), titleArea.getHeight(),
                juce::Justification::centredLeft, false);

    // The rest belongs to the full view. In the compact view the sections still have their old
    // bounds, so painting them would draw frames for controls that are not shown.
    if (settings.compact)
        return;

    // The dividing line keeps 14 pixels from the top and bottom, so it is drawn only in a window
    // more than 28 high. It stands at x 320, the width of the left column.
    if (h - 14.0f > 14.0f)
    {
        g.setColour (fxcolours::accentLine.withAlpha ((juce::uint8) 0x40));
        g.fillRect (320.0f, 14.0f, 1.0f, h - 28.0f);
    }

    // The frames are painted here, behind the controls, since a component paints itself before its
    // children.
    pageSections.paint (g, fxProcessor.pageIndex.load (std::memory_order_relaxed));
}
