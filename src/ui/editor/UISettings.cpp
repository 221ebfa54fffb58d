#include "ui/editor/UISettings.h"

#include "persistence/AtomicFileWriter.h"
#include "persistence/XmlFileReader.h"
#include "processor/MidiMapFile.h"

namespace
{
const char* const rootTag = "MorvaneFXUISettings";

/** The file holds one element; anything nested deeper is not a settings file. */
constexpr int maxNesting = 4;
} // namespace

UISettings UISettings::fromXml (const juce::XmlElement& element)
{
    const UISettings defaults;
    UISettings flags;
    flags.compact = element.getBoolAttribute ("compact", defaults.compact);
    flags.tips = element.getBoolAttribute ("tips", defaults.tips);
    flags.spectralCloud = element.getBoolAttribute ("spectralCloud", defaults.spectralCloud);
    flags.labelsAside = element.getBoolAttribute ("labelsAside", defaults.labelsAside);
    return flags;
}

std::unique_ptr<juce::XmlElement> UISettings::toXml() const
{
    auto element = std::make_unique<juce::XmlElement> (rootTag);
    element->setAttribute ("compact", compact ? 1 : 0);
    element->setAttribute ("tips", tips ? 1 : 0);
    element->setAttribute ("spectralCloud", spectralCloud ? 1 : 0);
    element->setAttribute ("labelsAside", labelsAside ? 1 : 0);
    return element;
}

UISettings UISettings::load()
{
    if (const auto element = fxfiles::readXmlFile (getUISettingsFile(), maxFileBytes, maxNesting))
        return fromXml (*element);

    return {};
}

void UISettings::save() const
{
    const auto file = getUISettingsFile();

    if (file == juce::File())
        return;

    // Failures are silent: the flags stay in force for this editor and the old file as it was.
    file.getParentDirectory().createDirectory();
    fxfiles::writeXmlFile (file, *toXml());
}
