#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The default MIDI map: "MidiMap.xml" in the per-user settings folder, a "MidiLearn" element that every new
// processor loads. Message thread.

/** The editor's settings file: the settings folder / "UISettings.xml". Creates nothing. */
juce::File getUISettingsFile();

/** The default MIDI map: "MidiMap.xml" beside the editor's settings file. Creates nothing. */
juce::File getMidiMapFile();

/** The default map's "MidiLearn" root element; null when the file is missing, a folder, or has another root, or
    when fxfiles::readXmlFile refuses it (too large, nested too deeply, not one whole document, a document
    type, an attribute given twice, ...). */
std::unique_ptr<juce::XmlElement> loadMidiMapXml();

/** Writes a map as the default with fxfiles::writeXmlFile (whole or not at all), so that a failed save leaves
    the old map as it was. False when it could not be written. */
bool writeMidiMapXml (const juce::XmlElement& map);

/** Deletes the default map; true when no map file is left. */
bool deleteMidiMapFile();
