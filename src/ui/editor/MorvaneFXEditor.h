#pragma once

#include "ui/look/ParameterAttachments.h"

#include "processor/MorvaneFXProcessor.h"
#include "ui/editor/CloudWatchdog.h"
#include "ui/editor/LayoutSection.h"
#include "ui/editor/UISettings.h"
#include "ui/look/ChannelSwitch.h"
#include "ui/look/FXKnob.h"
#include "ui/look/FXLookAndFeel.h"
#include "ui/look/FXToggle.h"
#include "ui/look/FreezeButton.h"
#include "ui/look/HeaderButtons.h"
#include "ui/look/Meters.h"
#include "ui/look/Toast.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace fxpanels
{
class LfoPage;
class EnvPage;
class MatrixPage;
class SettingsPage;
class FiltersPage;
class ShimmerClimb;
} // namespace fxpanels
namespace fxpresets { class PresetPanel; }
namespace fxfreezes { class FreezePanel; }
namespace fxcloud { class PortholeLights; }

/** The plug-in's window on one processor: the left column (presets, FREEZE 1-4 with ORBIT, four knobs) and,
    in the full view, the page tabs with the MAIN and SHIMMER sections and the pages.

    Every component is built once, in the constructor, in painting order; afterwards only visibility, bounds
    and the tooltip window change. The 30 Hz refresh timer is the only road from the processor into the
    window: it polls, compares with what each control shows, and repaints only what changed.

    The members are public for the editor's tests, which look at the controls as the user meets them.
    Message thread only. */
class MorvaneFXEditor : public juce::AudioProcessorEditor,
                        private juce::Timer
{
public:
    explicit MorvaneFXEditor (MorvaneFXProcessor& processorToEdit);
    ~MorvaneFXEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One tick of the refresh timer: the fixed sequence of polls (tests drive it directly). */
    void timerCallback() override;

    //==============================================================================
    // Views and display flags.

    /** Shows the tabs and the page of the processor's page index in the full view, nothing of them in the
        compact view; repaints the editor. */
    void updateVisibility();

    /** Turns the portholes' spectral cloud on or off (and saves the flag when it changed). */
    void setSpectralCloud (bool on);

    /** Makes the FREEZE buttons move their labels aside while a porthole shows a picture (saved when changed). */
    void setLabelsAside (bool on);

    /** The TIPS switch: help texts on (a tooltip window) or off (saved when changed). */
    void setTips (bool on);

    static constexpr int compactWidth = 320, fullWidth = 1160, editorHeight = 512;
    static constexpr int numPages = 7;

    enum Page { mainPage = 0, lfoPage = 1, envPage = 2, matrixPage = 3, settingsPage = 4, filtersPage = 5, shimmerPage = 6 };

    /** The page indices of the tabs from left to right: SETTINGS stands last. */
    static constexpr std::array<int, numPages> tabOrder { mainPage, lfoPage, envPage, matrixPage, filtersPage, shimmerPage, settingsPage };

    //==============================================================================
    MorvaneFXProcessor& fxProcessor;
    juce::AudioProcessorValueTreeState& tree;
    FXLookAndFeel look;
    UISettings settings;

    juce::Rectangle<int> layoutBounds;
    juce::Array<juce::Path> beams;

    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    // Left column and header.
    CompactButton compactButton;
    std::array<FreezeButton, params::numLayers> freezeButtons;
    std::array<std::unique_ptr<fx::ButtonAttachment>, params::numLayers> freezeAttachments;
    FXKnob tailKnob { tree, "tail", "TAIL", false };
    FXKnob fadeKnob { tree, "fade", "FADE", false };
    OrbitButton orbitButton;
    std::unique_ptr<fx::ButtonAttachment> orbitAttachment;
    juce::ComboBox orbitModeBox;
    std::unique_ptr<fx::ComboBoxAttachment> orbitModeAttachment;
    FXKnob rateKnob { tree, "orbitRate", "RATE", false };
    FXKnob macroKnob { tree, "macro", "MACRO", false };

    // MAIN page.
    juce::ComboBox freezeModeBox;
    std::unique_ptr<fx::ComboBoxAttachment> freezeModeAttachment;
    FXKnob dryVolumeKnob { tree, "dry", "VOL", false };
    FXKnob dryReverbMixKnob { tree, "dryReverbMix", "REVERB MIX", false };
    FXKnob dryDelayMixKnob { tree, "dryDelayMix", "DELAY MIX", false };

    std::array<std::unique_ptr<FXKnob>, params::numLayers> levelKnobs, driftKnobs, panKnobs;
    std::array<std::unique_ptr<ChannelSwitch>, params::numLayers> muteSwitches, soloSwitches;

    FXKnob beatsKnob { tree, "loopBeats", "BEATS", false };
    FXKnob ampKnob { tree, "loopBeatsAmp", "AMP", false };
    FXKnob sparkleKnob { tree, "loopSparkle", "SPARKLE", false };
    FXKnob snapKnob { tree, "loopSnap", "SNAP", false };
    FXKnob darkenKnob { tree, "loopDarken", "DARKEN", false };
    FXKnob stretchKnob { tree, "loopStretch", "STRETCH", true };

    FXToggle reverbToggle { tree, "reverbOn", "REVERB" };
    FXKnob decayKnob { tree, "reverbDecay", "DECAY", false };
    FXKnob sizeKnob { tree, "reverbSize", "SIZE", false };
    FXKnob dampKnob { tree, "reverbDamping", "DAMP", false };
    FXKnob preKnob { tree, "reverbPreDelay", "PRE", false };
    FXKnob widthKnob { tree, "reverbWidth", "WIDTH", false };
    FXKnob reverbShimmerKnob { tree, "reverbShimmer", "SHIMMER", false };
    FXKnob lowKnob { tree, "reverbLow", "LOW", false };
    FXKnob xoverKnob { tree, "reverbLowXover", "XOVER", false };
    FXKnob reverbMixKnob { tree, "space", "MIX", false };

    FXToggle delayToggle { tree, "delayOn", "DELAY" };
    FXKnob timeKnob { tree, "delayTime", "TIME", false };
    FXKnob feedbackKnob { tree, "delayFeedback", "FEEDBACK", false };
    FXKnob toneKnob { tree, "delayTone", "TONE", false };
    FXKnob delayMixKnob { tree, "delayMix", "MIX", false };

    FXToggle aquaToggle { tree, "aquaOn", "AQUA" };
    FXKnob depthKnob { tree, "aquaDepth", "DEPTH", false };

    FXKnob outVolumeKnob { tree, "volume", "VOL", false };
    FXToggle limiterToggle { tree, "limiterOn", "LIMITER" };
    FXKnob thresholdKnob { tree, "limiterThreshold", "THRESHOLD", false };
    FXKnob ceilingKnob { tree, "limiterCeiling", "CEILING", false };

    fxmeters::GainReductionMeter gainReductionMeter;
    fxmeters::VuMeter vuMeter;

    FXKnob sensKnob { tree, "orbitSens", "SENS", false };
    FXKnob orbitDelayKnob { tree, "orbitDelay", "DELAY", false };
    FXKnob gapKnob { tree, "orbitGap", "GAP", false };

    // SHIMMER page.
    FXKnob shimmerKnob { tree, "reverbShimmer", "SHIMMER", false };
    FXKnob pitchKnob { tree, "shimmerPitch", "PITCH", false };
    FXKnob voicesKnob { tree, "shimmerVoices", "VOICES", false };
    FXKnob stereoKnob { tree, "shimmerStereo", "STEREO", false };
    FXKnob shimmerOutKnob { tree, "shimmerOut", "OUT", false };
    FXKnob lowCutKnob { tree, "shimmerLowCut", "LOW CUT", false };
    FXKnob highCutKnob { tree, "shimmerHighCut", "HIGH CUT", false };
    FXKnob chorusAmountKnob { tree, "shimmerChorus", "AMOUNT", false };
    FXKnob chorusTimbreKnob { tree, "shimmerTimbre", "TIMBRE", false };
    FXKnob chorusFilterKnob { tree, "shimmerFilter", "FILTER", false };

    // The fourteen framed boxes of the MAIN and SHIMMER pages, in section-list order.
    enum SectionIndex
    {
        freezeSection, layerSection, spectralSection, reverbSection, outSection, delaySection, aquaSection,
        limiterSection, orbitSection, drySection, shimmerSection, bandSection, chorusSection, climbSection,
        numSections
    };
    std::array<LayoutSection, numSections> sectionRecords;
    std::vector<LayoutSection*> sections;
    std::vector<juce::Component*> mainGroup, shimmerGroup;

    std::vector<FXKnob*> learnKnobs;
    unsigned int seenLearnCounter = 0;
    bool learnCounterSeen = false;       // the first tick refreshes every learn display

    std::array<juce::TextButton, numPages> pageTabs;

    // The pages, each built by its own class; hidden except in the full view on their tab.
    std::unique_ptr<fxpanels::LfoPage> lfoPanel;
    std::unique_ptr<fxpanels::EnvPage> envPanel;
    std::unique_ptr<fxpanels::MatrixPage> matrixPanel;
    std::unique_ptr<fxpanels::SettingsPage> settingsPanel;
    std::unique_ptr<fxpanels::FiltersPage> filtersPanel;
    std::unique_ptr<fxpanels::ShimmerClimb> climbGraph;

    std::vector<FXKnob*> modulationKnobs;

    std::unique_ptr<fxpresets::PresetPanel> presetBar;
    unsigned int seenPresetLoadCounter = 0;
    std::uint64_t tickCount = 0;

    fxfreezes::LibraryButton libraryButton;
    std::unique_ptr<fxfreezes::FreezePanel> libraryWindow;
    fxfreezes::Toast toast;
    std::array<bool, params::numLayers> freezeSeenOn {}; // a FREEZE turning on, for the muted-input warning

    /** The toast of a FREEZE that took silence because the standalone application mutes its input. */
    static const juce::String mutedInputMessage;

    juce::Rectangle<int> titleArea;
    double lastTickMs = 0.0;

    juce::OpenGLContext openGLContext;
    std::unique_ptr<fxcloud::PortholeLights> portholes;
    juce::VBlankAttachment cloudVBlank;   // keeps the sounding portholes moving while the cloud runs
    double cloudLastPassMs = 0.0;
    fxcloud::CloudWatchdog cloudWatchdog;

    /** Whether the spectral cloud's context is attached to this editor now. */
    bool isCloudAttached() const { return openGLContext.getTargetComponent() == this; }

    /** One pass of the portholes' vertical-blank repaint (tests call it directly). */
    void cloudVBlankPass();

private:
    //==============================================================================
    // Construction, in the order the constructor runs it.
    void buildLeftColumn();
    void buildLayerControls (int layer);
    void createPortholes();
    void giveUpSpectralCloud();
    void buildOrbitControls();
    void fillSections();
    void setHelpTexts();
    void addPageGroups();
    void enableLearnAndModulation();
    void buildTabs();
    void buildPages();
    void bindRemainingModulation();
    void buildPresetBarAndLibrary();

    // Layout.
    void layoutLeftColumn (int width, int height);
    void layoutFullView (int width, int height);
    void paintSection (juce::Graphics&, const LayoutSection&);

    // Views.
    void compactClicked();
    void tabClicked (int pageIndex);
    void applyTips();

    // The freeze actions of the glass buttons and the header.
    static constexpr int allLayers = 0b1111;
    void toggleParameter (const char* parameterId);
    void setParameter (const char* parameterId, bool on);
    void saveFreezes (int layerMask, int kind);
    std::vector<fx::MenuAction> layerMenuActions (int layer);
    std::vector<fx::MenuAction> orbitMenuActions();
    void openLibrary();

    // Steps of the refresh timer, in the order a tick runs them.
    double advanceClock();
    void pollLayerLevels();
    void pollFreezesOfAMutedInput();
    void pollMuteAndSolo();
    void pollOrbit (double dt);
    void startPausePulseIfDue();
    void pollDimmedKnobs();
    void pollOrbitTitle();
    void pollMidiLearn();
    void pollModulation();
    void refreshVisiblePages();
    void pollMeters();
    void publishEnvPageFlag();
    void pollSettingsPage (double dt);
    void pollPresetLoads();
    void runSlowWork();
    void checkPresetCategories();

    /** Whether a component and every parent up to this editor are visible (on screen or not). */
    bool isVisibleWithinEditor (const juce::Component& component) const;

    /** A raw value of the processor's cached parameters, rounded to the nearest integer. */
    int roundedRaw (int rawIndex) const;
    bool rawIsOn (int rawIndex) const;

    /** The processor's count of preset loads made outside the editor (program changes, restored states). */
    int readPresetLoadCounter() const;

    const std::atomic<float>* reverbOnValue = nullptr;
    const std::atomic<float>* delayOnValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneFXEditor)
};
