#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
/** The user's data home: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share. Creates nothing. */
juce::File dataHome();

/** The user's configuration home: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config. Creates nothing. */
juce::File configHome();

/** Folder that holds the shared user data (presets, saved freezes): data home / "Tallowen" / "Morvane FX". */
juce::File dataFolder();

/** Folder that holds the per-user settings files: configuration home / "Morvane FX". */
juce::File settingsFolder();
} // namespace platform
