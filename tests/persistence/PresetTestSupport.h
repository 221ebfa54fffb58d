#pragma once

#include "support/ProcessorHarness.h"
#include "support/TemporaryHome.h"

#include <initializer_list>
#include <map>
#include <utility>

namespace presettest
{
using Values = std::initializer_list<std::pair<const char*, float>>;

/** A processor with a presets folder of its own: a fresh data home made before the processor, so that its
    preset manager finds "Presets" there, empty but for "User presets". */
struct PresetRig
{
    PresetRig() = default;

    FXPresetManager& presets() { return *host->presetManager; }
    juce::File dataHome() const { return home.dataHome(); }
    juce::File root() { return presets().getPresetsRoot(); }
    juce::File user() { return root().getChildFile ("User presets"); }

    /** A parameter's value in its own units. */
    float value (const char* id) { return host->parameters.getParameter (id)->convertFrom0to1 (host->parameters.getParameter (id)->getValue()); }

    /** The loaded preset's name as the preset bar shows it: with "*" when edited. */
    juce::String shownName()
    {
        const auto name = presets().getPresetName();
        return name.isNotEmpty() && host->isPresetEdited() ? name + "*" : name;
    }

    TemporaryHome home;
    testsupport::ProcessorHarness host;
};

/** The text of a preset file: the plug-in's root with the given "PARAM" values and the given root
    attributes and children text. */
inline juce::String presetText (Values values, const juce::String& rootAttributes = {}, const juce::String& children = {})
{
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<MorvaneFX" + rootAttributes + ">\r\n";

    for (const auto& [id, value] : values)
        text << "  <PARAM id=\"" << id << "\" value=\"" << juce::String (value) << "\"/>\r\n";

    return text + children + "</MorvaneFX>\r\n";
}

inline void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
}

/** Every file and folder below a folder, with each file's bytes: equal before and after shows that
    nothing on disk was touched. */
inline std::map<juce::String, juce::MemoryBlock> diskContents (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> contents;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
    {
        juce::MemoryBlock bytes;

        if (entry.getFile().existsAsFile())
            entry.getFile().loadFileAsData (bytes);
        else
            bytes.append ("<folder>", 8);

        contents[entry.getFile().getRelativePathFrom (folder)] = bytes;
    }

    return contents;
}
} // namespace presettest
