#pragma once

#include <vector>

/** The factory presets as a musician would dial them in: the values each preset sets, in the parameters' own
    units (choices by index; every other parameter stays at its default), and the modulation it assigns.

    The preset files in resources/presets/ are made from this table by tools/factory-presets, which dials each
    row into a plug-in instance and saves it with the plug-in's own preset writer; the plug-in embeds those
    files and installs them into the presets folder (FactoryPresetInstaller). Changing a row or adding one makes
    a new library: make the files again and raise factoryLibraryVersion, so that installed libraries are
    brought up to date. */
namespace fxpresets
{
/** One parameter value, in the parameter's own units. */
struct FactorySetting
{
    const char* id;
    float value;
};

/** A modulation assignment: the source moves the target from the value the preset sets to endValue (in the
    target's own units; it becomes the target's "modEnd_" position). */
struct FactoryModulation
{
    const char* target;
    const char* source; // a name of fxmod::modulationSourceNames
    float endValue;
    bool invert = false;
};

struct FactoryPreset
{
    /** What brings the preset to life: FREEZE pressed over the playing, or ORBIT started. */
    enum class Gesture
    {
        freeze,
        orbit
    };

    const char* category;
    const char* name;
    Gesture gesture;
    std::vector<FactorySetting> settings;
    std::vector<FactoryModulation> modulation;
};

/** The version of the library the table describes; an installed library of a lower version is brought up to
    date at the next start. */
constexpr int factoryLibraryVersion = 1;

/** The factory presets, category by category. Names are unique across the library. */
const std::vector<FactoryPreset>& factoryPresets();
} // namespace fxpresets
