#pragma once

#include "persistence/PresetNames.h"
#include "persistence/PresetSnapshots.h"
#include "persistence/PresetTarget.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The presets on disk and the bookkeeping around them: the categories ("User presets" with its sub-folders,
    then the factory folders), the preset files of a category, loading, saving and renaming, the loaded
    preset's name and category, the favourites with "Favourites.xml"; it owns the undo, redo and A/B
    snapshots (PresetSnapshots).

    Every name that becomes a file name is checked first (fxpresets::isUsableName); nothing outside the
    presets root is ever read, written or renamed. Nothing is cached: folders changed outside the plug-in
    show up at the next query.

    Threads: the message thread runs everything, except that a host saving or restoring its state on
    another thread calls getPresetCategory, getPresetName, hasPresetName and setLoadedCategory; the fields
    those reach are kept under a lock. Every change of the preset state (a load, a save, a rename, Init, a
    snapshot applied) holds the plug-in's preset change lock throughout, so that a host's save or restore
    sees it whole or not at all. */
class FXPresetManager
{
public:
    /** One entry of the category list, built on demand. */
    struct Category
    {
        juce::String name;      // shown in the category box
        juce::File folder;
        bool user = false;      // presets may be saved and renamed here
        bool subFolder = false; // a "User / " entry, which the preset bar may rename or delete
        juce::String tag;       // "USER" or "FACTORY": the heading of its group
    };

    /** A favourite preset; two are equal when both names are, letter case counting. */
    struct Favourite
    {
        juce::String category, preset;

        bool operator== (const Favourite& other) const { return category == other.category && preset == other.preset; }
        bool operator!= (const Favourite& other) const { return ! operator== (other); }
    };

    /** Largest preset or favourites file read (a full preset is some tens of kilobytes). */
    static constexpr juce::int64 maxFileBytes = 4 << 20;

    /** Deepest element nesting read from a preset or favourites file (the plug-in writes 4). */
    static constexpr int maxFileNesting = 32;

    /** Sets the presets root (the data folder's "Presets"), creates its "User presets" and reads the
        favourites. The plug-in must outlive the manager. */
    FXPresetManager (PresetTarget& plugin, const juce::File& presetsRoot);
    virtual ~FXPresetManager();

    //==============================================================================
    // Categories and preset files.

    juce::File getPresetsRoot() const { return presetsRoot; }

    /** "User presets", its sub-folders as "User / " + name, then the other folders of the presets root; each
        group sorted ignoring case, hidden folders left out. */
    juce::Array<Category> getCategories() const;

    /** The names of getCategories, in the same order. */
    juce::StringArray getCategoryNames() const;

    /** The folder of a category; an index out of range gives "User presets". */
    juce::File getCategoryFolder (int index) const;

    /** Whether presets may be saved and renamed in a category; false out of range. */
    bool isUserCategory (int index) const;

    /** The current category's index in getCategories as listed now; -1 when its folder has gone. The
        category is kept by its name, so a folder added or removed elsewhere never makes another one current. */
    int getCurrentCategory() const;

    /** The current category's name; empty when its folder has gone. */
    juce::String getCurrentCategoryName() const;

    /** Makes the category at the index current (by its name; out of range leaves it unchanged). */
    void setCurrentCategory (int index);

    /** Makes the first category of exactly that name current; unchanged when there is none. */
    void setCurrentCategoryByName (const juce::String& name);

    /** The presets of the current category: its ".preset" files by name, sorted ignoring case. Files whose
        name could not be loaded, saved or renamed (hidden ones among them) are left out. */
    juce::StringArray getPresetNames() const;

    /** Loads a preset of the current category: refused (false, nothing changed) when the name is not usable,
        the file is missing, a folder, too large, nested too deeply, not XML or another plug-in's. Otherwise
        pushes an undo snapshot, empties the redo stack and applies the preset; the preset is then loaded
        and unedited. */
    bool loadPreset (const juce::String& name);

    /** Saves the current state as a preset of the current (user) category, replacing a preset of that name
        atomically: the file is whole or the old one stays. True when it was written; on failure the preset
        name stays as it was. */
    bool savePreset (const juce::String& name);

    /** Renames a preset file of the current (user) category. A rename that only changes letter case works;
        a different existing file is never replaced. Favourites and the loaded name follow. */
    bool renamePreset (const juce::String& oldName, const juce::String& newName);

    //==============================================================================
    // The loaded preset.

    /** The loaded preset's name; empty when none is loaded ("Init"). Any thread but the audio thread. */
    juce::String getPresetName() const;

    /** Whether a name has been set since the start (also an empty one, by Init). Any thread but audio. */
    bool hasPresetName() const;

    /** Sets the loaded preset's name; not present means none was ever set (no "presetName" in the state). */
    void setPresetName (const juce::String& name, bool present = true);

    /** The category the loaded preset came from or was saved into; empty when none. */
    juce::String getLoadedCategory() const;

    /** Whether a preset is loaded and its category is the current one. */
    bool isLoadedCategoryCurrent() const;

    /** The loaded category while a preset is loaded, else the current category's name. Any thread but audio. */
    juce::String getPresetCategory() const;

    /** Takes the loaded category from a restored state or snapshot: a known name also becomes current. Any
        thread but audio. */
    void setLoadedCategory (const juce::String& name);

    //==============================================================================
    // Favourites, in list order.

    juce::Array<Favourite> getFavourites() const { return favourites; }
    bool containsFavourite (const juce::String& category, const juce::String& preset) const;
    int indexOfFavourite (const Favourite& favourite) const;

    /** Appends a favourite (when both names are usable and it is new) and saves the list. */
    void addFavourite (const juce::String& category, const juce::String& preset);

    /** Removes a favourite and saves the list; nothing when it is absent. */
    void removeFavourite (const juce::String& category, const juce::String& preset);

    /** Moves the favourites of one category (only the one preset, when given) to another, in place. */
    void moveFavourites (const juce::String& fromCategory, const juce::String& toCategory, const juce::String& preset);

    /** Rewrites "Favourites.xml" atomically from the list; false when it could not be written (the old file
        then stays). */
    bool saveFavourites();

    //==============================================================================
    // Undo, redo and A/B (message thread).

    /** The undo and redo stacks and the A/B sides, kept for as long as the manager. */
    PresetSnapshots& getSnapshots() { return snapshots; }
    const PresetSnapshots& getSnapshots() const { return snapshots; }

    /** "Reset to Init": an undo step, then the default state with no preset loaded. */
    void resetToInit();

private:
    juce::File presetFile (int categoryIndex, const juce::String& name) const;
    juce::String chosenCategory() const; // the current category's name, listed now or not
    juce::File favouritesFile() const;
    void readFavourites();

    juce::Array<Favourite> favourites;

    PresetTarget& plugin;
    const juce::File presetsRoot;

    // Reached from a host's state thread as well as the message thread. (The preset name lives in the
    // plug-in's preset fields, which the state writes.)
    juce::CriticalSection fieldsLock;
    juce::String currentCategory { fxpresets::userCategoryName };
    juce::String loadedCategory;

    PresetSnapshots snapshots { plugin, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXPresetManager)
};
