#include "support/TemporaryHome.h"

#include <cstdlib>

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

/** A new, empty folder in the temporary folder that no other process can be handed too (test programs run
    side by side, and a name that is merely free when looked at can be taken by another before it is made). */
juce::File makeUniqueFolder()
{
    auto path = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("morvane-test-home-XXXXXX").getFullPathName().toStdString();

    if (mkdtemp (path.data()) == nullptr)
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("morvane-test-home", {}, false);

    return juce::File (path);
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
    : root (makeUniqueFolder())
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
