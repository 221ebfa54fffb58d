#pragma once

#include <juce_core/juce_core.h>

/** Points $XDG_DATA_HOME and $XDG_CONFIG_HOME at a fresh temporary folder while it lives. */
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    juce::File dataHome() const   { return root.getChildFile ("data"); }
    juce::File configHome() const { return root.getChildFile ("config"); }

    /** Deletes everything below the temporary home, leaving it as new. */
    void wipe() const;

private:
    juce::File root;
    juce::String previousData, previousConfig;
    bool hadData = false, hadConfig = false;
};
