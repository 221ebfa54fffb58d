#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace fx
{
/** Keeps a control and a parameter in step, as the framework's parameter attachments do, with one
    difference: a change made on another thread (host automation applied in the audio callback, a learned
    MIDI controller, ORBIT switching FREEZE) is only marked there, and the control follows on the message
    thread at the next pass of a 30 Hz pump. The framework's attachments post a message from that thread
    instead, and posting allocates; these never allocate, lock or post on the audio thread. A change made on
    the message thread reaches the control at once. */
class ParameterBinding : private juce::AudioProcessorParameter::Listener
{
public:
    /** Binds to a parameter; onChange receives its value in its own units (message thread). */
    ParameterBinding (juce::RangedAudioParameter& parameter, std::function<void (float)> onChange);
    ~ParameterBinding() override;

    /** Hands the parameter's current value to onChange now. */
    void sendInitialUpdate();

    /** Sets the parameter (own units) inside its own change gesture, when it differs. */
    void setValueAsCompleteGesture (float value);

    void beginGesture();
    /** Sets the parameter (own units) inside a gesture begun by the caller, when it differs. */
    void setValueAsPartOfGesture (float value);
    void endGesture();

    /** Hands a change marked by another thread to onChange (the pump calls it; message thread). */
    void deliverPending();

    juce::RangedAudioParameter& parameter;

private:
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}
    template <typename Setter>
    void setIfChanged (float value, Setter&& setter);

    std::function<void (float)> onChange;
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterBinding)
};

/** A slider bound to a parameter: range, skew, texts and default from the parameter; a drag is one gesture. */
class SliderAttachment : private juce::Slider::Listener
{
public:
    SliderAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::Slider& slider);
    ~SliderAttachment() override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::Slider& slider;
    std::unique_ptr<ParameterBinding> binding;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderAttachment)
};

/** A toggle button bound to an on/off parameter: a click is one gesture. */
class ButtonAttachment : private juce::Button::Listener
{
public:
    ButtonAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::Button& button);
    ~ButtonAttachment() override;

private:
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    std::unique_ptr<ParameterBinding> binding;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonAttachment)
};

/** A combo box bound to a choice parameter: item index i of n stands for i / (n - 1) of the range. */
class ComboBoxAttachment : private juce::ComboBox::Listener
{
public:
    ComboBoxAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::ComboBox& comboBox);
    ~ComboBoxAttachment() override;

private:
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    std::unique_ptr<ParameterBinding> binding;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxAttachment)
};
} // namespace fx
