#include "processor/MidiMapFile.h"

#include "persistence/AtomicFileWriter.h"
#include "persistence/XmlFileReader.h"
#include "platform/Folders.h"

namespace
{
// A full map is a few kilobytes (one short line per learnable parameter) two levels deep. Anything far beyond
// that is not a map, and the XML parser descends one level of recursion per level of nesting.
constexpr juce::int64 maxMapFileBytes = 1 << 20;
constexpr int maxMapNestingDepth = 16;
} // namespace

juce::File getUISettingsFile()
{
    return platform::settingsFolder().getChildFile ("UISettings.xml");
}

juce::File getMidiMapFile()
{
    return getUISettingsFile().getSiblingFile ("MidiMap.xml");
}

std::unique_ptr<juce::XmlElement> loadMidiMapXml()
{
    auto root = fxfiles::readXmlFile (getMidiMapFile(), maxMapFileBytes, maxMapNestingDepth);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("MidiLearn"))
        return nullptr;

    return root;
}

bool writeMidiMapXml (const juce::XmlElement& map)
{
    const auto file = getMidiMapFile();

    return file.getParentDirectory().createDirectory().wasOk() && fxfiles::writeXmlFile (file, map).isEmpty();
}

bool deleteMidiMapFile()
{
    const auto file = getMidiMapFile();
    return ! file.existsAsFile() || file.deleteFile();
}
