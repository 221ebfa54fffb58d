#pragma once

#include "persistence/PresetStateFields.h"

#include <juce_core/juce_core.h>

#include <memory>

/** What the preset manager needs of the plug-in: the state as a preset XML and the means to apply one, the
    loaded preset's reference and the Init reference it is compared with, the edited test, the preset name
    fields the state records, and the lock that makes each preset change one for a host saving meanwhile.

    The manager holds one of these and nothing more of the plug-in, so it can be built and tested without a
    processor. Message thread, except where said. */
class PresetTarget
{
public:
    virtual ~PresetTarget() = default;

    /** Where an applied preset state comes from: a preset load (or Init), which a MORPH setting glides to, or
        an undo, redo or A/B snapshot, which always switches as SPILLOVER does. */
    enum PresetSource { presetFromFile = 0, presetFromSnapshot = 1 };

    /** Held across every change of the preset state (the parameters with the modulation, the preset name, the
        category and the loaded preset's reference, which together make the edited mark) and by the host's save
        and restore, so that a state is written and read with all of them from one moment: the host may save or
        restore on its own thread while the message thread loads a preset. Recursive; never taken by the audio
        thread. */
    virtual juce::CriticalSection& getPresetChangeLock() const noexcept = 0;

    /** The state as a preset: without MIDI learn and without the performance parameters; null when there is
        no state to give. */
    virtual std::unique_ptr<juce::XmlElement> createPresetXml() = 0;

    /** Whether the element is a state or preset of this plug-in (its tag, ignoring case). */
    virtual bool isPresetXml (const juce::XmlElement& xml) const = 0;

    /** Applies a preset XML (of another root tag: nothing happens): its parameters, its modulation and its
        preset name; the performance parameters and the MIDI map stay as they are. */
    virtual void applyPresetXml (const juce::XmlElement& xml, PresetSource source) = 0;

    /** Whether the sound differs from the loaded preset (false while none is loaded). Any thread but audio. */
    virtual bool isPresetEdited() = 0;

    /** Makes the current state the loaded preset's unedited reference. */
    virtual void storePresetSnapshot() = 0;

    /** The unedited reference of the loaded preset (a copy), or null. Any thread but audio. */
    virtual std::unique_ptr<juce::XmlElement> copyLoadedPresetReference() const = 0;
    virtual void setLoadedPresetReference (std::unique_ptr<juce::XmlElement> reference) = 0;

    /** The preset XML of the default state, without a preset name; null when there is none. */
    virtual const juce::XmlElement* getInitReference() const noexcept = 0;

    /** The loaded preset's name as the state records it; the preset manager is its only writer. */
    virtual PresetStateFields& getPresetFields() noexcept = 0;
};
