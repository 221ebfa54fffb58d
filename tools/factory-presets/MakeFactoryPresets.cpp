// Makes the factory preset files from the table in src/persistence/FactoryPresetTable.cpp, as a musician makes
// a preset: each row is dialled into a plug-in instance from its default sound and saved with the plug-in's own
// preset writer. Run after changing the table, from the repository's top folder:
//
//     build/tools/factory-presets/MorvaneMakeFactoryPresets resources/presets
//
// It writes <folder>/<category>/<name>.preset for every row and removes the other ".preset" files of the
// folder's categories, then says what it wrote. It never touches the user's own folders: the instance runs in
// a temporary home.

#include "params/ModulationTarget.h"
#include "persistence/FactoryPresetTable.h"
#include "persistence/PresetNames.h"
#include "processor/MorvaneFXProcessor.h"

#include <cstdlib>
#include <iostream>

namespace
{
bool fail (const juce::String& message)
{
    std::cerr << message << std::endl;
    return false;
}

/** Sets a parameter to a value in its own units and checks that it took it (a value out of range or off the
    parameter's steps is a mistake in the table). */
bool dial (MorvaneFXProcessor& plugin, const juce::String& preset, const char* id, float value)
{
    auto* parameter = plugin.parameters.getParameter (id);

    if (parameter == nullptr)
        return fail (preset + ": no parameter " + id);

    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    const float taken = parameter->convertFrom0to1 (parameter->getValue());

    if (std::abs (taken - value) > 1.0e-4f * std::max (1.0f, std::abs (value)))
        return fail (preset + ": " + id + " takes " + juce::String (taken) + ", not " + juce::String (value));

    return true;
}

bool dialPreset (MorvaneFXProcessor& plugin, const fxpresets::FactoryPreset& preset)
{
    plugin.presetManager->resetToInit();

    for (const auto& setting : preset.settings)
        if (! dial (plugin, preset.name, setting.id, setting.value))
            return false;

    juce::XmlElement modulation ("Modulation");

    for (const auto& assignment : preset.modulation)
    {
        auto* target = plugin.parameters.getParameter (assignment.target);

        if (target == nullptr || plugin.modulation.findTarget (assignment.target) < 0)
            return fail (juce::String (preset.name) + ": " + assignment.target + " is no modulation target");

        if (! juce::StringArray (fxmod::modulationSourceNames).contains (assignment.source))
            return fail (juce::String (preset.name) + ": no modulation source " + assignment.source);

        const auto end = target->convertTo0to1 (assignment.endValue);

        if (! dial (plugin, preset.name, ("modEnd_" + juce::String (assignment.target)).toRawUTF8(), end))
            return false;

        auto* child = modulation.createNewChildElement ("Target");
        child->setAttribute ("param", assignment.target);
        child->setAttribute ("source", assignment.source);
        child->setAttribute ("invert", assignment.invert ? 1 : 0);
    }

    plugin.modulation.loadModulationXml (&modulation);
    return true;
}

bool makeLibrary (const juce::File& folder)
{
    MorvaneFXProcessor plugin;
    auto& presets = *plugin.presetManager;
    const auto user = presets.getPresetsRoot().getChildFile (fxpresets::userCategoryName);
    juce::StringArray made;

    for (const auto& preset : fxpresets::factoryPresets())
    {
        if (! fxpresets::isUsableName (preset.category) || ! fxpresets::isUsableName (preset.name))
            return fail (juce::String (preset.category) + " / " + preset.name + ": not a name for a file");

        // Saved as a musician saves into "User presets", then moved to its category.
        presets.setCurrentCategoryByName (fxpresets::userCategoryName);

        if (! dialPreset (plugin, preset) || ! presets.savePreset (preset.name))
            return fail (juce::String (preset.name) + ": not saved");

        const auto saved = user.getChildFile (fxpresets::presetFileName (preset.name));
        const auto target = folder.getChildFile (preset.category).getChildFile (saved.getFileName());

        if (! target.getParentDirectory().createDirectory() || ! saved.moveFileTo (target))
            return fail ("cannot write " + target.getFullPathName());

        made.add (target.getRelativePathFrom (folder));
        std::cout << made.strings.getLast() << " (" << target.getSize() << " bytes)" << std::endl;
    }

    // A row renamed or removed leaves no file behind.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.preset"))
    {
        if (! made.contains (file.getRelativePathFrom (folder)))
        {
            std::cout << "removed " << file.getRelativePathFrom (folder) << std::endl;
            file.deleteFile();
        }
    }

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <folder of the factory presets, e.g. resources/presets>" << std::endl;
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    // The instance's presets and settings folders, away from the user's.
    const auto home = juce::File::createTempFile ("morvane-factory-presets");
    home.createDirectory();
    setenv ("XDG_DATA_HOME", home.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);

    bool made = false;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        made = makeLibrary (folder);
    }

    home.deleteRecursively();
    return made ? 0 : 1;
}
