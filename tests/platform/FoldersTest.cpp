/*
 * Checks that the data and settings folders follow two environment variables, that building a
 * processor leaves no folders behind, and that an overridden processor count lasts only for its
 * scope. Both kinds of override put back the previous state in their destructors, so nested ones
 * have to end in reverse order. The variables belong to the whole process, so each change is
 * confined to a block.
 */
#include <gtest/gtest.h>

#include "platform/Folders.h"
#include "platform/ProcessorCount.h"
#include "processor/MorvaneFXProcessor.h"

#include <cstdlib>

namespace
{
/** Sets or clears one environment variable for the life of the object. */
struct ScopedVariable
{
    // A null value clears the variable, while an empty one sets it to nothing. The old value is
    // copied before setenv, which may invalidate the pointer from getenv; the name stays a pointer
    // and must outlive the object.
    ScopedVariable (const char* nameToUse, const char* value) : name (nameToUse)
    {
        if (const char* old = std::getenv (name))
            previous = old, had = true;

        if (value != nullptr) setenv (name, value, 1);
        else                  unsetenv (name);
    }

    ~ScopedVariable()
    {
        if (had) setenv (name, previous.toRawUTF8(), 1);
        else     unsetenv (name);
    }

    const char* name;
    juce::String previous;
    bool had = false;
};

juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }
} // namespace

TEST (Folders, FollowTheXdgVariables)
{
    {
        ScopedVariable data ("XDG_DATA_HOME", "/tmp/xdg-data");
        ScopedVariable config ("XDG_CONFIG_HOME", "/tmp/xdg-config");
        EXPECT_EQ (platform::dataFolder().getFullPathName(), "/tmp/xdg-data/Tallowen/Morvane FX");
        EXPECT_EQ (platform::settingsFolder().getFullPathName(), "/tmp/xdg-config/Morvane FX");
        EXPECT_EQ (getDataFolder(), platform::dataFolder());
    }

    // Unset, empty or relative values fall back to the defaults below the home folder.
    for (const char* value : { (const char*) nullptr, "", "relative/path" })
    {
        ScopedVariable data ("XDG_DATA_HOME", value);
        ScopedVariable config ("XDG_CONFIG_HOME", value);
        EXPECT_EQ (platform::dataFolder(), home().getChildFile (".local/share/Tallowen/Morvane FX"));
        EXPECT_EQ (platform::settingsFolder(), home().getChildFile (".config/Morvane FX"));
    }
}

TEST (Folders, ANewInstanceCreatesNothingOnDisk)
{
    const auto dataHome = platform::dataHome();
    const auto configHome = platform::configHome();
    // Everything below both homes goes, so that no folder from an earlier test fails the checks;
    // neither may hold anything of value.
    dataHome.deleteRecursively();
    configHome.deleteRecursively();

    {
        MorvaneFXProcessor processor;
    }

    EXPECT_FALSE (platform::dataFolder().getChildFile ("Saved Freezes").exists());
    EXPECT_FALSE (platform::settingsFolder().exists());
}

TEST (ProcessorCount, CanBeOverriddenForTests)
{
    const int real = platform::processorCount();
    EXPECT_GE (real, 1);

    {
        platform::ScopedProcessorCountOverride two (2);
        EXPECT_EQ (platform::processorCount(), 2);

        {
            platform::ScopedProcessorCountOverride sixteen (16);
            EXPECT_EQ (platform::processorCount(), 16);
        }

        // The inner override gives back the 2 it found, not the real count.
        EXPECT_EQ (platform::processorCount(), 2);
    }

    EXPECT_EQ (platform::processorCount(), real);
}
