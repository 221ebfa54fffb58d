#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Puts the factory presets into the presets folder: at the plug-in's first start on a machine, and at the
    first start of a plug-in that brings a newer library. Each category is a folder of the presets root, which
    the preset bar lists as a read-only category.

    A record in the settings folder ("FactoryPresets.xml") holds the version of the library installed and, for
    each preset written, a hash of its content, so that
    - a preset the musician changed or replaced is never overwritten, and a file of the musician's that has a
      factory preset's name is never replaced;
    - a factory category folder, or a single factory preset, that the musician deleted is not installed again;
    - a newer library adds its new presets and updates only the ones still as they were installed.
    When the record is up to date, a start costs one small file read.

    Every file is written whole or not at all (fxfiles::writeFileAtomically). A failure (a read-only or full
    disk) leaves what it could not write for the next start and is otherwise harmless. Instances starting at
    once in one process take turns; two processes at once write the same files and the same record.

    Threads: any but the audio thread (the plug-in installs on the thread that creates an instance). */
class FactoryPresetInstaller
{
public:
    /** One preset of a library: the file's bytes, for presets root / category / (name + ".preset"). */
    struct Preset
    {
        juce::String category, name;
        juce::MemoryBlock bytes;
    };

    struct Library
    {
        int version = 0;
        std::vector<Preset> presets;
    };

    /** What one run did. */
    struct Outcome
    {
        int written = 0;       // presets new on disk
        int updated = 0;       // presets replaced by a newer version of themselves
        int failed = 0;        // presets that could not be written (tried again at the next start)
        bool upToDate = false; // the record was current: nothing was looked at
    };

    /** The settings file that records what was installed. */
    static constexpr const char* recordFileName = "FactoryPresets.xml";

    /** Largest record read: a library's record takes a few kilobytes. */
    static constexpr juce::int64 maxRecordBytes = 1 << 20;

    FactoryPresetInstaller (const juce::File& presetsRoot, const juce::File& recordFile);

    /** The library version the record holds; 0 when there is none. */
    int installedVersion() const;

    /** Installs what the record does not show installed yet (see the class comment). */
    Outcome install (const Library& library) const;

    /** The library built into the plug-in (resources/presets, FactoryPresetTable). */
    static Library shippedLibrary();

    /** Installs the shipped library into the plug-in's presets folder, with its record in the settings
        folder, unless the record shows it there already. Called for every instance the plug-in creates. */
    static Outcome installShippedLibrary();

private:
    const juce::File presetsRoot, recordFile;
};
