#include "ui/editor/MorvaneFXEditor.h"

#include "persistence/SavedFreezeWriter.h"
#include "ui/editor/HelpTexts.h"
#include "ui/editor/PortholeLights.h"
#include "ui/pages/EnvPage.h"
#include "ui/pages/FiltersPage.h"
#include "ui/pages/FreezePanel.h"
#include "ui/pages/LfoPage.h"
#include "ui/pages/MatrixPage.h"
#include "ui/pages/PresetPanel.h"
#include "ui/pages/SettingsPage.h"
#include "ui/pages/ShimmerClimb.h"

namespace
{
constexpr int refreshRateHz = 30;
constexpr int pageTabRadioGroup = 5521730;
constexpr int layerSectionColumns = 3;          // LEVEL, DRIFT, PAN of each layer
constexpr int limiterLabelColumnWidth = 46;     // where the gain-reduction meter stands

using ButtonAttachment = fx::ButtonAttachment;
using ComboBoxAttachment = fx::ComboBoxAttachment;
} // namespace

//==============================================================================
// The constructor builds every component once. The order of the steps is the order in which the children
// are added, which is their painting and mouse order: the left column, the MAIN and SHIMMER groups, the tabs,
// the pages, the preset bar, SAVED FREEZES, the toast, and the library window on top.
MorvaneFXEditor::MorvaneFXEditor (MorvaneFXProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      fxProcessor (processorToEdit),
      tree (processorToEdit.parameters)
{
    reverbOnValue = tree.getRawParameterValue ("reverbOn");
    delayOnValue = tree.getRawParameterValue ("delayOn");

    setLookAndFeel (&look);
    settings = UISettings::load();

    buildLeftColumn();
    fillSections();
    setHelpTexts();
    addPageGroups();
    enableLearnAndModulation();
    buildTabs();
    buildPages();
    bindRemainingModulation();
    applyTips();

    pageTabs[(size_t) juce::jlimit (0, numPages - 1, fxProcessor.pageIndex.load())]
        .setToggleState (true, juce::dontSendNotification);

    buildPresetBarAndLibrary();
    setResizable (false, false);

    // Last: the flags saved (so the file exists once an editor has opened), the view applied, the timer started.
    const bool compactAtStart = settings.compact;
    settings.save();
    updateVisibility();
    setSize (compactAtStart ? compactWidth : fullWidth, editorHeight);
    repaint();
    setSpectralCloud (settings.spectralCloud);
    setLabelsAside (settings.labelsAside);

    for (int layer = 0; layer < params::numLayers; ++layer)
        freezeSeenOn[(size_t) layer] = rawIsOn (rawparams::layerIndex (rawparams::freeze, layer));

    startTimerHz (refreshRateHz);
}

MorvaneFXEditor::~MorvaneFXEditor()
{
    // The render thread paints the components and reads the porthole renderer: it stops before anything goes.
    openGLContext.detach();

    for (auto& button : freezeButtons)
    {
        button.imageSource = nullptr;
        button.repaint();
    }

    stopTimer();
    fxProcessor.modulation.envPageVisible.store (false, std::memory_order_relaxed);
    juce::PopupMenu::dismissAllActiveMenus();
    setLookAndFeel (nullptr);
}

//==============================================================================
void MorvaneFXEditor::buildLeftColumn()
{
    compactButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    compactButton.setTooltip (helptexts::compact);
    compactButton.setToggleState (settings.compact, juce::dontSendNotification);
    compactButton.onClick = [this] { compactClicked(); };
    addAndMakeVisible (compactButton);

    for (int layer = 0; layer < params::numLayers; ++layer)
        buildLayerControls (layer);

    createPortholes();

    for (auto* knob : { &tailKnob, &fadeKnob, &rateKnob, &macroKnob })
        addAndMakeVisible (*knob);
    macroKnob.slider.setTooltip (helptexts::macro);

    buildOrbitControls();

    orbitModeBox.addItemList (juce::StringArray (params::orbitModeNames, 5), 1);
    orbitModeBox.setTooltip (helptexts::orbitMode);
    orbitModeAttachment = std::make_unique<ComboBoxAttachment> (tree, "orbitMode", orbitModeBox);
    orbitModeBox.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (orbitModeBox);

    freezeModeBox.setName ("MODE");
    freezeModeBox.addItem ("LAYER", 1);
    freezeModeBox.addItem ("REPLACE", 2);
    freezeModeBox.setTooltip (helptexts::freezeMode);
    freezeModeAttachment = std::make_unique<ComboBoxAttachment> (tree, "freezeMode", freezeModeBox);
    freezeModeBox.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void MorvaneFXEditor::buildLayerControls (int layer)
{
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

    levelKnobs[(size_t) layer] = std::make_unique<FXKnob> (tree, params::layerLevelIds[layer], "LEVEL " + juce::String (number), false);
    driftKnobs[(size_t) layer] = std::make_unique<FXKnob> (tree, params::layerDriftIds[layer], "DRIFT " + juce::String (number), false);
    panKnobs[(size_t) layer] = std::make_unique<FXKnob> (tree, params::layerPanIds[layer], "PAN " + juce::String (number), true);
    levelKnobs[(size_t) layer]->slider.setTooltip (helptexts::level (number));
    driftKnobs[(size_t) layer]->slider.setTooltip (helptexts::drift (number));
    panKnobs[(size_t) layer]->slider.setTooltip (helptexts::pan (number));

    muteSwitches[(size_t) layer] = std::make_unique<ChannelSwitch> (tree, params::layerMuteIds[layer], false, layer);
    soloSwitches[(size_t) layer] = std::make_unique<ChannelSwitch> (tree, params::layerSoloIds[layer], true, layer);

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

    button.onModifierClick = [this, layer] (bool shift)
    {
        toggleParameter (shift ? params::layerSoloIds[layer] : params::layerMuteIds[layer]);
    };
    button.onCommandClick = [this, layer] { saveFreezes (1 << layer, fxfreezes::slotKind); };
    button.menuActions = [this, layer] { return layerMenuActions (layer); };
}

void MorvaneFXEditor::buildOrbitControls()
{
    auto& learn = fxProcessor.midiLearn;

    orbitAttachment = std::make_unique<ButtonAttachment> (tree, "orbit", orbitButton);
    orbitButton.midiLearn = &learn;
    orbitButton.learnIndex = learn.indexOf ("orbit");
    orbitButton.refreshLearnLabel();
    orbitButton.setTriggerMode (roundedRaw (rawparams::orbitMode) == OrbitState::trigger);
    orbitButton.onCommandClick = [this] { saveFreezes (allLayers, fxfreezes::setKind); };
    orbitButton.menuActions = [this] { return orbitMenuActions(); };
    orbitButton.pauseLearnIndex = learn.indexOf ("orbitPause");
    orbitButton.refreshLearnLabels();
    orbitButton.onClick = [this] { toggleParameter ("orbitPause"); };
    orbitButton.onHoldWhileOn = [this] { setParameter ("orbit", false); };
    orbitButton.onHoldWhileReleasing = [this] { setParameter ("orbit", true); };
    addAndMakeVisible (orbitButton);
}

void MorvaneFXEditor::fillSections()
{
    const auto fill = [this] (SectionIndex index, const juce::String& title, juce::Component* headerToggle,
                              std::vector<juce::Component*> items, float weight, int page)
    {
        auto& section = sectionRecords[(size_t) index];
        section.title = title;
        section.headerToggle = headerToggle;
        section.items = std::move (items);
        section.weight = weight;
        section.page = page;
        sections.push_back (&section);
    };

    std::vector<juce::Component*> layerItems;
    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        layerItems.push_back (levelKnobs[(size_t) layer].get());
        layerItems.push_back (driftKnobs[(size_t) layer].get());
        layerItems.push_back (panKnobs[(size_t) layer].get());
    }

    fill (freezeSection, "FREEZE", nullptr, { &freezeModeBox }, 1.5f, mainPage);
    fill (layerSection, {}, nullptr, layerItems, 8.0f, mainPage);
    fill (spectralSection, "SPECTRAL", nullptr, { &beatsKnob, &ampKnob, &sparkleKnob, &snapKnob, &darkenKnob, &stretchKnob }, 6.0f, mainPage);
    fill (reverbSection, {}, &reverbToggle,
          { &decayKnob, &sizeKnob, &dampKnob, &lowKnob, &xoverKnob, &preKnob, &widthKnob, &reverbShimmerKnob, &reverbMixKnob }, 9.0f, mainPage);
    fill (outSection, "OUT", nullptr, { &outVolumeKnob }, 1.6f, mainPage);
    fill (delaySection, {}, &delayToggle, { &timeKnob, &feedbackKnob, &toneKnob, &delayMixKnob }, 4.0f, mainPage);
    fill (aquaSection, {}, &aquaToggle, { &depthKnob }, 1.6f, mainPage);
    fill (limiterSection, {}, &limiterToggle, { &thresholdKnob, &ceilingKnob }, 2.6f, mainPage);
    fill (orbitSection, "ORBIT", nullptr, { &sensKnob, &orbitDelayKnob, &gapKnob }, 2.6f, mainPage);
    fill (drySection, "DRY", nullptr, { &dryVolumeKnob, &dryReverbMixKnob, &dryDelayMixKnob }, 3.0f, mainPage);

    auto& layers = sectionRecords[layerSection];
    layers.columns = layerSectionColumns;
    for (int layer = 0; layer < params::numLayers; ++layer)
        layers.rowLabels.add ("FREEZE " + juce::String (layer + 1));

    sectionRecords[limiterSection].labelColumnWidth = limiterLabelColumnWidth;

    fill (shimmerSection, "SHIMMER", nullptr, { &shimmerKnob, &pitchKnob, &voicesKnob, &stereoKnob, &shimmerOutKnob }, 5.0f, shimmerPage);
    fill (bandSection, "BAND", nullptr, { &lowCutKnob, &highCutKnob }, 2.0f, shimmerPage);
    fill (chorusSection, "CHORUS", nullptr, { &chorusAmountKnob, &chorusTimbreKnob, &chorusFilterKnob }, 3.0f, shimmerPage);
    fill (climbSection, "CLIMB", nullptr, {}, 1.0f, shimmerPage);

    // The climb graph stands inside the CLIMB box; the layout places it there.
    climbGraph = std::make_unique<fxpanels::ShimmerClimb> (tree, fxProcessor.modulation);
    shimmerGroup.push_back (climbGraph.get());
}

void MorvaneFXEditor::setHelpTexts()
{
    const std::pair<FXKnob*, const char*> knobTexts[] = {
        { &tailKnob, helptexts::tail }, { &fadeKnob, helptexts::fade }, { &rateKnob, helptexts::rate },
        { &beatsKnob, helptexts::beats }, { &ampKnob, helptexts::amp }, { &sparkleKnob, helptexts::sparkle },
        { &snapKnob, helptexts::snap }, { &darkenKnob, helptexts::darken }, { &stretchKnob, helptexts::stretch },
        { &decayKnob, helptexts::decay }, { &sizeKnob, helptexts::size }, { &dampKnob, helptexts::damp },
        { &lowKnob, helptexts::low }, { &xoverKnob, helptexts::xover }, { &preKnob, helptexts::pre },
        { &widthKnob, helptexts::width }, { &reverbShimmerKnob, helptexts::reverbShimmer },
        { &reverbMixKnob, helptexts::reverbMix }, { &outVolumeKnob, helptexts::outVolume },
        { &timeKnob, helptexts::time }, { &feedbackKnob, helptexts::feedback }, { &toneKnob, helptexts::tone },
        { &delayMixKnob, helptexts::delayMix }, { &depthKnob, helptexts::depth },
        { &thresholdKnob, helptexts::threshold }, { &ceilingKnob, helptexts::ceiling },
        { &sensKnob, helptexts::sens }, { &orbitDelayKnob, helptexts::orbitDelay }, { &gapKnob, helptexts::gap },
        { &dryVolumeKnob, helptexts::dryVolume }, { &dryReverbMixKnob, helptexts::dryReverbMix },
        { &dryDelayMixKnob, helptexts::dryDelayMix },
        { &shimmerKnob, helptexts::shimmer }, { &pitchKnob, helptexts::pitch }, { &voicesKnob, helptexts::voices },
        { &stereoKnob, helptexts::stereo }, { &shimmerOutKnob, helptexts::shimmerOut },
        { &lowCutKnob, helptexts::lowCut }, { &highCutKnob, helptexts::highCut },
        { &chorusAmountKnob, helptexts::chorusAmount }, { &chorusTimbreKnob, helptexts::chorusTimbre },
        { &chorusFilterKnob, helptexts::chorusFilter },
    };

    for (const auto& [knob, text] : knobTexts)
        knob->slider.setTooltip (text);

    reverbToggle.setTooltip (helptexts::reverbToggle);
    delayToggle.setTooltip (helptexts::delayToggle);
    aquaToggle.setTooltip (helptexts::aquaToggle);
    limiterToggle.setTooltip (helptexts::limiterToggle);
}

void MorvaneFXEditor::addPageGroups()
{
    for (auto* section : sections)
    {
        auto& group = section->page == shimmerPage ? shimmerGroup : mainGroup;

        if (section->headerToggle != nullptr)
            group.push_back (section->headerToggle);

        group.insert (group.end(), section->items.begin(), section->items.end());
    }

    mainGroup.push_back (&vuMeter);
    mainGroup.push_back (&gainReductionMeter);

    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        mainGroup.push_back (muteSwitches[(size_t) layer].get());
        mainGroup.push_back (soloSwitches[(size_t) layer].get());
    }

    for (auto* group : { &mainGroup, &shimmerGroup })
        for (auto* component : *group)
            if (component != nullptr)
                addChildComponent (component);
}

void MorvaneFXEditor::enableLearnAndModulation()
{
    learnKnobs = { &tailKnob, &fadeKnob, &dryVolumeKnob, &beatsKnob, &ampKnob, &sparkleKnob, &snapKnob,
                   &darkenKnob, &stretchKnob, &decayKnob, &sizeKnob, &dampKnob, &preKnob, &widthKnob,
                   &reverbShimmerKnob, &timeKnob, &feedbackKnob, &toneKnob, &delayMixKnob, &depthKnob,
                   &outVolumeKnob, &reverbMixKnob, &rateKnob, &macroKnob, &sensKnob, &orbitDelayKnob, &gapKnob,
                   &thresholdKnob, &ceilingKnob, &dryReverbMixKnob, &dryDelayMixKnob, &lowKnob, &xoverKnob,
                   &shimmerKnob, &pitchKnob, &chorusAmountKnob, &chorusTimbreKnob, &chorusFilterKnob, &stereoKnob };

    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        learnKnobs.push_back (levelKnobs[(size_t) layer].get());
        learnKnobs.push_back (driftKnobs[(size_t) layer].get());
        learnKnobs.push_back (panKnobs[(size_t) layer].get());
    }

    for (auto* knob : learnKnobs)
        knob->enableMidiLearn (fxProcessor.midiLearn);

    modulationKnobs = { &dryVolumeKnob, &snapKnob, &darkenKnob, &stretchKnob, &reverbShimmerKnob, &widthKnob,
                        &reverbMixKnob, &shimmerKnob, &chorusAmountKnob, &chorusTimbreKnob, &stereoKnob,
                        &shimmerOutKnob };

    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        modulationKnobs.push_back (levelKnobs[(size_t) layer].get());
        modulationKnobs.push_back (driftKnobs[(size_t) layer].get());
        modulationKnobs.push_back (panKnobs[(size_t) layer].get());
    }

    for (auto* knob : modulationKnobs)
        knob->enableModulation (fxProcessor.modulation, tree);
}

void MorvaneFXEditor::buildTabs()
{
    for (int page = 0; page < numPages; ++page)
    {
        auto& tab = pageTabs[(size_t) page];
        tab.setButtonText (pageTabNames[page]);
        tab.setTooltip (helptexts::pageTabs[page]);
        tab.setClickingTogglesState (true);
        tab.setRadioGroupId (pageTabRadioGroup);
        tab.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        tab.onClick = [this, page] { tabClicked (page); };
        addChildComponent (tab);
    }
}

void MorvaneFXEditor::buildPages()
{
    auto& learn = fxProcessor.midiLearn;
    auto& engine = fxProcessor.modulation;

    lfoPanel = std::make_unique<fxpanels::LfoPage> (tree, engine, learn);
    envPanel = std::make_unique<fxpanels::EnvPage> (tree, engine, learn);
    lfoPanel->collectLearnKnobs (learnKnobs);
    envPanel->collectLearnKnobs (learnKnobs);
    addChildComponent (*lfoPanel);
    addChildComponent (*envPanel);

    matrixPanel = std::make_unique<fxpanels::MatrixPage> (engine);
    addChildComponent (*matrixPanel);

    settingsPanel = std::make_unique<fxpanels::SettingsPage> (fxProcessor);
    settingsPanel->showDisplayFlags (settings.spectralCloud, settings.labelsAside, settings.tips);
    settingsPanel->onTips = [this] (bool on) { setTips (on); };
    settingsPanel->onSpectralCloud = [this] (bool on) { setSpectralCloud (on); };
    settingsPanel->onLabelsAside = [this] (bool on) { setLabelsAside (on); };
    addChildComponent (*settingsPanel);

    filtersPanel = std::make_unique<fxpanels::FiltersPage> (fxProcessor);
    filtersPanel->collectLearnKnobs (learnKnobs);
    addChildComponent (*filtersPanel);
}

void MorvaneFXEditor::bindRemainingModulation()
{
    // Every other knob of a modulation target gets its view now; knobs their page already bound keep theirs.
    auto candidates = learnKnobs;
    candidates.insert (candidates.end(), { &voicesKnob, &lowCutKnob, &highCutKnob });
    auto& engine = fxProcessor.modulation;

    for (auto* knob : candidates)
    {
        if (knob->modEngine != nullptr || engine.findTarget (knob->paramID) < 0)
            continue;

        knob->enableModulation (engine, tree);
        modulationKnobs.push_back (knob);
    }
}

void MorvaneFXEditor::buildPresetBarAndLibrary()
{
    presetBar = std::make_unique<fxpresets::PresetPanel> (*fxProcessor.presetManager, fxProcessor);
    addAndMakeVisible (*presetBar);
    seenPresetLoadCounter = (unsigned int) readPresetLoadCounter();

    libraryButton.getProperties().set ("fxSmall", true);
    libraryButton.setTooltip (helptexts::savedFreezes);
    libraryButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    libraryButton.onClick = [this] { openLibrary(); };
    addAndMakeVisible (libraryButton);

    addChildComponent (toast);

    // The library window stays the top-most child: a toast brought to the front still shows beneath it.
    libraryWindow = std::make_unique<fxfreezes::FreezePanel> (fxProcessor);
    libraryWindow->setAlwaysOnTop (true);
    addChildComponent (*libraryWindow);
}

//==============================================================================
int MorvaneFXEditor::roundedRaw (int rawIndex) const
{
    return juce::roundToInt (fxProcessor.raw (rawIndex));
}

bool MorvaneFXEditor::rawIsOn (int rawIndex) const
{
    return fxProcessor.raw (rawIndex) > 0.5f;
}

bool MorvaneFXEditor::isVisibleWithinEditor (const juce::Component& component) const
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (c == this)
            return true;

        if (! c->isVisible())
            return false;
    }

    return false;
}
