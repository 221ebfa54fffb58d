// Entry point of the GUI tests. They show real windows, so they need an X display: when none is set, the
// program starts a virtual one of its own and stops it again at the end.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/TemporaryHome.h"
#include "ui/support/GuiTestSupport.h"
#include "ui/support/VirtualDisplay.h"

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (! testdisplay::open())
        return 1;

    int result = 1;
    {
        TemporaryHome home;
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        guitest::releaseSharedProcessor();
    }

    testdisplay::close();
    return result;
}
