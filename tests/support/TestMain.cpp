// Test entry point: sets up JUCE's message manager and points the XDG folders at a temporary home,
// so no test ever reads or writes the real user's data or settings. The sanitizers' options are in
// SanitizerOptions.cpp.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/TemporaryHome.h"

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    return RUN_ALL_TESTS();
}
