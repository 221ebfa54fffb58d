/*
 * Turns the folders and files below the presets root into category and preset lists, and moves
 * preset states between those files and the plug-in. Callers name a category by its index in a
 * fresh listing, but the choice itself is held as a name and looked up again at each query. A
 * load, save, rename or Init runs under the plug-in's preset change lock and takes the inner
 * fieldsLock only briefly, around the two category strings. The preset's name lives in the
 * plug-in's fields, so it is set before the reference state is taken. Favourites are read once at
 * construction and written back after each change.
 */
#include "persistence/FXPresetManager.h"

#include "persistence/AtomicFileWriter.h"
#include "persistence/XmlFileReader.h"
#include "platform/FileOperations.h"

namespace
{
const juce::String userTag { "USER" }, factoryTag { "FACTORY" };

/** Order ignoring letter case; names equal apart from case keep one fixed order among themselves. */
bool isBeforeIgnoringCase (const juce::String& a, const juce::String& b)
{
    const int order = a.compareIgnoreCase (b);
    // "Bass" and "bass" tie in the first comparison, so the exact one decides and puts "Bass"
    // first. Without it their order after std::sort could vary with the order the disk lists them
    // in.
    return order != 0 ? order < 0 : a.compare (b) < 0;
}

/** The folders directly inside a folder, hidden ones left out, symbolic links followed, sorted by name
    ignoring case. */
juce::Array<juce::File> listFolders (const juce::File& folder)
{
    auto found = folder.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false, "*",
                                        juce::File::FollowSymlinks::yes);
    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b)
    {
        return isBeforeIgnoringCase (a.getFileName(), b.getFileName());
    });
    return found;
}
} // namespace

FXPresetManager::FXPresetManager (PresetTarget& pluginToUse, const juce::File& root)
    : plugin (pluginToUse), presetsRoot (root)
{
    // A failure here is not fatal: saving creates the folder again and reports its own failure.
    presetsRoot.getChildFile (fxpresets::userCategoryName).createDirectory();
    // The favourites stay in memory from here on, unlike the category and preset lists, which go
    // to the disk at each query.
    readFavourites();
}

FXPresetManager::~FXPresetManager() = default;

//==============================================================================
juce::Array<FXPresetManager::Category> FXPresetManager::getCategories() const
{
    juce::Array<Category> categories;
    const auto userFolder = presetsRoot.getChildFile (fxpresets::userCategoryName);
    // Added without looking at the disk, so index 0 is this category even when its folder is
    // missing.
    categories.add ({ fxpresets::userCategoryName, userFolder, true, false, userTag });

    // The prefix keeps a user folder "Bass" ("User / Bass") apart from a factory folder "Bass",
    // which matters because categories are looked up by name.
    for (const auto& folder : listFolders (userFolder))
        categories.add ({ fxpresets::userSubcategoryPrefix + folder.getFileName(), folder, true, true, userTag });

    // The user folder also lies in the presets root and would be listed twice. The paths are
    // compared ignoring case because the disk may spell the folder's name differently.
    for (const auto& folder : listFolders (presetsRoot))
        if (! folder.getFullPathName().equalsIgnoreCase (userFolder.getFullPathName()))
            categories.add ({ folder.getFileName(), folder, false, false, factoryTag });

    return categories;
}

juce::StringArray FXPresetManager::getCategoryNames() const
{
    juce::StringArray names;

    for (const auto& category : getCategories())
        names.add (category.name);

    return names;
}

juce::File FXPresetManager::getCategoryFolder (int index) const
{
    const auto categories = getCategories();

    if (juce::isPositiveAndBelow (index, categories.size()))
        return categories.getReference (index).folder;

    // An index of -1, which getCurrentCategory gives when the chosen folder has gone, ends here
    // too, so listing and loading then work on "User presets".
    return presetsRoot.getChildFile (fxpresets::userCategoryName);
}

bool FXPresetManager::isUserCategory (int index) const
{
    const auto categories = getCategories();
    return juce::isPositiveAndBelow (index, categories.size()) && categories.getReference (index).user;
}

juce::String FXPresetManager::chosenCategory() const
{
    const juce::ScopedLock lock (fieldsLock);
    return currentCategory;
}

int FXPresetManager::getCurrentCategory() const
{
    // The lock inside chosenCategory is released again before the result is used, so it is not
    // held while the folders are listed.
    return getCategoryNames().indexOf (chosenCategory());
}

juce::String FXPresetManager::getCurrentCategoryName() const
{
    const auto name = chosenCategory();
    return getCategoryNames().contains (name) ? name : juce::String();
}

void FXPresetManager::setCurrentCategory (int index)
{
    // An index out of range, -1 included, makes the StringArray return an empty string, which
    // setCurrentCategoryByName ignores.
    setCurrentCategoryByName (getCategoryNames()[index]);
}

void FXPresetManager::setCurrentCategoryByName (const juce::String& name)
{
    // The folders are listed before fieldsLock is taken, so that a host's thread waiting for the
    // lock does not wait for the disk.
    if (name.isNotEmpty() && getCategoryNames().contains (name))
    {
        const juce::ScopedLock lock (fieldsLock);
        currentCategory = name;
    }
}

juce::StringArray FXPresetManager::getPresetNames() const
{
    juce::StringArray names;
    const auto folder = getCategoryFolder (getCurrentCategory());

    const auto suffix = "." + fxpresets::presetExtension;

    // The extension is matched here, letter case counting: the framework's wildcard ignores case, and a
    // "Name.PRESET" listed would be a preset that loading "Name" cannot find.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
    {
        const auto fileName = file.getFileName();

        if (! fileName.endsWith (suffix))
            continue;

        // With the suffix ".preset" of 7 characters, "Warm Pad.preset" (15) becomes "Warm Pad"
        // (8). Cutting by length leaves other dots in the name alone.
        const auto name = fileName.dropLastCharacters (suffix.length());

        if (fxpresets::isUsableName (name))
            names.add (name);
    }

    std::sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b)
    {
        return isBeforeIgnoringCase (a, b);
    });
    return names;
}

juce::File FXPresetManager::presetFile (int categoryIndex, const juce::String& name) const
{
    // Only ever called with a usable name: it is one plain file name inside the category's folder.
    jassert (fxpresets::isUsableName (name));
    return getCategoryFolder (categoryIndex).getChildFile (fxpresets::presetFileName (name));
}

bool FXPresetManager::loadPreset (const juce::String& name)
{
    if (! fxpresets::isUsableName (name))
        return false;

    // One preset change for a host that saves or restores meanwhile (and may change the category on show),
    // from the file read to the reference taken.
    const juce::ScopedLock change (plugin.getPresetChangeLock());
    const auto xml = fxfiles::readXmlFile (presetFile (getCurrentCategory(), name), maxFileBytes, maxFileNesting);

    if (xml == nullptr || ! plugin.isPresetXml (*xml))
        return false;

    // Only now, with a preset that can be applied, does anything change.
    snapshots.pushUndoForPresetChange();
    plugin.applyPresetXml (*xml, PresetTarget::presetFromFile);

    // Worked out before fieldsLock is taken, since it lists folders. It is empty when the current
    // category's folder has gone.
    const auto category = getCurrentCategoryName();
    setPresetName (name);
    {
        const juce::ScopedLock lock (fieldsLock);
        loadedCategory = category;
    }

    // Taken after the name is set: the reference carries the name, and one taken earlier would
    // hold the previous preset's.
    plugin.storePresetSnapshot();
    return true;
}

bool FXPresetManager::savePreset (const juce::String& name)
{
    const juce::ScopedLock change (plugin.getPresetChangeLock());
    const int index = getCurrentCategory();

    // An index of -1 fails isUserCategory, so a save is refused where a load would fall back to
    // "User presets".
    if (! fxpresets::isUsableName (name) || ! isUserCategory (index))
        return false;

    // The new name has to be in the plug-in's fields before the XML is made, so the old one is
    // kept to be put back if the write fails. Whether it was present is kept as well, because an
    // empty name set by Init differs from none ever set.
    const auto oldName = getPresetName();
    const bool oldNamePresent = hasPresetName();

    // The file carries the name it is saved under.
    setPresetName (name);
    const auto xml = plugin.createPresetXml();
    const auto target = presetFile (index, name);
    // Stands for both ways of not reaching the write: no XML, or a folder that could not be
    // created. Only its being non-empty counts, as the text is not passed on.
    juce::String error = "no preset state";

    // Creating the folder again lets a save succeed after "User presets" was deleted, since that
    // category is listed regardless.
    if (xml != nullptr && target.getParentDirectory().createDirectory().wasOk())
        error = fxfiles::writeXmlFile (target, *xml);

    if (error.isNotEmpty())
    {
        setPresetName (oldName, oldNamePresent);
        return false;
    }

    // The loaded category changes only after the file is written; a failed save has left it as it
    // was.
    const auto category = getCurrentCategoryName();
    {
        const juce::ScopedLock lock (fieldsLock);
        loadedCategory = category;
    }

    plugin.setLoadedPresetReference (plugin.createPresetXml());
    return true;
}

bool FXPresetManager::renamePreset (const juce::String& oldName, const juce::String& newName)
{
    const juce::ScopedLock change (plugin.getPresetChangeLock());
    const int index = getCurrentCategory();

    if (! fxpresets::isUsableName (oldName) || ! fxpresets::isUsableName (newName) || oldName == newName
        || ! isUserCategory (index))
        return false;

    const auto from = presetFile (index, oldName);
    const auto to = presetFile (index, newName);

    // Also refuses a folder that happens to have the preset's file name.
    if (! from.existsAsFile())
        return false;

    // Only a rename that changes letter case alone may find its target "taken", and only on a file system
    // that ignores case, where the target is the file itself. Any other existing target stays untouched.
    const bool caseOnly = oldName.equalsIgnoreCase (newName);
    bool moved = false;

    // Renaming "lead" to "Lead" where case is ignored finds the target existing, and isSameFile
    // confirms that it is the source. Where case counts, the target is normally free and the other
    // branch moves it; if a separate "Lead" exists there, isSameFile is false and the rename is
    // refused.
    if (to.exists())
        moved = caseOnly && platform::isSameFile (from, to) && platform::moveReplacing (from, to);
    else
        moved = platform::moveWithoutReplacing (from, to);

    if (! moved)
        return false;

    // Favourites refer to a category by name, not by index, so the index is translated first.
    const auto categoryName = getCategoryNames()[index];
    const int favourite = indexOfFavourite ({ categoryName, oldName });

    if (favourite >= 0)
    {
        // Changed in place, so the favourite keeps its position in the list.
        favourites.getReference (favourite).preset = newName;
        saveFavourites();
    }

    // The name alone is not enough: a preset "Lead" loaded from another category must keep its
    // name when this category's "Lead" is renamed.
    if (getPresetName() == oldName && isLoadedCategoryCurrent())
    {
        // Asked before the name changes, because the new name would itself differ from the
        // reference and count as an edit. A preset that was already edited keeps its old reference
        // and so stays marked.
        const bool edited = plugin.isPresetEdited();
        setPresetName (newName);

        // The reference carries the name: retaken, a rename alone does not mark the preset edited.
        if (! edited)
            plugin.storePresetSnapshot();
    }

    return true;
}

//==============================================================================
juce::String FXPresetManager::getPresetName() const
{
    return plugin.getPresetFields().get().name;
}

bool FXPresetManager::hasPresetName() const
{
    return plugin.getPresetFields().get().hasName;
}

// Loading, saving and renaming call this with the change lock already held, which works because a
// CriticalSection can be entered again by the thread that owns it.
void FXPresetManager::setPresetName (const juce::String& name, bool present)
{
    // The edited mark a host saves goes with the name: it is worked out under the same lock.
    const juce::ScopedLock change (plugin.getPresetChangeLock());
    plugin.getPresetFields().update ([&] (PresetStateFields::Values& fields)
    {
        fields.hasName = present;
        fields.name = present ? name : juce::String();
    });
}

juce::String FXPresetManager::getLoadedCategory() const
{
    const juce::ScopedLock lock (fieldsLock);
    return loadedCategory;
}

bool FXPresetManager::isLoadedCategoryCurrent() const
{
    return getPresetName().isNotEmpty() && getLoadedCategory() == getCurrentCategoryName();
}

juce::String FXPresetManager::getPresetCategory() const
{
    const auto loaded = getLoadedCategory();
    // After Init the name is empty, so the current category is given even if a loaded category
    // were still set.
    return getPresetName().isNotEmpty() && loaded.isNotEmpty() ? loaded : getCurrentCategoryName();
}

void FXPresetManager::setLoadedCategory (const juce::String& name)
{
    const bool listed = name.isNotEmpty() && getCategoryNames().contains (name);
    const juce::ScopedLock lock (fieldsLock);

    // A name that is not listed, such as a folder deleted since the state was saved, leaves the
    // category on show alone but is still remembered below as the loaded one.
    if (listed)
        currentCategory = name;

    loadedCategory = name;
}

//==============================================================================
bool FXPresetManager::containsFavourite (const juce::String& category, const juce::String& preset) const
{
    return indexOfFavourite ({ category, preset }) >= 0;
}

int FXPresetManager::indexOfFavourite (const Favourite& favourite) const
{
    return favourites.indexOf (favourite);
}

void FXPresetManager::addFavourite (const juce::String& category, const juce::String& preset)
{
    // The last condition keeps the list free of duplicates, so that removing the one entry found
    // is enough.
    if (! fxpresets::isUsableCategoryName (category) || ! fxpresets::isUsableName (preset)
        || containsFavourite (category, preset))
        return;

    favourites.add ({ category, preset });
    saveFavourites();
}

void FXPresetManager::removeFavourite (const juce::String& category, const juce::String& preset)
{
    const int index = indexOfFavourite ({ category, preset });

    if (index < 0)
        return;

    favourites.remove (index);
    saveFavourites();
}

void FXPresetManager::moveFavourites (const juce::String& fromCategory, const juce::String& toCategory,
                                      const juce::String& preset)
{
    bool changed = false;

    for (auto& favourite : favourites)
    {
        // An empty preset name matches every favourite of the category, as is needed when a whole
        // folder is renamed; a given name moves that one only.
        if (favourite.category == fromCategory && (preset.isEmpty() || favourite.preset == preset))
        {
            favourite.category = toCategory;
            changed = true;
        }
    }

    // The file is left alone when nothing matched.
    if (changed)
        saveFavourites();
}

juce::File FXPresetManager::favouritesFile() const
{
    return presetsRoot.getChildFile (fxpresets::favouritesFileName);
}

bool FXPresetManager::saveFavourites()
{
    juce::XmlElement root ("Favourites");

    // The children are written in list order and read back in file order, which is how the order
    // of the favourites survives a restart.
    for (const auto& favourite : favourites)
    {
        auto* child = root.createNewChildElement ("Favourite");
        child->setAttribute ("category", favourite.category);
        child->setAttribute ("preset", favourite.preset);
    }

    const auto file = favouritesFile();
    juce::String error = "no presets folder";

    if (presetsRoot.createDirectory().wasOk())
        error = fxfiles::writeXmlFile (file, root);

    return error.isEmpty();
}

void FXPresetManager::readFavourites()
{
    // Cleared first, so a missing, unreadable or foreign file gives an empty list.
    favourites.clear();
    const auto root = fxfiles::readXmlFile (favouritesFile(), maxFileBytes, maxFileNesting);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("Favourites"))
        return;

    for (const auto* child : root->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("Favourite"))
            continue;

        // An entry that could never be loaded (its preset name cannot be a file name) is left out.
        const Favourite favourite { child->getStringAttribute ("category"), child->getStringAttribute ("preset") };

        // Of entries that are repeated in the file, the first keeps its place and later ones are
        // dropped.
        if (fxpresets::isUsableCategoryName (favourite.category) && fxpresets::isUsableName (favourite.preset)
            && ! favourites.contains (favourite))
            favourites.add (favourite);
    }
}

void FXPresetManager::resetToInit()
{
    // Without an Init state nothing happens: no undo step is pushed and the loaded preset keeps
    // its name.
    const auto* init = plugin.getInitReference();

    if (init == nullptr)
        return;

    const juce::ScopedLock change (plugin.getPresetChangeLock());
    // Has to come before applyPresetXml, since the undo step captures the state as it is at this
    // moment.
    snapshots.pushUndoForPresetChange();
    plugin.applyPresetXml (*init, PresetTarget::presetFromFile);
    // The name is empty but counts as present, which tells Init from a plug-in in which no name
    // was ever set.
    setPresetName ({});
    {
        const juce::ScopedLock lock (fieldsLock);
        loadedCategory.clear();
    }

    plugin.storePresetSnapshot();
}
