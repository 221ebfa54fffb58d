#pragma once

#include "processor/ProcessorModes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <tuple>

class MorvaneFXProcessor;

namespace fxpanels
{
/** The SETTINGS page: audio input, display flags, preset change, the default MIDI map and the DAW session.

    The settings themselves live in the processor (saved with the host's project, not in presets); the page
    writes them with single relaxed stores that the audio thread reads at its next block. The display flags
    go to the editor through the three callbacks. The default MIDI map ("MidiMap.xml", shared by every
    instance) is saved, loaded and the instance's mappings cleared through an in-place OK / CANCEL row.

    The editor's refresh timer computes the input levels and the one-sided-input time every tick, whether
    the page shows or not, and writes them into the fields below; it compares the processor's settings with
    the cached copies and calls the matching refresh when they differ. Message thread only. */
class SettingsPage : public juce::Component,
                     public juce::TooltipClient
{
public:
    explicit SettingsPage (MorvaneFXProcessor& processor);
    ~SettingsPage() override;

    /** Called by the SPECTRAL CLOUD, LABELS ASIDE and TIPS toggles with their new state; set by the editor. */
    std::function<void (bool)> onSpectralCloud, onLabelsAside, onTips;

    /** Sets the three display toggles without calling back (the editor, from its saved flags). */
    void showDisplayFlags (bool spectralCloud, bool labelsAside, bool tips);

    /** Selects the INPUT combo's item of an input mode (0-3) without notification, when the processor's
        mode differs from the one last shown. */
    void showInputMode (int inputMode);

    /** Brings the PRESET CHANGE and TIME combos up to date with the processor, caching what they show. */
    void refreshPresetChange();

    /** Brings the SESSION and ON STOP combos up to date with the processor, caching what they show. */
    void refreshSessionControls();

    /** Recounts this instance's MIDI learn mappings (and, when asked, those of the default map file), enables
        the map buttons that have something to do and drops a question that no longer applies. */
    void refreshMidiLearnButtons (bool readDefault);

    /** The area the timer repaints while the page shows: the AUDIO INPUT box. */
    juce::Rectangle<int> audioInputArea() const { return audioInputBox; }

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The help text of the combo whose label the mouse is over. */
    juce::String getTooltip() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** The question the OK / CANCEL row asks now (empty when none). */
    juce::String promptText() const;

    /** A number of mappings as the page writes it: "none", "1 mapping", "3 mappings". */
    static juce::String mappingCountText (int count);

    /** What the AUDIO INPUT box says of the host's input, and its hint while one side has been silent for a
        second (empty when none). */
    juce::String statusText() const;
    juce::String hintText() const;

    /** The value a level row shows: "-" without that input, "silent", else "-12.3 dB". */
    static juce::String levelText (float levelDb, bool noInput);

    enum PendingAction { noAction = 0, clearAction = 1, loadAction = 2, saveAction = 3 };

    MorvaneFXProcessor& processor;

    juce::ComboBox inputCombo;
    juce::ToggleButton spectralCloudToggle { "SPECTRAL CLOUD" }, labelsAsideToggle { "LABELS ASIDE" }, tipsToggle { "TIPS" };
    juce::ComboBox presetChangeCombo, timeCombo;

    // The processor's settings as the page shows them.
    int cachedInputMode = 0;
    PresetChangeMode cachedPresetChangeMode = PresetChangeMode::spillover;
    float cachedSpillSeconds = 0.0f, cachedMorphSeconds = 0.0f;

    juce::ComboBox sessionCombo, onStopCombo;
    SessionMode cachedSessionMode = SessionMode::off;
    OnStopMode cachedOnStopMode = OnStopMode::hold;

    juce::TextButton saveDefaultButton { "SAVE AS DEFAULT" }, loadDefaultButton { "LOAD DEFAULT" },
        clearButton { "CLEAR MIDI LEARN" }, okButton { "OK" }, cancelButton { "CANCEL" };

    int pendingAction = noAction;
    int seenLearnCounter = 0;
    int instanceMappingCount = 0;
    int defaultMappingCount = 0;

    // Written by the editor's refresh timer.
    std::array<float, 2> inputLevels { -80.0f, -80.0f }; // dB, left and right: rise at once, fall 30 dB/s
    int inputChannelCount = 0;                           // the host's input channels in the last block
    float oneSidedTime = 0.0f;                           // seconds one side of a stereo input has been silent
    int louderSide = 1;                                  // 1 when the left input is the louder, else 0

    // The layout, kept by resized for paint.
    juce::Rectangle<int> audioInputBox, displayBox, presetChangeBox, midiLearnBox, dawBox;
    juce::Rectangle<int> inputLabelArea, leftLevelRow, rightLevelRow, statusArea, hintArea;
    juce::Rectangle<int> modeLabelArea, timeLabelArea;
    juce::Rectangle<int> sessionLabelArea, onStopLabelArea, descriptionArea;
    juce::Rectangle<int> instanceRow, defaultRow, promptArea, noteArea;

    /** Where the mouse rests on the page itself (not on a control); off the page when it is elsewhere. */
    juce::Point<int> hoverPoint { -1, -1 };

private:
    void inputChanged();
    void presetChangeChanged();
    void timeChanged();
    void sessionChanged();
    void onStopChanged();

    void saveDefaultClicked();
    void loadDefaultClicked();
    void okClicked();
    void ask (int action);
    void endAsking();
    void loadDefaultMap();

    void drawLevelRow (juce::Graphics&, juce::Rectangle<int> row, const juce::String& label, bool noInput, float levelDb) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPage)
};
} // namespace fxpanels
