#pragma once

#include "processor/ProcessorModes.h"
#include "ui/pages/PagePlaceholder.h"

#include <array>
#include <functional>

class MorvaneFXProcessor;

namespace fxpanels
{
/** The SETTINGS page: audio input, display flags, preset change, the default MIDI map and the DAW session.

    The editor's refresh timer computes the input levels and the one-sided-input time every tick, whether
    the page shows or not, and writes them into the fields below; it compares the processor's settings with
    the cached copies and calls the matching refresh when they differ. */
class SettingsPage : public PagePlaceholder
{
public:
    explicit SettingsPage (MorvaneFXProcessor& processor);

    /** Called by the SPECTRAL CLOUD, LABELS ASIDE and TIPS toggles with their new state; set by the editor. */
    std::function<void (bool)> onSpectralCloud, onLabelsAside, onTips;

    /** Sets the three display toggles without calling back (the editor, from its saved flags). */
    void showDisplayFlags (bool spectralCloud, bool labelsAside, bool tips);

    /** Selects the INPUT combo's item of an input mode (0-3) without notification, when it differs. */
    void showInputMode (int inputMode);

    /** Brings the PRESET CHANGE and TIME combos up to date with the processor, caching what they show. */
    void refreshPresetChange();

    /** Brings the SESSION and ON STOP combos up to date with the processor, caching what they show. */
    void refreshSessionControls();

    /** Recounts the MIDI learn mappings (and, when asked, those of the default map file). */
    void refreshMidiLearnButtons (bool readDefault);

    /** The area the timer repaints while the page shows: the AUDIO INPUT box. */
    juce::Rectangle<int> audioInputArea() const { return getLocalBounds(); }

    // The processor's settings as the page shows them.
    PresetChangeMode cachedPresetChangeMode = PresetChangeMode::spillover;
    float cachedSpillSeconds = 0.0f, cachedMorphSeconds = 0.0f;
    SessionMode cachedSessionMode = SessionMode::off;
    OnStopMode cachedOnStopMode = OnStopMode::hold;
    int seenLearnCounter = 0;

    // Written by the editor's refresh timer.
    std::array<float, 2> inputLevels { -80.0f, -80.0f }; // dB, left and right: rise at once, fall 30 dB/s
    int inputChannelCount = 0;                           // the host's input channels in the last block
    float oneSidedTime = 0.0f;                           // seconds one side of a stereo input has been silent
    int louderSide = 1;                                  // 1 when the left input is the louder, else 0

private:
    MorvaneFXProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPage)
};
} // namespace fxpanels
