// Entry point of the stage tests, which link the engine library alone: no message manager (the engine has
// none), and the XDG folders pointed at a temporary home all the same, so that nothing a stage might write
// reaches the real user's data. The sanitizers' options are in support/SanitizerOptions.cpp.

#include <gtest/gtest.h>

#include "support/TemporaryHome.h"

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    TemporaryHome home;

    return RUN_ALL_TESTS();
}
