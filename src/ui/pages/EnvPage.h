#pragma once

#include "ui/look/FXKnob.h"
#include "ui/look/FXToggle.h"
#include "ui/look/ParameterAttachments.h"
#include "ui/pages/EnvelopeEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class MidiLearn;
namespace fxmod { class ModulationEngine; }

namespace fxpanels
{
/** The ENV page: one of the four drawn envelopes at a time, chosen by its tab, with its RATE (or, with BPM
    on, division) knob, BPM switch and TRIG mode, a SHAPE menu of ready curves and the envelope editor; below,
    the controls and live meters of the two input followers.

    Message thread only; the members are public for the page's tests. */
class EnvPage : public juce::Component
{
public:
    EnvPage (juce::AudioProcessorValueTreeState& tree, fxmod::ModulationEngine& engine, MidiLearn& learn);
    ~EnvPage() override;

    /** Appends the knobs that carry MIDI learn: the rate and division knob of envelope 1 to 4, then the six
        input-follower knobs, for the editor's learn refresh. */
    void collectLearnKnobs (std::vector<FXKnob*>& knobs);

    /** The refresh timer's step while the page shows: the rate or division knob and the snap grid of the
        shown envelope follow its BPM switch, its rate knob's modulation view, the editor's curve and
        playhead, and the two follower meters. */
    void refresh();

    /** Shows envelope n (0..3): its tab, its controls, its curve. */
    void selectEnvelope (int n);

    /** Opens the SHAPE menu of ready curves for the shown envelope. */
    void showShapeMenu();

    /** Gives the shown envelope a ready curve (menu id 1..9) and shows it at once. */
    void applyShape (int menuId);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The texts under the two follower meters. */
    static juce::String volumeText (float levelDb);
    static juce::String pitchText (float note);

    struct EnvControls
    {
        EnvControls (juce::AudioProcessorValueTreeState& tree, int index);

        FXKnob rateKnob, divisionKnob;
        FXToggle bpmToggle;
        juce::ComboBox trigCombo;
        std::unique_ptr<fx::ComboBoxAttachment> trigAttachment;
    };

    fxmod::ModulationEngine& engine;
    fxmod::ModulationEngine::SourceView sourceView { engine }; // the follower meters
    std::array<juce::ToggleButton, 4> tabs;
    std::array<std::unique_ptr<EnvControls>, 4> controls;
    juce::TextButton shapeButton;
    EnvelopeEditor editor;

    FXKnob volFloorKnob, volAttackKnob, volReleaseKnob;
    FXKnob pitchLowKnob, pitchHighKnob, pitchSmoothKnob;

    int selectedEnvelope = 0;

    juce::Rectangle<int> headerBox, volumeBox, pitchBox, volumeCaption, pitchCaption, volumeMeter, pitchMeter,
                         trigCaption;

    static constexpr int tabRadioGroup = 4542038; // "ENV" read as one number

private:
    void layoutHeader (int w, int hb);
    void layoutFollowerBox (juce::Rectangle<int> box, std::array<FXKnob*, 3> knobs, juce::Rectangle<int>& caption,
                            juce::Rectangle<int>& meter);
    static void drawFollowerMeter (juce::Graphics&, juce::Rectangle<int> area, float value, juce::Colour colour,
                                   const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvPage)
};
} // namespace fxpanels
