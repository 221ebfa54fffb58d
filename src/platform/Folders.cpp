/*
 * Works each path out afresh from the environment, so a changed variable counts from the next
 * call.
 */
#include "platform/Folders.h"

#include <cstdlib>

namespace platform
{
namespace
{
    // The XDG base-directory rules: a variable that is unset, empty or relative is ignored.
    juce::File xdgFolder (const char* variable, const char* fallbackBelowHome)
    {
        if (const char* value = std::getenv (variable))
        {
            const auto path = juce::String::fromUTF8 (value);

            if (juce::File::isAbsolutePath (path))
                return juce::File (path);
        }

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackBelowHome);
    }
} // namespace

// The home trash is built on this folder too, so a change here moves both.
juce::File dataHome()       { return xdgFolder ("XDG_DATA_HOME", ".local/share"); }
juce::File configHome()     { return xdgFolder ("XDG_CONFIG_HOME", ".config"); }
// With XDG_DATA_HOME set to /srv/data this gives /srv/data/Tallowen/Morvane FX; the settings
// folder has one level fewer below its own home.
juce::File dataFolder()     { return dataHome().getChildFile ("Tallowen").getChildFile ("Morvane FX"); }
juce::File settingsFolder() { return configHome().getChildFile ("Morvane FX"); }
} // namespace platform
