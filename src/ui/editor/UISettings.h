#pragma once

#include <juce_core/juce_core.h>

/** The editor's four display flags, kept per user in "UISettings.xml" in the settings folder so that every
    new editor, of any instance, opens as the user last left it. Message thread. */
struct UISettings
{
    bool compact = true;          // only the left column (presets, FREEZE 1-4, ORBIT, four knobs)
    bool tips = true;             // help texts appear under the pointer
    bool spectralCloud = true;    // the portholes draw each frozen layer's spectrum
    bool labelsAside = false;     // a porthole with a picture moves its FREEZE labels aside

    /** The flags from the settings file: the defaults for a missing file or a folder in its place, and for
        one that fxfiles::readXmlFile refuses (oversized, unreadable, damaged); a missing attribute keeps its
        default. */
    static UISettings load();

    /** Writes the flags to the settings file with fxfiles::writeXmlFile (whole or not at all); failures are
        silent and leave the old file as it was. */
    void save() const;

    /** The flags as the settings file's element: root "MorvaneFXUISettings" with "compact", "tips",
        "spectralCloud" and "labelsAside", each 1 or 0. */
    std::unique_ptr<juce::XmlElement> toXml() const;

    /** The flags an element gives, whatever the root's name; each attribute read by the framework's boolean
        rule (a leading 1, t or y is true), a missing one kept at its default. */
    static UISettings fromXml (const juce::XmlElement& element);

    bool operator== (const UISettings& other) const noexcept
    {
        return compact == other.compact && tips == other.tips && spectralCloud == other.spectralCloud
               && labelsAside == other.labelsAside;
    }
    bool operator!= (const UISettings& other) const noexcept { return ! operator== (other); }

    /** The settings file is a few hundred bytes; a larger one is not read (nor parsed into a deep tree). */
    static constexpr juce::int64 maxFileBytes = 8192;
};
