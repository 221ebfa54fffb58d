#include "persistence/FactoryPresetInstaller.h"

#include "persistence/AtomicFileWriter.h"
#include "persistence/FactoryPresetTable.h"
#include "persistence/PresetNames.h"
#include "persistence/XmlFileReader.h"
#include "platform/Folders.h"

#include "FactoryPresetData.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace
{
const juce::String recordTag { "FactoryPresets" }, presetTag { "Preset" };

// A record is two levels deep; a preset file of ours some tens of kilobytes. A larger file in a preset's
// place is not the one installed.
constexpr int maxRecordNesting = 8;
constexpr juce::int64 maxPresetBytes = 4 << 20;

using Key = std::pair<juce::String, juce::String>; // category, preset name

struct Record
{
    int version = 0;
    std::map<Key, juce::String> hashes; // of the content installed
};

/** A 64-bit FNV-1a hash of the bytes as 16 hex digits: enough to tell a musician's edit from what was written. */
juce::String contentHash (const void* data, size_t size)
{
    auto hash = (juce::uint64) 0xcbf29ce484222325ull;

    for (size_t i = 0; i < size; ++i)
    {
        hash ^= static_cast<const juce::uint8*> (data)[i];
        hash *= 0x100000001b3ull;
    }

    return juce::String::toHexString ((juce::int64) hash).paddedLeft ('0', 16);
}

juce::String contentHash (const juce::MemoryBlock& bytes) { return contentHash (bytes.getData(), bytes.getSize()); }

/** The hash of a file's content; empty when it is not a regular file of a preset's size. */
juce::String fileHash (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || file.getSize() > maxPresetBytes || ! file.loadFileAsData (bytes))
        return {};

    return contentHash (bytes);
}

Record readRecord (const juce::File& file)
{
    Record record;
    const auto root = fxfiles::readXmlFile (file, FactoryPresetInstaller::maxRecordBytes, maxRecordNesting);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (recordTag))
        return record;

    record.version = std::max (0, root->getIntAttribute ("version"));

    for (const auto* child : root->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (presetTag))
            continue;

        const Key key { child->getStringAttribute ("category"), child->getStringAttribute ("name") };
        const auto hash = child->getStringAttribute ("hash");

        if (key.first.isNotEmpty() && key.second.isNotEmpty() && hash.isNotEmpty())
            record.hashes.emplace (key, hash);
    }

    return record;
}

bool writeRecord (const juce::File& file, const Record& record)
{
    juce::XmlElement root (recordTag);
    root.setAttribute ("version", record.version);

    for (const auto& [key, hash] : record.hashes)
    {
        auto* child = root.createNewChildElement (presetTag);
        child->setAttribute ("category", key.first);
        child->setAttribute ("name", key.second);
        child->setAttribute ("hash", hash);
    }

    return file.getParentDirectory().createDirectory().wasOk() && fxfiles::writeXmlFile (file, root).isEmpty();
}

/** Instances that a host creates side by side install one after the other. */
std::mutex& installLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

FactoryPresetInstaller::FactoryPresetInstaller (const juce::File& root, const juce::File& record)
    : presetsRoot (root), recordFile (record)
{
}

int FactoryPresetInstaller::installedVersion() const
{
    return readRecord (recordFile).version;
}

FactoryPresetInstaller::Outcome FactoryPresetInstaller::install (const Library& library) const
{
    const std::lock_guard<std::mutex> turn (installLock());
    Outcome outcome;
    auto record = readRecord (recordFile);

    if (record.version >= library.version)
    {
        outcome.upToDate = true;
        return outcome;
    }

    // A category counts as installed once any of its presets was; its folder gone since means the musician
    // deleted it.
    std::set<juce::String> installedCategories;

    for (const auto& entry : record.hashes)
        installedCategories.insert (entry.first.first);

    bool recordChanged = false;

    for (const auto& preset : library.presets)
    {
        // Our own names, checked all the same before they become paths.
        if (! fxpresets::isUsableName (preset.category) || ! fxpresets::isUsableName (preset.name))
            continue;

        const auto folder = presetsRoot.getChildFile (preset.category);
        const auto file = folder.getChildFile (fxpresets::presetFileName (preset.name));
        const auto hash = contentHash (preset.bytes);

        if (installedCategories.count (preset.category) != 0 && ! folder.isDirectory())
            continue;

        const auto installed = record.hashes.find ({ preset.category, preset.name });

        if (installed != record.hashes.end())
        {
            // Installed before: replaced only by a newer version of itself, and only when still as installed
            // (not deleted, changed or replaced since).
            if (installed->second == hash || fileHash (file) != installed->second)
                continue;

            if (fxfiles::writeFileAtomically (file, preset.bytes, fxfiles::ExistingTarget::replace).isEmpty())
            {
                installed->second = hash;
                recordChanged = true;
                ++outcome.updated;
            }
            else
            {
                ++outcome.failed;
            }

            continue;
        }

        // New: written only where nothing has the name. Something there already is either this very preset
        // (written by a plug-in in another process a moment ago, or before the record was lost) or the
        // musician's, which stays.
        if (folder.createDirectory().wasOk()
            && fxfiles::writeFileAtomically (file, preset.bytes, fxfiles::ExistingTarget::keep).isEmpty())
        {
            record.hashes[{ preset.category, preset.name }] = hash;
            recordChanged = true;
            ++outcome.written;
        }
        else if (file.exists())
        {
            if (fileHash (file) == hash)
            {
                record.hashes[{ preset.category, preset.name }] = hash;
                recordChanged = true;
            }
        }
        else
        {
            ++outcome.failed;
        }
    }

    // The version is recorded only once every preset is settled, so that a failed one is tried again.
    if (outcome.failed == 0)
    {
        record.version = library.version;
        recordChanged = true;
    }

    if (recordChanged)
        writeRecord (recordFile, record);

    return outcome;
}

FactoryPresetInstaller::Library FactoryPresetInstaller::shippedLibrary()
{
    Library library;
    library.version = fxpresets::factoryLibraryVersion;

    for (const auto& preset : fxpresets::factoryPresets())
    {
        const auto fileName = fxpresets::presetFileName (preset.name);

        for (int i = 0; i < FactoryPresetData::namedResourceListSize; ++i)
        {
            const char* resource = FactoryPresetData::namedResourceList[i];

            if (fileName == FactoryPresetData::getNamedResourceOriginalFilename (resource))
            {
                int size = 0;
                const char* data = FactoryPresetData::getNamedResource (resource, size);
                library.presets.push_back ({ preset.category, preset.name, juce::MemoryBlock (data, (size_t) size) });
                break;
            }
        }
    }

    return library;
}

FactoryPresetInstaller::Outcome FactoryPresetInstaller::installShippedLibrary()
{
    const FactoryPresetInstaller installer (platform::dataFolder().getChildFile (fxpresets::presetsFolderName),
                                            platform::settingsFolder().getChildFile (recordFileName));

    // The usual start: the record is current, and the library is not even unpacked.
    if (installer.installedVersion() >= fxpresets::factoryLibraryVersion)
    {
        Outcome outcome;
        outcome.upToDate = true;
        return outcome;
    }

    return installer.install (shippedLibrary());
}
