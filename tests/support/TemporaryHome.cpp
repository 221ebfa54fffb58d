#include "support/TemporaryHome.h"

#include <cstdlib>
#include <unistd.h>

namespace
{
bool readVariable (const char* name, juce::String& value)
{
    if (const char* v = std::getenv (name))
    {
        value = v;
        return true;
    }

    return false;
}

void restoreVariable (const char* name, bool had, const juce::String& value)
{
    if (had)
        setenv (name, value.toRawUTF8(), 1);
    else
        unsetenv (name);
}
} // namespace

TemporaryHome::TemporaryHome()
    // The process ID in the name: test programs run side by side (ctest --parallel), and two of them
    // must never pick the same free name at once.
    : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getNonexistentChildFile ("morvane-test-home-" + juce::String ((int) getpid()) + "-", {}, false))
{
    hadData = readVariable ("XDG_DATA_HOME", previousData);
    hadConfig = readVariable ("XDG_CONFIG_HOME", previousConfig);
    root.createDirectory();
    setenv ("XDG_DATA_HOME", dataHome().getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", configHome().getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    restoreVariable ("XDG_DATA_HOME", hadData, previousData);
    restoreVariable ("XDG_CONFIG_HOME", hadConfig, previousConfig);
    root.deleteRecursively();
}

void TemporaryHome::wipe() const
{
    dataHome().deleteRecursively();
    configHome().deleteRecursively();
}
