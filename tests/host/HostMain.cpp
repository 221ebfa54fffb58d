#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "ui/support/VirtualDisplay.h"

#include <cstdlib>

#include <unistd.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // The plug-in must never see the real user's folders while it is tested.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("morvane-host-home-" + juce::String ((int) getpid()) + "-", {}, false);
    home.createDirectory();
    setenv ("XDG_DATA_HOME", home.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);

    // The plug-in's editor needs a display. When none is set, this program starts a virtual one of its own
    // (never borrowing a display that another test program starts and stops meanwhile: losing it would end
    // this process).
    if (! testdisplay::open())
        return 1;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    testdisplay::close();
    return result;
}
