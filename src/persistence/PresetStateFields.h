#pragma once

#include <juce_core/juce_core.h>

/** What the state records of the loaded preset: its name ("presetName", absent until a preset has been
    loaded, saved or cleared), whether the sound has been edited since, and its category. The preset manager
    writes them on the message thread while the host may save or restore the state on another thread, so
    every access goes through one lock and whole copies. */
class PresetStateFields
{
public:
    struct Values
    {
        bool hasName = false;
        juce::String name;
        bool edited = false;
        juce::String category;
    };

    Values get() const
    {
        const juce::ScopedLock lock (mutex);
        return values;
    }

    void set (const Values& newValues)
    {
        const juce::ScopedLock lock (mutex);
        values = newValues;
    }

    /** Changes one field under the lock (for writers that know only part of the picture). */
    template <typename Change>
    void update (Change&& change)
    {
        const juce::ScopedLock lock (mutex);
        change (values);
    }

private:
    mutable juce::CriticalSection mutex;
    Values values;
};
