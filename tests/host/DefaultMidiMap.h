#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace host
{
/** Writes "MidiMap.xml" where the plug-in looks for it (the settings folder below $XDG_CONFIG_HOME) and
    removes it again, so that other tests load the plug-in without a map. */
struct DefaultMidiMap
{
    explicit DefaultMidiMap (const juce::String& children)
    {
        const auto* configHome = std::getenv ("XDG_CONFIG_HOME");
        file = juce::File (juce::String (configHome != nullptr ? configHome : "")).getChildFile ("Morvane FX/MidiMap.xml");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<MidiLearn>" + children + "</MidiLearn>\r\n");
    }

    ~DefaultMidiMap() { file.deleteFile(); }

    juce::File file;
};
} // namespace host
