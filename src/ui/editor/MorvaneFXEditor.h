#pragma once

#include "ui/look/ParameterAttachments.h"

#include "processor/MorvaneFXProcessor.h"
#include "ui/editor/EditorControls.h"
#include "ui/editor/EditorViews.h"
#include "ui/editor/FreezeActions.h"
#include "ui/editor/PageSections.h"
#include "ui/editor/RefreshTimer.h"
#include "ui/editor/SpectralCloud.h"
#include "ui/editor/UISettings.h"
#include "ui/look/ChannelSwitch.h"
#include "ui/look/FXKnob.h"
#include "ui/look/FXLookAndFeel.h"
#include "ui/look/FreezeButton.h"
#include "ui/look/HeaderButtons.h"
#include "ui/look/Meters.h"
#include "ui/look/Toast.h"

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

/** The plug-in's window on one processor: the left column (presets, FREEZE 1-4 with ORBIT, four knobs) and,
    in the full view, the page tabs with the MAIN and SHIMMER sections and the pages.

    Every component is built once, in the constructor, in painting order; afterwards only visibility, bounds
    and the tooltip window change. The knobs, header switches and choice boxes of the left column and the
    sections are made from the control table (EditorControls); the editor builds the rest itself and owns
    the parts with a job of their own: the sections' layout (PageSections), the views and display flags
    (EditorViews), the freeze-save actions (FreezeActions), the 30 Hz refresh (RefreshTimer), the only road
    from the processor into the window, and the spectral cloud (SpectralCloud).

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

    /** One tick of the refresh timer (tests drive it directly). */
    void timerCallback() override;

    static constexpr int compactWidth = 320, fullWidth = 1160, editorHeight = 512;
    static constexpr int numPages = 7;

    enum Page { mainPage = 0, lfoPage = 1, envPage = 2, matrixPage = 3, settingsPage = 4, filtersPage = 5, shimmerPage = 6 };

    /** The page indices of the tabs from left to right: SETTINGS stands last. */
    static constexpr std::array<int, numPages> tabOrder { mainPage, lfoPage, envPage, matrixPage, filtersPage, shimmerPage, settingsPage };

    /** The toast of a FREEZE that took silence because the standalone application mutes its input. */
    static const juce::String mutedInputMessage;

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
    OrbitButton orbitButton;
    std::unique_ptr<fx::ButtonAttachment> orbitAttachment;
    juce::ComboBox orbitModeBox;
    std::unique_ptr<fx::ComboBoxAttachment> orbitModeAttachment;

    // The controls of the control table: the left column's knobs and the sections' knobs, switches and boxes.
    EditorControls controls { tree };

    // MAIN page, besides the table's controls.
    std::array<std::unique_ptr<ChannelSwitch>, params::numLayers> muteSwitches, soloSwitches;
    fxmeters::GainReductionMeter gainReductionMeter;
    fxmeters::VuMeter vuMeter;

    // The fourteen framed boxes of the MAIN and SHIMMER pages, and what each page shows.
    PageSections pageSections { controls };
    std::vector<juce::Component*> mainGroup, shimmerGroup;

    std::vector<FXKnob*> learnKnobs;
    std::vector<FXKnob*> modulationKnobs;

    std::array<juce::TextButton, numPages> pageTabs;

    // The pages, each built by its own class; hidden except in the full view on their tab.
    std::unique_ptr<fxpanels::LfoPage> lfoPanel;
    std::unique_ptr<fxpanels::EnvPage> envPanel;
    std::unique_ptr<fxpanels::MatrixPage> matrixPanel;
    std::unique_ptr<fxpanels::SettingsPage> settingsPanel;
    std::unique_ptr<fxpanels::FiltersPage> filtersPanel;
    std::unique_ptr<fxpanels::ShimmerClimb> climbGraph;

    std::unique_ptr<fxpresets::PresetPanel> presetBar;

    fxfreezes::LibraryButton libraryButton;
    std::unique_ptr<fxfreezes::FreezePanel> libraryWindow;
    fxfreezes::Toast toast;

    juce::Rectangle<int> titleArea;

    FreezeActions actions { fxProcessor, toast, libraryWindow };
    EditorViews views { *this };
    RefreshTimer refresh { *this };
    SpectralCloud cloud { *this, fxProcessor.getDisplay(), freezeButtons };

private:
    //==============================================================================
    // Construction, in the order the constructor runs it.
    void buildLeftColumn();
    void buildLayerControls (int layer);
    void buildOrbitControls();
    void addPageGroups();
    void buildTabs();
    void buildPages();
    void bindRemainingModulation();
    void buildPresetBarAndLibrary();

    // Layout.
    void layoutLeftColumn (int width, int height);
    void layoutFullView (int width, int height);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneFXEditor)
};

static_assert (MorvaneFXEditor::mainPage == fxcontrols::mainPageIndex
               && MorvaneFXEditor::shimmerPage == fxcontrols::shimmerPageIndex);
