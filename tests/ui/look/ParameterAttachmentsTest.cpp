// Controls bound to parameters: changes from the message thread reach the control at once, changes from
// another thread (the audio thread's automation, MIDI learn, ORBIT) at the next pump pass, and that thread
// neither allocates nor posts anything.

#include "support/AllocationCounter.h"
#include "ui/look/ParameterAttachments.h"
#include "ui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using guitest::sharedProcessor;

// Every test runs between two resets of the one shared processor, so the values it leaves behind
// are not the next test's starting point.
class ParameterAttachments : public ::testing::Test
{
protected:
    void SetUp() override { guitest::resetProcessor (processor); }
    void TearDown() override { guitest::resetProcessor (processor); }

    /** Sets a parameter (own units) with host notification from a thread of its own, as the audio thread
        does; gives the allocations that thread made. */
    long setFromAnotherThread (const char* id, float value)
    {
        // Stays -1 if the thread never reaches its count, so a caller's comparison with 0 then
        // fails.
        long allocations = -1;
        std::thread other ([&]
        {
            auto* parameter = processor.parameters.getParameter (id);
            // Counting starts after the lookup by id, so only the conversion and the host
            // notification are measured.
            const testsupport::ScopedAllocationCount count;
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            allocations = count.allocations();
        });
        // The join orders the write to allocations before the read below. It also blocks the
        // calling thread, so no pump pass runs before the caller looks at its control.
        other.join();
        return allocations;
    }

    MorvaneFXProcessor& processor = sharedProcessor();
};

TEST_F (ParameterAttachments, SliderFollowsBothThreadsAndWritesItsDrags)
{
    juce::Slider slider;
    // Declared after the slider, so it is destroyed first, while the slider it refers to still
    // exists.
    fx::SliderAttachment attachment (processor.parameters, "reverbDecay", slider);
    auto* parameter = processor.parameters.getParameter ("reverbDecay");
    EXPECT_DOUBLE_EQ (slider.getValue(), parameter->convertFrom0to1 (parameter->getValue()));
    EXPECT_EQ (slider.getMinimum(), parameter->getNormalisableRange().start);

    guitest::setParameter (processor, "reverbDecay", 7.0f);
    EXPECT_NEAR (slider.getValue(), 7.0, 1.0e-4) << "a change on the message thread shows at once";

    EXPECT_EQ (setFromAnotherThread ("reverbDecay", 12.0f), 0);
    EXPECT_NEAR (slider.getValue(), 7.0, 1.0e-4) << "not before the pump";
    EXPECT_TRUE (guitest::pumpUntil ([&] { return std::abs (slider.getValue() - 12.0) < 1.0e-3; }));

    // Listening starts only now, so the count of 2 covers the two setValue calls and none of the
    // earlier changes.
    guitest::HostListener host (processor, "reverbDecay");
    slider.startedDragging();
    slider.setValue (3.0, juce::sendNotificationSync);
    slider.setValue (4.0, juce::sendNotificationSync);
    slider.stoppedDragging();
    EXPECT_NEAR (guitest::parameterValue (processor, "reverbDecay"), 4.0f, 1.0e-3f);
    EXPECT_EQ (host.changes, 2);
}

TEST_F (ParameterAttachments, ButtonAndComboBoxWriteWholeGestures)
{
    juce::ToggleButton button;
    button.setClickingTogglesState (true);
    fx::ButtonAttachment buttonAttachment (processor.parameters, "delayOn", button);
    juce::ComboBox combo;
    // Ids start at 1 but the parameter counts from 0: index 3 (ONSET) has id 4 and stands for the
    // value 3.0.
    combo.addItemList ({ "ROUND", "ONE SHOT", "TRIGGER", "ONSET", "NEW NOTE" }, 1);
    fx::ComboBoxAttachment comboAttachment (processor.parameters, "orbitMode", combo);
    EXPECT_EQ (combo.getSelectedItemIndex(), 0);

    guitest::HostListener host (processor, "delayOn");
    // triggerClick() only posts the click; the pump below delivers it.
    button.triggerClick();
    guitest::pumpMessages (20);
    EXPECT_EQ (guitest::parameterValue (processor, "delayOn") > 0.5f, button.getToggleState());
    EXPECT_EQ (host.gestureBegins, 1);
    EXPECT_EQ (host.gestureEnds, 1);

    combo.setSelectedItemIndex (3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "orbitMode"), 3.0f);

    EXPECT_EQ (setFromAnotherThread ("orbitMode", 2.0f), 0);
    EXPECT_EQ (setFromAnotherThread ("delayOn", button.getToggleState() ? 0.0f : 1.0f), 0);
    // Taken before pumping, while the button still shows its old state. Worked out inside the
    // loop, it would change together with the button and never match.
    const bool wanted = ! button.getToggleState();
    EXPECT_TRUE (guitest::pumpUntil ([&] { return combo.getSelectedItemIndex() == 2 && button.getToggleState() == wanted; }));
}

TEST_F (ParameterAttachments, AControlGoneWhileAChangeWaitsIsLeftAlone)
{
    auto slider = std::make_unique<juce::Slider>();
    auto attachment = std::make_unique<fx::SliderAttachment> (processor.parameters, "tail", *slider);
    // Nothing pumps between this change and the two resets, so it is still waiting when first the
    // attachment and then the slider go.
    EXPECT_EQ (setFromAnotherThread ("tail", -12.0f), 0);
    attachment.reset();
    slider.reset();
    // There is no value left to check: the test passes if handling the waiting change does not
    // touch the destroyed slider.
    guitest::pumpMessages (100);

    // Another one bound afterwards starts from the parameter's value.
    juce::Slider next;
    fx::SliderAttachment nextAttachment (processor.parameters, "tail", next);
    EXPECT_NEAR (next.getValue(), -12.0, 1.0e-3);
}
} // namespace
