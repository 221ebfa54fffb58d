#include "ui/editor/UISettings.h"

#include "processor/MidiMapFile.h"

namespace
{
const char* const rootTag = "MorvaneFXUISettings";

/** The file's text, or nothing when it cannot be read whole within the size cap. */
bool readCapped (const juce::File& file, juce::String& text)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (juce::pointer_sized_int) UISettings::maxFileBytes + 1);

    if ((juce::int64) bytes.getSize() > UISettings::maxFileBytes)
        return false;

    text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    return true;
}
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
    const auto file = getUISettingsFile();
    juce::String text;

    if (file == juce::File() || ! file.existsAsFile() || ! readCapped (file, text))
        return {};

    if (const auto element = juce::parseXML (text))
        return fromXml (*element);

    return {};
}

void UISettings::save() const
{
    const auto file = getUISettingsFile();

    if (file == juce::File())
        return;

    file.getParentDirectory().createDirectory();

    // The framework writes a temporary file beside the target and moves it over the target.
    toXml()->writeTo (file);
}
