/*
 * Binds sliders, buttons and combo boxes to plugin parameters in both directions. Each attachment
 * owns a ParameterBinding, whose callback moves the control, while the control's listener methods
 * write back through the binding. Changes made on the message thread go straight through; those
 * from other threads set a flag on the binding and one on the shared BindingPump, whose timer
 * delivers them. While an attachment moves its control, ignoreCallbacks stops the control's
 * notification from being written back to the parameter.
 */
#include "ui/look/ParameterAttachments.h"

#include <vector>

namespace fx
{
namespace
{
/** Delivers the changes that other threads marked: one timer for every binding of the program, which
    looks through them only when something was marked since its last pass. Message thread, except the
    marking. */
class BindingPump : private juce::Timer
{
public:
    static BindingPump& get()
    {
        static BindingPump pump;
        return pump;
    }

    void add (ParameterBinding* binding)
    {
        // The list is changed and walked on the message thread only, so it has no lock. The timer
        // runs only while at least one binding exists.
        bindings.push_back (binding);
        if (! isTimerRunning())
            startTimerHz (passesPerSecond);
    }

    void remove (ParameterBinding* binding)
    {
        bindings.erase (std::remove (bindings.begin(), bindings.end(), binding), bindings.end());
        if (bindings.empty())
            stopTimer();
    }

    /** Any thread: a binding has a change waiting. */
    void markPending() noexcept { marked.store (true, std::memory_order_release); }

private:
    static constexpr int passesPerSecond = 30;

    void timerCallback() override
    {
        // The flag is cleared before the walk, so a mark set during it is kept for the next pass.
        // The acquire pairs with the release in markPending and makes the binding's own pending
        // flag visible here.
        if (! marked.exchange (false, std::memory_order_acquire))
            return;

        // A binding may be deleted by what another one's delivery triggers: walk a copy of the list and
        // deliver only to bindings that are still registered.
        const auto snapshot = bindings;
        for (auto* binding : snapshot)
            if (std::find (bindings.begin(), bindings.end(), binding) != bindings.end())
                binding->deliverPending();
    }

    std::vector<ParameterBinding*> bindings;
    std::atomic<bool> marked { false };
};
} // namespace

//==============================================================================
ParameterBinding::ParameterBinding (juce::RangedAudioParameter& parameterToBind, std::function<void (float)> callback)
    : parameter (parameterToBind), onChange (std::move (callback))
{
    // The parameter may call back from another thread as soon as the listener is added, so the
    // pump knows the binding by then. onChange is not called here; the owner calls
    // sendInitialUpdate when its control is ready.
    BindingPump::get().add (this);
    parameter.addListener (this);
}

ParameterBinding::~ParameterBinding()
{
    // After removeListener returns, no thread is inside parameterValueChanged any more.
    parameter.removeListener (this);
    // The pump holds a plain pointer, so the binding has to leave the list before it is gone.
    BindingPump::get().remove (this);
}

void ParameterBinding::sendInitialUpdate()
{
    // Cleared before the value is read: a change marked after this point is delivered on a later
    // pass, while clearing afterwards could wipe the mark of a change the read had missed.
    pending.store (false, std::memory_order_relaxed);
    if (onChange)
        onChange (parameter.convertFrom0to1 (parameter.getValue()));
}

void ParameterBinding::parameterValueChanged (int, float)
{
    // The value passed in is not used: delivery reads the parameter's current one, so several
    // changes between two passes reach the control as a single update.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        sendInitialUpdate();
        return;
    }

    // The binding's flag goes first; the release store in markPending then publishes it to the
    // pump.
    pending.store (true, std::memory_order_relaxed);
    BindingPump::get().markPending();
}

void ParameterBinding::deliverPending()
{
    // The pump's flag is shared by all bindings, so a pass also visits those with nothing waiting.
    if (pending.exchange (false, std::memory_order_relaxed))
        sendInitialUpdate();
}

template <typename Setter>
void ParameterBinding::setIfChanged (float value, Setter&& setter)
{
    // Compared in normalised form. An equal value causes neither a host notification nor an empty
    // gesture.
    const auto normalised = parameter.convertTo0to1 (value);
    if (parameter.getValue() != normalised)
        setter (normalised);
}

void ParameterBinding::setValueAsCompleteGesture (float value)
{
    setIfChanged (value, [this] (float normalised)
    {
        beginGesture();
        parameter.setValueNotifyingHost (normalised);
        endGesture();
    });
}

void ParameterBinding::beginGesture() { parameter.beginChangeGesture(); }

void ParameterBinding::setValueAsPartOfGesture (float value)
{
    setIfChanged (value, [this] (float normalised) { parameter.setValueNotifyingHost (normalised); });
}

void ParameterBinding::endGesture() { parameter.endChangeGesture(); }

//==============================================================================
SliderAttachment::SliderAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::Slider& s)
    : slider (s)
{
    // An unknown ID leaves binding null and the control unattached, which is why the listener
    // methods test for null.
    auto* parameter = tree.getParameter (parameterId);
    jassert (parameter != nullptr);
    if (parameter == nullptr)
        return;

    auto& p = *parameter;
    // These functions refer to the parameter, not to this attachment, so they still work on the
    // slider after the attachment is gone, as long as the parameter lives.
    slider.valueFromTextFunction = [&p] (const juce::String& text) { return (double) p.convertFrom0to1 (p.getValueForText (text)); };
    slider.textFromValueFunction = [&p] (double value) { return p.getText (p.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()));

    // The slider's range calls the parameter's own mapping, skew and snapping included.
    auto range = p.getNormalisableRange();
    // Each function owns a copy of the range and takes over the limits the slider passes in before
    // it converts.
    juce::NormalisableRange<double> sliderRange {
        (double) range.start, (double) range.end,
        [range] (double start, double end, double proportion) mutable
        {
            range.start = (float) start;
            range.end = (float) end;
            return (double) range.convertFrom0to1 ((float) proportion);
        },
        [range] (double start, double end, double value) mutable
        {
            range.start = (float) start;
            range.end = (float) end;
            return (double) range.convertTo0to1 ((float) value);
        },
        [range] (double start, double end, double value) mutable
        {
            range.start = (float) start;
            range.end = (float) end;
            return (double) range.snapToLegalValue ((float) value);
        }
    };
    // The functions above do the mapping; these fields serve code that reads them directly, such
    // as the slider's step size.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    binding = std::make_unique<ParameterBinding> (p, [this] (float value)
    {
        // setValue notifies synchronously, so sliderValueChanged runs inside it and has to find
        // the flag set.
        const juce::ScopedValueSetter<bool> quiet (ignoreCallbacks, true);
        slider.setValue (value, juce::sendNotificationSync);
    });
    binding->sendInitialUpdate();
    // setValue makes no callback when the slider already holds the value, so this gives a
    // subclass's valueChanged a call in that case too.
    slider.valueChanged();
    slider.addListener (this);
}

SliderAttachment::~SliderAttachment()
{
    slider.removeListener (this);
}

void SliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (! ignoreCallbacks && binding != nullptr)
        binding->setValueAsPartOfGesture ((float) slider.getValue());
}

void SliderAttachment::sliderDragStarted (juce::Slider*)
{
    if (binding != nullptr)
        binding->beginGesture();
}

void SliderAttachment::sliderDragEnded (juce::Slider*)
{
    if (binding != nullptr)
        binding->endGesture();
}

//==============================================================================
ButtonAttachment::ButtonAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::Button& b)
    : button (b)
{
    auto* parameter = tree.getParameter (parameterId);
    jassert (parameter != nullptr);
    if (parameter == nullptr)
        return;

    binding = std::make_unique<ParameterBinding> (*parameter, [this] (float value)
    {
        const juce::ScopedValueSetter<bool> quiet (ignoreCallbacks, true);
        // Exactly 0.5 counts as on. The notification reaches buttonClicked as a click would, hence
        // the flag.
        button.setToggleState (value >= 0.5f, juce::sendNotificationSync);
    });
    binding->sendInitialUpdate();
    button.addListener (this);
}

ButtonAttachment::~ButtonAttachment()
{
    button.removeListener (this);
}

void ButtonAttachment::buttonClicked (juce::Button*)
{
    // A button that doesn't toggle on a click still reports its old state here, and an unchanged
    // value is not written.
    if (! ignoreCallbacks && binding != nullptr)
        binding->setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}

//==============================================================================
ComboBoxAttachment::ComboBoxAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::ComboBox& c)
    : comboBox (c)
{
    auto* parameter = tree.getParameter (parameterId);
    jassert (parameter != nullptr);
    if (parameter == nullptr)
        return;

    binding = std::make_unique<ParameterBinding> (*parameter, [this, parameter] (float value)
    {
        // With 5 items, a normalised 0.5 gives 0.5 * 4 = index 2. The count is read at each
        // delivery, so the items have to be in the box before it is attached.
        const auto index = juce::roundToInt (parameter->convertTo0to1 (value) * (float) (comboBox.getNumItems() - 1));
        if (index == comboBox.getSelectedItemIndex())
            return;

        const juce::ScopedValueSetter<bool> quiet (ignoreCallbacks, true);
        comboBox.setSelectedItemIndex (index, juce::sendNotificationSync);
    });
    binding->sendInitialUpdate();
    comboBox.addListener (this);
}

ComboBoxAttachment::~ComboBoxAttachment()
{
    comboBox.removeListener (this);
}

void ComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks || binding == nullptr)
        return;

    const auto items = comboBox.getNumItems();
    // The inverse of the mapping above: index 3 of 5 items gives 3 / 4 = 0.75. A single item gives
    // 0 and avoids dividing by zero.
    const auto proportion = items > 1 ? (float) comboBox.getSelectedItemIndex() / (float) (items - 1) : 0.0f;
    binding->setValueAsCompleteGesture (binding->parameter.convertFrom0to1 (proportion));
}
} // namespace fx
